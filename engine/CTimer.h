#pragma once

#include "engine/ITimer.h"

namespace korin {

// The device's timer. There is one engine clock per process (os::Timer); every CTimer is a
// view of it and has no state of its own.
class CTimer : public ITimer
{
public:
    CTimer();
    ~CTimer() override;

    std::uint32_t getRealTime() const override;
    std::uint32_t getTime() const override;
    void setTime(std::uint32_t time) override;
    void stop() override;
    void start() override;
    void setSpeed(float speed = 1.0f) override;
    float getSpeed() const override;
    bool isStopped() const override;
    void tick() override;
};

} // namespace korin
