/*
 * Serialises a world descriptor and a chapter table into byte strings. Each finish() appends the
 * fields to a fresh RecordWriter in stream order, with nothing in the bytes to name a field, so
 * the order of the statements is the format itself. The damage overrides come in at two points: a
 * stored number replaces a count or length as it is written, and cut() trims the result at the
 * end. The records themselves are left unchanged, so finish() can be called again.
 */
#include "tools/writers/WorldWriter.h"

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

namespace {

// Trims from the end and stops at empty: 10 bytes cut by 4 leave 6, and cut by 12 leave none. The
// comparison keeps the unsigned subtraction from wrapping round to a huge length.
std::string cut(const std::string& bytes, std::size_t cutBytes)
{
    return bytes.substr(0, bytes.size() > cutBytes ? bytes.size() - cutBytes : 0);
}

} // namespace

std::string WorldDescriptorRecord::finish() const
{
    RecordWriter out;
    // Looks the list up by name, and a key that matches no list is simply never found. With
    // failReasons {7, 8} and a stored count of 5, the stream gets 5, 7, 8.
    const auto count = [&](const char* list, std::size_t real) {
        const auto stored = storedCounts.find(list);
        out.int32(stored != storedCounts.end() ? stored->second : static_cast<std::int32_t>(real));
    };
    const auto list = [&](const char* name, const std::vector<std::int32_t>& items) {
        count(name, items.size());
        for (const std::int32_t item : items)
            out.int32(item);
    };
    for (const std::int32_t value : defaultLight)
        out.int32(value);
    out.int32(briefingBackground);
    list("failReasons", failReasons);
    for (const std::int32_t value : defaultFog)
        out.int32(value);
    out.int32(jumpDownLimit).int32(briefingSound).int32(engagementText).int32(titleText).int32(objectivesText);
    out.int32(situationText).int32(introCharacterText).int32(introTimeText).int32(introDuration);
    out.int32(introPositionText).int32(introTitleText).int32(fallLimit1).int32(fallLimit2);
    out.int32(combatMusic).int32(alertMusic).int32(scriptedMusic).int32(calmMusic);
    list("missionObjectives", missionObjectives);
    out.int32(reserved[0]).int32(reserved[1]);
    out.int32(skyBox).int32(skyBoxRotation).int32(sunGlow).int32(sunGlowRotation).int32(weatherBox);
    out.int32(weatherBoxRotation).int32(worldFlags);
    list("objectSets", objectSets);
    count("poolRequirements", poolRequirements.size());
    for (const auto& [number, metatype] : poolRequirements)
        out.int32(number).int32(metatype);
    list("checkpointSets", checkpointSets);
    list("objects3D", objects3D);
    out.int32(lodObject).int32(lodDistance);
    count("sharedPools", sharedPools.size());
    for (const WorldPoolEntry& pool : sharedPools)
        out.int32(pool.count).int32(pool.flags).int32(pool.resourceId);
    out.int32(multiplayer).int32(objectivesResource);
    list("floors", floors);
    count("extraStrings", extraStrings.size());
    for (std::size_t i = 0; i < extraStrings.size(); ++i)
    {
        // Only the last string can carry a false length, so no later string is misplaced by it.
        // "abc" with a stored length of 10 is written as 10 and then its three bytes. With no
        // strings the override goes unused.
        if (i + 1 == extraStrings.size() && lastStringStoredLength)
            out.int32(*lastStringStoredLength).raw(extraStrings[i]);
        else
            out.string(extraStrings[i]);
    }
    return cut(out.bytes(), cutBytes);
}

std::string ChapterTableRecord::finish() const
{
    RecordWriter out;
    out.int32(storedChapterCount ? *storedChapterCount : static_cast<std::int32_t>(chapters.size()));
    for (std::size_t c = 0; c < chapters.size(); ++c)
    {
        // Keyed by the chapter's index from 0; an entry for an index past the last chapter has no
        // effect.
        const auto stored = storedWorldCounts.find(c);
        out.int32(stored != storedWorldCounts.end() ? stored->second : static_cast<std::int32_t>(chapters[c].size()));
        for (const std::int32_t id : chapters[c])
            out.int32(id);
    }
    return cut(out.bytes(), cutBytes);
}

} // namespace test
} // namespace tarn
