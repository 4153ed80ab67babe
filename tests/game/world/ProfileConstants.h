#pragma once
// The constants the profile and the level statistics read while they load: trophies, weapon
// types, trophy ids and rank XP, each with a value unlike nothing else the tests look up.

#include "tools/writers/ConstantsWriter.h"

namespace tarn {
namespace test {

inline void setProfileConstants(ConstantsWriter& w)
{
    for (int n = 0; n <= 46; ++n)
        w.set(68, n, n);
    for (int n = 0; n <= 26; ++n)
        w.set(71, n, n);
    for (int i = 0; i <= 199; ++i)
        w.set(81, i, 1000 + i);
    for (int i = 0; i <= 15; ++i)
        w.set(45, i, 10 * (i + 1));
    w.set(83, 527, 0);
}

} // namespace test
} // namespace tarn
