#pragma once
// The Math object: one plain object per player holding the mathematical constants and the
// natives of the platform's math library, every name stored in lower case (members compare
// without case, so scripts write Math.PI) and hidden from for-in.

#include <cstdint>

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/smart_ptr.h"

namespace reel {

class player;
struct fn_call;

smart_ptr<as_object> math_init(player* p);

// What Math.random makes of one draw of the generator: 0 and 4294967295 give 0.0 and 1.0.
double math_random_unit(std::uint32_t draw);

// Each reads its arguments as numbers (a missing one as NaN) and ignores its this.
void math_fabs(const fn_call& fn);
void math_acos(const fn_call& fn);
void math_asin(const fn_call& fn);
void math_atan(const fn_call& fn);
void math_ceil(const fn_call& fn);
void math_cos(const fn_call& fn);
void math_exp(const fn_call& fn);
void math_floor(const fn_call& fn);
void math_log(const fn_call& fn);
void math_random(const fn_call& fn);
// floor(x + 0.5): halves go up, -2.5 gives -2.
void math_round(const fn_call& fn);
void math_sin(const fn_call& fn);
void math_sqrt(const fn_call& fn);
void math_tan(const fn_call& fn);
// atan2(y, x), y first.
void math_atan2(const fn_call& fn);
// Only the first two arguments count; an unordered pair gives the second.
void math_max(const fn_call& fn);
void math_min(const fn_call& fn);
void math_pow(const fn_call& fn);

} // namespace reel
