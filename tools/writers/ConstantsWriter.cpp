/*
 * Collects named groups of constants in memory and serialises them in finish, which changes
 * nothing and can be called again after more additions.
 */
#include "tools/writers/ConstantsWriter.h"

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

int ConstantsWriter::group(const std::string& name)
{
    Groups.push_back(ConstantGroupData{name, {}});
    return static_cast<int>(Groups.size()) - 1;
}

// Duplicate names are kept as separate entries, since nothing looks them up here.
int ConstantsWriter::add(const std::string& name, std::int32_t value)
{
    if (Groups.empty())
        group("GROUP_0");
    Groups.back().constants.emplace_back(name, value);
    return static_cast<int>(Groups.back().constants.size()) - 1;
}

// Both indices must be zero or more. On an empty writer set(1, 2, 7) makes an empty GROUP_0 and a
// GROUP_1 holding 0, 0 and 7.
void ConstantsWriter::set(int groupIndex, int index, std::int32_t value)
{
    while (static_cast<int>(Groups.size()) <= groupIndex)
        group("GROUP_" + std::to_string(Groups.size()));
    auto& constants = Groups[static_cast<std::size_t>(groupIndex)].constants;
    while (static_cast<int>(constants.size()) <= index)
        constants.emplace_back("CONSTANT_" + std::to_string(constants.size()), 0);
    constants[static_cast<std::size_t>(index)].second = value;
}

std::string ConstantsWriter::finish() const
{
    RecordWriter out;
    out.int32(static_cast<std::int32_t>(Groups.size()));
    for (const ConstantGroupData& g : Groups)
    {
        out.string(g.name).int32(static_cast<std::int32_t>(g.constants.size()));
        for (const auto& constant : g.constants)
            out.string(constant.first).int32(constant.second);
    }
    return out.bytes();
}

} // namespace test
} // namespace tarn
