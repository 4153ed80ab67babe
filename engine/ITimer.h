#pragma once
// The device's clock: real time in milliseconds, and a virtual time that advances only at
// each frame's tick, with speed and nested stop and start.

#include <cstdint>

#include "engine/core/IReferenceCounted.h"

namespace korin {

class ITimer : public IReferenceCounted
{
public:
    virtual std::uint32_t getRealTime() const = 0;
    virtual std::uint32_t getTime() const = 0;
    virtual void setTime(std::uint32_t time) = 0;
    // Stop and start nest: as many starts as stops resume the virtual time.
    virtual void stop() = 0;
    virtual void start() = 0;
    // A negative speed is stored as 0.
    virtual void setSpeed(float speed = 1.0f) = 0;
    virtual float getSpeed() const = 0;
    virtual bool isStopped() const = 0;
    virtual void tick() = 0;
};

} // namespace korin
