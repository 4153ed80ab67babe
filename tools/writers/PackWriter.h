#pragma once
// Writes PACK archives: a 12-byte header (tag, directory offset, directory length), the members'
// bytes, then the directory of 64-byte records (56-byte name, position, length).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct PackRecord
{
    // Written into the 56-byte field: cut at 56 bytes, zero-padded when shorter.
    std::string name;
    std::string data;
    // Overrides for damaged archives.
    std::optional<std::int32_t> position;
    std::optional<std::int32_t> length;
};

struct PackLayout
{
    std::string tag = "PACK";
    std::optional<std::int32_t> directoryOffset;
    std::optional<std::uint32_t> directoryLength;
};

std::string buildPack(const std::vector<PackRecord>& records, const PackLayout& layout = PackLayout());

} // namespace test
} // namespace tarn
