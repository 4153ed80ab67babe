#pragma once
// An application folder whose resource index holds the trophy resource (identifier 3) and an
// objectives resource (identifier 4), the constants that objectives and level statistics look
// up, the process-wide profile with its trophies loaded, and doubles of named level objects and
// characters. Objective kinds and types get values unlike their indices, so that a constant
// read from the wrong place shows.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/GameObject.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "tests/game/app/data/DataFixture.h"
#include "tests/game/world/ProfileConstants.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/ObjectivesWriter.h"
#include "tools/writers/SaveGameWriter.h"

namespace tarn {
namespace test {

constexpr int KIND_KILL = 7;      // 46/0
constexpr int KIND_TRIGGER = 8;   // 46/1
constexpr int KIND_REACH = 9;     // any other kind
constexpr int TYPE_PLAIN = 3;     // 47/0
constexpr int TYPE_LIST = 4;      // 47/1
constexpr int TYPE_OTHER = 5;
constexpr int WEAPON_EXCLUDED = 26; // 71/26
constexpr int TROPHY_COUNT = 50;  // trophy 68/n is trophy n
constexpr int OBJECTIVES_RESOURCE = 4;

// A level object with a name that records what the objectives do to it.
class NamedObject : public GameObject
{
public:
    explicit NamedObject(std::string name) : Name(std::move(name)) {}
    const char* GetName() const override { return Name.c_str(); }
    void SetVisible(bool visible) override { Visible = visible; }
    void Activate(GameObject*, bool active) override { Active = active; }
    bool TriggeredAny() override
    {
        const bool was = Triggered;
        Triggered = false;
        return was;
    }
    std::string Name;
    bool Visible = true;
    bool Active = true;
    bool Triggered = false;
};

class NamedCharacter : public Character
{
public:
    explicit NamedCharacter(std::string name, float health = 100.f) : Name(std::move(name)) { m_health = health; }
    const char* GetName() const override { return Name.c_str(); }
    bool TriggeredAny() override
    {
        const bool was = Triggered;
        Triggered = false;
        return was;
    }
    std::string Name;
    bool Triggered = false;
};

// An engine over a table of named objects that counts the mission's end.
class TestEngine : public ObjectiveEngine
{
public:
    GameObject* FindGameObjectByName(const char* name) const override
    {
        auto found = Objects.find(name ? name : "");
        return found == Objects.end() ? nullptr : found->second;
    }
    void OnMissionComplete() override { ++Completed; }
    void OnMissionFailed() override { ++Failed; }
    std::map<std::string, GameObject*> Objects;
    int Completed = 0;
    int Failed = 0;
};

class MissionGameplay : public Gameplay
{
public:
    WorldSynchronizer* GetWorldSynchronizer() const override { return Sync; }
    WorldSynchronizer* Sync = nullptr;
};

inline std::string missionConstants()
{
    ConstantsWriter w;
    setProfileConstants(w);
    w.set(46, 0, KIND_KILL);
    w.set(46, 1, KIND_TRIGGER);
    w.set(47, 0, TYPE_PLAIN);
    w.set(47, 1, TYPE_LIST);
    return w.finish();
}

class MissionTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        const std::string constants = missionConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        installResources(std::string());
        GameSettings* profile = GameSettings::GetInstance();
        profile->LoadSettings();
        ASSERT_EQ(profile->GetTrophyCount(), TROPHY_COUNT);
        for (int i = 0; i < TROPHY_COUNT; ++i)
            profile->GetTrophy(i)->unlocked = 0;
    }

    void TearDown() override
    {
        Gameplay::s_instance = nullptr;
        DataFolderTest::TearDown();
    }

    // The index: three empty resources, the trophies, then the objectives.
    void installResources(const std::string& objectives)
    {
        std::vector<TrophyData> trophies(TROPHY_COUNT, TrophyData{{0, 0, 0}, 0});
        put("data/trophies.bin", buildTrophyResource(trophies));
        put("data/objectives.bin", objectives);
        ResArrayWriter index;
        index.add("data/zero.bin");
        index.add("data/one.bin");
        index.add("data/two.bin");
        index.add("data/trophies.bin");
        index.add("data/objectives.bin");
        installIndex(index);
    }

    bool unlocked(int trophy) const { return GameSettings::GetInstance()->IsTrophyUnlocked(trophy); }
    void relock(int trophy) { GameSettings::GetInstance()->GetTrophy(trophy)->unlocked = 0; }

    // A gameplay state of the given world, in a match when `match`.
    MissionGameplay& play(int worldId, bool match)
    {
        Game = std::make_unique<MissionGameplay>();
        Game->SetWorldToLoad(worldId);
        Game->Sync = match ? &Sync : nullptr;
        Gameplay::s_instance = Game.get();
        return *Game;
    }

    ObjectivesWriter Writer{TYPE_PLAIN, TYPE_LIST};
    WorldSynchronizer Sync;
    std::unique_ptr<MissionGameplay> Game;
};

} // namespace test
} // namespace tarn
