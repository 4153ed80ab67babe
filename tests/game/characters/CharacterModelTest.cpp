// A soldier made from its level record by the object manager: what Load and Initialize take
// from the record, the objects it spawns for itself, and what the loader asks of it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectManager.h"
#include "game/world/World.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace tarn {
namespace test {
namespace {

using namespace game;

// Opens the world's manager pointer to the fixture, which owns the manager through a unique_ptr.
// The destructor clears the pointer so that the base destructor never meets it.
class ModelWorld : public World
{
public:
    using World::m_objectManager;
    ~ModelWorld() override { m_objectManager = nullptr; }
};

// The metatypes the soldiers name: three guns on ammunition types 0, 2 and 2, a turret gun and
// arms.
enum Meta
{
    // The values double as metatype ids: SetUp writes each record under its enumerator, with the
    // guns taking 0 to 2 from a loop. Reordering the guns would break the tests that expect slot i
    // to hold MetaGun0 + i.
    MetaGun0,
    MetaGun1,
    MetaGun2,
    MetaTurretGun,
    MetaModelArms,
    MetaSelf,
};

// Distinct difficulty percentages: 12/n is 10 × (n + 1).
int percent(int n) { return 10 * (n + 1); }

// Runs the real loading path on files written by the test. SetUp writes the constants and the
// metatypes once, then make writes a one-soldier object file, loads it through the manager and
// finds the soldier again by name.
class CharacterModelTest : public DataFolderTest
{
protected:
    static constexpr const char* k_objectPath = "data/level/objects.bin";
    static constexpr const char* k_metatypePath = "data/level/metatypes.bin";

    void SetUp() override
    {
        DataFolderTest::SetUp();
        ConstantsWriter constants;
        gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        // Set after the general constants so that these percentages are the ones that hold: 12/0
        // is 10 %, 12/4 is 50 % and 12/7 is 80 %. As no two are alike, a wrong table entry shows
        // up in the health.
        for (int n = 0; n <= 7; ++n)
            constants.set(12, n, percent(n));
        // Three ammunition types; the grenade pools of type 25/1 on metatypes of their own.
        constants.set(1, 1, 3);
        // Each constant gets its own index as its value, which gives these two grenade metatypes
        // distinct ids that the pool test can name directly.
        constants.set(38, 1366, 1366);
        constants.set(38, 664, 664);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        ResArrayWriter index;
        // The order here fixes the resource numbers used later: the objects are 0, as in Load(0),
        // and the metatypes are 1, as in LoadMetatypes(1).
        index.add(k_objectPath);
        index.add(k_metatypePath);
        // An empty object file for a start; make overwrites it with one soldier on each call.
        put(k_objectPath, LevelObjectFile().finish());
        LevelObjectFile metatypes;
        for (int i = 0; i < 3; ++i)
        {
            WeaponRecord gun(ClassWeapon, i, "gun" + std::to_string(i));
            // Type 1 is left without a gun on purpose of the ammunition checks: rounds listed for
            // it must not be handed out. Guns 1 and 2 share type 2.
            gun.ammoType = i == 0 ? 0 : 2;
            metatypes.add(gun);
        }
        metatypes.add(TurretRecord(ClassTurret, MetaTurretGun, "turretgun"));
        metatypes.add(FPArmsRecord(ClassFPArms, MetaModelArms, "arms"));
        CharacterRecord self(ClassCharacter, MetaSelf, "self");
        // This record names itself as a weapon, so spawning it would go on without end unless
        // something stops it.
        self.weapons = {MetaSelf, MetaGun0};
        metatypes.add(self);
        put(k_metatypePath, metatypes.finish());
        installIndex(index);
        Manager = std::make_unique<GameObjectManager>(TheWorld);
        TheWorld.m_objectManager = Manager.get();
        ASSERT_TRUE(Manager->LoadMetatypes(1));
        // The settings object is shared by the whole process, so the difficulty is saved here and
        // put back in TearDown; otherwise one test's setting would leak into the next.
        SavedDifficulty = GameSettings::GetInstance()->GetDifficulty();
    }

    void TearDown() override
    {
        GameSettings::GetInstance()->SetDifficulty(SavedDifficulty);
        // The manager goes while the world it was built on still stands; the world's pointer to it
        // is cleared right after, so it does not dangle.
        Manager.reset();
        TheWorld.m_objectManager = nullptr;
        DataFolderTest::TearDown();
    }

    // Loads a set of one soldier (and initialises it); the soldier, or null.
    Character* make(const CharacterRecord& record, bool initialise = true)
    {
        // Drops the objects of the previous call, so a soldier returned earlier must not be used
        // once make is called again.
        Manager->Clear();
        LevelObjectFile file;
        file.add(record);
        put(k_objectPath, file.finish());
        // The loader's messages are caught in Log, where a test can search them, instead of mixing
        // with the test output.
        testing::internal::CaptureStdout();
        Manager->Load(0);
        if (initialise)
            Manager->InitializeGameObjects(true);
        Log = testing::internal::GetCapturedStdout();
        // The list can also hold guns and characters the soldier spawned, so the match needs both
        // the type and the name. The type check comes first, which makes the cast below valid.
        for (GameObject* o = Manager->GetFirstObject(); o; o = o->GetNext())
            if (o->IsCharacter() && o->GetName() && record.name == o->GetName())
                return static_cast<Character*>(o);
        return nullptr;
    }

    static CharacterRecord soldier(const char* name = "soldier")
    {
        CharacterRecord record(ClassCharacter, -1, name);
        record.teamMask = SideEnemy;
        return record;
    }

    ModelWorld TheWorld;
    std::unique_ptr<GameObjectManager> Manager;
    std::string Log;
    int SavedDifficulty = 0;
};

TEST_F(CharacterModelTest, HealthComesFromTheDifficultyListWhenItHasAnEntryForTheSetting)
{
    struct Case
    {
        const char* what;
        std::vector<std::int32_t> list;
        int difficulty;
        float health;
    };
    // The difficulty is an index into the list: setting 2 of {50, 60, 70, 80} picks 70. An index
    // outside the list, on either side, falls back to the record's health of 100.
    const Case cases[] = {
        {"the list wins over health", {50, 60, 70, 80}, 2, 70.f},
        {"no entry for the setting leaves health", {50}, 2, 100.f},
        {"a negative setting has no entry", {50, 60}, -1, 100.f},
        {"no list", {}, 1, 100.f},
    };
    for (const Case& c : cases)
    {
        GameSettings::GetInstance()->SetDifficulty(c.difficulty);
        CharacterRecord record = soldier();
        record.health = 100;
        record.healthPerDifficulty = c.list;
        Character* s = make(record);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_FLOAT_EQ(s->m_health, c.health) << c.what;
        EXPECT_EQ(s->m_maxHealth, static_cast<int>(c.health)) << c.what;
    }
}

TEST_F(CharacterModelTest, DifficultyScalesHealthByTheTableOfTheMainCharacterOrTheOthers)
{
    struct Case
    {
        int difficulty;
        bool main;
        float health;
    };
    // Health 200: 12/4, 12/7, 12/6, 12/5 for the player, 12/0 to 12/3 for the others (10 %
    // apart); a setting outside 0–3 leaves it.
    const Case cases[] = {{0, true, 200.f * percent(4) / 100}, {1, true, 200.f * percent(7) / 100},
                          {2, true, 200.f * percent(6) / 100}, {3, true, 200.f * percent(5) / 100},
                          {0, false, 200.f * percent(0) / 100}, {1, false, 200.f * percent(3) / 100},
                          {2, false, 200.f * percent(2) / 100}, {3, false, 200.f * percent(1) / 100},
                          {4, true, 200.f},  {-1, false, 200.f}};
    for (const Case& c : cases)
    {
        GameSettings::GetInstance()->SetDifficulty(c.difficulty);
        CharacterRecord record = soldier();
        record.health = 200;
        // Flag 7/10 switches the scaling on, and the main character flag chooses which half of the
        // table is read.
        record.characterFlags = characterFlag(10) | (c.main ? MainCharacterFlag : 0);
        Character* s = make(record);
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->m_health, c.health) << c.difficulty << (c.main ? " main" : " other");
        EXPECT_EQ(s->m_maxHealth, static_cast<int>(c.health)) << c.difficulty;
    }
    // Without flag 7/10 nothing is scaled.
    GameSettings::GetInstance()->SetDifficulty(0);
    CharacterRecord plain = soldier();
    plain.health = 200;
    EXPECT_FLOAT_EQ(make(plain)->m_health, 200.f);
}

TEST_F(CharacterModelTest, TheCoverTimerStartsAtTwiceTheMinimumPlusARollBelowTheSpread)
{
    CharacterRecord record = soldier();
    record.coverTimeMin = 1000;
    record.coverTimeMax = 3000;
    // The roll comes from rand, so forty seeds sample the range: 2 × 1000 plus a roll from 0 to
    // 1999 gives 2000 to 3999.
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        std::srand(seed);
        // Not initialised, so the timer is seen as loading left it.
        Character* s = make(record, false);
        ASSERT_NE(s, nullptr);
        EXPECT_GE(s->m_coverTimer, 2000) << seed;
        EXPECT_LE(s->m_coverTimer, 3999) << seed;
    }
    // With no spread between the two times there is no roll and no doubling: the timer is the
    // minimum itself.
    record.coverTimeMax = 1000;
    EXPECT_EQ(make(record, false)->m_coverTimer, 1000);
    // Only positive times arm it.
    record.coverTimeMin = 0;
    Character* none = make(record, false);
    // A minimum of 0 leaves the timer unarmed, yet both times are still stored as given.
    EXPECT_EQ(none->m_coverTimer, 0);
    EXPECT_EQ(none->m_coverTimeMin, 0);
    EXPECT_EQ(none->m_coverTimeMax, 1000);
    // Times near the top of the range do not overflow.
    record.coverTimeMin = 0x7FFFFFF0;
    record.coverTimeMax = 0x7FFFFFFF;
    // Twice the minimum would pass the int range, so the timer stops at the largest int.
    EXPECT_EQ(make(record, false)->m_coverTimer, 0x7FFFFFFF);
}

TEST_F(CharacterModelTest, DistancesAreSquaredUnlessNegativeAndTheAngleIsHalvedInRadians)
{
    CharacterRecord record = soldier();
    // A negative distance is kept as it is. Squaring would turn −1 into 1 and lose the sign that
    // sets it apart from a real distance.
    record.visibilityDistance = -1;
    record.alertVisibilityDistance = 3000;
    record.visibilityAngle = 90;
    record.hearingRange = 50000;
    record.advanceDistance = 50000;
    record.coverReachDistance = 400;
    record.coverEnemyDistance = 300;
    Character* s = make(record, false);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_visibilityDistanceSquared, -1.f);
    EXPECT_FLOAT_EQ(s->m_alertVisibilityDistanceSquared, 9e6f);
    // The full angle of 90 degrees becomes 45 on either side, which is π/4.
    EXPECT_NEAR(s->m_visibilityHalfAngle, 3.14159265f / 4, 1e-6);
    // 50 000² is past the int range: hearing keeps it as a float, the advance distance stops at
    // the largest int.
    EXPECT_FLOAT_EQ(s->m_hearingRangeSquared, 2.5e9f);
    EXPECT_EQ(s->m_advanceDistanceSquared, 0x7FFFFFFF);
    EXPECT_FLOAT_EQ(s->m_coverReachDistanceSquared, 160000.f);
    EXPECT_FLOAT_EQ(s->m_coverEnemyDistanceSquared, 90000.f);
}

TEST_F(CharacterModelTest, TheDependenciesAreTheWeaponsInSlotOrderThenTheTurretGunThenTheArms)
{
    CharacterRecord record = soldier();
    record.weapons = {MetaGun0, MetaGun1, MetaGun2};
    record.turretGunMetatype = MetaTurretGun;
    record.armsMetatype = MetaModelArms;
    Character* s = make(record, false);
    ASSERT_NE(s, nullptr);
    GameObject* out[8] = {};
    // Starts at −1 so that the count checked below must have been written by the call.
    int count = -1;
    s->GetDependencies(out, count, 8);
    // Three guns, one turret gun and one pair of arms.
    ASSERT_EQ(count, 5);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(out[i], nullptr);
        EXPECT_EQ(out[i]->GetMetatypeId(), MetaGun0 + i) << i;
        EXPECT_EQ(out[i]->GetOwner(), s) << i;
    }
    EXPECT_EQ(out[3]->GetMetatypeId(), MetaTurretGun);
    EXPECT_EQ(out[4]->GetMetatypeId(), MetaModelArms);
    // Never more than the room given.
    GameObject* three[3] = {};
    s->GetDependencies(three, count, 3);
    EXPECT_EQ(count, 3);
    // The second call returns the same objects as the first, cut off after the third; asking does
    // not spawn anything new.
    EXPECT_EQ(three[2], out[2]);
}

TEST_F(CharacterModelTest, ShortListsGiveZeroAndTheAvailableWeaponCountIsTheRecords)
{
    CharacterRecord record = soldier();
    record.weapons = {MetaGun0, MetaGun1, MetaGun2};
    // More than the three slots there are. The count is stored unchanged, and unlocking simply
    // ends at the last slot.
    record.numAvailableWeapons = 9;
    // The lists are deliberately shorter than the three types, so each missing entry must be read
    // as 0 and not from beyond the list's end.
    record.startAmmo = {90};
    record.maxAmmo = {240, 120};
    record.startGrenades = {2};
    record.bodyPartResistance = {50};
    Character* s = make(record, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_weaponSlotCount, 3);
    EXPECT_EQ(s->m_availableWeaponCount, 9);
    EXPECT_EQ(s->m_currentWeaponSlot, 0);
    ASSERT_EQ(s->m_ammoTypeCount, 3);
    // Type 2 is used by an unlocked gun, but the list has no entry for it.
    EXPECT_EQ(std::vector<int>(s->m_ammo, s->m_ammo + 3), (std::vector<int>{90, 0, 0}));
    EXPECT_EQ(std::vector<int>(s->m_maxAmmo, s->m_maxAmmo + 3), (std::vector<int>{240, 120, 0}));
    ASSERT_EQ(s->m_grenadeTypeCount, 3);
    EXPECT_EQ(std::vector<int>(s->m_grenades, s->m_grenades + 3), (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(std::vector<int>(s->m_maxGrenades, s->m_maxGrenades + 3), (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(s->m_bodyPartResistanceCount, 3);
    EXPECT_EQ(std::vector<float>(s->m_bodyPartResistance, s->m_bodyPartResistance + 3),
              (std::vector<float>{50.f, 0.f, 0.f}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s->m_weaponAvailable[i], 1) << i;
}

TEST_F(CharacterModelTest, OnlyTheFirstAvailableSlotsAreUnlockedAndOnlyTheirAmmunitionIsGiven)
{
    struct Case
    {
        int available;
        std::vector<int> unlocked;
        int current;
        std::vector<int> ammo;
    };
    // A count of −1 unlocks all slots, while −7 unlocks none. The current slot becomes −1 only for
    // a count of exactly 0. The 60 rounds of type 1 are never given, as no gun uses them, and type
    // 2 gets its 30 once although two guns share it.
    const Case cases[] = {{-1, {1, 1, 1}, 0, {90, 0, 30}},
                          {1, {1, 0, 0}, 0, {90, 0, 0}},
                          {0, {0, 0, 0}, -1, {0, 0, 0}},
                          {-7, {0, 0, 0}, 0, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        CharacterRecord record = soldier();
        record.weapons = {MetaGun0, MetaGun1, MetaGun2};
        record.numAvailableWeapons = c.available;
        record.startAmmo = {90, 60, 30};
        Character* s = make(record, false);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::vector<int>(s->m_weaponAvailable, s->m_weaponAvailable + 3), c.unlocked) << c.available;
        EXPECT_EQ(s->m_currentWeaponSlot, c.current) << c.available;
        EXPECT_EQ(std::vector<int>(s->m_ammo, s->m_ammo + 3), c.ammo) << c.available;
    }
}

TEST_F(CharacterModelTest, OnlyTheWeaponInHandStaysSpawned)
{
    CharacterRecord record = soldier();
    record.weapons = {MetaGun0, MetaGun1};
    // Initialised as well this time, since the check is about which guns are still spawned once
    // the soldier is ready.
    Character* s = make(record);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->GetSlotWeapon(0), nullptr);
    ASSERT_NE(s->GetSlotWeapon(1), nullptr);
    EXPECT_FALSE(s->GetSlotWeapon(0)->IsUnspawned());
    EXPECT_TRUE(s->GetSlotWeapon(1)->IsUnspawned());
    // Slots past the end and below zero give null instead of reading outside the weapon array.
    EXPECT_EQ(s->GetSlotWeapon(2), nullptr);
    EXPECT_EQ(s->GetSlotWeapon(-1), nullptr);
}

TEST_F(CharacterModelTest, UnspawningAWeaponAsksEachObjectItOwnsOnceEvenOneThatStaysSpawned)
{
    GameObject* gun = Manager->SpawnGameObject(MetaGun0, nullptr);
    // Both guns are owned by the first one, so unspawning the owner has to reach them.
    GameObject* keeps = Manager->SpawnGameObject(MetaGun1, gun);
    GameObject* goes = Manager->SpawnGameObject(MetaGun2, gun);
    ASSERT_TRUE(gun && keeps && goes);
    // This flag makes the object stay spawned when asked to go. A walk that kept starting over
    // while an owned object was still spawned would never get past it, so each one may be asked
    // only once.
    keeps->SetFlags(objectFlag(1));
    gun->Unspawn(false);
    EXPECT_TRUE(gun->IsUnspawned());
    EXPECT_FALSE(keeps->IsUnspawned());
    EXPECT_TRUE(goes->IsUnspawned());
}

TEST_F(CharacterModelTest, ACharacterNamingItselfAmongItsWeaponsStopsSpawningWithALogLine)
{
    CharacterRecord record = soldier();
    record.weapons = {MetaSelf};
    // The soldier itself still loads. It is found under its own name, which differs from that of
    // the metatype it spawns.
    Character* s = make(record, false);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(Log.find("nothing spawned"), std::string::npos) << Log;
}

TEST_F(CharacterModelTest, TheLocalisedNameIsCopiedAsTextIntoItsBuffer)
{
    // 70 two-byte characters (140 bytes) with what would be format directives.
    std::string longName;
    for (int i = 0; i < 70; ++i)
        longName += "\xC3\xA9";
    const std::string bytes =
        buildLanguageFile({{"names", {{"short", "Sergeant %s%n%x"}, {"long", longName}}}});
    // The stream reads straight from bytes, which therefore has to outlive the loading. The cast
    // is only there because the buffer takes a non-const pointer.
    BufferStream buffer(0, static_cast<int>(bytes.size()), const_cast<char*>(bytes.data()));
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    ASSERT_NE(StringMgr::Get(), nullptr);
    StringMgr::Get()->LoadTables(stream);

    CharacterRecord record = soldier();
    record.displayName = "Given";
    // The id is the position in the table written above: 0 is the short text, 1 the long one. The
    // short text must come out with its percent signs untouched, which shows it is never used as a
    // format.
    record.nameStringId = 0;
    EXPECT_STREQ(make(record, false)->GetCharacterName(), "Sergeant %s%n%x");
    record.nameStringId = 1;
    // The 128-byte buffer keeps 127 bytes, whatever they cut.
    EXPECT_EQ(std::string(make(record, false)->GetCharacterName()), longName.substr(0, 127));
    // Without a display name of its own the localised one is not taken.
    record.displayName.clear();
    // The id still points at the long text here, so it is the empty display name alone that leaves
    // the character nameless.
    EXPECT_EQ(make(record, false)->GetCharacterName(), nullptr);
    record.displayName = "Given";
    record.nameStringId = -1;
    EXPECT_STREQ(make(record, false)->GetCharacterName(), "Given");
}

TEST_F(CharacterModelTest, TheCarriedGrenadesRaiseTheirPoolsToTheirMinimums)
{
    CharacterRecord record = soldier();
    // Carries one grenade of type 1 and none of the other two, so only that type's pools may be
    // asked for.
    record.startGrenades = {0, 1, 0};
    Character* s = make(record, false);
    ASSERT_NE(s, nullptr);
    GameObjectPool pool;
    // Add takes the count first and the metatype second. The pool already holds 6 of one and 1 of
    // another, to show that a minimum raises a count but never lowers it.
    pool.Add(6, GetConstant(38, 791));
    pool.Add(1, 664);
    s->CollectGameObjectPool(pool);
    // Type 25/1 only: 1366 to 2 (new), 791 kept at 6, 664 raised to 8; type 25/2's are
    // none (−1) and not carried.
    ASSERT_EQ(pool.GetLength(), 3);
    // Pairs that were there before keep their places and the new metatype is added at the end.
    EXPECT_EQ(pool.GetPair(0).metatype, GetConstant(38, 791));
    EXPECT_EQ(pool.GetPair(0).count, 6);
    EXPECT_EQ(pool.GetPair(1).metatype, 664);
    EXPECT_EQ(pool.GetPair(1).count, 8);
    EXPECT_EQ(pool.GetPair(2).metatype, 1366);
    EXPECT_EQ(pool.GetPair(2).count, 2);
    // Nothing carried, nothing asked.
    CharacterRecord empty = soldier();
    GameObjectPool none;
    make(empty, false)->CollectGameObjectPool(none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(CharacterModelTest, ACharacterKeepsOnlyItsYaw)
{
    CharacterRecord record = soldier();
    // The record gives degrees, so a yaw of 90 becomes π/2. The other two angles are non-zero so
    // that dropping them can be seen.
    record.rotation[0] = 30;
    record.rotation[1] = 90;
    record.rotation[2] = 10;
    Character* s = make(record, false);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->GetRotation().X, 0.f);
    EXPECT_NEAR(s->GetRotation().Y, 3.14159265f / 2, 1e-5);
    EXPECT_FLOAT_EQ(s->GetRotation().Z, 0.f);
    EXPECT_FLOAT_EQ(s->GetInitialRotation().X, 0.f);
    // The rule holds after loading too: setting a rotation later keeps only the middle angle.
    s->SetRotation(korin::core::vector3d<float>(0.5f, 1.f, 0.25f));
    EXPECT_EQ(s->GetRotation(), korin::core::vector3d<float>(0.f, 1.f, 0.f));
}

// Notes which stance initialisation asks for.
class StanceProbe : public Character
{
public:
    explicit StanceProbe(World& world) : Character(ClassCharacter, nullptr, world) {}
    // The overrides record the calls instead of acting on them, so the text shows which stance was
    // asked for, how often and in what order.
    void Stand() override { Calls += "stand "; }
    void Crouch() override { Calls += "crouch "; }
    std::string Calls;
};

TEST_F(CharacterModelTest, StandingWinsOverCrouchingAtInitialisation)
{
    struct Case
    {
        std::int32_t flags;
        const char* calls;
    };
    // Flag 7/7 asks for standing and 7/4 for crouching. With both set there must be a single call
    // to stand, not a crouch followed by it.
    const Case cases[] = {{characterFlag(7) | characterFlag(4), "stand "},
                          {characterFlag(4), "crouch "},
                          {characterFlag(7), "stand "},
                          {0, ""}};
    for (const Case& c : cases)
    {
        StanceProbe probe(TheWorld);
        probe.m_characterFlags = static_cast<std::uint32_t>(c.flags);
        probe.Initialize();
        EXPECT_EQ(probe.Calls, c.calls) << c.flags;
    }
}

TEST_F(CharacterModelTest, InitialisationStartsTheGoalAtThePositionAndClearsTheOwnPushForNonHumans)
{
    CharacterRecord record = soldier();
    // Away from the origin, so a goal left at zero would not pass for one set to the position.
    record.position[0] = 120;
    record.position[2] = 340;
    record.characterFlags = characterFlag(1);
    Character* s = make(record);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_objectivePosition, s->GetPosition());
    EXPECT_EQ(s->m_pathPoint, s->GetPosition());
    // No head node and not the player: not human, so it does not push others away.
    EXPECT_FALSE(s->IsHuman());
    EXPECT_FALSE(s->HasCharacterFlag(1));
    // The main character flag alone makes the character human, even without a head node, and that
    // is enough for flag 7/1 to survive initialisation.
    record.characterFlags = characterFlag(1) | MainCharacterFlag;
    Character* player = make(record);
    EXPECT_TRUE(player->IsHuman());
    EXPECT_TRUE(player->HasCharacterFlag(1));
}

} // namespace
} // namespace test
} // namespace tarn
