// Reading the level object files and the metatype file: entries by their sizes, damaged
// entries, the metatype index and the search by name.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/Structs.h"
#include "tests/game/objects/ObjectFileFixture.h"

namespace tarn {
namespace test {
namespace {

using namespace game;

GameObjectBasicRecord prop(const std::string& name) { return GameObjectBasicRecord(ClassGameObject, -1, name); }

bool named(const GameObject* object, const char* name)
{
    return object && object->GetName() && std::strcmp(object->GetName(), name) == 0;
}

TEST_F(ObjectFileTest, ACountOfZeroMakesNoObject)
{
    int made = -1;
    loadObjects(&made);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(Manager->GetFirstObject(), nullptr);
}

TEST_F(ObjectFileTest, EntriesAreReadByTheirSizesWhateverTheirRecordsHold)
{
    LevelObjectFile file;
    file.add(prop("first"));
    // A class without objects, skipped by its size.
    file.add(GameObjectBasicRecord(ClassUnused, -1, "nothing"));
    // Bytes after a record that no reader takes.
    file.add(prop("padded"));
    file.trailing[2] = std::string(13, '\x55');
    // A record that would read past its entry makes no object; the next entry is read where
    // the size says.
    file.records.push_back(prop("cut").finish().substr(0, 20));
    file.add(prop("last"));
    writeObjects(file);
    int made = -1;
    // Nothing is said of what the load drops.
    const std::string log = loadObjects(&made);
    EXPECT_EQ(log.find("GameObjectManager"), std::string::npos) << log;
    EXPECT_EQ(made, 3);
    ASSERT_EQ(objectCount(), 3);
    EXPECT_TRUE(named(object(0), "first"));
    EXPECT_TRUE(named(object(1), "padded"));
    EXPECT_TRUE(named(object(2), "last"));
}

// Silently: the load reports no failure.
TEST_F(ObjectFileTest, ADamagedEntrySizeEndsTheFileAndKeepsWhatWasMade)
{
    struct Damage
    {
        const char* what;
        std::int32_t size;
    };
    for (const Damage& d : {Damage{"negative", -1}, Damage{"2^31 - 1", 0x7FFFFFFF}, Damage{"past the end", 100000},
                            Damage{"2^31", static_cast<std::int32_t>(0x80000000u)}})
    {
        Manager->Clear();
        LevelObjectFile file;
        file.add(prop("kept")).add(prop("damaged")).add(prop("never"));
        file.storedSizes[1] = d.size;
        writeObjects(file);
        int made = -1;
        const std::string log = loadObjects(&made);
        EXPECT_EQ(made, 1) << d.what;
        EXPECT_TRUE(named(object(0), "kept")) << d.what;
        EXPECT_EQ(log.find("GameObjectManager"), std::string::npos) << d.what << "\n" << log;
    }
}

TEST_F(ObjectFileTest, CountsBeyondTheFileAndALastEntryCutShortStopAtTheBytes)
{
    LevelObjectFile file;
    file.add(prop("one")).add(prop("two"));
    file.storedCount = 0x7FFFFFFF;
    writeObjects(file);
    int made = -1;
    std::string log = loadObjects(&made);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(log.find("GameObjectManager"), std::string::npos) << log;

    Manager->Clear();
    LevelObjectFile cut;
    cut.add(prop("one")).add(prop("two"));
    cut.cutTo = cut.finish().size() - 3;
    writeObjects(cut);
    log = loadObjects(&made);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(named(object(0), "one"));
    EXPECT_EQ(log.find("GameObjectManager"), std::string::npos) << log;
}

TEST_F(ObjectFileTest, TheFileStoresScaleAsXZYAndTextureVariantMinusTwoPicksOneOfFour)
{
    GameObjectBasicRecord record = prop("scaled");
    record.scaleX = 100;
    record.scaleZ = 200;
    record.scaleY = 50;
    record.textureVariant = -2;
    LevelObjectFile file;
    for (int i = 0; i < 40; ++i)
        file.add(record);
    writeObjects(file);
    loadObjects();
    ASSERT_EQ(objectCount(), 40);
    const korin::core::vector3d<float> scale = object(0)->GetScale();
    EXPECT_FLOAT_EQ(scale.X, 1.0f);
    EXPECT_FLOAT_EQ(scale.Y, 0.5f);
    EXPECT_FLOAT_EQ(scale.Z, 2.0f);
    bool seen[4] = {};
    for (GameObject* o = Manager->GetFirstObject(); o; o = o->GetNext())
    {
        ASSERT_GE(o->GetTextureVariant(), 0);
        ASSERT_LE(o->GetTextureVariant(), 3);
        seen[o->GetTextureVariant()] = true;
    }
    EXPECT_TRUE(seen[0] || seen[1] || seen[2] || seen[3]);
}

// A record made in a slot is of the type its class reads, as one made on the heap, and each
// record the slot held is destroyed by the next (what it owned freed).
TEST_F(ObjectFileTest, ARecordMadeInASlotIsOfTheTypeItsClassReads)
{
    Structs::RecordSlot slot;
    int made = 0;
    for (int classId = -2; classId < 64; ++classId)
    {
        std::unique_ptr<Structs::GameObjectHeader> heap(GameObjectManager::NewRecordOfClass(classId));
        Structs::GameObjectHeader* inSlot = GameObjectManager::NewRecordOfClass(classId, slot);
        EXPECT_EQ(slot.Get(), inSlot) << classId;
        ASSERT_EQ(heap == nullptr, inSlot == nullptr) << classId;
        if (!inSlot)
            continue;
        ++made;
        const Structs::GameObjectHeader& held = *inSlot;
        const Structs::GameObjectHeader& alone = *heap;
        EXPECT_EQ(typeid(held), typeid(alone)) << classId;
        inSlot->name = new char[2]{'x', 0};
    }
    // Every class identifier of the game's table but the unused one.
    EXPECT_EQ(made, 18);
}

// ---- the metatype file ---------------------------------------------------------------------------

LevelObjectFile searchFile()
{
    LevelObjectFile file;
    // 0: an empty slot whose name would match.
    file.records.push_back(GameObjectBasicRecord(-1, 90, "soldier_slot").finish());
    // 1: "soldiers" begins with "soldier".
    file.add(CharacterRecord(ClassCharacter, 91, "soldiers"));
    file.add(CharacterRecord(ClassCharacter, 92, "soldier"));
    file.add(RocketRecord(ClassRocket, 93, "rocket"));
    // 4: a name longer than the comparison buffer.
    file.add(GameObjectBasicRecord(ClassGameObject, 94, std::string(300, 'n')));
    return file;
}

TEST_F(ObjectFileTest, MetatypesAreFoundByTheWordBeforeTheUnderscoreAndGiveTheirOwnIdentifier)
{
    writeMetatypes(searchFile());
    EXPECT_EQ(Manager->GetMetatypeCount(), 5);
    struct Query
    {
        std::string name;
        int metatype;
    };
    const Query queries[] = {{"soldier_3", 91},  {"soldier", 91},  {"soldiers_1", 91}, {"rocket", 93},
                             {"rockets", -1},    {"rocket_x", 93}, {"tank_1", -1},     {"_1", 91},
                             {std::string(127, 'n'), 94},          {std::string(127, 'n') + "_1", 94},
                             {std::string(128, 'n'), -1},          {std::string(300, 'n'), -1}};
    for (const Query& q : queries)
        EXPECT_EQ(Manager->FindMetatypeFromName(q.name.c_str()), q.metatype) << q.name.substr(0, 20);
    Manager->UnloadMetatypes();
    EXPECT_EQ(Manager->FindMetatypeFromName("rocket"), -1);
}

TEST_F(ObjectFileTest, AnIndexOutsideTheMetatypeFileOrAnEmptySlotMakesNoObject)
{
    writeMetatypes(searchFile());
    testing::internal::CaptureStdout();
    for (int index : {-1, 5, 1 << 30, 0})
        EXPECT_EQ(Manager->SpawnGameObject(index, nullptr), nullptr) << index;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("GameObjectManager"), std::string::npos) << log;
    GameObject* rocket = Manager->SpawnGameObject(3, nullptr);
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->GetMetatypeId(), 93);
    EXPECT_EQ(Manager->GetFirstObject(), rocket);
}

TEST_F(ObjectFileTest, TheMetatypeIndexIsMadeOnceAndADamagedOneKeepsTheMetatypesBeforeTheDamage)
{
    writeMetatypes(searchFile());
    // Reopening keeps the index made first.
    LevelObjectFile shorter;
    shorter.add(prop("other"));
    put(k_metatypePath, shorter.finish());
    EXPECT_TRUE(Manager->LoadMetatypes(k_metatypes));
    EXPECT_EQ(Manager->GetMetatypeCount(), 5);

    // A size past the file indexes the metatypes before it, a count past the file the ones that
    // are there; a metatype from the damage on does not exist. None of it is reported.
    struct Damage
    {
        const char* what;
        std::size_t sizeAt;
        std::int32_t count;
        int kept;
        int rocket;
    };
    for (const Damage& d : {Damage{"a size past the file", 2, -1, 2, -1},
                            Damage{"a count past the file", 0, 0x7FFFFFFF, 5, 93}})
    {
        LevelObjectFile damaged = searchFile();
        if (d.count >= 0)
            damaged.storedCount = d.count;
        else
            damaged.storedSizes[d.sizeAt] = 1 << 30;
        put(k_metatypePath, damaged.finish());
        GameObjectManager fresh(TheWorld);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(fresh.LoadMetatypes(k_metatypes)) << d.what;
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("GameObjectManager"), std::string::npos) << d.what << "\n" << log;
        EXPECT_EQ(fresh.GetMetatypeCount(), d.kept) << d.what;
        EXPECT_TRUE(fresh.HasMetatypeFile()) << d.what;
        EXPECT_EQ(fresh.FindMetatypeFromName("soldiers_1"), 91) << d.what;
        EXPECT_EQ(fresh.FindMetatypeFromName("rocket"), d.rocket) << d.what;
        testing::internal::CaptureStdout();
        EXPECT_EQ(fresh.CreateGameObjectFromMetatype(d.kept, nullptr), nullptr) << d.what;
        log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("GameObjectManager"), std::string::npos) << d.what << "\n" << log;
    }
}

// The file of a missing resource is said by the stream that cannot open it, not again by the
// manager.
TEST_F(ObjectFileTest, AMissingFileIsSaidOnceByItsStream)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Manager->Load(4242), -1);
    GameObjectManager fresh(TheWorld);
    EXPECT_FALSE(fresh.LoadMetatypes(4343));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("GameObjectManager"), std::string::npos) << log;
    EXPECT_NE(log.find("ResStream: no resource 4242"), std::string::npos) << log;
    EXPECT_NE(log.find("ResStream: no resource 4343"), std::string::npos) << log;
    EXPECT_FALSE(fresh.HasMetatypeFile());
    EXPECT_EQ(fresh.GetMetatypeCount(), 0);
}

} // namespace
} // namespace test
} // namespace tarn
