/*
 * Supplies test doubles and a fixture that let World's checkpoint and multiplayer code run without
 * a level. The doubles override virtual methods with plain public fields and counters, so a test
 * prepares input by writing fields and reads the outcome from them. ServicesWorld lends its
 * doubles to the code under test as raw pointers, while PlayGameplay is installed as
 * Gameplay::s_instance. The fixture loads the constants and the resource index before the
 * settings, and creates the gameplay and HUD last.
 */
#pragma once
// A world without a level, with the gameplay state, HUD, characters, spawn points and objects
// that the checkpoint file and the multiplayer services reach replaced by doubles that keep what
// they are given. The constants those services read get values unlike their indices.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/SpawnPointMP.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "tests/game/app/data/DataFixture.h"
#include "tests/game/world/ProfileConstants.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/SaveGameWriter.h"

namespace tarn {
namespace test {

// The pair behind a constant is the group and index under which servicesConstants stores it: 25/2
// is w.set(25, 2, GRENADE_FRAG). A changed pair has to be changed in both places.
constexpr int AMMO_TYPES = 6;       // 1/1
constexpr int GRENADE_FRAG = 12;    // 25/2
constexpr int GRENADE_FLASH = 11;   // 25/1
constexpr int TEAM_NEUTRAL = 40;    // 66/0
// The two playing teams are not put in the table by servicesConstants; they only have to differ
// from each other and from TEAM_NEUTRAL.
constexpr int TEAM_A = 41;
constexpr int TEAM_B = 42;
constexpr int BOMB_METATYPE = 206;  // 38/206
constexpr int BOMB_TARGET = 205;    // 38/205
constexpr int CLASS_PICKABLE = 108; // 21/8
constexpr int CLASS_RACK = 113;     // 21/13
constexpr int CLASS_RACK2 = 118;    // 21/18
constexpr int MIN_SPAWN_DISTANCE = 300; // 44/8
// 90000 is 300 * 300, the same 300 units that MIN_SPAWN_DISTANCE gives unsquared.
constexpr int BOMB_EXCLUSION = 90000;   // 44/7 (squared)
constexpr int FLAG_SCALE = 150;         // 44/1
constexpr int FADE = 777;               // 62/1

// A soldier whose equipment, health, team and visibility are plain fields.
class SoldierDouble : public Character
{
public:
    // The four vectors run in parallel, one entry per slot. A test that replaces one with another
    // length must replace the others too, because valid() measures Rounds alone.
    explicit SoldierDouble(int slots = 0, float health = 100.f) : Rounds(slots, 0), Unlocked(slots, 0),
                                                                   Rocket(slots, false), AmmoType(slots, -1)
    {
        m_health = health;
        // Ammunition is counted by type, not by slot, so its size does not follow the slots
        // argument.
        Ammo.assign(AMMO_TYPES, 0);
    }
    int GetWeaponSlotCount() const override { return static_cast<int>(Rounds.size()); }
    int GetAvailableWeaponCount() const override { return Available; }
    void SetAvailableWeaponCount(int count) override { Available = count; }
    int GetCurrentWeaponSlot() const override { return Current; }
    void SetCurrentWeaponSlot(int slot) override { Current = slot; }
    void UpdateWeaponSpawn() override { ++WeaponSpawns; }
    bool IsWeaponSlotUnlocked(int slot) const override { return valid(slot) && Unlocked[slot] != 0; }
    void SetUnlockedWeapons(int slot, bool unlocked) override
    {
        // An invalid slot must be dropped before the lookups below, which index the vector
        // unchecked.
        if (!valid(slot))
            return;
        // The count moves only on a real change of state, so unlocking the same slot twice adds
        // one, not two.
        if (unlocked && !Unlocked[slot])
            ++Available;
        if (!unlocked && Unlocked[slot])
            --Available;
        Unlocked[slot] = unlocked;
    }
    int GetSlotRounds(int slot) const override { return valid(slot) ? Rounds[slot] : 0; }
    void SetSlotRounds(int slot, int rounds) override
    {
        if (valid(slot))
            Rounds[slot] = rounds;
    }
    bool IsSlotRocketLauncher(int slot) const override { return valid(slot) && Rocket[slot]; }
    int GetSlotAmmoType(int slot) const override { return valid(slot) ? AmmoType[slot] : -1; }
    int GetAmmo(int type) const override { return type >= 0 && type < AMMO_TYPES ? Ammo[type] : 0; }
    void SetAmmo(int type, int count) override
    {
        if (type >= 0 && type < AMMO_TYPES)
            Ammo[type] = count;
    }
    int GetNumGrenades(int type) const override
    {
        auto found = Grenades.find(type);
        // A type that was never set reads as 0 and, unlike with operator[], adds no entry to the
        // map.
        return found == Grenades.end() ? 0 : found->second;
    }
    // The count comes first here, the reverse of SetAmmo, and both are ints, so the compiler
    // accepts swapped arguments.
    void SetNumGrenades(int count, int type) override { Grenades[type] = count; }
    bool IsMeleeEnabled() const override { return Melee; }
    void SetMeleeEnabled(bool enabled) override { Melee = enabled; }
    void InitFloor() override { ++FloorInits; }
    int GetMaxHealthPoints() const override { return MaxHealth; }
    int GetTeam() const override { return Team; }
    bool IsVisible() const override { return Visible; }
    bool IsUnspawned() const override { return Unspawned; }
    void SetCharacterName(const char* name) override { Name = name ? name : ""; }
    void MPFirstSpawn() override { ++FirstSpawns; }

    // Slot -1, the initial value of Current, is out of range like the slots past the end.
    bool valid(int slot) const { return slot >= 0 && slot < static_cast<int>(Rounds.size()); }

    std::vector<int> Rounds;
    std::vector<int> Unlocked;
    std::vector<bool> Rocket;
    std::vector<int> AmmoType;
    std::vector<int> Ammo;
    std::map<int, int> Grenades;
    int Available = 0;
    int Current = -1;
    bool Melee = false;
    int WeaponSpawns = 0;
    int FloorInits = 0;
    int MaxHealth = 100;
    int Team = TEAM_A;
    bool Visible = true;
    bool Unspawned = false;
    std::string Name;
    int FirstSpawns = 0;
};

// A level object that keeps what the services do to it.
class ThingDouble : public GameObject
{
public:
    explicit ThingDouble(int metatype = 0, int classId = 0) : Metatype(metatype), ClassId(classId) {}
    int GetMetatypeId() const override { return Metatype; }
    int GetClassId() const override { return ClassId; }
    bool IsVisible() const override { return Visible; }
    void SetVisible(bool visible) override { Visible = visible; }
    void Activate(GameObject*, bool active) override { Active = active; }
    void SetObstruct(bool obstructs) override { Obstructs = obstructs; }
    GameObject* GetTarget() const override { return Target; }
    GameObject* GetOwner() const override { return Owner; }
    void Respawn() override { ++Respawns; }
    void Unspawn(bool) override { ++Unspawns; }
    int GetSpawnTime() const override { return SpawnTime; }
    // Attaching succeeds whatever the arguments; a null dummy is kept as an empty name, since a
    // std::string cannot be assigned a null pointer.
    bool AttachToObject(GameObject* object, const char* dummy) override
    {
        AttachedTo = object;
        Dummy = dummy ? dummy : "";
        return true;
    }
    void Detach() override
    {
        AttachedTo = nullptr;
        Dummy.clear();
    }
    void SetUniformScale(float scale) override { Scale = scale; }
    void UpdateZoneBoxFromBoundingVolume() override { ++ZoneBoxes; }

    int Metatype;
    int ClassId;
    bool Visible = false;
    bool Active = false;
    bool Obstructs = false;
    GameObject* Target = nullptr;
    GameObject* Owner = nullptr;
    int Respawns = 0;
    int Unspawns = 0;
    int SpawnTime = 0;
    GameObject* AttachedTo = nullptr;
    std::string Dummy;
    float Scale = 0.f;
    int ZoneBoxes = 0;
};

class SpawnDouble : public SpawnPointMP
{
public:
    // The height is fixed at 0, so the distance between two such points depends on x and z alone.
    SpawnDouble(float x, float z, int team, bool flagBase = false)
    {
        SetPosition(korin::core::vector3d<float>(x, 0.f, z));
        m_team = team;
        m_isFlagBase = flagBase;
    }
    GameObject* GetTarget() const override { return Flag; }
    void SetVisible(bool visible) override { Visible = visible; }
    GameObject* Flag = nullptr;
    bool Visible = false;
};

// The world with the characters and objects the test gives it.
class ServicesWorld : public World
{
public:
    // The returned pointer leads into the vector itself: adding a character may move the storage
    // and leave an earlier result dangling.
    Character* const* GetAllCharacters(int& count) const override
    {
        count = static_cast<int>(Characters.size());
        return Characters.data();
    }
    GameObjectList* GetGameObjectList() const override { return &Objects; }
    Character* GetMainCharacter() const override { return Player; }
    void SetPlayer(Character* player) { Player = player; }
    // Opens the spawn choice of World to tests, which pass the arguments straight through and read
    // repeat afterwards.
    SpawnPointMP* Choose(Character* character, bool relaxed, bool& repeat)
    {
        return ChooseSpawnPoint(character, relaxed, repeat);
    }
    void SetFailed(bool failed) { m_missionFailed = failed; }
    void SetCheckpointIndex(int index) { m_checkpointIndex = index; }
    void SetUpdateCounter(int counter) { m_updateCounter = counter; }
    // Returns the live statistics by reference, so a test can both preset them and see what a load
    // wrote.
    LevelStats& Stats() { return m_levelStats; }

    std::vector<Character*> Characters;
    // Not owning: the test's objects outlive the world's use of them.
    struct BorrowedList : GameObjectList
    {
        ~BorrowedList() override
        {
            // Empties the list before the base destructor runs, so that destructor meets none of
            // the borrowed objects. The head is fetched again each round because Remove has just
            // taken the old one out.
            while (GameObject* first = GetFirstObject())
                Remove(first);
        }
    };
    // Mutable because the const GetGameObjectList hands out a pointer through which the list can
    // be changed.
    mutable BorrowedList Objects;
    Character* Player = nullptr;
};

// Gameplay whose services are whatever pointers the test stores, none of them owned. Objectives
// stays null unless a test sets it, and a load then keeps the objective id as pending.
class PlayGameplay : public Gameplay
{
public:
    Hud* GetHud() const override { return HudPtr; }
    WorldSynchronizer* GetWorldSynchronizer() const override { return Sync; }
    ObjectiveEngine* GetObjectiveEngine() const override { return Objectives; }
    // Answers only for the world given to SetWorldToLoad. With 100 loaded, world 100 yields
    // chapter 0 and position 1 by default, and world 101 yields -1 for both.
    void GetIndexesForWorld(int worldId, int& chapter, int& position) const override
    {
        chapter = worldId == GetWorldToLoad() ? Chapter : -1;
        position = worldId == GetWorldToLoad() ? Position : -1;
    }
    Hud* HudPtr = nullptr;
    WorldSynchronizer* Sync = nullptr;
    ObjectiveEngine* Objectives = nullptr;
    int Chapter = 0;
    // Position 0 is the first section of a chapter, where a section start restores nothing of the
    // player; 1 avoids that case by default.
    int Position = 1;
};

class AloneSync : public WorldSynchronizer
{
public:
    bool IsHostAlone() const override { return Alone; }
    bool Alone = false;
};

// Builds the constants table as bytes. The ally share is a percentage of the ally's maximum
// health, the least a load gives back; with -1 the saved health stands.
inline std::string servicesConstants(int allyShare)
{
    ConstantsWriter w;
    setProfileConstants(w);
    w.set(1, 1, AMMO_TYPES);
    w.set(25, 1, GRENADE_FLASH);
    w.set(25, 2, GRENADE_FRAG);
    w.set(6, 42, allyShare);
    w.set(66, 0, TEAM_NEUTRAL);
    w.set(38, 205, BOMB_TARGET);
    w.set(38, 206, BOMB_METATYPE);
    w.set(21, 8, CLASS_PICKABLE);
    w.set(21, 13, CLASS_RACK);
    w.set(21, 18, CLASS_RACK2);
    w.set(44, 1, FLAG_SCALE);
    w.set(44, 7, BOMB_EXCLUSION);
    w.set(44, 8, MIN_SPAWN_DISTANCE);
    w.set(62, 1, FADE);
    // The character and force-activate caches a reload rebuilds.
    w.set(13, 0, 1);
    w.set(13, 1, 2);
    w.set(13, 2, 4);
    w.set(19, 11, 0x800);
    return w.finish();
}

class WorldServicesTest : public DataFolderTest
{
protected:
    // The order matters: the constants and the index are in place before LoadSettings, and the
    // gameplay knows its world before it becomes the global instance.
    void SetUp() override
    {
        DataFolderTest::SetUp();
        useConstants(-1);
        std::vector<TrophyData> trophies(50, TrophyData{{0, 0, 0}, 0});
        put("data/trophies.bin", buildTrophyResource(trophies));
        ResArrayWriter index;
        // The first three names only hold places, so that trophies.bin becomes the fourth entry;
        // SetUp writes no content for them.
        index.add("data/zero.bin");
        index.add("data/one.bin");
        index.add("data/two.bin");
        index.add("data/trophies.bin");
        installIndex(index);
        GameSettings::GetInstance()->LoadSettings();
        Game = std::make_unique<PlayGameplay>();
        Game->SetWorldToLoad(100);
        // A raw pointer to what Game owns, which is why TearDown has to clear it.
        Gameplay::s_instance = Game.get();
        TheHud = std::make_unique<Hud>();
        Game->HudPtr = TheHud.get();
    }

    // The global pointer is cleared first, so nothing can reach the gameplay or the HUD through it
    // once they are destroyed.
    void TearDown() override
    {
        Gameplay::s_instance = nullptr;
        TheHud.reset();
        Game.reset();
        DataFolderTest::TearDown();
    }

    // Replaces the whole table and may be called in the middle of a test, for example to try
    // several ally shares. The old table is freed before the new one is loaded.
    void useConstants(int allyShare)
    {
        const std::string constants = servicesConstants(allyShare);
        FreeConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
    }

    // Writes to the shared settings object, so it belongs after SetUp, which loads the settings.
    void setMatch(int mode, int timeLimit = 0)
    {
        MultiplayerMatchSettings& match = GameSettings::GetInstance()->Multiplayer();
        match.SetMatchType(mode);
        match.SetTimeLimit(timeLimit);
    }

    std::unique_ptr<PlayGameplay> Game;
    std::unique_ptr<Hud> TheHud;
};

} // namespace test
} // namespace tarn
