// The records of the level object files read back what the writer's builders wrote, field by
// field, and refuse what does not fit their entry.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/MemoryReader.h"
#include "game/objects/Structs.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelObjectWriter.h"

namespace tarn {
namespace test {
namespace {

using namespace game;

// A memory stream of another type: records read through it value by value, where a plain
// memory buffer has its bytes taken in place.
class OtherMemoryStream : public BufferStream
{
public:
    using BufferStream::BufferStream;
};

// The ways a record is read: a stream over a plain memory buffer, a stream of another type,
// and the bytes in memory with no stream.
enum class Through
{
    Buffer,
    OtherStream,
    Memory
};
// Only the test that reads a record again loops over this list, and it hands each way straight to
// readInto without touching g_through.
constexpr Through k_everyWay[] = {Through::Buffer, Through::OtherStream, Through::Memory};

// Set while a test reads another way than through a plain buffer.
Through g_through = Through::Buffer;

// Reads `bytes` into `record` the way given; gives the bytes consumed.
template <class Record> bool readInto(Record& record, std::string bytes, Through way, int* consumed)
{
    // With no stream the record is read by ReadRecord instead of Read, and the position comes from
    // the reader itself. On both branches the position is stored before returning, also when the
    // read failed, because the tests compare where a refused read stopped.
    if (way == Through::Memory)
    {
        MemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
        const bool read = record.ReadRecord(reader);
        *consumed = reader.Tell();
        return read;
    }
    // Both streams lie over the same by-value copy of the bytes, which lives until the function
    // returns; only the one chosen below is read.
    BufferStream plain(0, static_cast<int>(bytes.size()), bytes.data());
    OtherMemoryStream other(0, static_cast<int>(bytes.size()), bytes.data());
    // Both arms are lvalues of the base type, so the expression names the chosen object itself and
    // makes no sliced copy. The object keeps its own dynamic type, which is the one difference
    // between the two stream ways.
    DataStream stream(way == Through::OtherStream ? static_cast<BufferStream&>(other) : plain,
                      DataStream::LITTLE_ENDIAN_DATA);
    const bool read = record.Read(stream);
    *consumed = stream.Tell();
    return read;
}

// Reads `bytes` as the record type; true when it succeeded and `check` holds.
template <class Record>
bool readBack(const std::string& bytes, const std::function<bool(const Record&)>& check, int* consumed = nullptr)
{
    // The record ends with this call, so `check` has to do all its comparing here and must not
    // keep pointers to the record's strings.
    Record record;
    int got = 0;
    // The way comes from the global because the cases' `read` functions take just the bytes and
    // the count.
    const bool read = readInto(record, bytes, g_through, &got);
    if (consumed)
        *consumed = got;
    // `check` runs after a successful read and not otherwise, so it never judges a half-filled
    // record.
    return read && check(record);
}

// A null text equals nothing, so a name that read as null fails the expectation instead of
// reaching strcmp. `expected` must not be null.
bool same(const char* text, const char* expected) { return text && std::strcmp(text, expected) == 0; }

// One record type's test data with the type hidden behind a function, so that records of different
// types sit in one list and the tests can loop over them.
struct RecordCase
{
    const char* name;
    // The finished bytes of an intact record; tests cut copies from them, so one case serves every
    // length.
    std::string bytes;
    // Reads the bytes as the record type; gives the bytes consumed.
    std::function<bool(const std::string&, int*)> read;
};

// Builds each record with a few telling fields set and pairs its bytes with a check for the same
// values. The lambdas capture nothing, so the cases stay valid after the builders are gone; the
// price is that a value stands twice, in the builder and in the check, and both must change
// together.
std::vector<RecordCase> everyRecordType()
{
    std::vector<RecordCase> cases;
    GameObjectBasicRecord basic(ClassGameObject, 4, "crate");
    basic.exposedValue = 77;
    cases.push_back({"basic", basic.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::GameObjectBasic>(
                             b, [](const auto& r) { return r.exposedValue == 77 && same(r.name, "crate"); }, n);
                     }});
    CharacterRecord character(ClassCharacter, 11, "guard");
    character.weapons = {1, 2};
    character.followTargetName = "player";
    cases.push_back({"character", character.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::Character>(
                             b, [](const auto& r) { return r.weapons == std::vector<std::int32_t>{1, 2} && same(r.followTargetName, "player"); }, n);
                     }});
    VehicleRecord vehicle(ClassVehicle, -1, "truck");
    vehicle.steerRate = 45;
    cases.push_back({"vehicle", vehicle.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::Vehicle>(b, [](const auto& r) { return r.steerRate == 45; }, n);
                     }});
    WeaponRecord weapon(ClassWeapon, MetaRifle, "rifle");
    weapon.modelPattern = "rifle";
    // 1.5 has an exact binary form, so comparing the read value with == is sound; a value such as
    // 0.1 could come back rounded.
    weapon.backDamageMultiplier = 1.5;
    cases.push_back({"weapon", weapon.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::Weapon>(
                             b, [](const auto& r) { return same(r.modelPattern, "rifle") && r.backDamageMultiplier == 1.5f; }, n);
                     }});
    TurretRecord turret(ClassTurret, -1, "turret");
    turret.friction = 12;
    cases.push_back({"turret", turret.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::Turret>(b, [](const auto& r) { return r.friction == 12; }, n);
                     }});
    GrenadeRecord grenade(ClassGrenade, MetaFrag, "frag");
    grenade.restSpeed = 33;
    cases.push_back({"grenade", grenade.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::Grenade>(b, [](const auto& r) { return r.restSpeed == 33; }, n);
                     }});
    SpawnPointMPRecord mp(ClassSpawnPointMP, MetaSpawnPointMP, "spawnmp");
    mp.team = 2;
    cases.push_back({"spawn point mp", mp.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::SpawnPointMP>(b, [](const auto& r) { return r.team == 2; }, n);
                     }});
    CoverZoneRecord cover(ClassCoverZone, -1, "cover");
    cover.needsTrigger = 1;
    cases.push_back({"cover zone", cover.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::CoverZone>(b, [](const auto& r) { return r.needsTrigger == 1; }, n);
                     }});
    InteractionZoneRecord interaction(ClassInteractionZone, -1, "jump");
    // The asterisk is part of the stored text: the record gives the pattern back as written and
    // expands nothing.
    interaction.animName = "jump*";
    interaction.testFacing = 1;
    cases.push_back({"interaction zone", interaction.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::InteractionZone>(
                             b, [](const auto& r) { return same(r.animName, "jump*") && r.testFacing == 1; }, n);
                     }});
    FPArmsRecord arms(ClassFPArms, MetaArms, "arms");
    arms.stepInterval = 450;
    cases.push_back({"arms", arms.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::FPArms>(b, [](const auto& r) { return r.stepInterval == 450; }, n);
                     }});
    TriggerZoneRecord trigger(ClassTriggerZone, -1, "zone");
    // The empty second name still takes its place, so the list must come back with two entries,
    // not one.
    trigger.filterNames = {"player", ""};
    trigger.triggerNames = {"door_hall"};
    cases.push_back({"trigger zone", trigger.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::TriggerZone>(
                             b,
                             [](const auto& r) {
                                 // An empty name reads as null.
                                 return r.filterNames.size() == 2 && same(r.filterNames[0], "player") &&
                                        !r.filterNames[1] && r.triggerNames.size() == 1 &&
                                        same(r.triggerNames[0], "door_hall");
                             },
                             n);
                     }});
    PickableObjectRecord pickable(ClassPickableObject, -1, "ammo");
    // The check looks at how many kinds came back, not at the kind itself.
    pickable.itemKinds = {3};
    pickable.zoneHalfSize = 40;
    cases.push_back({"pickable", pickable.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::PickableObject>(
                             b, [](const auto& r) { return r.itemKinds.size() == 1 && r.zoneHalfSize == 40; }, n);
                     }});
    WeaponRackZoneRecord rack(ClassWeaponRack, MetaRackRifle, "rack");
    rack.buttonWeapons = {5, 6};
    cases.push_back({"weapon rack", rack.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::WeaponRackZone>(
                             b, [](const auto& r) { return r.buttonWeapons == std::vector<std::int32_t>{5, 6}; }, n);
                     }});
    SpawnPointRecord spawn(ClassSpawnPoint, -1, "sp");
    spawn.metatypes = {MetaSoldier};
    spawn.weaponMetatype = MetaPistol;
    cases.push_back({"spawn point", spawn.finish(), [](const std::string& b, int* n) {
                         return readBack<Structs::SpawnPoint>(
                             b, [](const auto& r) { return r.metatypes.size() == 1 && r.weaponMetatype == MetaPistol; }, n);
                     }});
    return cases;
}

TEST(ObjectRecordTest, EveryRecordTypeReadsBackExactlyWhatItsBuilderWrote)
{
    for (const RecordCase& c : everyRecordType())
    {
        // A start value no read can end on, so a count that was never stored cannot pass for a
        // right one.
        int consumed = -1;
        EXPECT_TRUE(c.read(c.bytes, &consumed)) << c.name;
        // Right fields are not enough: a read that leaves bytes over or stops early at the last
        // field is caught by the count.
        EXPECT_EQ(consumed, static_cast<int>(c.bytes.size())) << c.name;
    }
}

TEST(ObjectRecordTest, ARecordCutShortAnywhereIsRefused)
{
    // The lengths run from 0, an empty entry, to one byte less than the whole; the whole length is
    // left out because it must succeed.
    for (const RecordCase& c : everyRecordType())
        for (std::size_t length = 0; length < c.bytes.size(); ++length)
            ASSERT_FALSE(c.read(c.bytes.substr(0, length), nullptr)) << c.name << " cut to " << length;
}

TEST(ObjectRecordTest, EveryStreamTypeReadsTheSameAndStopsAtTheSameByte)
{
    // Unlike the test above, this one includes the full length, so both refused and successful
    // reads are compared.
    for (const RecordCase& c : everyRecordType())
        for (std::size_t length = 0; length <= c.bytes.size(); ++length)
        {
            const std::string cut = c.bytes.substr(0, length);
            // This starts at -1 and `other` below at -2, so two counts that were never written
            // would differ instead of agreeing by chance.
            int inPlace = -1;
            const bool a = c.read(cut, &inPlace);
            for (const Through way : {Through::OtherStream, Through::Memory})
            {
                int other = -2;
                // The global is set just around the one read and put back before the assertions. A
                // failing ASSERT returns from the test at once, and the later tests would
                // otherwise run with the wrong way.
                g_through = way;
                const bool b = c.read(cut, &other);
                g_through = Through::Buffer;
                ASSERT_EQ(a, b) << c.name << " cut to " << length << " way " << static_cast<int>(way);
                // The position must agree after a refused read too: each way has to give up at the
                // same byte, not merely give the same answer.
                ASSERT_EQ(inPlace, other) << c.name << " cut to " << length << " way " << static_cast<int>(way);
            }
        }
}

// Empty strings and lists into a record that holds none are passed over inline; into one that
// still holds some (a record read twice), what it held is freed and replaced, whichever way it
// is read.
TEST(ObjectRecordTest, ARecordReadAgainReplacesTheStringsAndListsItHeld)
{
    // This record holds strings and lists of several kinds, `empty` holds none, and `other` has a
    // different name, no target and a longer filter list. Between them they cover filled to empty
    // and filled to differently filled.
    TriggerZoneRecord full(ClassTriggerZone, -1, "zone");
    full.automat = {1, 2};
    full.lodDistances = {2.5};
    full.targetName = "door";
    full.filterNames = {"player"};
    TriggerZoneRecord empty(ClassTriggerZone, -1, "");
    TriggerZoneRecord other(ClassTriggerZone, -1, "gate");
    other.filterNames = {"guard", "dog"};
    const std::string fullBytes = full.finish(), emptyBytes = empty.finish(), otherBytes = other.finish();
    for (const Through way : k_everyWay)
    {
        // One record per way, read four times in a row: full, empty, full, other. Each result is
        // checked against what the read before it left behind.
        Structs::TriggerZone record;
        // A read counts as good when it succeeds and also consumes the whole entry.
        const auto read = [&](const std::string& bytes) {
            int consumed = -1;
            return readInto(record, bytes, way, &consumed) && consumed == static_cast<int>(bytes.size());
        };
        ASSERT_TRUE(read(fullBytes));
        ASSERT_TRUE(same(record.targetName, "door") && record.automat.size() == 2 && record.filterNames.size() == 1);
        // Nothing of the first read may survive: an empty string has to turn the old pointer into
        // null, and an empty list has to clear the old one.
        ASSERT_TRUE(read(emptyBytes)) << static_cast<int>(way);
        EXPECT_EQ(record.name, nullptr) << static_cast<int>(way);
        EXPECT_EQ(record.targetName, nullptr) << static_cast<int>(way);
        EXPECT_TRUE(record.automat.empty() && record.lodDistances.empty() && record.filterNames.empty()) << static_cast<int>(way);
        // Fills the record again, so that the next read replaces held strings and lists and does
        // not start from the emptied state.
        ASSERT_TRUE(read(fullBytes));
        ASSERT_TRUE(read(otherBytes)) << static_cast<int>(way);
        EXPECT_TRUE(same(record.name, "gate")) << static_cast<int>(way);
        // `other` sets no target name, so the "door" of the read before must be gone.
        EXPECT_EQ(record.targetName, nullptr) << static_cast<int>(way);
        // This has to stop the test on a wrong size, since the next line indexes both entries.
        ASSERT_EQ(record.filterNames.size(), 2u) << static_cast<int>(way);
        EXPECT_TRUE(same(record.filterNames[0], "guard") && same(record.filterNames[1], "dog")) << static_cast<int>(way);
    }
}

TEST(ObjectRecordTest, FixedFieldsAreSixteenSixteenAndTheScaleKeepsItsStoredOrder)
{
    GameObjectBasicRecord record(ClassGameObject, -1, "prop");
    // Both values are exact in 16.16: 1.5 is stored as 98304 and 1000.25 as 65552384, each the
    // value times 65536. They are exact as floats too, so the check may use ==.
    record.lodDistances = {1.5, 1000.25};
    // Three different numbers, so a swapped axis shows. The record's y takes what the builder
    // calls scaleZ (200) and its z takes scaleY (50).
    record.scaleX = 100;
    record.scaleZ = 200;
    record.scaleY = 50;
    EXPECT_TRUE(readBack<Structs::GameObjectBasic>(record.finish(), [](const Structs::GameObjectBasic& r) {
        return r.lodDistances == std::vector<float>{1.5f, 1000.25f} && r.scale.x == 100 && r.scale.y == 200 &&
               r.scale.z == 50;
    }));
}

TEST(ObjectRecordTest, LengthsAndCountsThatPassTheEntryAllocateNothingAndFail)
{
    // One false length or count. Each row sets one of the two numbers and leaves the other empty,
    // so a refusal can be put down to the damaged one.
    struct Damage
    {
        const char* what;
        std::optional<std::int32_t> nameLength;
        std::optional<std::int32_t> automatCount;
    };
    // The rows cover negative, merely too large and overflowing numbers. 2^31 turns into the
    // lowest negative 32-bit value. 2^30 stays positive, but at four bytes an entry it needs 2^32
    // bytes, which is 0 in 32-bit arithmetic, so a test of the byte size alone would let it
    // through.
    const Damage damages[] = {{"name of 2^31 - 1 bytes", 0x7FFFFFFF, {}},
                              {"negative name length", -5, {}},
                              {"name past the entry", 1000, {}},
                              {"automat of 2^31 entries", {}, static_cast<std::int32_t>(0x80000000u)},
                              {"automat of 2^30 entries", {}, 0x40000000},
                              {"negative automat count", {}, -1}};
    for (const Damage& d : damages)
    {
        GameObjectBasicRecord record(ClassGameObject, -1, "prop");
        record.automat = {1, 2};
        record.storedNameLength = d.nameLength;
        record.storedAutomatCount = d.automatCount;
        // The check accepts anything, so the result is the read's own verdict.
        EXPECT_FALSE(readBack<Structs::GameObjectBasic>(record.finish(), [](const auto&) { return true; })) << d.what;
    }
}

TEST(ObjectRecordTest, TakingARecordMovesItsStringsAndListsAndLeavesNothingBehind)
{
    Structs::TriggerZone from, to;
    // The strings are heap arrays because a record frees the strings it holds; a literal here
    // could not be freed.
    from.name = new char[3]{'z', '1', 0};
    from.filterNames = {new char[2]{'a', 0}};
    from.actionButtons = {4, 5};
    from.triggerId = 6;
    // The destination comes first.
    Structs::TakeRecord(to, from);
    EXPECT_TRUE(same(to.name, "z1"));
    // The source must let go of the pointer: if both records still held it, the same block would
    // be freed twice when they end.
    EXPECT_EQ(from.name, nullptr);
    ASSERT_EQ(to.filterNames.size(), 1u);
    EXPECT_TRUE(from.filterNames.empty());
    EXPECT_EQ(to.actionButtons, (std::vector<std::int32_t>{4, 5}));
    EXPECT_TRUE(from.actionButtons.empty());
    EXPECT_EQ(to.triggerId, 6);
}

// A record's block comes from the program's hooks like every other block: zero-filled, also when
// the block it reuses held other bytes.
TEST(ObjectRecordTest, ARecordBlockIsZeroFilledLikeEveryBlock)
{
    // The function is given sizes beyond the header's own, so the zero-fill has to follow the size
    // asked for and not sizeof the type.
    for (std::size_t size : {sizeof(Structs::GameObjectHeader), std::size_t(100), std::size_t(4096)})
    {
        SCOPED_TRACE(size);
        // Calling operator new by itself runs no constructor, so the bytes seen below are those
        // the allocator left.
        void* dirty = Structs::GameObjectHeader::operator new(size);
        ASSERT_NE(dirty, nullptr);
        // 0xA5 is not zero in any byte, so each stale byte would be counted below.
        std::memset(dirty, 0xA5, size);
        // Freeing the block just before asking for the same size makes its reuse likely. The test
        // does not depend on it: a block from elsewhere has to be zero as well.
        Structs::GameObjectHeader::operator delete(dirty);
        const unsigned char* fresh = static_cast<const unsigned char*>(Structs::GameObjectHeader::operator new(size));
        ASSERT_NE(fresh, nullptr);
        // Counting first gives one failure with the number of stale bytes instead of one for each
        // byte.
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < size; ++i)
            nonZero += fresh[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        Structs::GameObjectHeader::operator delete(const_cast<unsigned char*>(fresh));
    }
}

} // namespace
} // namespace test
} // namespace tarn
