#pragma once
// Writes the campaign's chapter table (an int32 chapter count, then per chapter an int32 world
// count and the world descriptor ids) and world descriptors (the level's record: int32 fields,
// lists as an int32 count and the items, pool entries as three int32, strings as an int32
// length and the bytes), little-endian. Overrides write damaged records: a stored count in
// place of a list's real one, a last string whose stored length runs past the end, a record
// cut short.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace test {

// One shared 3D-object pool of a level.
struct WorldPoolEntry
{
    std::int32_t count = 1;
    // Bits of constants 19/20 (no fog) and 19/22 (no lighting).
    std::int32_t flags = 0;
    std::int32_t resourceId = -1;
};

// The fields in stream order, named as the game names them.
struct WorldDescriptorRecord
{
    std::int32_t defaultLight[4] = {255, 255, 255, 255};
    std::int32_t briefingBackground = -1;
    std::vector<std::int32_t> failReasons;
    // Fog alpha, red, factor (x 0.01), second distance, green, blue, first distance.
    std::int32_t defaultFog[7] = {255, 128, 100, 6000, 128, 128, 3000};
    std::int32_t jumpDownLimit = 300;
    std::int32_t briefingSound = -1;
    std::int32_t engagementText = -1;
    std::int32_t titleText = -1;
    std::int32_t objectivesText = -1;
    std::int32_t situationText = -1;
    std::int32_t introCharacterText = -1;
    std::int32_t introTimeText = -1;
    std::int32_t introDuration = 0;
    std::int32_t introPositionText = -1;
    std::int32_t introTitleText = -1;
    std::int32_t fallLimit1 = 400;
    std::int32_t fallLimit2 = 800;
    std::int32_t combatMusic = -1;
    std::int32_t alertMusic = -1;
    std::int32_t scriptedMusic = -1;
    std::int32_t calmMusic = -1;
    std::vector<std::int32_t> missionObjectives;
    std::int32_t reserved[2] = {0, 0};
    std::int32_t skyBox = -1;
    std::int32_t skyBoxRotation = 0;
    std::int32_t sunGlow = -1;
    std::int32_t sunGlowRotation = 0;
    std::int32_t weatherBox = -1;
    std::int32_t weatherBoxRotation = 0;
    std::int32_t worldFlags = 0;
    std::vector<std::int32_t> objectSets;
    // (count, metatype id) pairs.
    std::vector<std::pair<std::int32_t, std::int32_t>> poolRequirements;
    std::vector<std::int32_t> checkpointSets;
    // Entry 0: the level's main 3D object.
    std::vector<std::int32_t> objects3D;
    std::int32_t lodObject = -1;
    std::int32_t lodDistance = 0;
    std::vector<WorldPoolEntry> sharedPools;
    std::int32_t multiplayer = 0;
    std::int32_t objectivesResource = 0;
    std::vector<std::int32_t> floors;
    std::vector<std::string> extraStrings;

    // Damaged records. A count stored in place of a list's real one, by the list's name
    // ("failReasons", "missionObjectives", "objectSets", "poolRequirements", "checkpointSets",
    // "objects3D", "sharedPools", "floors", "extraStrings"); the list's items are written as
    // they are.
    std::map<std::string, std::int32_t> storedCounts;
    // The length stored for the last extra string in place of its real one.
    std::optional<std::int32_t> lastStringStoredLength;
    // Bytes cut from the end.
    std::size_t cutBytes = 0;

    std::string finish() const;
};

struct ChapterTableRecord
{
    // Per chapter, the world descriptor ids of its sections in play order.
    std::vector<std::vector<std::int32_t>> chapters;

    // Damaged tables: the chapter count stored in place of the real one, a world count stored
    // for one chapter (by index), bytes cut from the end.
    std::optional<std::int32_t> storedChapterCount;
    std::map<std::size_t, std::int32_t> storedWorldCounts;
    std::size_t cutBytes = 0;

    std::string finish() const;
};

} // namespace test
} // namespace tarn
