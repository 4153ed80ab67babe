// A soldier's match record and objectives over a recording synchroniser that plays the host, a
// client or a host alone: the record a host's soldier writes and a client's copy reads, the
// health field's edges, a death that arrives before the respawn did, the weapon slots a copy
// may not have, the legs' stance sets, the flag's drop point on the tiles, the flag's return,
// two defusers and the warp's two kinds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/ProgressBar.h"
#include "game/world/Gameplay.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/support/RecordingSynchronizer.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/PathGridWriter.h"

namespace tarn {
namespace test {
namespace {

using korin::core::vector3d;
typedef vector3d<float> V3;

// Written to constant 6/34 by syncConstants. The warp test places its objects 10 and 30 away, one
// on each side of it.
constexpr int k_warpLimit = 20;
// The duration a timed warp gets when WarpToObject is passed 0 ms; written to constant 6/78.
constexpr int k_warpMs = 300;
const int k_teamA = game::TeamFirst;  // 66/1
const int k_teamB = game::TeamSecond; // 66/2

typedef RecordingMatchPlay MatchPlay;

// Stands in for the game's sound manager and keeps the ids in call order, so a test can compare
// the whole list and thereby also prove that nothing else was played.
class RecordingSound : public SoundManager
{
public:
    int PlayEx(int id, const vector3d<float>*, bool loop, float, float, int, bool, void*, int) override
    {
        Played.push_back(loop ? -id : id);
        return 0;
    }
    void Stop(int id, int) override { Stopped.push_back(id); }
    // Looping sounds are recorded negative.
    std::vector<int> Played;
    std::vector<int> Stopped;
};

// A weapon with nothing set but its grip, which is what adds 3 to the index of the legs' stance
// set.
class OneHanded : public Weapon
{
public:
    explicit OneHanded(bool one) { m_oneHanded = one ? 1 : 0; }
};

// A character with its weapon slots inside the object and its held weapon and iron sights chosen
// by the test. The held weapon is independent of m_currentWeaponSlot, so a test that needs both
// sets both.
class Soldier : public Character
{
public:
    explicit Soldier(World& world, bool networkCopy = false) : Character(game::ClassCharacter, nullptr, world)
    {
        m_characterFlags = m_initialCharacterFlags = static_cast<std::uint32_t>(game::characterFlag(2));
        m_flags = m_initialFlags = networkCopy ? static_cast<std::uint32_t>(game::objectFlag(18)) : 0u;
        m_maxHealth = 100;
        m_health = 100.f;
        // Available has no initialiser of its own, so it is cleared here before the base class
        // gets a pointer to it.
        for (int& entry : Available)
            entry = 0;
        m_weapons = Weapons;
        m_weaponAvailable = Available;
        m_weaponSlotCount = k_slots;
    }
    ~Soldier() override
    {
        // The two pointers lead into this object's own arrays, which were never allocated. They
        // are cleared before Character's destructor runs, because by then the arrays' lifetime is
        // over.
        m_weapons = nullptr;
        m_weaponAvailable = nullptr;
    }
    Weapon* GetCurrentWeapon() const override { return Held; }
    bool IsInIronSight() const override { return InSights; }
    bool DamageHealth(GameObject* source, float damage, int type) override
    {
        // Recorded before the base class applies the damage, so the entry holds the amount as it
        // was asked for. The base call still runs, and health and death type change as in the
        // game.
        Damages.push_back({source, damage, type});
        return Character::DamageHealth(source, damage, type);
    }
    SyncStateGameObject& Record()
    {
        int size = 0;
        // The record is made on the first call and reused later, so bytes a test has written stay
        // in place between calls. The size is an output that is not needed here.
        SyncStateGameObject* record = m_syncRecord ? m_syncRecord : MP_CreateSyncState(size);
        return *record;
    }
    void Place(const V3& p, int grid = 0)
    {
        // Both positions are set together, so a placed soldier has not moved. A test that wants
        // movement calls SetPreviousPosition afterwards; the other way round, Place would
        // overwrite it.
        m_position = m_previousPosition = p;
        m_floor.type = PhysicalMap::k_hitFloor;
        m_floor.index = grid;
        m_floor.distance = 1.f;
    }
    void SetSpawnTime(int ms) { m_spawnTime = ms; }
    void SetPreviousPosition(const V3& p) { m_previousPosition = p; }

    struct Damage
    {
        GameObject* source;
        float amount;
        int type;
    };
    // Slots 0 to 2 exist, so a received slot of 3 is the first one out of range.
    static constexpr int k_slots = 3;
    GameObject* Weapons[k_slots] = {};
    int Available[k_slots];
    Weapon* Held = nullptr;
    bool InSights = false;
    std::vector<Damage> Damages;
    using Character::m_blindnessCounter;
    using Character::m_slaveStances;
    using Character::m_warpDuration;
    using Character::m_warpToPosition;
    using Character::m_warpToRotation;
};

// The home of a team's flag: a spawn point marked as a flag base, with the flag as its target. It
// has to be added to the level with MP_AddSpawnPoint, as FlagTest does.
class FlagBase : public SpawnPointMP
{
public:
    FlagBase(int team, GameObject* flag, const V3& at)
    {
        m_team = team;
        m_isFlagBase = true;
        m_target = flag;
        m_position = at;
    }
};

std::string syncConstants(int warpLimit = k_warpLimit)
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    // Set after the game's own constants, so these are the values the tests run with. The warp
    // test passes 70000 as the limit to build a second set.
    constants.set(6, 34, warpLimit);
    constants.set(6, 78, k_warpMs);
    constants.set(6, 49, 20);
    constants.set(6, 50, 40);
    return constants.finish();
}

class CharacterSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string constants = syncConstants();
        // The constants are loaded before the world and the soldiers are built, and freed only
        // after both are gone.
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<ModelWorld>();
        Match.Sync = &Sync;
        // Gameplay, the sound manager and the match type are global to the process. The old values
        // are kept and put back in TearDown, otherwise the next test would hold pointers to this
        // fixture's dead members.
        PreviousPlay = Gameplay::s_instance;
        Gameplay::s_instance = &Match;
        PreviousSound = SoundManager::s_instance;
        SoundManager::s_instance = &Sound;
        SavedMode = GameSettings::GetInstance()->Multiplayer().GetMatchType();
        GameSettings::GetInstance()->Multiplayer().SetMatchType(WorldSynchronizer::MATCH_TEAM_DEATHMATCH);
    }
    void TearDown() override
    {
        GameSettings::GetInstance()->Multiplayer().SetMatchType(SavedMode);
        SoundManager::s_instance = PreviousSound;
        Gameplay::s_instance = PreviousPlay;
        // Soldiers hold a reference to the world, so they go first. The world holds a plain
        // pointer into Paths, so Paths goes after it.
        Soldiers.clear();
        Level.reset();
        Paths.reset();
        FreeConstants();
    }
    Soldier& soldier(bool networkCopy = false)
    {
        // Each soldier is allocated on its own, so references returned earlier stay valid when the
        // vector grows. A test may hold several at once.
        Soldiers.push_back(std::make_unique<Soldier>(*Level, networkCopy));
        return *Soldiers.back();
    }
    // The host's record of a soldier applied to a copy (on the client unless told otherwise).
    void deliver(Soldier& from, Soldier& to, RecordingSync::Role receiver = RecordingSync::Client)
    {
        // The sender must play the host while it writes, since a client writes no health.
        Sync.Plays = RecordingSync::Host;
        from.MP_SyncStateTo(from.Record());
        // Only the bytes travel; each soldier keeps its own record object. The role then changes
        // before reading, because a host would ignore the received health. The receiver's role
        // stays set after the call.
        std::memcpy(to.Record().bytes, from.Record().bytes, SyncStateGameObject::k_characterSize);
        Sync.Plays = receiver;
        to.MP_SyncStateFrom(to.Record());
    }
    // A record whose health field holds `health` (× 10) and whose last attacker is `attacker`.
    static void writeHealth(SyncStateGameObject& record, int health, int attacker)
    {
        // Health is a ten-bit number: the low eight bits here, the upper two in bits 0 and 1 of
        // the next byte, with the attacker's match slot in bits 2 to 5. For 573 and attacker 1,
        // byte 6 is 61 and byte 7 is 2 + 4 = 6.
        record.bytes[6] = static_cast<std::uint8_t>(health & 0xFF);
        record.bytes[7] = static_cast<std::uint8_t>(((health >> 8) & 3) | ((attacker & 0xF) << 2));
        // Clears bit 0 alone; the upper half of this byte holds the low four bits of the weapon
        // slot and must survive.
        record.bytes[8] &= 0xFE;
    }
    void grid(const PathGridRecord& record)
    {
        // Assigning a new Finder destroys the previous one, so the level's plain pointer has to be
        // set again at once. Tests that change the tiles several times rely on this.
        Paths = std::make_unique<Finder>(oneGrid(record));
        Level->Paths = Paths->Search.get();
    }

    std::unique_ptr<ModelWorld> Level;
    std::unique_ptr<Finder> Paths;
    RecordingSync Sync;
    MatchPlay Match;
    RecordingSound Sound;
    std::vector<std::unique_ptr<Soldier>> Soldiers;
    Gameplay* PreviousPlay = nullptr;
    SoundManager* PreviousSound = nullptr;
    int SavedMode = 0;
};

// Sends the same state in two lives of the same pair. The second round shows that the record
// object survives unspawn and respawn and still delivers everything.
TEST_F(CharacterSyncTest, AHostSoldiersRecordCarriesItsStateToTheClientsCopy)
{
    Soldier& attacker = soldier();
    Soldier& player = soldier();
    Soldier& copy = soldier(true);
    Sync.AddPlayer(&player, k_teamA);
    const int attackerSlot = Sync.AddPlayer(&attacker, k_teamB);
    // The record names the attacker by match slot, so the copy can find it only if it was added to
    // the match.
    ASSERT_EQ(attackerSlot, 1);
    OneHanded pistol(true);
    // Given to the copy alone: the stance index is worked out from the weapon the copy itself
    // holds, not from anything the sender holds.
    copy.Held = &pistol;

    player.Available[2] = 1;
    player.InSights = true;
    // What the soldier does; a respawn resets it, so each life sets it again.
    const auto act = [&player, &attacker] {
        player.m_health = 57.36f;
        player.m_lastAttacker = &attacker;
        player.m_lastHitType = WorldSynchronizer::HIT_MELEE;
        player.m_actionId = 4; // reload
        player.m_currentWeaponSlot = 2;
        player.m_crouched = true;
        player.m_blindnessCounter = 250;
        player.Place(V3(10.f, 0.f, 20.f));
        // Must follow Place, which sets both positions alike. The difference between the two is
        // what makes the record say "moving".
        player.SetPreviousPosition(V3(0.f, 0.f, 0.f));
    };

    Level->SetClock(5000, 4950);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "first life" : "after unspawn and respawn");
        // Null in the first round, when the copy has not received anything yet; in the second it
        // is the record of the first life.
        SyncStateGameObject* const kept = copy.GetSyncRecord();
        // The name tags colour a copy by its received record.
        EXPECT_EQ(copy.HasNetworkAnimation(), kept != nullptr);
        // Puts the copy back to values that differ from the sender's, so the checks below can pass
        // only through the record. Starting at 100, a received 57.3 gives the wound of 42.7.
        copy.m_lastAttacker = nullptr;
        copy.m_lastHitType = 0;
        copy.m_health = 100.f;
        act();
        deliver(player, copy);
        EXPECT_TRUE(kept == nullptr || copy.GetSyncRecord() == kept) << "one record for the copy's life";
        EXPECT_TRUE(copy.HasNetworkAnimation());
        EXPECT_NEAR(copy.m_health, 57.3f, 1e-4f) << "57.36 travels as 573 tenths";
        EXPECT_EQ(copy.m_lastAttacker, &attacker);
        EXPECT_EQ(copy.m_lastHitType, WorldSynchronizer::HIT_MELEE);
        EXPECT_EQ(copy.GetReceivedActionCode(), 2) << "reloading";
        EXPECT_EQ(copy.GetCurrentWeaponSlot(), 2);
        EXPECT_EQ(copy.Available[2], 1);
        EXPECT_EQ(copy.GetAvailableWeaponCount(), 1);
        EXPECT_TRUE(copy.IsCrouched());
        EXPECT_EQ(copy.m_blindnessCounter, Character::k_syncFlashMs);
        // Crouching selects set 2 and the one-handed weapon adds 3, giving 5; the sights alone
        // would have given 1 + 3 = 4.
        EXPECT_EQ(copy.GetSlaveStanceIndex(), 5) << "crouched wins over the sights; one-handed adds 3";
        EXPECT_NE(copy.GetSyncRecord()->bytes[9] & 0x02, 0) << "moving";
        ASSERT_EQ(copy.Damages.size(), 1u) << "the lost health is a wound from the attacker";
        EXPECT_EQ(copy.Damages[0].source, &attacker);
        EXPECT_NEAR(copy.Damages[0].amount, 42.7f, 1e-3f);
        EXPECT_EQ(copy.Damages[0].type, Character::DAMAGE_MELEE);
        // Emptied because the next round again expects exactly one wound.
        copy.Damages.clear();

        copy.Unspawn(false);
        player.Unspawn(false);
        copy.Respawn();
        player.Respawn();
        EXPECT_NE(copy.GetSyncRecord(), nullptr);
        EXPECT_NE(player.GetSyncRecord(), nullptr);
        // Moves the clock to 7000 after the first round and to 9000 after the second.
        Level->SetClock(5000 + 2000 * (round + 1), 0);
        // Slot and stance are undone, so the second round has to restore them from the record.
        copy.m_currentWeaponSlot = 0;
        copy.m_crouched = false;
    }
}

TEST_F(CharacterSyncTest, TheHealthFieldTruncatesAndStopsAtItsHighestValue)
{
    // Health is sent in tenths, cut off and not rounded, and held between 0 and 1023, the most ten
    // bits can store. So 0.04 gives 0.4 and is sent as 0, 150 would give 1500 and is sent as 1023,
    // and a negative value is sent as 0.
    const struct
    {
        float health;
        int sent;
    } cases[] = {{57.36f, 573}, {102.3f, 1023}, {150.f, 1023}, {5000.f, 1023}, {0.04f, 0}, {-5.f, 0}, {0.f, 0}};
    for (const auto& c : cases)
    {
        Soldier& s = soldier();
        s.m_health = c.health;
        Sync.Plays = RecordingSync::Host;
        s.MP_SyncStateTo(s.Record());
        const std::uint8_t* b = s.Record().bytes;
        // Puts the ten bits together again: for 57.36 that is 61 + (2 << 8) = 573.
        EXPECT_EQ(b[6] | ((b[7] & 3) << 8), c.sent) << c.health;
    }

    // Without a weapon the slot field reads 31; the last attacker unknown to the match reads 15.
    Soldier& unarmed = soldier();
    // The slot has five bits, four in the upper half of byte 8 and the fifth in bit 0 of byte 9.
    // With all of them set it reads 15 + 16 = 31, which means no weapon.
    unarmed.m_currentWeaponSlot = -1;
    unarmed.MP_SyncStateTo(unarmed.Record());
    const std::uint8_t* b = unarmed.Record().bytes;
    EXPECT_EQ((b[8] >> 4) | ((b[9] & 1) << 4), 31);
    EXPECT_EQ((b[7] >> 2) & 0xF, 15);

    // A client writes no health: the host decides it.
    Soldier& client = soldier();
    client.m_health = 57.36f;
    Sync.Plays = RecordingSync::Client;
    client.MP_SyncStateTo(client.Record());
    // A host would have written 61 here, the low byte of 573.
    EXPECT_EQ(client.Record().bytes[6], 0);
}

// A record of zero health may still belong to the life before, so it does not kill a copy that has
// only just respawned. The record is not lost by waiting: the same bytes, read again later, take
// effect.
TEST_F(CharacterSyncTest, AReceivedDeathWaitsForTheNewLifeToBeOneSecondOld)
{
    Soldier& attacker = soldier();
    Soldier& copy = soldier(true);
    Sync.AddPlayer(&copy, k_teamA);
    Sync.AddPlayer(&attacker, k_teamB);
    Sync.Plays = RecordingSync::Client;
    copy.SetSpawnTime(10000);

    Level->SetClock(10400, 10300);
    // The 1 is the attacker's match slot; the copy was added first and has slot 0.
    writeHealth(copy.Record(), 0, 1);
    copy.MP_SyncStateFrom(copy.Record());
    EXPECT_FLOAT_EQ(copy.m_health, 100.f) << "400 ms after the respawn";
    EXPECT_TRUE(copy.Damages.empty());

    // Exactly 1000 ms after the respawn at 10000, so the limit itself already lets the death
    // through. The record is not written again.
    Level->SetClock(11000, 10900);
    copy.MP_SyncStateFrom(copy.Record());
    ASSERT_EQ(copy.Damages.size(), 1u);
    EXPECT_EQ(copy.Damages[0].source, &attacker);
    EXPECT_FLOAT_EQ(copy.Damages[0].amount, 100.f);
    EXPECT_FLOAT_EQ(copy.m_health, 0.f);
    EXPECT_GE(copy.m_deathType, 1) << "killed through the damage rules";

    // A drop of 0.05 is set as it stands.
    Soldier& scratched = soldier(true);
    Sync.AddPlayer(&scratched, k_teamA);
    // The received 57.3 lies only 0.05 below, too little to count as a wound: the health is copied
    // and DamageHealth is not called.
    scratched.m_health = 57.35f;
    writeHealth(scratched.Record(), 573, 1);
    scratched.MP_SyncStateFrom(scratched.Record());
    EXPECT_NEAR(scratched.m_health, 57.3f, 1e-4f);
    EXPECT_TRUE(scratched.Damages.empty());

    // The host keeps its own health.
    Sync.Plays = RecordingSync::Host;
    Soldier& hosted = soldier(true);
    // 100 tenths would be a health of 10; the soldier stays at 100 because the receiver is the
    // host.
    writeHealth(hosted.Record(), 100, 1);
    hosted.MP_SyncStateFrom(hosted.Record());
    EXPECT_FLOAT_EQ(hosted.m_health, 100.f);
}

// After a record the copy has at most one weapon available, that of the received slot. A slot it
// lacks leaves it with -1 and nothing available.
TEST_F(CharacterSyncTest, ASlotTheCopyDoesNotHaveLeavesItWithoutAWeapon)
{
    Soldier& copy = soldier(true);
    copy.Available[0] = copy.Available[1] = 1;
    copy.SetAvailableWeaponCount(2);
    copy.m_currentWeaponSlot = 1;
    // The cases run in order on one copy, so each also has to clear what the previous one left;
    // the first removes the two weapons given above.
    const struct
    {
        int sent;
        int current;
        std::vector<int> available;
        int count;
    } cases[] = {
        {31, -1, {0, 0, 0}, 0}, // no weapon
        {2, 2, {0, 0, 1}, 1},
        {3, -1, {0, 0, 0}, 0},  // the copy has three slots
        {17, -1, {0, 0, 0}, 0},
        {0, 0, {1, 0, 0}, 1},
    };
    Sync.Plays = RecordingSync::Client;
    for (const auto& c : cases)
    {
        SyncStateGameObject& r = copy.Record();
        // Splits the slot over the two bytes and keeps their other bits. For 17, byte 8 gets 1 and
        // byte 9 gets 1. A reader that dropped the fifth bit would take it for slot 1, which this
        // copy does have.
        r.bytes[8] = static_cast<std::uint8_t>((r.bytes[8] & 0x0F) | ((c.sent & 0xF) << 4));
        r.bytes[9] = static_cast<std::uint8_t>((r.bytes[9] & 0xFE) | (c.sent >> 4));
        copy.MP_SyncStateFrom(r);
        EXPECT_EQ(copy.GetCurrentWeaponSlot(), c.current) << c.sent;
        EXPECT_EQ(std::vector<int>(copy.Available, copy.Available + Soldier::k_slots), c.available) << c.sent;
        EXPECT_EQ(copy.GetAvailableWeaponCount(), c.count) << c.sent;
    }
}

TEST_F(CharacterSyncTest, TheCopysLegsPickTheirStanceSetAndEntry)
{
    Soldier& copy = soldier(true);
    copy.m_slaveStances = new Character::SlaveStance[Character::k_slaveStanceCount];
    for (int i = 0; i < Character::k_slaveStanceCount; ++i)
    {
        Character::SlaveStance& set = copy.m_slaveStances[i];
        // The numbers encode where they came from: the tens are the set, the units the entry.
        // Animation 54 is therefore entry 4 of set 5, and its cycle distance of 105 names the same
        // set.
        set.forwardRight = 10 * i + 1;
        set.forwardLeft = 10 * i + 2;
        set.backwardRight = 10 * i + 3;
        set.backwardLeft = 10 * i + 4;
        set.cycleDistance = 100 + i;
    }
    OneHanded pistol(true);
    OneHanded rifle(false);
    // Bit 0x04 is crouched and 0x08 in the sights. The set is 0 when neither is on, 1 for the
    // sights and 2 for crouched, plus 3 with a one-handed weapon; no weapon counts as not
    // one-handed. The direction's signs then pick the entry, and a zero falls to the left or to
    // the backward side.
    const struct
    {
        std::uint8_t stanceBits;
        Weapon* weapon;
        V3 direction;
        int anim;
    } cases[] = {
        {0x04, &pistol, V3(-0.6f, 0.f, -0.8f), 54}, // crouched, one-handed, backward and left
        {0x04, &rifle, V3(0.6f, 0.f, 0.8f), 21},
        {0x08, &rifle, V3(-0.6f, 0.f, 0.8f), 12},    // in the sights
        {0x0C, nullptr, V3(0.6f, 0.f, -0.8f), 23},   // crouched wins
        {0x00, &pistol, V3(0.f, 0.f, 1.f), 32},      // straight ahead: x is not above 0
        {0x00, nullptr, V3(1.f, 0.f, 0.f), 3},       // sideways: z is not above 0
    };
    for (const auto& c : cases)
    {
        copy.Record().bytes[9] = c.stanceBits;
        copy.Held = c.weapon;
        // Starts at values the call cannot return here, so an output left unwritten fails the
        // checks.
        float w0 = -1.f;
        float w1 = -1.f;
        int cycle = -1;
        EXPECT_EQ(copy.GetSlaveMoveAnim(c.direction, w0, w1, cycle), c.anim) << c.anim;
        // The weights are shares of the sum of both parts, not of the length, and so add up to 1:
        // for (-0.6, -0.8) they are 0.8 / 1.4 = 0.571 and 0.6 / 1.4 = 0.429.
        const float sum = std::fabs(c.direction.Z) + std::fabs(c.direction.X);
        EXPECT_FLOAT_EQ(w0, std::fabs(c.direction.Z) / sum);
        EXPECT_FLOAT_EQ(w1, std::fabs(c.direction.X) / sum);
        EXPECT_EQ(cycle, 100 + c.anim / 10);
    }
}

TEST_F(CharacterSyncTest, TheWayACopyTravelledIsTakenRelativeToItsFacing)
{
    const float pi = korin::core::PI;
    // The step is in world space, the result relative to the facing and of length 1. Sideways the
    // sign turns over: at yaw 0 a step of (3, -4), length 5, gives x -0.6 and z -0.8.
    const struct
    {
        float yaw;
        V3 step;
        V3 direction;
    } cases[] = {
        {0.f, V3(0.f, 0.f, 5.f), V3(0.f, 0.f, 1.f)},         // ahead: the facing at yaw 0 is +z
        {pi / 2.f, V3(-5.f, 0.f, 0.f), V3(0.f, 0.f, 1.f)},   // ahead at a quarter turn (-x)
        {0.f, V3(3.f, 0.f, -4.f), V3(-0.6f, 0.f, -0.8f)},    // back and to the side: entry 4
        {pi, V3(-3.f, 0.f, 4.f), V3(-0.6f, 0.f, -0.8f)},     // the same turned half way round
        {0.f, V3(-4.f, 0.f, 0.f), V3(1.f, 0.f, 0.f)},
    };
    for (const auto& c : cases)
    {
        // Away from the origin, so a result that used a position instead of the difference of the
        // two would show.
        const V3 from(100.f, 0.f, -50.f);
        const V3 d = Character::SlaveMoveDirection(c.yaw, from, from + c.step);
        EXPECT_NEAR(d.X, c.direction.X, 1e-4f) << c.yaw;
        EXPECT_NEAR(d.Z, c.direction.Z, 1e-4f) << c.yaw;
        EXPECT_FLOAT_EQ(d.Y, 0.f);
    }
}

// The carrier of team A holds the flag of team B at the start of each test. Being the first player
// added, it has match slot 0.
class FlagTest : public CharacterSyncTest
{
protected:
    void SetUp() override
    {
        CharacterSyncTest::SetUp();
        Flag = std::make_unique<Thing>(*Level, "flag");
        // The base stands outside the tile grid, so a flag sent home cannot be mistaken for one
        // dropped on a tile.
        Base = std::make_unique<FlagBase>(k_teamB, Flag.get(), V3(900.f, 0.f, 900.f));
        Level->MP_AddSpawnPoint(Base.get());
        Carrier = &soldier();
        Sync.AddPlayer(Carrier, k_teamA, "carrier");
        Flag->SetOwner(Carrier);
    }
    void TearDown() override
    {
        // The flag was built on the level, so it goes before the base fixture destroys the level.
        Flag.reset();
        Base.reset();
        CharacterSyncTest::TearDown();
    }
    // Ten by ten tiles of 100 centred on −450 … 450; '#' blocks a tile.
    void tiles(std::vector<std::string> rows = {})
    {
        // Missing rows and short rows are filled with free tiles, so calling this without
        // arguments gives an open grid. Rows run along z and columns along x: column 6, row 5 has
        // its centre at x = -450 + 600 = 150 and z = -450 + 500 = 50.
        rows.resize(10);
        for (std::string& row : rows)
            row.resize(10, '.');
        grid(PathGridRecord::fromMap(rows, 100, -450, -450));
    }

    std::unique_ptr<Thing> Flag;
    std::unique_ptr<FlagBase> Base;
    Soldier* Carrier = nullptr;
};

TEST_F(FlagTest, TheDroppedFlagLiesAtTheCentreOfTheCarriersTile)
{
    tiles();
    // Pairs of the carrier's x and the flag's expected x. 260 lies on the tile from 200 to 300,
    // centre 250, and -160 on the one from -200 to -100, centre -150. The height is the carrier's
    // own.
    for (const auto& c : {std::pair<float, float>{-150.f, -150.f}, {150.f, 150.f}, {260.f, 250.f}, {-160.f, -150.f}})
    {
        // Each drop leaves the flag without an owner, and only its holder can drop it, so it is
        // handed back every time.
        Flag->SetOwner(Carrier);
        Carrier->Place(V3(c.first, 7.f, 50.f));
        Carrier->DropFlag();
        EXPECT_EQ(Flag->GetOwner(), nullptr);
        EXPECT_FLOAT_EQ(Flag->GetPosition().X, c.second) << c.first;
        EXPECT_FLOAT_EQ(Flag->GetPosition().Y, 7.f);
        EXPECT_FLOAT_EQ(Flag->GetPosition().Z, 50.f);
    }
    EXPECT_EQ(Sound.Played, (std::vector<int>(4, 4776)));

    // Not its holder: nothing happens.
    Flag->SetPosition(V3(1.f, 2.f, 3.f));
    Carrier->DropFlag();
    EXPECT_FLOAT_EQ(Flag->GetPosition().X, 1.f);
    EXPECT_EQ(Sound.Played.size(), 4u);
}

// Neighbours are tried column by column from the left, and within a column from the lowest row up:
// (5,4), (5,5), (5,6), then (6,4) and so on to (7,6).
TEST_F(FlagTest, OnABlockedTileTheFlagTakesTheFirstFreeNeighbour)
{
    // The carrier stands on column 6, row 5 (x 150, z 50).
    struct Case
    {
        std::vector<std::pair<int, int>> blocked;
        V3 expected;
    };
    // In the last case the carrier's tile and all eight neighbours are blocked; the flag then ends
    // on the last one tried, column 7, row 6, at (250, 150).
    const Case cases[] = {
        {{{6, 5}, {5, 4}}, V3(50.f, 7.f, 50.f)},            // the left column's middle
        {{{6, 5}}, V3(50.f, 7.f, -50.f)},                   // the left column's first
        {{{6, 5}, {5, 4}, {5, 5}, {5, 6}}, V3(150.f, 7.f, -50.f)},
        {{{6, 5}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 6}, {7, 4}, {7, 5}, {7, 6}}, V3(250.f, 7.f, 150.f)},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> rows(10, std::string(10, '.'));
        for (const auto& b : c.blocked)
            rows[static_cast<std::size_t>(b.second)][static_cast<std::size_t>(b.first)] = '#';
        tiles(rows);
        Flag->SetOwner(Carrier);
        Carrier->Place(V3(150.f, 7.f, 50.f));
        Carrier->DropFlag();
        EXPECT_EQ(Flag->GetPosition(), c.expected) << c.blocked.size();
    }

    // Off every grid the flag lies where the carrier stood.
    Level->Paths = nullptr;
    Flag->SetOwner(Carrier);
    // Neither coordinate is a tile's centre, so any snapping to the grid would show.
    Carrier->Place(V3(123.5f, 7.f, -56.25f));
    Carrier->DropFlag();
    EXPECT_EQ(Flag->GetPosition(), V3(123.5f, 7.f, -56.25f));
}

TEST_F(FlagTest, ACarrierKilledInCaptureTheFlagDropsTheFlag)
{
    tiles();
    Carrier->Place(V3(150.f, 0.f, 50.f));
    Carrier->DamageHealth(nullptr, 500.f, Character::DAMAGE_NORMAL);
    EXPECT_EQ(Flag->GetOwner(), Carrier) << "not a capture-the-flag match";

    GameSettings::GetInstance()->Multiplayer().SetMatchType(WorldSynchronizer::MATCH_CAPTURE_THE_FLAG);
    // The soldier was killed above and needs health again to be killed once more.
    Carrier->m_health = 100.f;
    Sync.Plays = RecordingSync::HostAlone;
    Carrier->DamageHealth(nullptr, 500.f, Character::DAMAGE_NORMAL);
    EXPECT_EQ(Flag->GetOwner(), Carrier) << "alone on the host the flag is only refreshed";

    Sync.Plays = RecordingSync::Host;
    Carrier->m_health = 100.f;
    Carrier->DamageHealth(nullptr, 500.f, Character::DAMAGE_NORMAL);
    EXPECT_EQ(Flag->GetOwner(), nullptr);
    EXPECT_EQ(Flag->GetPosition(), V3(150.f, 0.f, 50.f));
    // One sound over three deaths: the two that kept the flag were silent.
    EXPECT_EQ(Sound.Played, (std::vector<int>{4776}));
}

// Outside capture the flag, a return is only a request and true means it was accepted; the flag
// stays with its carrier. In capture the flag the same call also moves the flag home, counts the
// return and plays the sound.
TEST_F(FlagTest, ReturningCompletesAtOnceInCaptureTheFlagAndIsAskedOtherwise)
{
    GameSettings::GetInstance()->Multiplayer().SetMatchType(WorldSynchronizer::MATCH_TEAM_DEATHMATCH);
    EXPECT_TRUE(Carrier->ReturnFlag());
    EXPECT_EQ(Sync.Asked, (std::vector<std::string>{"return"}));
    EXPECT_EQ(Flag->GetOwner(), Carrier) << "the host's answer completes it";
    Sync.Accept = false;
    EXPECT_FALSE(Carrier->ReturnFlag());

    Sync.Accept = true;
    // Refused requests are recorded too, so the list is emptied before the next check.
    Sync.Asked.clear();
    GameSettings::GetInstance()->Multiplayer().SetMatchType(WorldSynchronizer::MATCH_CAPTURE_THE_FLAG);
    EXPECT_TRUE(Carrier->ReturnFlag());
    EXPECT_EQ(Sync.Asked, (std::vector<std::string>{"return completed"}));
    EXPECT_EQ(Flag->GetOwner(), Base.get());
    EXPECT_EQ(Flag->GetPosition(), Base->GetPosition());
    // Index 0 is the carrier's match slot.
    EXPECT_EQ(Sync.GetMatchBlock().scores[0].flagReturns, 1);
    EXPECT_EQ(Sound.Played, (std::vector<int>{4777}));

    // Alone on the host nothing is asked nor done.
    Flag->SetOwner(Carrier);
    Sync.Asked.clear();
    Sync.Plays = RecordingSync::HostAlone;
    EXPECT_FALSE(Carrier->ReturnFlag());
    EXPECT_FALSE(Carrier->CaptureFlag());
    EXPECT_TRUE(Sync.Asked.empty());
    EXPECT_EQ(Flag->GetOwner(), Carrier);
}

TEST_F(FlagTest, CaptureAndRescueAskAndMoveTheFlag)
{
    Flag->SetOwner(Base.get());
    Soldier& other = soldier();
    Sync.AddPlayer(&other, k_teamB, "defender");
    // Capture starts from a flag that nobody holds.
    Flag->SetOwner(nullptr);
    Sync.Accept = false;
    EXPECT_FALSE(Carrier->CaptureFlag()) << "refused";
    EXPECT_EQ(Flag->GetOwner(), nullptr);
    Sync.Accept = true;
    Carrier->m_health = 0.f;
    EXPECT_FALSE(Carrier->CaptureFlag()) << "the dead capture nothing";
    Carrier->m_health = 100.f;
    EXPECT_TRUE(Carrier->CaptureFlag());
    EXPECT_EQ(Flag->GetOwner(), Carrier);
    EXPECT_FALSE(other.RescueFlag()) << "a carried flag is no rescue";
    Flag->SetOwner(nullptr);
    Flag->SetPosition(V3(5.f, 0.f, 5.f));
    EXPECT_TRUE(other.RescueFlag());
    EXPECT_EQ(Flag->GetOwner(), Base.get());
    EXPECT_EQ(Flag->GetPosition(), Base->GetPosition());
    // Three requests from five calls: the refused capture was asked, while the dead carrier's
    // capture and the rescue of a carried flag were turned down before asking.
    EXPECT_EQ(Sync.Asked, (std::vector<std::string>{"capture", "capture", "rescue"}));
    EXPECT_EQ(Sound.Played, (std::vector<int>{4775}));
}

TEST_F(CharacterSyncTest, TwoDefusersStartTheBarAndTheSoundOnceAndStopThemTogether)
{
    Hud hud;
    auto* bar = new ProgressBar(nullptr, nullptr, nullptr);
    hud.m_progressBars[Hud::k_bottomBar] = bar;
    Match.TheHud = &hud;
    Soldier& first = soldier();
    Soldier& second = soldier();

    EXPECT_TRUE(first.StartDefuseBomb());
    EXPECT_TRUE(bar->running);
    EXPECT_EQ(bar->maximum, 10000u);
    // Kept to show that the second defuser joins the running bar and does not restart it.
    const unsigned started = bar->startTime;
    EXPECT_TRUE(second.StartDefuseBomb());
    EXPECT_EQ(Sync.GetDefuserCount(), 2);
    EXPECT_EQ(Sound.Played, (std::vector<int>{-4779})) << "one looping sound";
    EXPECT_EQ(bar->startTime, started);

    EXPECT_TRUE(first.CancelDefuseBomb());
    EXPECT_TRUE(bar->running) << "the second still defuses";
    EXPECT_TRUE(Sound.Stopped.empty());
    EXPECT_TRUE(second.CancelDefuseBomb());
    EXPECT_FALSE(bar->running);
    // The sound stops only when the last defuser leaves, and by its plain id; the minus sign above
    // only marks the loop in the recording.
    EXPECT_EQ(Sound.Stopped, (std::vector<int>{4779}));
    EXPECT_EQ(Sync.GetDefuserCount(), 0);

    // Refused, or alone on the host: nothing changes.
    Sync.Accept = false;
    EXPECT_FALSE(first.StartDefuseBomb());
    Sync.Accept = true;
    Sync.Plays = RecordingSync::HostAlone;
    EXPECT_FALSE(first.StartDefuseBomb());
    EXPECT_FALSE(bar->running);
    EXPECT_EQ(Sync.GetDefuserCount(), 0);
    // The Hud is local to this test while Match belongs to the fixture, so the pointer is cleared
    // before the Hud goes out of scope.
    Match.TheHud = nullptr;
}

TEST_F(CharacterSyncTest, AWarpBeyondTheLimitJumpsAndANearerOneIsTimed)
{
    Thing near(*Level, "near");
    Thing far(*Level, "far");
    near.SetPosition(V3(10.f, 0.f, 0.f));
    // All three angles are set, so the check below can tell that pitch and roll are left out.
    near.SetRotation(V3(0.3f, 1.f, 0.2f));
    far.SetPosition(V3(0.f, 0.f, 30.f));
    far.SetRotation(V3(0.f, 2.f, 0.f));

    Soldier& s = soldier();
    s.Place(V3(0.f, 0.f, 0.f));
    s.WarpToObject(&near, 0);
    // An elapsed time of 0 means a timed warp has begun, and -1 that none is running. The soldier
    // has not moved yet, only the goal is stored.
    EXPECT_EQ(s.GetWarpElapsed(), 0) << "timed";
    EXPECT_EQ(s.m_warpDuration, k_warpMs);
    EXPECT_EQ(s.m_warpToPosition, near.GetPosition());
    EXPECT_EQ(s.m_warpToRotation, V3(0.f, 1.f, 0.f)) << "the yaw only";
    EXPECT_EQ(s.GetPosition(), V3(0.f, 0.f, 0.f));
    s.WarpToObject(&near, 700);
    EXPECT_EQ(s.m_warpDuration, 700);

    Soldier& t = soldier();
    t.Place(V3(0.f, 0.f, 0.f));
    // The distance of 30 exceeds the limit of 20, so the 700 ms are ignored and the soldier is
    // there at once.
    t.WarpToObject(&far, 700);
    EXPECT_EQ(t.GetWarpElapsed(), -1) << "immediate";
    EXPECT_EQ(t.GetPosition(), far.GetPosition());
    EXPECT_FLOAT_EQ(t.GetRotation().Y, 2.f);

    // A limit of 70,000 squared does not fit 32 bits (it would wrap to about 605 million):
    // 30,000 away is still within it.
    const std::string wide = syncConstants(70000);
    LoadConstants(wide.data(), static_cast<int>(wide.size()));
    // 30,000 squared is 900 million: more than the wrapped limit, which would make this warp a
    // jump, but less than the true 4.9 billion.
    far.SetPosition(V3(0.f, 0.f, 30000.f));
    Soldier& u = soldier();
    u.Place(V3(0.f, 0.f, 0.f));
    u.WarpToObject(&far, 0);
    EXPECT_EQ(u.GetWarpElapsed(), 0) << "timed";
    EXPECT_EQ(u.GetPosition(), V3(0.f, 0.f, 0.f));
}

} // namespace
} // namespace test
} // namespace tarn
