#pragma once
// Writes a level's objectives resource: a pre-order tree of objective records. A plain objective
// is its record; a list is its record, an int32 child count and the child trees, then an int32
// restriction count and the restriction trees. A record is, in order: type, marker names
// (int32 count and strings), icon frame, completed text, kind, title text, protected name,
// icon, flag, sound, target name, objective text (int32 values; strings as an int32 count and
// the bytes).

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct ObjectiveData
{
    // The type as stored: the constants table's plain (47/0) or list (47/1) value, or any other
    // value for a record of another type.
    std::int32_t type = 0;
    // Whether children and restrictions follow the record.
    bool list = false;
    std::vector<std::string> markers;
    std::int32_t iconFrame = 0;
    std::int32_t completedText = -1;
    std::int32_t kind = -1;
    std::int32_t titleText = -1;
    std::string protectedName;
    std::int32_t icon = -1;
    std::int32_t flag = 0;
    std::int32_t sound = -1;
    std::string targetName;
    std::int32_t objectiveText = -1;
    std::vector<ObjectiveData> children;
    std::vector<ObjectiveData> restrictions;
};

class ObjectivesWriter
{
public:
    // The type values of the constants table the resource is read with.
    explicit ObjectivesWriter(std::int32_t plainType = 0, std::int32_t listType = 1)
        : PlainType(plainType), ListType(listType)
    {
    }

    // A plain objective of the writer's plain type.
    ObjectiveData plain(std::int32_t kind = -1, const std::string& target = std::string(),
                        std::int32_t text = -1) const;
    // A list of the writer's list type.
    ObjectiveData list(std::vector<ObjectiveData> children, std::vector<ObjectiveData> restrictions = {}) const;

    // The whole tree in pre-order.
    static std::string tree(const ObjectiveData& root);
    // The record alone, without children or restrictions.
    static std::string record(const ObjectiveData& objective);

private:
    std::int32_t PlainType;
    std::int32_t ListType;
};

} // namespace test
} // namespace tarn
