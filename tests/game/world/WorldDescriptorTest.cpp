// The world descriptor and the chapter table: writer-made records read back field by field,
// the level's resource names from its main object's name, and damaged records read up to the
// damage without reading past their bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/ResStream.h"
#include "game/world/WorldDescriptor.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/WorldWriter.h"

using namespace tarn::test;

namespace {

// The members are built in the order they are declared, not in the order of the initialiser list:
// buffer takes copy's address and size, and stream takes buffer. Moving copy below buffer would
// hand over the address and size of a string not yet built.
struct Bytes
{
    explicit Bytes(const std::string& bytes)
        : copy(bytes), buffer(0, static_cast<int>(copy.size()), copy.data()),
          stream(buffer, DataStream::LITTLE_ENDIAN_DATA)
    {
    }
    std::string copy;
    BufferStream buffer;
    DataStream stream;
};

// A null items pointer gives an empty vector whatever count says, so comparing with an empty
// vector does not prove that count is 0. Tests that care about the count check it separately.
std::vector<std::int32_t> items(const Structs::IntList& list)
{
    return list.items ? std::vector<std::int32_t>(list.items, list.items + list.count) : std::vector<std::int32_t>();
}

// One int32 field: its name, its place in the writer's record and in the game's.
struct Field
{
    // wholeFields finds its stopping places by this text, so it has to match the member's spelling
    // exactly, index included.
    const char* name;
    // Returns a reference so that one accessor serves both ways: fullRecord assigns through it and
    // the tests read the expected value back through it.
    std::function<std::int32_t&(WorldDescriptorRecord&)> written;
    std::function<std::int32_t(const Structs::WorldDescriptor&)> read;
};

#define FIELD(member) \
    Field{#member, [](WorldDescriptorRecord& r) -> std::int32_t& { return r.member; }, \
          [](const Structs::WorldDescriptor& d) { return d.member; }}
// The adjacent string literals join into one name, so ARRAY_FIELD(defaultFog, 0) is called
// "defaultFog[0]". The index has to be written as a plain digit, because it is turned into text as
// it stands.
#define ARRAY_FIELD(member, i) \
    Field{#member "[" #i "]", [](WorldDescriptorRecord& r) -> std::int32_t& { return r.member[i]; }, \
          [](const Structs::WorldDescriptor& d) { return d.member[i]; }}

// The int32 fields that are not lists, in stream order.
const std::vector<Field>& scalarFields()
{
    // The order matters beyond tidiness: wholeFields walks this table with a single cursor and
    // slips the lists in between named entries. A field put in the wrong place would make a
    // correct read look as if it had gaps.
    static const std::vector<Field> fields = {
        ARRAY_FIELD(defaultLight, 0), ARRAY_FIELD(defaultLight, 1), ARRAY_FIELD(defaultLight, 2),
        ARRAY_FIELD(defaultLight, 3), FIELD(briefingBackground), ARRAY_FIELD(defaultFog, 0),
        ARRAY_FIELD(defaultFog, 1), ARRAY_FIELD(defaultFog, 2), ARRAY_FIELD(defaultFog, 3),
        ARRAY_FIELD(defaultFog, 4), ARRAY_FIELD(defaultFog, 5), ARRAY_FIELD(defaultFog, 6),
        FIELD(jumpDownLimit), FIELD(briefingSound), FIELD(engagementText), FIELD(titleText),
        FIELD(objectivesText), FIELD(situationText), FIELD(introCharacterText), FIELD(introTimeText),
        FIELD(introDuration), FIELD(introPositionText), FIELD(introTitleText), FIELD(fallLimit1),
        FIELD(fallLimit2), FIELD(combatMusic), FIELD(alertMusic), FIELD(scriptedMusic), FIELD(calmMusic),
        ARRAY_FIELD(reserved, 0), ARRAY_FIELD(reserved, 1), FIELD(skyBox), FIELD(skyBoxRotation),
        FIELD(sunGlow), FIELD(sunGlowRotation), FIELD(weatherBox), FIELD(weatherBoxRotation),
        FIELD(worldFlags), FIELD(lodObject), FIELD(lodDistance), FIELD(multiplayer),
        FIELD(objectivesResource)};
    return fields;
}

#undef FIELD
#undef ARRAY_FIELD

// Every field a value of its own, every list a few items of their own.
WorldDescriptorRecord fullRecord()
{
    WorldDescriptorRecord record;
    // Counting up from 1000 gives defaultLight[0] 1000, defaultFog[0] 1005 and lodDistance 1039,
    // so two swapped fields show up as a mismatch. The values also have to differ from the
    // defaults, or wholeFields would take an unread field for one that was read.
    std::int32_t value = 1000;
    for (const Field& field : scalarFields())
        field.written(record) = value++;
    record.failReasons = {11, 12};
    record.missionObjectives = {21, 22, 23};
    record.objectSets = {31};
    record.poolRequirements = {{2, 41}, {5, 42}};
    record.checkpointSets = {51, 52};
    record.objects3D = {61, 62, 63};
    record.sharedPools = {{3, 0x10, 71}, {1, 0, 72}};
    record.floors = {81, 82};
    // The empty string in the middle checks how a string without text is read. The last one must
    // have text, because wholeFields treats a null string as "" and would not notice the loss of
    // an empty last string.
    record.extraStrings = {"first", "", "third one"};
    return record;
}

void expectEmpty(const Structs::WorldDescriptor& d)
{
    // Comparing with a freshly built descriptor keeps the check right for fields whose default is
    // not zero.
    const Structs::WorldDescriptor defaults;
    for (const Field& field : scalarFields())
        EXPECT_EQ(field.read(d), field.read(defaults)) << field.name;
    // Both the count and the pointer are checked, since items() would hide a nonzero count beside
    // a null pointer.
    for (const Structs::IntList* list :
         {&d.failReasons, &d.missionObjectives, &d.objectSets, &d.checkpointSets, &d.objects3D, &d.floors})
    {
        EXPECT_EQ(list->count, 0);
        EXPECT_EQ(list->items, nullptr);
    }
    EXPECT_EQ(d.poolRequirementCount, 0);
    EXPECT_EQ(d.poolRequirements, nullptr);
    EXPECT_EQ(d.sharedPoolCount, 0);
    EXPECT_EQ(d.sharedPools, nullptr);
    EXPECT_EQ(d.extraStringCount, 0);
    EXPECT_EQ(d.extraStrings, nullptr);
}

} // namespace

TEST(WorldDescriptorRecordTest, AWriterMadeRecordReadsBackFieldForField)
{
    WorldDescriptorRecord record = fullRecord();
    // The 42 single values, the 6 int lists, the pairs, the pools and the strings: 51 fields.
    ASSERT_EQ(scalarFields().size() + 9, 51u);
    Bytes bytes(record.finish());
    Structs::WorldDescriptor d;
    ASSERT_TRUE(d.Read(bytes.stream));
    // The reader must end exactly at the last byte. A field skipped at the end, or one read too
    // many, would show here even if the values before it matched.
    EXPECT_EQ(bytes.stream.Tell(), static_cast<int>(bytes.copy.size()));
    for (const Field& field : scalarFields())
        EXPECT_EQ(field.read(d), field.written(record)) << field.name;

    EXPECT_EQ(items(d.failReasons), record.failReasons);
    EXPECT_EQ(items(d.missionObjectives), record.missionObjectives);
    EXPECT_EQ(items(d.objectSets), record.objectSets);
    EXPECT_EQ(items(d.checkpointSets), record.checkpointSets);
    EXPECT_EQ(items(d.objects3D), record.objects3D);
    EXPECT_EQ(items(d.floors), record.floors);
    // The count is asserted before the array is touched, so a wrong count ends the test instead of
    // letting the next check read past the array.
    ASSERT_EQ(d.poolRequirementCount, 2);
    // The pairs lie flat in one int32 array while the count is in pairs: 2 pairs take 4 values,
    // each a count followed by its metatype.
    EXPECT_EQ(std::vector<std::int32_t>(d.poolRequirements, d.poolRequirements + 4),
              (std::vector<std::int32_t>{2, 41, 5, 42}));
    ASSERT_EQ(d.sharedPoolCount, 2);
    EXPECT_EQ(d.sharedPools[0].count, 3);
    EXPECT_EQ(d.sharedPools[0].flags, 0x10);
    EXPECT_EQ(d.sharedPools[0].resourceId, 71);
    EXPECT_EQ(d.sharedPools[1].resourceId, 72);
    ASSERT_EQ(d.extraStringCount, 3);
    EXPECT_STREQ(d.extraStrings[0], "first");
    // An empty string is read as none.
    EXPECT_EQ(d.extraStrings[1], nullptr);
    EXPECT_STREQ(d.extraStrings[2], "third one");

    // Read again into the same record: the lists are replaced, not added to.
    Bytes again(WorldDescriptorRecord().finish());
    ASSERT_TRUE(d.Read(again.stream));
    EXPECT_EQ(d.objects3D.count, 0);
    EXPECT_EQ(d.extraStringCount, 0);
}

// Every field of the record in stream order, as "read whole" (it holds what the record wrote)
// or not; a field not read whole holds its default.
std::vector<bool> wholeFields(const Structs::WorldDescriptor& d, const WorldDescriptorRecord& record)
{
    const std::vector<Field>& scalars = scalarFields();
    std::vector<bool> whole;
    const Structs::WorldDescriptor defaults;
    // Shared by all calls of scalarsUntil, so each call goes on where the last one stopped and no
    // scalar is counted twice.
    std::size_t next = 0;
    // The scalar fields up to (not including) the one named `until`.
    const auto scalarsUntil = [&](const char* until) {
        // A null until runs to the end of the table. So does a name that matches no entry, which
        // would leave nothing for the later calls and put the lists after all the scalars.
        for (; next < scalars.size() && (!until || std::string(scalars[next].name) != until); ++next)
        {
            const std::int32_t value = scalars[next].read(d);
            // The accessor wants a changeable record because fullRecord writes through it. Here it
            // is only read, so the cast changes nothing in the record.
            whole.push_back(value == scalars[next].written(const_cast<WorldDescriptorRecord&>(record)));
            // A field that was not read has to hold its default. Any third value would mean that a
            // half-read or misplaced number got through.
            if (!whole.back())
                EXPECT_EQ(value, scalars[next].read(defaults)) << scalars[next].name;
        }
    };
    // A list that does not match must be empty, so a partly filled list fails even though it
    // already counts as not whole. A list written empty would count as whole without being read,
    // which is why fullRecord fills them all.
    const auto list = [&](const Structs::IntList& got, const std::vector<std::int32_t>& written) {
        whole.push_back(items(got) == written);
        if (!whole.back())
            EXPECT_EQ(got.count, 0);
    };
    // The first run covers the four light values and briefingBackground, so failReasons is the
    // sixth flag. Counting on in the same way puts missionObjectives after 30 fields, objects3D
    // after 43 and the strings after 50.
    scalarsUntil("defaultFog[0]");
    list(d.failReasons, record.failReasons);
    scalarsUntil("reserved[0]");
    list(d.missionObjectives, record.missionObjectives);
    scalarsUntil("lodObject");
    list(d.objectSets, record.objectSets);
    std::vector<std::int32_t> pairs;
    for (const auto& [count, metatype] : record.poolRequirements)
        pairs.insert(pairs.end(), {count, metatype});
    // The pointer is tested first because an unread list has none to build a vector from. This
    // also means that a record written without pairs would count as not whole.
    whole.push_back(d.poolRequirements &&
                    std::vector<std::int32_t>(d.poolRequirements, d.poolRequirements + 2 * d.poolRequirementCount) ==
                        pairs);
    list(d.checkpointSets, record.checkpointSets);
    list(d.objects3D, record.objects3D);
    scalarsUntil("multiplayer");
    // Only the count of the shared pools is compared here; their contents are checked in the
    // field-for-field test.
    whole.push_back(d.sharedPoolCount == static_cast<int>(record.sharedPools.size()));
    scalarsUntil(nullptr);
    list(d.floors, record.floors);
    // The count alone is not enough: with a damaged last string it is still 3, and only comparing
    // the null entry with "third one" turns the flag false.
    bool strings = d.extraStringCount == static_cast<int>(record.extraStrings.size());
    for (int i = 0; strings && i < d.extraStringCount; ++i)
        strings = record.extraStrings[static_cast<std::size_t>(i)] == (d.extraStrings[i] ? d.extraStrings[i] : "");
    whole.push_back(strings);
    return whole;
}

// The number of fields read whole, which must be the first ones: the reading stops at the
// damage and keeps what it read before.
std::size_t wholePrefix(const std::vector<bool>& whole)
{
    // The flags true, true, false, false give 2. For true, false, true the result is 1 and the
    // check below fails, because a field was filled after the reading should have stopped. With no
    // false flag the result is the full size.
    const std::size_t kept = static_cast<std::size_t>(std::find(whole.begin(), whole.end(), false) - whole.begin());
    EXPECT_EQ(std::count(whole.begin() + static_cast<std::ptrdiff_t>(kept), whole.end(), true), 0)
        << "a field after the damage was read";
    return kept;
}

TEST(WorldDescriptorRecordTest, ADamagedRecordKeepsTheFieldsReadBeforeTheDamage)
{
    // A hostile count stops the reading at its list: the fields before it are kept, the list
    // and everything after it keep their defaults.
    for (const char* list : {"failReasons", "missionObjectives", "objectSets", "poolRequirements", "checkpointSets",
                             "objects3D", "sharedPools", "floors", "extraStrings"})
    {
        // SIZE_MAX means that no count has been tried yet for this list. The first count sets the
        // prefix and the other three must give the same one, so where the reading stops depends on
        // the list and not on the kind of bad count.
        std::size_t kept = SIZE_MAX;
        // These cover both signs and the extremes of int32. 1 << 29 is positive and below INT_MAX,
        // but at 4 bytes an item it makes 2^31 bytes, which overflows a size worked out in int.
        for (const std::int32_t count : {-1, INT_MAX, INT_MIN, 1 << 29})
        {
            WorldDescriptorRecord record = fullRecord();
            record.storedCounts[list] = count;
            Bytes bytes(record.finish());
            Structs::WorldDescriptor d;
            testing::internal::CaptureStdout();
            EXPECT_FALSE(d.Read(bytes.stream)) << list << " " << count;
            const std::string log = testing::internal::GetCapturedStdout();
            const std::size_t prefix = wholePrefix(wholeFields(d, record));
            // Even the earliest list, failReasons, has five scalar fields before it, so a prefix
            // of 0 would mean that good fields were thrown away.
            EXPECT_GT(prefix, 0u) << list;
            if (kept != SIZE_MAX)
                EXPECT_EQ(prefix, kept) << list << " " << count;
            kept = prefix;
            EXPECT_NE(log.find("the fields before it are kept"), std::string::npos) << log;
        }
    }
    // The list that was damaged is where the reading stopped.
    {
        WorldDescriptorRecord record = fullRecord();
        record.storedCounts["objects3D"] = -1;
        Bytes bytes(record.finish());
        Structs::WorldDescriptor d;
        EXPECT_FALSE(d.Read(bytes.stream));
        // checkpointSets is the last list before objects3D in the stream and lodDistance comes
        // after it, so the two checks pin the stop from both sides.
        EXPECT_EQ(items(d.checkpointSets), record.checkpointSets);
        EXPECT_EQ(d.objects3D.count, 0);
        EXPECT_EQ(d.lodDistance, 0);
    }

    // A last string whose length runs past the end, or is negative: everything before it stays.
    for (const std::int32_t length : {100, INT_MAX, -5})
    {
        WorldDescriptorRecord record = fullRecord();
        record.lastStringStoredLength = length;
        Bytes bytes(record.finish());
        Structs::WorldDescriptor d;
        EXPECT_FALSE(d.Read(bytes.stream)) << length;
        const std::vector<bool> whole = wholeFields(d, record);
        EXPECT_EQ(wholePrefix(whole), whole.size() - 1) << length;
        // The count stays at 3 although one string is lost: the strings already read remain
        // reachable and the unread place holds null. Code that walks the strings has to expect
        // null entries.
        ASSERT_EQ(d.extraStringCount, 3);
        EXPECT_STREQ(d.extraStrings[0], "first");
        EXPECT_EQ(d.extraStrings[2], nullptr);
    }

    // Cut short by any number of bytes, the fields wholly before the cut are kept: the more is
    // cut, the fewer; whole, every field reads.
    const std::size_t size = fullRecord().finish().size();
    std::size_t previous = SIZE_MAX;
    for (std::size_t cut = 1; cut <= size; ++cut)
    {
        WorldDescriptorRecord record = fullRecord();
        record.cutBytes = cut;
        Bytes bytes(record.finish());
        Structs::WorldDescriptor d;
        // Each round would otherwise print the reader's messages, one set for every byte of the
        // record. The text itself is dropped, but GetCapturedStdout must still be called to end
        // the capture before the next round starts one.
        testing::internal::CaptureStdout();
        ASSERT_FALSE(d.Read(bytes.stream)) << "cut " << cut;
        testing::internal::GetCapturedStdout();
        const std::vector<bool> whole = wholeFields(d, record);
        const std::size_t prefix = wholePrefix(whole);
        // Equal is allowed because several cuts fall inside the same field: losing one, two or
        // three bytes of an int32 loses the same field.
        EXPECT_LE(prefix, previous) << "cut " << cut;
        if (cut == 1)
            EXPECT_EQ(prefix, whole.size() - 1) << "only the last string is lost";
        previous = prefix;
    }
    EXPECT_EQ(previous, 0u) << "a record cut to nothing keeps nothing";
    {
        // The same helpers on an undamaged record must find all the fields whole. Without this, a
        // helper that always reported the last field as lost would still pass the rounds above.
        WorldDescriptorRecord record = fullRecord();
        Bytes bytes(record.finish());
        Structs::WorldDescriptor d;
        ASSERT_TRUE(d.Read(bytes.stream));
        const std::vector<bool> whole = wholeFields(d, record);
        EXPECT_EQ(wholePrefix(whole), whole.size());
    }

    Structs::PoolEntryR entry;
    // Eight bytes are too few for an entry's count, flags and resource id, so Read has to report
    // the failure instead of returning a half-filled entry as good.
    Bytes eight(std::string(8, '\x01'));
    EXPECT_FALSE(entry.Read(eight.stream));
}

TEST(WorldDescriptorRecordTest, ABadPoolRequirementIsLeftOutAloneAndLightingValuesAreKept)
{
    // A pool requirement whose count is below 0 or past what memory could spawn (1 Mi objects)
    // is left out with a line; the pairs around it and every other field read. Any number of
    // metatypes the file holds reads.
    using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // Holds the pairs as written and those that must remain. The expected return value follows
    // from the two: a shorter kept list means Read has to return false.
    struct Case
    {
        const char* what;
        Pairs pairs;
        Pairs kept;
    };
    Pairs many;
    for (int i = 0; i < 300; ++i)
        many.push_back({1, i});
    // The limit itself is allowed: 2^20 is kept and 2^20 + 1 is dropped. In the first case the bad
    // pair stands in the middle, so {3, 43} must move up next to {2, 41} with no gap left between
    // them.
    const Case cases[] = {
        {"count 2^31 - 1", {{2, 41}, {INT_MAX, 42}, {3, 43}}, {{2, 41}, {3, 43}}},
        {"count 2^20 + 1", {{(1 << 20) + 1, 41}}, {}},
        {"count -1", {{2, 41}, {-1, 42}}, {{2, 41}}},
        {"300 metatypes", many, many},
        {"count 2^20", {{1 << 20, 41}, {257, 42}}, {{1 << 20, 41}, {257, 42}}},
    };
    for (const Case& c : cases)
    {
        WorldDescriptorRecord record = fullRecord();
        record.poolRequirements = c.pairs;
        Bytes bytes(record.finish());
        Structs::WorldDescriptor d;
        testing::internal::CaptureStdout();
        const bool whole = d.Read(bytes.stream);
        const std::string log = testing::internal::GetCapturedStdout();
        // False does not mean here that the reading stopped. Unlike a bad list count, a dropped
        // pair leaves the stream in step, so the floors, objectivesResource and the strings
        // further on are still read.
        EXPECT_EQ(whole, c.kept.size() == c.pairs.size()) << c.what;
        // The message must appear exactly when a pair was dropped, so good records stay silent.
        EXPECT_EQ(log.find("pool requirement") != std::string::npos, !whole) << c.what << ": " << log;
        Pairs read;
        for (int i = 0; i < d.poolRequirementCount; ++i)
            read.push_back({d.poolRequirements[2 * i], d.poolRequirements[2 * i + 1]});
        EXPECT_EQ(read, c.kept) << c.what;
        EXPECT_EQ(items(d.floors), record.floors) << c.what;
        EXPECT_EQ(d.objectivesResource, record.objectivesResource) << c.what;
        ASSERT_EQ(d.extraStringCount, 3) << c.what;
    }

    // The default lighting and fog read as stored, however large: only their blend near a
    // portal limits what goes back to an integer.
    for (const std::int32_t value : {INT_MAX, INT_MIN, (1 << 24) + 1, -(1 << 24) - 1, 1 << 24})
        for (const bool fog : {false, true})
        {
            WorldDescriptorRecord record = fullRecord();
            (fog ? record.defaultFog[6] : record.defaultLight[2]) = value;
            Bytes bytes(record.finish());
            Structs::WorldDescriptor d;
            EXPECT_TRUE(d.Read(bytes.stream)) << value << (fog ? " fog" : " light");
            EXPECT_EQ(fog ? d.defaultFog[6] : d.defaultLight[2], value) << value;
            EXPECT_EQ(items(d.floors), record.floors) << value;
        }
}

class WorldDescriptorTest : public DataFolderTest
{
protected:
    // A descriptor file in the index; its id.
    int descriptor(const std::string& name, const WorldDescriptorRecord& record)
    {
        // The same path has to go to both calls, since the index leads to the file by it. Tests
        // call this before installIndex, so that the entry is part of the index they install.
        put("data/levels/" + name, record.finish());
        return Index.add("data/levels/" + name);
    }

    ResArrayWriter Index;
};

TEST_F(WorldDescriptorTest, TheLevelsResourceNamesComeFromItsMainObjectsName)
{
    // The base name is what stands before the last underscore, not the first: level_tower_main
    // gives level_tower, and city_old_town_block_main keeps all its inner underscores.
    const int tower = Index.add("data/3d/tower.bdae", "level_tower_main");
    const int underscores = Index.add("data/3d/x.bdae", "city_old_town_block_main");
    const int plain = Index.add("data/3d/plain.bdae", "plainname");
    const int sample = Index.add("data/3d/sample.bdae");
    const int floor = Index.add("data/3d/sample_floor0.bdae");
    const int longName = Index.add("data/3d/long.bdae", std::string(300, 'a') + "_main");
    // With the 256-byte buffer, 250 characters plus "_room" and the NUL make exactly 256, while
    // "_dynamic_bdae" needs 264. The pair catches a size check that is off by one in either
    // direction.
    const int edge = Index.add("data/3d/edge.bdae", std::string(250, 'b') + "_main");
    installIndex(Index);

    struct Case
    {
        int mainObject;
        const char* suffix;
        const char* name; // null: no name
    };
    const Case cases[] = {
        {tower, "", "level_tower"},
        {tower, "_room", "level_tower_room"},
        {tower, "_light_bdae", "level_tower_light_bdae"},
        {tower, "_dynamic_bdae", "level_tower_dynamic_bdae"},
        {tower, "_wmap", "level_tower_wmap"},
        {underscores, "_room", "city_old_town_block_room"},
        {sample, "_room", "sample_room"},
        {sample, "_light_bdae", "sample_light_bdae"},
        // No underscore, unknown, or too long for the 256-byte buffer: missing.
        {plain, "_room", nullptr},
        {9999, "_room", nullptr},
        {-1, "_room", nullptr},
        {longName, "", nullptr},
        // 250 + "_room" + NUL fits; 250 + "_dynamic_bdae" + NUL does not.
        {edge, "_room", "fits"},
        {edge, "_dynamic_bdae", nullptr},
    };
    for (const Case& c : cases)
    {
        WorldDescriptor d;
        // The main object is set by hand as the only item of objects3D, so the naming is tested
        // without a descriptor file.
        d.objects3D.count = 1;
        d.objects3D.items = new std::int32_t[1]{c.mainObject};
        char name[256];
        const bool made = d.MakeResourceName(name, sizeof(name), c.suffix);
        EXPECT_EQ(made, c.name != nullptr) << c.mainObject << c.suffix;
        // "fits" is a marker, not an expected name; the real one is 255 characters long and is
        // built here instead of in the table.
        if (c.name && std::strcmp(c.name, "fits") == 0)
        {
            EXPECT_EQ(std::string(name), std::string(250, 'b') + "_room");
        }
        else
        {
            // A failed call must also leave an empty string. The buffer starts uninitialised, so a
            // failure that wrote nothing would most likely be noticed here.
            EXPECT_STREQ(name, c.name ? c.name : "") << c.mainObject << c.suffix;
        }
    }

    WorldDescriptor none;
    // Starts with text so that the check below proves GetBaseName emptied the buffer when there is
    // no main object to take a name from.
    char name[256] = "x";
    EXPECT_FALSE(none.GetBaseName(name, sizeof(name)));
    EXPECT_STREQ(name, "");

    EXPECT_TRUE(WorldDescriptor::MakeGridFileName(floor, name, sizeof(name)));
    EXPECT_STREQ(name, "sample_floor0_pf");
    EXPECT_FALSE(WorldDescriptor::MakeGridFileName(plain, name, sizeof(name)));
    // "sample_floor0_pf" needs 17 bytes with its NUL. With 10 the call has to fail and empty the
    // buffer, not leave a shortened name that could match another resource.
    EXPECT_FALSE(WorldDescriptor::MakeGridFileName(floor, name, 10));
    EXPECT_STREQ(name, "");
}

TEST_F(WorldDescriptorTest, ADescriptorIsReadFromItsResourceAMissingOneIsEmptyAndADamagedOneKeepsWhatItRead)
{
    const int good = descriptor("good.bin", fullRecord());
    WorldDescriptorRecord damaged = fullRecord();
    // floors comes near the end of the stream, after lodDistance, so the damaged descriptor has
    // fields on both sides of the stop to check.
    damaged.storedCounts["floors"] = INT_MAX;
    const int bad = descriptor("bad.bin", damaged);
    const int absent = Index.add("data/levels/absent.bin");
    installIndex(Index);

    const WorldDescriptor read(good);
    EXPECT_TRUE(read.IsValid());
    EXPECT_EQ(read.GetResourceId(), good);
    EXPECT_EQ(read.lodDistance, fullRecord().lodDistance);
    EXPECT_EQ(items(read.floors), (std::vector<std::int32_t>{81, 82}));

    // Three ways to have nothing to read: an id in the index whose file was never written, an id
    // the index does not hold, and a negative one. The descriptor still remembers the id it was
    // asked for.
    for (const int id : {absent, 12345, -1})
    {
        const WorldDescriptor empty(id);
        EXPECT_FALSE(empty.IsValid()) << id;
        EXPECT_EQ(empty.GetResourceId(), id);
        expectEmpty(empty);
    }
    // A damaged one keeps what it read before the damage.
    const WorldDescriptor damagedRead(bad);
    EXPECT_FALSE(damagedRead.IsValid());
    EXPECT_EQ(damagedRead.lodDistance, fullRecord().lodDistance);
    EXPECT_EQ(damagedRead.floors.count, 0);
}

TEST(ChapterTableTest, ChaptersReadBackAndWorldsAreFoundByIdOrPosition)
{
    ChapterTableRecord record;
    // The middle chapter is empty, and 101 stands in both the first and the last, so the lookup by
    // id has a duplicate to choose from.
    record.chapters = {{100, 101}, {}, {200, 101}};
    Bytes bytes(record.finish());
    ChapterTable table;
    ASSERT_TRUE(table.Read(bytes.stream));
    ASSERT_EQ(table.GetChapterCount(), 3);
    EXPECT_EQ(table.GetChapter(1)->worldCount, 0);
    EXPECT_EQ(table.GetChapter(3), nullptr);
    EXPECT_EQ(table.GetChapter(-1), nullptr);
    EXPECT_EQ(table.GetWorldId(0, 1), 101);
    EXPECT_EQ(table.GetWorldId(2, 0), 200);
    // Chapter 2 has two worlds, so position 2 is the first one past its end. A bad chapter, a bad
    // position and an empty chapter all answer -1.
    EXPECT_EQ(table.GetWorldId(2, 2), -1);
    EXPECT_EQ(table.GetWorldId(1, 0), -1);
    EXPECT_EQ(table.GetWorldId(-1, 0), -1);

    // The first place that holds the id, chapters in order.
    int chapter = 9, position = 9;
    EXPECT_TRUE(table.GetIndexes(101, chapter, position));
    EXPECT_EQ(chapter, 0);
    EXPECT_EQ(position, 1);
    EXPECT_TRUE(table.GetIndexes(200, chapter, position));
    EXPECT_EQ(chapter, 2);
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(table.GetIndexes(300, chapter, position));
    EXPECT_EQ(chapter, -1);
    EXPECT_EQ(position, -1);
}

TEST(ChapterTableTest, ADamagedTableKeepsTheChaptersReadWholeBeforeTheDamage)
{
    struct Case
    {
        const char* what;
        std::function<void(ChapterTableRecord&)> damage;
        int kept;
    };
    // A count one too high still keeps the three chapters that are there, while a count of -1 or
    // 2^31 - 1 keeps none. Cutting 2 bytes splits the last id, 6, and a chapter with a broken id
    // is dropped whole, so 2 remain and not a third with two worlds.
    const Case cases[] = {
        {"chapter count -1", [](ChapterTableRecord& r) { r.storedChapterCount = -1; }, 0},
        {"chapter count 2^31-1", [](ChapterTableRecord& r) { r.storedChapterCount = INT_MAX; }, 0},
        {"one chapter more than written", [](ChapterTableRecord& r) { r.storedChapterCount = 4; }, 3},
        {"world count -1 in chapter 1", [](ChapterTableRecord& r) { r.storedWorldCounts[1] = -1; }, 1},
        {"world count 2^31-1 in chapter 2", [](ChapterTableRecord& r) { r.storedWorldCounts[2] = INT_MAX; }, 2},
        {"last id cut", [](ChapterTableRecord& r) { r.cutBytes = 2; }, 2},
        {"empty file", [](ChapterTableRecord& r) { r.cutBytes = 1000; }, 0},
    };
    for (const Case& c : cases)
    {
        ChapterTableRecord record;
        record.chapters = {{1, 2}, {3}, {4, 5, 6}};
        // Runs after the chapters are set, since the stored counts and the cut only override what
        // finish() would otherwise write from them.
        c.damage(record);
        Bytes bytes(record.finish());
        ChapterTable table;
        EXPECT_FALSE(table.Read(bytes.stream)) << c.what;
        ASSERT_EQ(table.GetChapterCount(), c.kept) << c.what;
        if (c.kept > 0)
        {
            EXPECT_EQ(table.GetWorldId(0, 1), 2) << c.what;
        }
        if (c.kept > 1)
        {
            EXPECT_EQ(table.GetWorldId(1, 0), 3) << c.what;
        }
    }
}

class ChapterTableFileTest : public DataFolderTest
{
};

TEST_F(ChapterTableFileTest, TheTableLoadsFromItsResourceAndAMissingOneGivesNoChapters)
{
    ResArrayWriter index;
    // These two entries have no files; they only take up places so that the table's own entry gets
    // the id k_resourceId, which is asserted below.
    index.add("data/unused0.bin");
    index.add("data/unused1.bin");
    ChapterTableRecord record;
    record.chapters = {{7, 8}};
    put("data/structs/chapters.bin", record.finish());
    ASSERT_EQ(index.add("data/structs/chapters.bin"), ChapterTable::k_resourceId);
    installIndex(index);

    ChapterTable table;
    ASSERT_TRUE(table.Load());
    EXPECT_EQ(table.GetWorldId(0, 1), 8);
    // A failed load must also clear the chapters of the earlier successful one; otherwise the old
    // world ids would pass for the new table's.
    EXPECT_FALSE(table.Load(0));
    EXPECT_EQ(table.GetChapterCount(), 0);
}

// The sample folder's level as mkapp writes it: the chapter table names both sections, and
// every resource a section's descriptor names, or that is named after its main object, is in
// the index and opens.
class SampleLevelTest : public DataFolderTest
{
protected:
    // indexLevelFiles fills the index and returns the contents, while levelFiles supplies the
    // paths. The two are matched by position, so they must list the files in the same order.
    void SetUp() override
    {
        DataFolderTest::SetUp();
        ResArrayWriter index;
        const std::vector<std::string> bytes = sample::indexLevelFiles(index);
        const std::vector<sample::SampleFile> files = sample::levelFiles();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            put(files[i].path, bytes[i]);
        installIndex(index);
    }

    static bool opens(int id)
    {
        ResStream stream(id);
        // An entry in the index is not enough: the file has to open and hold at least one byte.
        return stream.IsValid() && stream.Size() > 0;
    }
    // Looks the name up in the global file manager, so it answers for the index that SetUp
    // installed.
    static int idOf(const char* name) { return FileManager::s_mgr->_GetId(name); }
};

TEST_F(SampleLevelTest, BothSectionsNameResourcesThatAreThere)
{
    ChapterTable chapters;
    ASSERT_TRUE(chapters.Load());
    ASSERT_EQ(chapters.GetChapterCount(), 1);
    ASSERT_EQ(chapters.GetChapter(0)->worldCount, 2);
    EXPECT_EQ(chapters.GetWorldId(0, 0), idOf("sample_array"));
    EXPECT_EQ(chapters.GetWorldId(0, 1), idOf("sample2_array"));

    // The names differ only after the last underscore, so both sections get the base name "sample"
    // and share the same room, light, map and dynamic resources.
    const char* mainObjects[2] = {"sample_bdae", "sample_section2"};
    for (int section = 0; section < 2; ++section)
    {
        const WorldDescriptor d(chapters.GetWorldId(0, section));
        ASSERT_TRUE(d.IsValid()) << section;
        ASSERT_EQ(d.objects3D.count, 1);
        EXPECT_EQ(d.objects3D.items[0], idOf(mainObjects[section]));
        char name[256];
        ASSERT_TRUE(d.GetBaseName(name, sizeof(name)));
        EXPECT_STREQ(name, "sample");
        for (const char* suffix : {"_room", "_light_bdae", "_wmap"})
        {
            ASSERT_TRUE(d.MakeResourceName(name, sizeof(name), suffix));
            EXPECT_TRUE(opens(idOf(name))) << name;
        }
        ASSERT_TRUE(d.MakeResourceName(name, sizeof(name), "_dynamic_bdae"));
        EXPECT_TRUE(opens(idOf(name))) << "the gallery's fan";

        ASSERT_EQ(d.floors.count, 1);
        ASSERT_TRUE(WorldDescriptor::MakeGridFileName(d.floors.items[0], name, sizeof(name)));
        EXPECT_STREQ(name, "sample_floor0_pf");
        ResStream grid(idOf(name));
        DataStream stream(grid, DataStream::LITTLE_ENDIAN_DATA);
        EXPECT_EQ(stream.ReadInt(), 1) << "one grid";
        // This value is not checked, but it has to be read so that the next reads land on the
        // grid's sizes.
        stream.ReadInt();
        // The rooms' 8 x 24 tiles and a spare blocked tile around them.
        EXPECT_EQ(stream.ReadInt(), 10);
        EXPECT_EQ(stream.ReadInt(), 26);
        EXPECT_EQ(stream.ReadInt(), 100);

        for (const int id : {d.skyBox, d.lodObject, d.objectSets.items[0], d.floors.items[0], d.objectivesResource})
            EXPECT_TRUE(opens(id)) << id;
        EXPECT_EQ(d.lodDistance, 1200);
        ASSERT_EQ(d.sharedPoolCount, 1);
        EXPECT_EQ(d.sharedPools[0].count, 3);
        EXPECT_TRUE(opens(d.sharedPools[0].resourceId));
        EXPECT_EQ(d.titleText, sample::TitleText);
    }
    for (const int id : {sample::Metatypes, sample::ObjectivePointer, sample::HudLayouts, sample::InGameMovie,
                         sample::SpriteTexture})
        EXPECT_TRUE(opens(id)) << id;
    // Asks only that the name is in the index, unlike the checks above, which also open the file.
    EXPECT_GE(idOf("ingame960_hd_swf"), 0) << "the wide screens' variant of the in-game movie";
}
