#pragma once
// Writes the constants table "data/Constants.bin": an int32 group count, then per group its
// name (int32 count and bytes), an int32 constant count and per constant its name and its
// int32 value.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace test {

struct ConstantGroupData
{
    std::string name;
    std::vector<std::pair<std::string, std::int32_t>> constants;
};

class ConstantsWriter
{
public:
    // Starts a group; returns its index.
    int group(const std::string& name);
    // Adds a constant to the last group; returns its index in the group.
    int add(const std::string& name, std::int32_t value);
    // Sets group `group`'s constant `index`, adding groups and constants (named by position)
    // up to it: how tests supply the constants that code looks up by fixed numbers.
    void set(int group, int index, std::int32_t value);

    const std::vector<ConstantGroupData>& groups() const { return Groups; }
    std::string finish() const;

private:
    std::vector<ConstantGroupData> Groups;
};

} // namespace test
} // namespace tarn
