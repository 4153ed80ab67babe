#pragma once
// The engine clock of a game run in this process, moved by the run instead of the machine: every
// presented frame advances it a fixed step, and the game's sleeps advance it by what they ask.
// So a run takes the same frames however loaded the machine is, and the game's time limits hold
// against a known time per frame. Before the first frame nothing presents, yet the intro movie
// plays by the clock while the game polls its events: until then every read of the clock moves
// it a millisecond on, as real time would.

#include <cstdint>
#include <functional>
#include <utility>

#include "game/app/platform/TarnGame.h"
#include "platform/testing.h"
#include "tests/support/FakeClock.h"

namespace tarn {
namespace test {

class FrameClock
{
public:
    explicit FrameClock(std::uint32_t stepMs) : m_step(stepMs), m_previousSleep(TarnGame::Sleep)
    {
        s_current = this;
        m_clock.advanceOnRead(1);
        TarnGame::Sleep = &FrameClock::sleep;
    }
    ~FrameClock()
    {
        TarnGame::Sleep = m_previousSleep;
        s_current = nullptr;
    }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Installs the hook after every presented frame; the clock takes its step before the hook.
    void onFramePresented(std::function<void(std::uint64_t)> hook)
    {
        platform::testing::onFramePresented(
            [this, hook = std::move(hook)](std::uint64_t frame)
            {
                m_clock.advanceOnRead(0);
                m_clock.advance(m_step);
                hook(frame);
            });
    }

    // The step of the frames presented from now on: a run may change its frame rate as it goes.
    void setStep(std::uint32_t stepMs) { m_step = stepMs; }

private:
    static void sleep(unsigned microseconds)
    {
        if (s_current)
            s_current->m_clock.advance(microseconds / 1000);
    }

    static inline FrameClock* s_current = nullptr;

    FakeClock m_clock{10000};
    std::uint32_t m_step;
    TarnGame::SleepFunction m_previousSleep;
};

} // namespace test
} // namespace tarn
