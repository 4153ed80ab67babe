/*
 * Turns gettimeofday into fractional seconds and clamps elapsed times at zero, because the wall
 * clock can be set back.
 */
#include "src/libs/tamber/src/TamberTime.h"

#include <sys/time.h>

namespace tamber
{

double _GetTime()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

double GetTimeDT(double a, double b)
{
    const double difference = b - a;
    return difference < 0.0 ? 0.0 : difference;
}

} // namespace tamber
