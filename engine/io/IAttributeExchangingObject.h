#pragma once
// An engine object that describes itself as an attribute set and can be set up from one
// (scene nodes, animators, the scene manager). The counter comes through a virtual base, so a
// class that implements several counted interfaces still has exactly one.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace io {

class IAttributes;
struct SAttributeReadWriteOptions;

class IAttributeExchangingObject : public virtual IReferenceCounted
{
public:
    // Writes the object's settings into `out`; an object with nothing to say writes nothing.
    // The options may be null.
    virtual void serializeAttributes(IAttributes* out, SAttributeReadWriteOptions* options = nullptr) const
    {
        (void)out;
        (void)options;
    }
    // Takes the object's settings from `in`; an object with nothing to read ignores it.
    virtual void deserializeAttributes(IAttributes* in, SAttributeReadWriteOptions* options = nullptr)
    {
        (void)in;
        (void)options;
    }
};

} // namespace io
} // namespace korin
