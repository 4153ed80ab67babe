/*
 * Reads two kinds of binary game records, the description of a world and the table that groups
 * worlds into chapters, and answers questions about them. A shared field reader takes values from
 * the stream strictly in order, checks counts against the bytes left before anything is allocated,
 * and after the first stop ignores further reads. Both record classes free and reset their
 * contents before reading, so a damaged record keeps its good leading part and defaults elsewhere.
 * Resource names for a level are built by replacing the ending of an indexed resource's name.
 */
#include "game/world/WorldDescriptor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/ResStream.h"
#include "game/world/RoomDescriptor.h"

namespace
{

// Bytes the stream still holds after its position.
std::int64_t bytesLeft(DataStream& stream)
{
    // The subtraction is done in 64 bits and clamped, so a position past the end counts as nothing
    // left rather than as a negative size.
    const std::int64_t left = static_cast<std::int64_t>(stream.Size()) - stream.Tell();
    return left > 0 ? left : 0;
}

// Reads the record's fields in order. A field whose bytes cannot be read (a count past the
// bytes left, a stream cut short) stops the reading: every later read fails too and keeps its
// default, the fields read before it are kept, and the reader names the field. A field whose
// bytes are there but whose values are refused is left at its default alone (`Refuse`), and the
// reading goes on.
class FieldReader
{
public:
    // The record name is held as a pointer, not copied, so it must outlive the reader; the callers
    // here pass literals.
    FieldReader(DataStream& stream, const char* record) : m_stream(stream), m_record(record) {}

    // Stays true after a refusal, which is why loops test this and not Whole() to decide whether
    // to go on.
    bool Ok() const { return m_ok; }
    // Nothing was cut or refused.
    bool Whole() const { return m_ok && !m_refused; }
    // The field at which reading stopped, or an empty text while nothing has stopped it. A refused
    // field is not reported here.
    const char* Damaged() const { return m_damaged; }

    // Only the first refusal is kept as the failure text, while each one is logged. The reading
    // position is not touched, so the caller must already have consumed the refused bytes.
    void Refuse(const char* field, const char* what)
    {
        appLog("%s: %s: %s; it is left out\n", m_record, field, what);
        if (m_failure.empty())
            m_failure = std::string(field) + ": " + what;
        m_refused = true;
    }

    // On a stop the value is not written, so it keeps whatever the caller had in it; that is how
    // defaults survive a short record.
    void Int(std::int32_t& value, const char* field)
    {
        if (!m_ok)
            return;
        if (bytesLeft(m_stream) < 4)
            return Fail(field, "the stream ends before it");
        value = m_stream.ReadInt();
    }

    // A stop can fall inside the group. With 12 bytes left for the 7 fog values, the first 3 are
    // read and the other 4 keep their defaults.
    void Ints(std::int32_t* values, int count, const char* field)
    {
        for (int i = 0; i < count; ++i)
            Int(values[i], field);
    }

    // A count of items of `itemBytes` bytes each: at least 0 and no more than the bytes left
    // can hold, so that no allocation is sized by a damaged count.
    bool Count(std::int32_t& count, int itemBytes, const char* field)
    {
        Int(count, field);
        if (!m_ok)
            return false;
        // The bytes left are measured after the count itself was read. The product is 64-bit
        // because a count of 1073741824 times 4 would wrap to 0 in 32 bits and pass the test.
        if (count < 0 || static_cast<std::int64_t>(count) * itemBytes > bytesLeft(m_stream))
        {
            char what[96];
            std::snprintf(what, sizeof what, "%d does not fit the %lld bytes left", count,
                          static_cast<long long>(bytesLeft(m_stream)));
            // Zeroed so that a caller who ignores the result cannot size or loop by the rejected
            // number.
            count = 0;
            Fail(field, what);
            return false;
        }
        return true;
    }

    // `count` int32 items in a new array (null for 0).
    std::int32_t* Array(int count, const char* field)
    {
        // Null has two meanings here, an empty array or a stop, and Ok() tells them apart. The
        // count must have passed Count() first, since nothing here compares it with the stream.
        // The caller owns the array.
        if (!m_ok || count <= 0)
            return nullptr;
        std::int32_t* items = new (std::nothrow) std::int32_t[static_cast<std::size_t>(count)];
        if (!items)
        {
            Fail(field, "cannot be allocated");
            return nullptr;
        }
        Ints(items, count, field);
        return items;
    }

    // The old items pointer is overwritten without being freed, so the list must be empty on
    // entry; the Release() at the start of WorldDescriptor::Read sees to that.
    void List(Structs::IntList& list, const char* field)
    {
        std::int32_t count = 0;
        if (!Count(count, 4, field))
            return;
        list.items = Array(count, field);
        // Count and pointer are kept in agreement: a failed allocation leaves count 0, so loops
        // over the list never touch a null array.
        list.count = list.items ? count : 0;
    }

    // An int32 length and that many bytes in a new terminated array; null for length 0.
    char* String(const char* field)
    {
        std::int32_t length = 0;
        if (!Count(length, 1, field) || length == 0)
            return nullptr;
        // One byte more than the stored length, because the terminator is added here and is not
        // expected in the record.
        char* text = new (std::nothrow) char[static_cast<std::size_t>(length) + 1];
        if (!text)
        {
            Fail(field, "cannot be allocated");
            return nullptr;
        }
        // The length fitted the bytes left, yet the read itself may still come up short; the
        // partial text is then freed and not handed out.
        if (m_stream.Read(text, length) != length)
        {
            delete[] text;
            Fail(field, "the stream ends before it");
            return nullptr;
        }
        text[length] = '\0';
        return text;
    }

    // A stop replaces the text of an earlier refusal, so Failure() then names the field that ended
    // the reading. Once stopped, a further call would leave that text as it is.
    void Fail(const char* field, const char* what)
    {
        appDebugLog("%s: %s: %s\n", m_record, field, what);
        if (m_ok)
            m_failure = std::string(field) + ": " + what;
        m_ok = false;
        m_damaged = field;
    }

    // Passes `bytes` bytes already counted against what is left.
    void Skip(std::int64_t bytes)
    {
        if (m_ok && bytes > 0)
            m_stream.Skip(static_cast<int>(bytes));
    }

    // The first field refused and why ("fail reasons: 9 does not fit the 4 bytes left").
    const std::string& Failure() const { return m_failure; }

private:
    DataStream& m_stream;
    const char* m_record;
    bool m_ok = true;
    std::string m_failure;
    bool m_refused = false;
    const char* m_damaged = "";
};

// Resetting the pointer and count after the delete lets the same list be released again or
// refilled by List().
void releaseList(Structs::IntList& list)
{
    delete[] list.items;
    list.items = nullptr;
    list.count = 0;
}

// The text of a resource-index name up to, not including, its last underscore. False (and an
// empty text) when the name is unknown, has no underscore or the result with `suffix` does not
// fit `size` bytes.
bool nameBeforeLastUnderscore(int resourceId, const char* suffix, char* out, int size, const char* what)
{
    if (!out || size <= 0)
        return false;
    // Emptied before any test, so the early returns below leave a valid empty text and not the
    // caller's old bytes.
    out[0] = '\0';
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetName(resourceId) : nullptr;
    if (!name)
    {
        appDebugLog("WorldDescriptor: the %s %d is not in the resource index\n", what, resourceId);
        return false;
    }
    const char* last = std::strrchr(name, '_');
    if (!last)
    {
        appLog("WorldDescriptor: the %s name %s has no \"_\"; it counts as missing\n", what, name);
        return false;
    }
    const int baseLength = static_cast<int>(last - name);
    // The precision limits the copy to the part before the underscore. For "ab_cd_07" with suffix
    // "_pf", baseLength is 5 and the result is "ab_cd_pf".
    const int written = std::snprintf(out, static_cast<std::size_t>(size), "%.*s%s", baseLength, name, suffix);
    // snprintf returns the full length it needed, without the terminator. An 8-character result
    // therefore needs a size of 9, and a size of 8 is refused instead of leaving a shortened name.
    if (written < 0 || written >= size)
    {
        appDebugLog("WorldDescriptor: the name made from the %s name %s does not fit %d bytes\n", what, name, size);
        out[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

namespace Structs
{

// The order in the braces is the stored order. When the stream ends midway, the fields already
// read keep their new values and false is returned.
bool PoolEntryR::Read(DataStream& stream)
{
    for (std::int32_t* field : {&count, &flags, &resourceId})
    {
        if (bytesLeft(stream) < 4)
            return false;
        *field = stream.ReadInt();
    }
    return true;
}

WorldDescriptor::~WorldDescriptor() { Release(); }

// The sequence of calls below is the record's layout: the fields carry no tags, so moving, adding
// or dropping one shifts all that follow. The result is false for a single refused pair as well as
// for a stop, and in both cases what was read stays in place.
bool WorldDescriptor::Read(DataStream& stream, std::string* why)
{
    Release();
    FieldReader in(stream, "WorldDescriptor");
    in.Ints(defaultLight, 4, "default light");
    in.Int(briefingBackground, "briefing background");
    in.List(failReasons, "fail reasons");
    in.Ints(defaultFog, 7, "default fog");
    in.Int(jumpDownLimit, "jump-down limit");
    in.Int(briefingSound, "briefing sound");
    in.Int(engagementText, "engagement text");
    in.Int(titleText, "title text");
    in.Int(objectivesText, "objectives text");
    in.Int(situationText, "situation text");
    in.Int(introCharacterText, "intro character text");
    in.Int(introTimeText, "intro time text");
    in.Int(introDuration, "intro duration");
    in.Int(introPositionText, "intro position text");
    in.Int(introTitleText, "intro title text");
    in.Int(fallLimit1, "fall limit 1");
    in.Int(fallLimit2, "fall limit 2");
    in.Int(combatMusic, "combat music");
    in.Int(alertMusic, "alert music");
    in.Int(scriptedMusic, "scripted music");
    in.Int(calmMusic, "calm music");
    in.List(missionObjectives, "mission objectives");
    in.Ints(reserved, 2, "reserved values");
    in.Int(skyBox, "sky box");
    in.Int(skyBoxRotation, "sky box rotation");
    in.Int(sunGlow, "sun glow");
    in.Int(sunGlowRotation, "sun glow rotation");
    in.Int(weatherBox, "weather box");
    in.Int(weatherBoxRotation, "weather box rotation");
    in.Int(worldFlags, "world flags");
    in.List(objectSets, "object sets");
    {
        // A pair whose count is below 0 or past what could ever be spawned is left out alone;
        // the pairs around it are kept.
        std::int32_t pairs = 0;
        // A pair is two 4-byte values, count then metatype, hence 8 bytes per item and twice as
        // many array elements as pairs.
        if (in.Count(pairs, 8, "pool requirements"))
        {
            poolRequirements = in.Array(pairs * 2, "pool requirements");
            int kept = 0;
            for (int i = 0; i < pairs && poolRequirements; ++i)
            {
                const std::int32_t count = poolRequirements[2 * i];
                const std::int32_t metatype = poolRequirements[2 * i + 1];
                if (count < 0 || count > k_maxPoolCount)
                {
                    char what[96];
                    std::snprintf(what, sizeof what, "pair %d asks for %d objects of metatype %d", i, count, metatype);
                    in.Refuse("pool requirements", what);
                    continue;
                }
                // Kept pairs are moved down over refused ones in the same array. For counts 5, -1,
                // 2, with 5 and 2 within k_maxPoolCount, the third pair lands in slot 1 and kept
                // ends at 2; the leftover slot lies beyond poolRequirementCount. Since kept never
                // exceeds i, no unread pair is overwritten.
                poolRequirements[2 * kept] = count;
                poolRequirements[2 * kept + 1] = metatype;
                ++kept;
            }
            poolRequirementCount = poolRequirements ? kept : 0;
        }
    }
    in.List(checkpointSets, "checkpoint sets");
    in.List(objects3D, "3D objects");
    in.Int(lodObject, "LOD object");
    in.Int(lodDistance, "LOD distance");
    {
        std::int32_t pools = 0;
        // 12 bytes is the stored size of one PoolEntryR, three 4-byte values. The entries are read
        // straight from the stream, so this number must change together with PoolEntryR::Read.
        if (in.Count(pools, 12, "shared pools") && pools > 0)
        {
            sharedPools = new (std::nothrow) PoolEntryR[static_cast<std::size_t>(pools)];
            if (sharedPools)
            {
                sharedPoolCount = pools;
                // The count was checked against the bytes left: every entry is whole.
                for (int i = 0; i < pools; ++i)
                    sharedPools[i].Read(stream);
            }
            else
                in.Fail("shared pools", "cannot be allocated");
        }
    }
    in.Int(multiplayer, "multiplayer");
    in.Int(objectivesResource, "objectives resource");
    in.List(floors, "floors");
    {
        std::int32_t strings = 0;
        // Every string takes at least its length field.
        if (in.Count(strings, 4, "extra strings") && strings > 0)
        {
            // The trailing parentheses set all pointers to null. If reading stops partway, the
            // unread entries stay null and Release() can still delete the whole range.
            extraStrings = new (std::nothrow) char*[static_cast<std::size_t>(strings)]();
            if (extraStrings)
            {
                // Set before the loop so that strings already read are freed even when a later one
                // stops the reading. A null entry is also what a string of length 0 gives.
                extraStringCount = strings;
                for (int i = 0; i < strings && in.Ok(); ++i)
                    extraStrings[i] = in.String("extra strings");
            }
            else
                in.Fail("extra strings", "cannot be allocated");
        }
    }
    if (!in.Ok())
        appLog("WorldDescriptor: the record is damaged at its %s; the fields before it are kept\n", in.Damaged());
    // The caller's text is written only on a problem; after a whole read it keeps its former
    // content.
    if (why && !in.Whole())
        *why = in.Failure();
    return in.Whole();
}

// Serves the destructor and the start of each Read(). The defaults here must match those in the
// header, otherwise a reused object would differ from a new one wherever a record is cut short.
void WorldDescriptor::Release()
{
    releaseList(failReasons);
    releaseList(missionObjectives);
    releaseList(objectSets);
    releaseList(checkpointSets);
    releaseList(objects3D);
    releaseList(floors);
    delete[] poolRequirements;
    delete[] sharedPools;
    // The strings go before the array that points to them, and the loop needs extraStringCount,
    // which is cleared only further down.
    for (int i = 0; i < extraStringCount; ++i)
        delete[] extraStrings[i];
    delete[] extraStrings;
    // Every field back to its default (as the header initialises them).
    for (std::int32_t& light : defaultLight)
        light = 0;
    briefingBackground = -1;
    for (std::int32_t& fog : defaultFog)
        fog = 0;
    jumpDownLimit = 0;
    briefingSound = -1;
    engagementText = titleText = objectivesText = situationText = -1;
    introCharacterText = introTimeText = -1;
    introDuration = 0;
    introPositionText = introTitleText = -1;
    fallLimit1 = fallLimit2 = 0;
    combatMusic = alertMusic = scriptedMusic = calmMusic = -1;
    reserved[0] = reserved[1] = 0;
    skyBox = sunGlow = weatherBox = -1;
    skyBoxRotation = sunGlowRotation = weatherBoxRotation = 0;
    worldFlags = 0;
    poolRequirementCount = 0;
    poolRequirements = nullptr;
    lodObject = -1;
    lodDistance = 0;
    sharedPoolCount = 0;
    sharedPools = nullptr;
    multiplayer = 0;
    objectivesResource = 0;
    extraStringCount = 0;
    extraStrings = nullptr;
}

} // namespace Structs

WorldDescriptor::WorldDescriptor(int resourceId) : m_resourceId(resourceId)
{
    ResStream file(resourceId);
    if (!file.IsValid())
    {
        appDebugLog("WorldDescriptor: no world descriptor %d; the world is empty\n", resourceId);
        return;
    }
    // Declared after the resource stream it reads from, so it is destroyed first.
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    // False does not mean empty: a record with one refused pair or a cut end gives false while its
    // other fields remain filled.
    m_valid = Read(stream);
    if (!m_valid)
        appLog("WorldDescriptor: the world descriptor %d is damaged; the world keeps what was read\n", resourceId);
}

bool WorldDescriptor::GetBaseName(char* out, int size) const { return MakeResourceName(out, size, ""); }

// The level takes its name from the first entry of the 3D object list, so that entry's position in
// the record matters. A null suffix is treated as an empty one.
bool WorldDescriptor::MakeResourceName(char* out, int size, const char* suffix) const
{
    if (out && size > 0)
        out[0] = '\0';
    if (objects3D.count <= 0 || !objects3D.items)
    {
        appDebugLog("WorldDescriptor: no main 3D object; the level's resources have no names\n");
        return false;
    }
    return nameBeforeLastUnderscore(objects3D.items[0], suffix ? suffix : "", out, size, "main 3D object");
}

// Works from the floor's own resource name and uses nothing of the descriptor: "ab_03" becomes
// "ab_pf".
bool WorldDescriptor::MakeGridFileName(int floorResourceId, char* out, int size)
{
    return nameBeforeLastUnderscore(floorResourceId, "_pf", out, size, "floor");
}

// ---------------------------------------------------------------------------------------
// Chapter table

ChapterTable::~ChapterTable() { Release(); }

// Chapters are taken one at a time, each a world count followed by that many ids, and the first
// bad one ends the table. The result is true only if all announced chapters were read.
bool ChapterTable::Read(DataStream& stream, std::string* why)
{
    Release();
    FieldReader in(stream, "ChapterTable");
    std::int32_t chapters = 0;
    // Every chapter takes at least its world count.
    if (!in.Count(chapters, 4, "chapter count"))
    {
        if (why)
            *why = in.Failure();
        return false;
    }
    // A table announcing no chapters is valid and leaves the array null.
    if (chapters == 0)
        return true;
    m_chapters = new (std::nothrow) Structs::Chapter[static_cast<std::size_t>(chapters)];
    if (!m_chapters)
    {
        appLog("ChapterTable: %d chapters cannot be allocated\n", chapters);
        if (why)
            *why = "chapter count: " + std::to_string(chapters) + " chapters cannot be allocated";
        return false;
    }
    for (int i = 0; i < chapters; ++i)
    {
        std::int32_t worlds = 0;
        if (!in.Count(worlds, 4, "world count"))
            break;
        std::int32_t* ids = in.Array(worlds, "world ids");
        if (!in.Ok())
        {
            // The array is not yet stored in the table, so Release() would not find it; it has to
            // be freed here.
            delete[] ids;
            break;
        }
        m_chapters[i].worldCount = worlds;
        m_chapters[i].worldIds = ids;
        // Raised only once the chapter is complete, because Release() and GetIndexes() use it as
        // their bound and must not reach a chapter that was not filled. A chapter with 0 worlds is
        // complete, with a null id array.
        m_count = i + 1;
    }
    // m_count doubles as the zero-based index of the damaged chapter. If chapters 0 and 1 are good
    // and the next count is bad, the reason reads like "chapter 2: world count: 9 does not fit the
    // 4 bytes left".
    if (m_count < chapters)
    {
        appLog("ChapterTable: the table is damaged in chapter %d; the %d chapters before it are kept\n",
                    m_count, m_count);
        if (why)
            *why = "chapter " + std::to_string(m_count) + ": " + in.Failure();
    }
    return m_count == chapters;
}

bool ChapterTable::Load(int resourceId)
{
    // Done before the resource is looked up, so a failed load leaves an empty table and not the
    // previous one.
    Release();
    ResStream file(resourceId);
    if (!file.IsValid())
    {
        appDebugLog("ChapterTable: no chapter table %d; no chapters\n", resourceId);
        return false;
    }
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    return Read(stream);
}

// Frees the id arrays of the counted chapters, then the chapter array; clearing both members makes
// a repeated call find nothing to free.
void ChapterTable::Release()
{
    for (int i = 0; i < m_count; ++i)
        delete[] m_chapters[i].worldIds;
    delete[] m_chapters;
    m_chapters = nullptr;
    m_count = 0;
}

// Returns -1 when there is no such chapter or the position is outside it, so callers can step past
// the last world and test the result.
int ChapterTable::GetWorldId(int chapter, int position) const
{
    const Structs::Chapter* entry = GetChapter(chapter);
    if (!entry || position < 0 || position >= entry->worldCount)
        return -1;
    return entry->worldIds[position];
}

// A linear search in table order. If a world is listed twice, the earliest place wins: with
// chapters {10, 11} and {12, 10}, world 10 gives chapter 0, position 0. Both outputs are set to -1
// when it is not found.
bool ChapterTable::GetIndexes(int worldId, int& chapter, int& position) const
{
    for (int c = 0; c < m_count; ++c)
        for (int p = 0; p < m_chapters[c].worldCount; ++p)
            if (m_chapters[c].worldIds[p] == worldId)
            {
                chapter = c;
                position = p;
                return true;
            }
    chapter = -1;
    position = -1;
    return false;
}
