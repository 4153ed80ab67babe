#pragma once
// What creates the particles of a generic particle-system node. The node calls emitt once per
// simulation step and copies what it is handed. Emitters are counted objects created with one
// reference.

#include <cstdint>

#include "engine/io/IAttributeExchangingObject.h"
#include "engine/scene/SParticle.h"

namespace korin {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io
namespace scene {

enum E_PARTICLE_EMITTER_TYPE : std::int32_t
{
    EPET_POINT = 0,
    EPET_ANIMATED_MESH,
    EPET_BOX,
    EPET_CYLINDER,
    EPET_MESH,
    EPET_RING,
    EPET_SPHERE,
    // Past the end of the names: what a node without an emitter writes.
    EPET_COUNT
};

// Names of the emitter types by value, null-terminated.
extern const char* const ParticleEmitterTypeNames[];

class IParticleEmitter : public virtual io::IAttributeExchangingObject
{
public:
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override
    {
        (void)out;
        (void)options;
    }
    using io::IAttributeExchangingObject::deserializeAttributes;
    ~IParticleEmitter() override = default;

    // Returns how many particles are new and points `outArray` at them. The array stays the
    // emitter's and is valid until its next call.
    virtual std::uint32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall, SParticle*& outArray) = 0;
    virtual void setDirection(const core::vector3d<float>& direction) = 0;
    virtual void setMinParticlesPerSecond(std::uint32_t minPPS) = 0;
    virtual void setMaxParticlesPerSecond(std::uint32_t maxPPS) = 0;
    virtual void setMinStartColor(const video::SColor& color) = 0;
    virtual void setMaxStartColor(const video::SColor& color) = 0;
    virtual const core::vector3d<float>& getDirection() const = 0;
    virtual std::uint32_t getMinParticlesPerSecond() const = 0;
    virtual std::uint32_t getMaxParticlesPerSecond() const = 0;
    virtual const video::SColor& getMinStartColor() const = 0;
    virtual const video::SColor& getMaxStartColor() const = 0;
    // Reads the emitter's attributes and returns the index of its last one; 0 for an emitter
    // that reads none.
    virtual std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                               io::SAttributeReadWriteOptions* options = nullptr)
    {
        (void)startIndex;
        (void)in;
        (void)options;
        return 0;
    }
    virtual E_PARTICLE_EMITTER_TYPE getType() const { return EPET_POINT; }
};

} // namespace scene
} // namespace korin
