#pragma once
// A profile over an application folder: the constants the profile looks up, the trophy
// resource (identifier 3 of the index), a recording sound manager and, on demand, a gameplay
// state with a HUD and a world synchroniser. Save files go to "data" of the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/SaveGameWriter.h"

namespace tarn {
namespace test {

// A fresh profile; the game itself only has GameSettings::GetInstance().
class TestProfile : public GameSettings
{
public:
    TestProfile() = default;
};

class RecordingSound : public SoundManager
{
public:
    void SetVolume(tamber::TamberGroupTypes groups, float volume) override
    {
        Volumes.emplace_back(static_cast<std::uint32_t>(groups), volume);
    }
    std::vector<std::pair<std::uint32_t, float>> Volumes;
};

class HudDouble : public Hud
{
public:
    void ChangeHUD(int layout) override
    {
        Layouts.push_back(layout);
        Hud::ChangeHUD(layout);
    }
    void setLayout(int layout) { m_currentLayout = layout; }
    std::vector<int> Layouts;
};

class SynchronizerDouble : public WorldSynchronizer
{
public:
    int GetPlayerCount() const override { return Players; }
    int GetGameRank() const override { return Rank; }
    int Players = 0;
    int Rank = 1;
};

class GameplayDouble : public Gameplay
{
public:
    int GetLevelCount() const override { return LevelCount; }
    Hud* GetHud() const override { return HudPtr; }
    WorldSynchronizer* GetWorldSynchronizer() const override { return Sync; }
    int LevelCount = 0;
    Hud* HudPtr = nullptr;
    WorldSynchronizer* Sync = nullptr;
};

// Constant values the profile reads.
constexpr int TROPHY_RANGE_FIRST = 2; // 68/35, also the pistol trophy
constexpr int TROPHY_RANGE_LAST = 4;  // 68/36, also the rocket-launcher trophy
constexpr int TROPHY_META = 5;        // 68/1
constexpr int TROPHY_HEADSHOT = 6;    // 68/29
constexpr int TROPHY_OTHER = 7;       // every other statistic trophy
constexpr int TROPHY_COUNT = 8;

inline std::string profileConstants()
{
    ConstantsWriter w;
    // Weapon ids: constant 71/n is weapon n.
    for (int n = 0; n <= 25; ++n)
        w.set(71, n, n);
    for (int i = 0; i <= 199; ++i)
        w.set(81, i, 1000 + i);
    for (int i = 0; i <= 15; ++i)
        w.set(45, i, 10 * (i + 1));
    for (int i = 0; i <= 45; ++i)
        w.set(68, i, TROPHY_OTHER);
    w.set(68, 1, TROPHY_META);
    w.set(68, 35, TROPHY_RANGE_FIRST);
    w.set(68, 36, TROPHY_RANGE_LAST);
    w.set(68, 29, TROPHY_HEADSHOT);
    w.set(83, 527, 0);
    return w.finish();
}

class SettingsTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        const std::string constants = profileConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        std::vector<TrophyData> trophies(TROPHY_COUNT);
        for (int i = 0; i < TROPHY_COUNT; ++i)
            trophies[i] = TrophyData{{10 * i, 20 * i, 30 * i}, 0};
        installTrophies(buildTrophyResource(trophies));
        SoundManager::s_instance = &Sound;
        Profile = std::make_unique<TestProfile>();
    }

    void TearDown() override
    {
        Profile.reset();
        SoundManager::s_instance = nullptr;
        Gameplay::s_instance = nullptr;
        DataFolderTest::TearDown();
    }

    void installTrophies(const std::string& resource)
    {
        put("data/trophies.bin", resource);
        ResArrayWriter index;
        index.add("data/zero.bin");
        index.add("data/one.bin");
        index.add("data/two.bin");
        index.add("data/trophies.bin");
        installIndex(index);
    }

    // A gameplay state with `levels` levels, made the process-wide one.
    GameplayDouble& startGameplay(int levels)
    {
        Game = std::make_unique<GameplayDouble>();
        Game->LevelCount = levels;
        Gameplay::s_instance = Game.get();
        return *Game;
    }

    std::string savePath() const { return Folder / "data/SaveGame.bin"; }
    bool saveExists() const { return std::filesystem::exists(savePath()); }
    std::string saveBytes() const { return readBytes(savePath()); }
    void putSave(const std::string& bytes) { put("data/SaveGame.bin", bytes); }

    static std::int32_t intAt(const std::string& bytes, std::size_t offset)
    {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes.at(offset + i));
        return static_cast<std::int32_t>(v);
    }

    RecordingSound Sound;
    std::unique_ptr<TestProfile> Profile;
    std::unique_ptr<GameplayDouble> Game;
};

} // namespace test
} // namespace tarn
