#pragma once
// The sample application folder written by tools/mkapp (TARN_MKAPP) into a test's folder, so
// that the program started there finds its data.

#include <cstdlib>
#include <string>

namespace tarn
{
namespace test
{

// True when mkapp wrote "<root>/app/native".
inline bool writeSampleFolder(const std::string& root)
{
    const std::string command = std::string("'") + TARN_MKAPP + "' '" + root + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace test
} // namespace tarn
