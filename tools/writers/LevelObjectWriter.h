#pragma once
// Writes the level object files and the metatype file: an int32 entry count, then per entry the
// int32 size of its record and the record's bytes, little-endian. The records are given as
// bytes; a stored count in place of the real one writes a damaged file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct LevelObjectFile
{
    // Each record from its class identifier on.
    std::vector<std::string> records;
    std::optional<std::int32_t> storedCount;

    std::string finish() const;
};

} // namespace test
} // namespace tarn
