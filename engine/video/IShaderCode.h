#pragma once
// One stage of a GPU program as text: the base of the driver's compiled stages. It carries the
// content hash by which shader managers share identical stages, and the size of the text.

#include <cstdint>

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace io {
class IAttributes;
}

namespace video {

class IShaderCode : public IReferenceCounted
{
public:
    // Counter 0: code objects are held through intrusive pointers. The hash is out of date
    // until the concrete stage computes it.
    IShaderCode() : IReferenceCounted(0) {}

    virtual void serializeAttributes(io::IAttributes* out) const = 0;
    virtual void deserializeAttributes(io::IAttributes* in) = 0;
    // Computes the hash and the size from the stage's texts.
    virtual void updateHashValue() const = 0;

    // The hash of the stage's texts, computed first when out of date.
    std::uint32_t getHash() const
    {
        if (HashOutOfDate)
            updateHashValue();
        return Hash;
    }
    // Characters of the stage's texts.
    std::uint32_t getCodeSize() const
    {
        if (HashOutOfDate)
            updateHashValue();
        return CodeSize;
    }
    bool isHashOutOfDate() const { return HashOutOfDate; }

protected:
    mutable std::uint32_t Hash = 0;
    mutable bool HashOutOfDate = true;
    mutable std::uint32_t CodeSize = 0;
};

} // namespace video
} // namespace korin
