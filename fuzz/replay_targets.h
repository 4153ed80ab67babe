#pragma once
// The fuzz targets linked into fuzz_replay, by name (the table is written by fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>

namespace fuzz {

struct ReplayTarget
{
    const char* name;
    int (*input)(const std::uint8_t* data, std::size_t size);
    int (*initialize)(int* argc, char*** argv); // null when the target needs no set-up
    int (*seeder)(int argc, char** argv);       // null when the target has no seeder
};

extern const ReplayTarget ReplayTargets[];
extern const std::size_t ReplayTargetCount;

} // namespace fuzz
