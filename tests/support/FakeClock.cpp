/*
 * Clocks nest: each constructor saves the current clock and time source before installing its own,
 * and the destructor puts both back, so clocks must be destroyed in reverse order of creation.
 */
#include "tests/support/FakeClock.h"

namespace tarn {
namespace test {

FakeClock* FakeClock::Current = nullptr;

FakeClock::FakeClock(std::uint32_t startMs)
    : Now(startMs), PreviousClock(Current), PreviousSource(korin::os::Timer::RealTime)
{
    Current = this;
    korin::os::Timer::RealTime = &FakeClock::read;
}

FakeClock::~FakeClock()
{
    Current = PreviousClock;
    korin::os::Timer::RealTime = PreviousSource;
}

std::uint32_t FakeClock::read()
{
    if (!Current)
        return 0;
    const std::uint32_t now = Current->Now;
    Current->Now += Current->ReadStep;
    return now;
}

} // namespace test
} // namespace tarn
