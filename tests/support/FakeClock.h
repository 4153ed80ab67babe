#pragma once
// A controllable real-time source for the engine clock. While a FakeClock lives,
// korin::os::Timer reads its millisecond count instead of the wall clock; the
// previous source comes back when it goes out of scope.

#include <cstdint>

#include "engine/core/os.h"

namespace tarn {
namespace test {

class FakeClock
{
public:
    explicit FakeClock(std::uint32_t startMs = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Moves the clock forward, wrapping at 2^32 like the real one.
    void advance(std::uint32_t ms) { Now += ms; }
    void set(std::uint32_t ms) { Now = ms; }
    // Every later read moves the clock this far forward after it is taken (0: reads leave it).
    void advanceOnRead(std::uint32_t ms) { ReadStep = ms; }
    std::uint32_t now() const { return Now; }

private:
    static std::uint32_t read();
    static FakeClock* Current;

    std::uint32_t Now;
    std::uint32_t ReadStep = 0;
    FakeClock* PreviousClock;
    korin::os::Timer::RealTimeSource PreviousSource;
};

} // namespace test
} // namespace tarn
