#pragma once
// The sound engine's clock: wall-clock seconds, as the update and output threads pace themselves.

namespace tamber
{

// Seconds plus microseconds / 1 000 000 of the wall clock.
double _GetTime();
// b − a, or 0 when that is negative (a clock that went backwards).
double GetTimeDT(double a, double b);

} // namespace tamber
