#pragma once
// The record that describes one level: its 3D resources, floors, object files and pools, its
// music, sky, sun and weather, its default lighting and fog, its briefing and intro texts and
// its objectives. It is read when a load starts and lives until the load ends; what the
// running level needs is copied into the world. Also the chapter table that orders the
// campaign's worlds.

#include <cstdint>
#include <string>

class DataStream;

namespace Structs
{

// One shared 3D-object pool of a level: how many instances of a resource to keep.
struct PoolEntryR
{
    int32_t count = 0;
    // Bit of constant 19/20: no fog; bit of constant 19/22: no lighting.
    int32_t flags = 0;
    int32_t resourceId = -1;

    // Three int32; false (and the record left as read so far) when the stream ends first.
    bool Read(DataStream& stream);
};

// A list of int32 read as its count and then the items; owned by the record that holds it.
struct IntList
{
    int32_t count = 0;
    int32_t* items = nullptr;
};

// The fields in stream order; every number is an int32, −1 "none" where a field says so.
struct WorldDescriptor
{
    // Ambient alpha, blue, green, red (0–255 each).
    int32_t defaultLight[4] = {0, 0, 0, 0};
    int32_t briefingBackground = -1;
    // Text ids shown for mission-failure reason n.
    IntList failReasons;
    // Fog alpha, fog red, fog factor (×0.01), second fog distance, fog green, fog blue, first
    // fog distance.
    int32_t defaultFog[7] = {0, 0, 0, 0, 0, 0, 0};
    int32_t jumpDownLimit = 0;
    int32_t briefingSound = -1;
    int32_t engagementText = -1;
    int32_t titleText = -1;
    int32_t objectivesText = -1;
    int32_t situationText = -1;
    int32_t introCharacterText = -1;
    int32_t introTimeText = -1;
    // Milliseconds; 0 or less: no intro.
    int32_t introDuration = 0;
    int32_t introPositionText = -1;
    int32_t introTitleText = -1;
    int32_t fallLimit1 = 0;
    int32_t fallLimit2 = 0;
    int32_t combatMusic = -1;
    int32_t alertMusic = -1;
    int32_t scriptedMusic = -1;
    int32_t calmMusic = -1;
    // Text ids handed to the HUD's objective list.
    IntList missionObjectives;
    // Read and kept; nothing uses them.
    int32_t reserved[2] = {0, 0};
    int32_t skyBox = -1;
    int32_t skyBoxRotation = 0;
    int32_t sunGlow = -1;
    int32_t sunGlowRotation = 0;
    int32_t weatherBox = -1;
    int32_t weatherBoxRotation = 0;
    // Bits of constants group 72.
    int32_t worldFlags = 0;
    // Level object files, loaded in order.
    IntList objectSets;
    // Pairs (count, metatype id): count 2 × pairCount items. A level needs tens of pooled
    // objects of a metatype; a count past this one could not be held in memory.
    static constexpr int k_maxPoolCount = 1 << 20;
    int32_t poolRequirementCount = 0;
    int32_t* poolRequirements = nullptr;
    // For checkpoint index n, the object set from which loading starts.
    IntList checkpointSets;
    // Entry 0 is the level's main 3D object; its name gives the names of the level's other
    // resources.
    IntList objects3D;
    int32_t lodObject = -1;
    int32_t lodDistance = 0;
    int32_t sharedPoolCount = 0;
    PoolEntryR* sharedPools = nullptr;
    // Non-zero: a multiplayer world.
    int32_t multiplayer = 0;
    // 0 or less: none.
    int32_t objectivesResource = 0;
    // Floor resources, one path-finding grid file each.
    IntList floors;
    // Read and kept; nothing uses them.
    int32_t extraStringCount = 0;
    char** extraStrings = nullptr;

    WorldDescriptor() = default;
    ~WorldDescriptor();
    WorldDescriptor(const WorldDescriptor&) = delete;
    WorldDescriptor& operator=(const WorldDescriptor&) = delete;

    // Reads the fields in stream order, each count checked against the bytes left. False
    // (with a log line) when the record is damaged: a count past the bytes left or a record cut
    // short stops the reading, keeping the fields read before it (the rest keep their
    // defaults); pool requirements past what a pool holds, and default light or fog values past
    // ±2^24, are left out alone and the reading goes on. `why` (when given) names the first field
    // refused and the cause; the stream stays where the reading stopped.
    bool Read(DataStream& stream, std::string* why = nullptr);
    // Releases every list and string and returns the record to its defaults.
    void Release();
};

// One chapter of the campaign: the world descriptor ids of its sections, in play order.
struct Chapter
{
    int32_t worldCount = 0;
    int32_t* worldIds = nullptr;
};

} // namespace Structs

// The descriptor of a world id as the load reads it.
class WorldDescriptor : public Structs::WorldDescriptor
{
public:
    // An empty record.
    WorldDescriptor() = default;
    // Opens the resource, reads the record, closes the stream. A missing resource gives an
    // empty record, a damaged one what could be read (IsValid false, with a log line).
    explicit WorldDescriptor(int resourceId);

    int GetResourceId() const { return m_resourceId; }
    bool IsValid() const { return m_valid; }

    // The base name of the level's resources: the resource-index name of 3D object 0 up to,
    // not including, its last underscore. False (and an empty text) when there is no object
    // 0, its name is unknown, has no underscore or does not fit.
    bool GetBaseName(char* out, int size) const;
    // The base name followed by a suffix ("_room", "_light_bdae", "_dynamic_bdae", "_wmap");
    // false when it does not fit the buffer or there is no base name.
    bool MakeResourceName(char* out, int size, const char* suffix) const;
    // The path-finding grid file name of a floor resource: its name up to its last underscore
    // followed by "_pf"; false as above.
    static bool MakeGridFileName(int floorResourceId, char* out, int size);

private:
    int m_resourceId = -1;
    bool m_valid = false;
};

// The campaign's chapters read from the chapter table (resource 2).
class ChapterTable
{
public:
    // Resource id of the table.
    static constexpr int k_resourceId = 2;

    ChapterTable() = default;
    ~ChapterTable();
    ChapterTable(const ChapterTable&) = delete;
    ChapterTable& operator=(const ChapterTable&) = delete;

    // Reads the table: a chapter count, then per chapter a world count and the world ids.
    // Counts are checked against the bytes left; a damaged table keeps the chapters read
    // whole before the damage, with a log line. False when anything was refused, with the
    // field and the cause in `why` when given.
    bool Read(DataStream& stream, std::string* why = nullptr);
    bool Load(int resourceId = k_resourceId);
    void Release();

    int GetChapterCount() const { return m_count; }
    const Structs::Chapter* GetChapter(int index) const
    {
        return index >= 0 && index < m_count ? &m_chapters[index] : nullptr;
    }
    // The world id at (chapter, position); −1 outside the table.
    int GetWorldId(int chapter, int position) const;
    // The first (chapter, position) holding the world id, chapters in order; false and −1/−1
    // when absent.
    bool GetIndexes(int worldId, int& chapter, int& position) const;

private:
    Structs::Chapter* m_chapters = nullptr;
    int m_count = 0;
};
