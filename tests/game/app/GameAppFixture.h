#pragma once
// The game application in a temporary application folder, its subsystems replaced by recording
// doubles that log to one call log, over a test device whose driver type the test chooses. The
// folder holds a resource index with the top-level automat the test gives, and the save folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "src/libs/reel/src/as_value.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/app/StateAutomat.h"
#include "base/AppPath.h"
#include "game/app/iFPS.h"
#include "game/world/PostEffects.h"
#include "tests/game/app/AppDoubles.h"
#include "tools/writers/ConstantsWriter.h"
#include "tests/support/FakeClock.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/SaveGameWriter.h"
#include "tools/writers/StateAutomatWriter.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ZipWriter.h"

namespace tarn
{
namespace test
{

// State types and conditions of these tests: type n is n, condition n is −(n + 2).
inline std::int32_t typeOf(int n) { return n; }
inline std::int32_t conditionOf(int n) { return -(n + 2); }

inline std::string gameConstants()
{
    ConstantsWriter constants;
    // What the settings and the multiplayer profile read: every constant its own index.
    for (int group = 0; group < 100; ++group)
        for (int index = 0; index < 64; ++index)
            constants.set(group, index, index);
    for (int n = 64; n <= 527; ++n)
        constants.set(83, n, n);
    for (int n = 64; n <= 99; ++n)
        constants.set(81, n, n);
    for (int n = 0; n <= 25; ++n)
        constants.set(59, n, typeOf(n));
    for (int n = 0; n <= 242; ++n)
        constants.set(56, n, conditionOf(n));
    constants.set(64, 1, 900001);
    constants.set(64, 2, 900002);
    return constants.finish();
}

// A menu manager that also records the movie and menu calls of the front end.
class FrontEndMenus : public RecordingMenuManager
{
public:
    explicit FrontEndMenus(CallLog* log) : RecordingMenuManager(log) {}
    void LoadSWF(int id) override { Log->push_back("menus.LoadSWF(" + std::to_string(id) + ")"); }
    void UnloadSWF() override { Log->push_back("menus.UnloadSWF"); }
    void SetGlobalVariable(const char* name, const reel::as_value& value) override
    {
        Log->push_back(std::string("menus.Set(") + name + "," + (value.to_bool() ? "true" : "false") + ")");
    }
    void PushMenu(MenuBase* menu) override
    {
        Log->push_back(std::string("menus.PushMenu(") + (menu ? static_cast<RecordingMenu*>(menu)->Name : "null") +
                       ")");
    }
    void PlayAnim(const char* menu, const char* anim) override
    {
        Log->push_back(std::string("menus.PlayAnim(") + menu + "," + anim + ")");
    }
    bool HasVisibleMenu() const override { return Visible; }

    bool Visible = false;
};

class GameAppFixture : public ::testing::Test
{
protected:
    // The log that the service doubles write to (they are plain functions).
    static inline CallLog* s_log = nullptr;
    static inline int s_automatId = -1;

    static iFPS::Services recordingServices()
    {
        iFPS::Services services;
        services.loadConstants = []
        {
            s_log->push_back("constants");
            const std::string bytes = gameConstants();
            LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        };
        services.initFileManager = []
        {
            s_log->push_back("index");
            FileManager::Init();
        };
        services.createSoundManager = []
        {
            s_log->push_back("sound");
            SoundManager::s_instance = new RecordingSound(s_log);
        };
        services.loadSettings = []
        {
            s_log->push_back("settings");
            return false;
        };
        services.createMenuManager = []() -> MenuManager*
        {
            s_log->push_back("menus");
            return new FrontEndMenus(s_log);
        };
        services.loadAutomat = [](StateAutomat& automat, int resId)
        {
            s_log->push_back("automat.Load(" + std::to_string(resId) + ")");
            automat.Load(s_automatId);
        };
        services.createOnlineManager = []() -> MerlinManager*
        {
            s_log->push_back("online");
            return new MerlinManager();
        };
        services.createPostEffects = [](CustomSceneManager* scene) -> PostEffects*
        {
            s_log->push_back("postEffects");
            return new PostEffects(scene);
        };
        return services;
    }

    GameAppFixture() : Clock(50000) {}

    void SetUp() override
    {
        ASSERT_TRUE(Folder.valid());
        ASSERT_NE(getcwd(SavedCwd, sizeof(SavedCwd)), nullptr);
        ASSERT_EQ(chdir(Folder.path().c_str()), 0);
        std::filesystem::create_directories(Folder / "data");
        SavedAppPath = m_gAppPath;
        std::snprintf(AppPath, sizeof(AppPath), "%s", Folder.path().c_str());
        m_gAppPath = AppPath;
        s_log = &Log;
        iFPS::s_services = recordingServices();
        StateAutomat::s_frameId = 1000;
    }

    void TearDown() override
    {
        App.reset();
        FileManager::Destroy();
        FreeConstants();
        iFPS::s_services = iFPS::kGameServices;
        Gameplay::s_instance = nullptr;
        EXPECT_TRUE(StateAutomat::s_datas.empty());
        EXPECT_TRUE(StateAutomat::s_stateSets.empty());
        m_gAppPath = SavedAppPath;
        EXPECT_EQ(chdir(SavedCwd), 0);
        s_log = nullptr;
    }

    // Writes the resource index with the automat of these states, and the files of `fixed` at
    // their ids (ids past the automat's; the ids between name unused files).
    void writeAutomat(const std::vector<AutomatState>& states, const std::map<int, std::string>& fixed = {})
    {
        writeBytes(Folder / "data/automat/top.sa", buildStateAutomat(states));
        ResArrayWriter index;
        index.add("data/unused.bin");
        s_automatId = index.add("data/automat/top.sa");
        for (const auto& [id, path] : fixed)
        {
            while (static_cast<int>(index.entries().size()) < id)
                index.add("data/unused" + std::to_string(index.entries().size()) + ".bin");
            index.add(path);
        }
        writeBytes(Folder / "data/Res.array", index.finish());
    }

    // Saved settings whose language is still unchosen, read back into the process-wide settings.
    void resetSettings()
    {
        const std::string constants = gameConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        SaveGameData save;
        save.language = 9;
        writeBytes(Folder / "data/SaveGame.bin", buildSaveGame(save));
        GameSettings::GetInstance()->LoadSettings();
        std::filesystem::remove(Folder / "data/SaveGame.bin");
    }

    // The game application at width × height over a device whose driver reports `driverType`.
    void start(int driverType, int width = 1024, int height = 600)
    {
        Device = new TestDevice(nullptr, driverType, GameSceneManager);
        App = std::make_unique<iFPS>();
        App->SetResolution(width, height);
        App->InitWin32(Device, 0, nullptr);
    }

    void frameAfter(std::uint32_t ms)
    {
        Clock.advance(ms);
        App->Update();
    }

    // The calls logged since the last take.
    CallLog take()
    {
        CallLog log;
        log.swap(Log);
        return log;
    }

    FakeClock Clock;
    CallLog Log;
    TempFolder Folder{"tarn_game"};
    TestDevice* Device = nullptr;
    // Whether start() gives the device the game's scene manager.
    bool GameSceneManager = false;
    std::unique_ptr<iFPS> App;

private:
    char AppPath[Application::k_pathBufferSize] = {};
    char* SavedAppPath = nullptr;
    char SavedCwd[PATH_MAX] = {};
};

inline AutomatState topState(int type, std::vector<AutomatTransition> transitions, std::optional<int> extra = {})
{
    AutomatState s;
    s.type = typeOf(type);
    s.name = "s" + std::to_string(type);
    s.transitions = std::move(transitions);
    if (extra)
    {
        std::string bytes;
        putU32(bytes, static_cast<std::uint32_t>(*extra));
        s.extra = bytes;
    }
    return s;
}

} // namespace test
} // namespace tarn
