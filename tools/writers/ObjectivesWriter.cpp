/*
 * Builds objective trees in memory and turns them into the bytes of an objectives resource. plain
 * and list only fill in an ObjectiveData, so a caller can still alter its fields before tree walks
 * it and calls record for each node it reaches.
 */
#include "tools/writers/ObjectivesWriter.h"

#include <utility>

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

ObjectiveData ObjectivesWriter::plain(std::int32_t kind, const std::string& target, std::int32_t text) const
{
    ObjectiveData objective;
    objective.type = PlainType;
    objective.kind = kind;
    objective.targetName = target;
    objective.objectiveText = text;
    return objective;
}

ObjectiveData ObjectivesWriter::list(std::vector<ObjectiveData> children, std::vector<ObjectiveData> restrictions) const
{
    ObjectiveData objective;
    objective.type = ListType;
    objective.list = true;
    objective.children = std::move(children);
    objective.restrictions = std::move(restrictions);
    return objective;
}

std::string ObjectivesWriter::record(const ObjectiveData& o)
{
    RecordWriter w;
    w.int32(o.type).int32(static_cast<std::int32_t>(o.markers.size()));
    for (const std::string& marker : o.markers)
        w.string(marker);
    w.int32(o.iconFrame).int32(o.completedText).int32(o.kind).int32(o.titleText);
    w.string(o.protectedName);
    w.int32(o.icon).int32(o.flag).int32(o.sound);
    w.string(o.targetName);
    w.int32(o.objectiveText);
    return w.bytes();
}

std::string ObjectivesWriter::tree(const ObjectiveData& root)
{
    std::string bytes = record(root);
    // The flag decides, not the type: children held by an objective whose list is false are left
    // out of the output.
    if (!root.list)
        return bytes;
    // Both counts are written even when zero, so an empty list still ends in two zero int32
    // values.
    for (const auto* part : {&root.children, &root.restrictions})
    {
        RecordWriter count;
        count.int32(static_cast<std::int32_t>(part->size()));
        bytes += count.bytes();
        for (const ObjectiveData& child : *part)
            bytes += tree(child);
    }
    return bytes;
}

} // namespace test
} // namespace tarn
