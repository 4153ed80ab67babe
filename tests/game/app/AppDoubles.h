/*
 * Replaces the application's neighbours with subclasses that turn a call into a line of text, such
 * as "sound.Update(16)", pushed on a CallLog owned by the test. Because the doubles share one
 * vector, the order of its lines is the order of calls across objects, which tests compare whole.
 * Answers come from public fields set beforehand, and TestWorld and TestHud do nothing but answer.
 * Hooks such as OnUpdate run after the line is logged, so a test can inspect the application in
 * the middle of a frame. The log pointers are borrowed, so the vector must outlive the doubles.
 */
#pragma once
// Recording doubles of the application's neighbours and a device whose driver and scene
// manager tests choose. Every double appends what it was asked to one shared call log.

#include <functional>
#include <string>
#include <vector>

#include "engine/IDevice.h"
#include "engine/video/CNullDriver.h"
#include "game/app/Application.h"
#include "game/multiplayer/CWlanIPhone.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/ScreenViewportDriver.h"

namespace tarn {
namespace test {

typedef std::vector<std::string> CallLog;

// The null driver with a chosen type and viewport, recording the frame calls.
class RecordingDriver : public ScreenViewportDriver<korin::video::CNullDriver>
{
public:
    // A null log is allowed here, because add() checks for it; the doubles further down mostly
    // push without a check.
    RecordingDriver(CallLog* log, int type) : ScreenViewportDriver(nullptr), Log(log), Type(type) {}

    korin::video::E_DRIVER_TYPE getDriverType() const override
    {
        return static_cast<korin::video::E_DRIVER_TYPE>(Type);
    }
    // The begin and end calls answer true through add(), with or without a log, so a caller that
    // tests the result carries on with the frame.
    bool beginScene() override { return add("driver.beginScene"); }
    bool endScene() override { return add("driver.endScene"); }
    bool beginScene2D() override { return add("driver.beginScene2D"); }
    bool endScene2D() override { return add("driver.endScene2D"); }
    void clearBuffers(std::uint32_t mask) override { add("driver.clearBuffers(" + std::to_string(mask) + ")"); }
    void setClearColor(korin::video::SColor color) override
    {
        // The packed colour is printed as one unsigned decimal: SColor(255, 255, 0, 0) is logged
        // as 4278190335, which is 0xFF0000FF.
        add("driver.setClearColor(" + std::to_string(color.color) + ")");
    }
    void setOption(std::uint32_t mask, bool enable) override
    {
        // The bool is promoted to int by std::to_string, so the line ends in 1 or 0, as in
        // "driver.setOption(256,1)".
        add("driver.setOption(" + std::to_string(mask) + "," + std::to_string(enable) + ")");
    }
    void flush() override { add("driver.flush"); }
    bool checkDriverReset() override
    {
        // This count survives a Log.clear() and works without a log.
        ++ResetChecks;
        add("driver.checkDriverReset");
        return false;
    }

    CallLog* Log;
    int Type;
    int ResetChecks = 0;

private:
    bool add(const std::string& call)
    {
        if (Log)
            Log->push_back(call);
        return true;
    }
};

// A device around a recording driver and, when asked, the game's scene manager.
class TestDevice : public HeadlessDevice
{
public:
    // VideoDriver must be set before the scene manager is built, since the scene manager receives
    // it. Driver and Scene point at the same objects as the base's pointers, but with the concrete
    // types tests need.
    TestDevice(CallLog* log, int driverType, bool gameSceneManager = false)
        : Driver(new RecordingDriver(log, driverType))
    {
        VideoDriver = Driver;
        if (gameSceneManager)
        {
            Scene = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
            SceneManager = Scene;
        }
    }

    // Owned by the device.
    RecordingDriver* Driver;
    // Stays null unless the constructor was asked for the game's scene manager.
    CustomSceneManager* Scene = nullptr;
};

// Needs a real log, as no method here checks the pointer.
class RecordingSound : public SoundManager
{
public:
    explicit RecordingSound(CallLog* log) : Log(log) {}
    void Update(int dt) override
    {
        // Logged before the hook runs, so lines added by the hook follow "sound.Update(...)".
        Log->push_back("sound.Update(" + std::to_string(dt) + ")");
        if (OnUpdate)
            OnUpdate();
    }
    void ResumeAllSounds(EPauseType type) override
    {
        Log->push_back("sound.ResumeAllSounds(" + std::to_string(type) + ")");
    }
    void StopAllSounds(int mask, bool flag) override
    {
        Log->push_back("sound.StopAllSounds(" + std::to_string(mask) + "," + std::to_string(flag) + ")");
    }
    void EnterForeground() override { Log->push_back("sound.EnterForeground"); }

    CallLog* Log;
    std::function<void()> OnUpdate;
};

// Neither override calls the base, so the base's own Update and SendKeepAlive do not run.
class RecordingOnline : public MerlinManager
{
public:
    explicit RecordingOnline(CallLog* log) : Log(log) {}
    void Update(int dt) override { Log->push_back("online.Update(" + std::to_string(dt) + ")"); }
    void SendKeepAlive() override { Log->push_back("online.SendKeepAlive"); }

    CallLog* Log;
};

// Tests create it with new and hand it to the application, which deletes it; the destructor's log
// line is how they see that happen.
class RecordingTransport : public CWlanIPhone
{
public:
    RecordingTransport(CallLog* log, bool online = false) : CWlanIPhone(online), Log(log) {}
    // A null log is accepted here but not in update(), so a transport made without one must not be
    // updated.
    ~RecordingTransport() override
    {
        if (Log)
            Log->push_back("transport.deleted");
    }
    bool update() override
    {
        Log->push_back("transport.update");
        if (OnUpdate)
            OnUpdate();
        return true;
    }

    CallLog* Log;
    std::function<void()> OnUpdate;
};

class RecordingMenu : public MenuBase
{
public:
    // The base is initialised before the members, so it reads the name before std::move empties
    // it.
    RecordingMenu(CallLog* log, std::string name) : MenuBase(name.c_str()), Log(log), Name(std::move(name)) {}
    bool IsVisible() const override { return Visible; }
    // Show() does not touch Visible; a test that needs a visible menu sets the field itself.
    void Show() override
    {
        Log->push_back(Name + ".Show");
        MenuBase::Show();
    }
    void DisplayError(int id) override { Log->push_back(Name + ".DisplayError(" + std::to_string(id) + ")"); }

    CallLog* Log;
    std::string Name;
    bool Visible = false;
};

class RecordingMenuManager : public MenuManager
{
public:
    explicit RecordingMenuManager(CallLog* log) : Log(log) {}
    void Update(int dt) override { Log->push_back("menus.Update(" + std::to_string(dt) + ")"); }
    void Draw(int x, int y, int width, int height) override
    {
        Log->push_back("menus.Draw(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                       std::to_string(height) + ")");
    }
    // The hook runs between the log line and the answer, so it sees the application as it is while
    // the menus are being asked.
    bool onEvent(const korin::SEvent& event) override
    {
        Log->push_back("menus.onEvent(" + std::to_string(event.EventType) + ")");
        if (OnEvent)
            OnEvent();
        return Absorb;
    }
    // Matches exact names among Menus and returns null for any other, which lets a test leave a
    // menu out.
    MenuBase* GetMenuByName(const char* name) override
    {
        for (RecordingMenu* menu : Menus)
            if (menu->Name == name)
                return menu;
        return nullptr;
    }
    // The cast is unchecked: only a RecordingMenu may be pushed.
    void PushMenu(MenuBase* menu) override
    {
        Log->push_back("menus.PushMenu(" + static_cast<RecordingMenu*>(menu)->Name + ")");
    }
    int GetMenuStackCount() const override { return StackCount; }
    int GetElapsedTime() const override { return ElapsedTime; }

    CallLog* Log;
    std::function<void()> OnEvent;
    bool Absorb = false;
    int StackCount = 0;
    int ElapsedTime = 0;
    // Borrowed pointers; the menus must outlive their use here.
    std::vector<RecordingMenu*> Menus;
};

// Writes no log lines; tests set the two fields and read the effect on the application.
class TestWorld : public World
{
public:
    bool IsReallyStarted() const override { return Started; }
    float GetSpeedFactor() const override { return SpeedFactor; }

    bool Started = false;
    float SpeedFactor = 1.0f;
};

// With LoadingMenu null, the loading refresh finds no menu to refresh.
class TestHud : public Hud
{
public:
    bool IsHidden() const override { return Hidden; }
    MenuBase* GetLoadingMenu() const override { return LoadingMenu; }

    bool Hidden = false;
    MenuBase* LoadingMenu = nullptr;
};

class RecordingSynchronizer : public WorldSynchronizer
{
public:
    explicit RecordingSynchronizer(CallLog* log) : Log(log) {}
    void SendDisconnect(int reason) override
    {
        Log->push_back("synchronizer.SendDisconnect(" + std::to_string(reason) + ")");
    }

    CallLog* Log;
};

// The pointers start null and are not owned, so a plain TestGameplay has no HUD, world or
// synchronizer. They are read at each call, so a test can attach one between two steps.
class TestGameplay : public Gameplay
{
public:
    explicit TestGameplay(CallLog* log) : Log(log) {}
    Hud* GetHud() const override { return HudPtr; }
    World* GetWorld() const override { return WorldPtr; }
    WorldSynchronizer* GetWorldSynchronizer() const override { return Synchronizer; }
    bool IsPaused() const override { return Paused; }
    void DrawBriefingBackground() override { Log->push_back("gameplay.DrawBriefingBackground"); }
    void StartBriefingSound() override { Log->push_back("gameplay.StartBriefingSound"); }

    CallLog* Log;
    Hud* HudPtr = nullptr;
    World* WorldPtr = nullptr;
    WorldSynchronizer* Synchronizer = nullptr;
    bool Paused = false;
};

} // namespace test
} // namespace tarn
