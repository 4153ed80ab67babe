#pragma once
// What changes the particles of a generic particle-system node once per simulation step.
// Affectors are counted objects created with one reference; a node runs its affectors in list
// order over all its live particles.

#include <cstdint>
#include <cstring>

#include "engine/io/IAttributeExchangingObject.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/SParticle.h"

namespace korin {
namespace io {
struct SAttributeReadWriteOptions;
}
namespace scene {

enum E_PARTICLE_AFFECTOR_TYPE : std::int32_t
{
    EPAT_NONE = 0,
    EPAT_ATTRACT,
    EPAT_FADE_OUT,
    EPAT_GRAVITY,
    EPAT_ROTATE,
    EPAT_SIZE,
    EPAT_SPIN,
    EPAT_COUNT
};

// Names of the affector types by value, null-terminated.
extern const char* const ParticleAffectorTypeNames[];

class IParticleAffector : public virtual io::IAttributeExchangingObject
{
public:
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override
    {
        (void)out;
        (void)options;
    }
    using io::IAttributeExchangingObject::deserializeAttributes;
    ~IParticleAffector() override = default;

    // Changes the particles in place; `now` is the node's time in ms.
    virtual void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) = 0;
    virtual void setEnabled(bool enabled) { Enabled = enabled; }
    virtual bool getEnabled() const { return Enabled; }
    // Reads the affector's attributes by position from `startIndex` on and returns the index
    // after the last one read; 0 for an affector that reads none.
    virtual std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                               io::SAttributeReadWriteOptions* options = nullptr)
    {
        (void)startIndex;
        (void)in;
        (void)options;
        return 0;
    }
    virtual E_PARTICLE_AFFECTOR_TYPE getType() const = 0;

protected:
    // True, and the index moved on, when the attribute at `index` carries exactly `name`: the
    // positional readers stop at the first attribute that is missing or named otherwise.
    static bool nextAttributeIs(io::IAttributes* in, std::int32_t& index, const char* name, std::int32_t& at)
    {
        const char* found = in ? in->getAttributeName(index) : nullptr;
        if (!found || std::strcmp(found, name) != 0)
            return false;
        at = index++;
        return true;
    }

    bool Enabled = true;
};

} // namespace scene
} // namespace korin
