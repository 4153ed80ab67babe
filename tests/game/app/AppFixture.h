#pragma once
// An application with recording neighbours around it: a test device with a recording
// driver, the engine clock on a fake source, and the process-wide neighbours restored after
// every test.

#include <gtest/gtest.h>

#include <memory>

#include "game/app/Accelerometer.h"
#include "game/app/Gyroscope.h"
#include "game/app/TouchScreenIPhone.h"
#include "tests/game/app/AppDoubles.h"
#include "tests/support/FakeClock.h"

namespace tarn {
namespace test {

class TestApplication : public Application
{
public:
    explicit TestApplication(CallLog* log) : Log(log) {}

    GameState* GetCurrentState() override { return nullptr; }
    void _Update(int dt) override
    {
        Log->push_back("app._Update(" + std::to_string(dt) + ")");
        if (OnUpdate)
            OnUpdate();
    }
    void _Draw(int dt) override
    {
        Log->push_back("app._Draw(" + std::to_string(dt) + ")");
        Application::_Draw(dt);
    }
    void Draw3D() override { Log->push_back("app.Draw3D"); }
    void Draw2D() override { Log->push_back("app.Draw2D"); }
    bool GetClearColor(korin::video::SColor& color) override
    {
        if (!HasClearColor)
            return false;
        color = ClearColor;
        return true;
    }

    // Test access to what only the application sets.
    void setTransport(Comms* comms) { m_comms = comms; }
    void forceGyroscopeOn() { m_gyroscopeEnabled = true; }

    CallLog* Log;
    std::function<void()> OnUpdate;
    bool HasClearColor = false;
    korin::video::SColor ClearColor;
};

class AppFixture : public ::testing::Test
{
protected:
    static constexpr std::uint32_t START_MS = 50000;

    AppFixture() : Clock(START_MS) {}

    void TearDown() override
    {
        App.reset();
        MenuManager::s_instance = nullptr;
        Gameplay::s_instance = nullptr;
        MerlinManager::Singleton = nullptr;
        SoundManager::s_instance = nullptr;
    }

    // An initialised application at 1024 × 600 over a device whose driver reports `driverType`
    // and whose viewport is `viewport`.
    void start(int driverType, korin::core::rect<std::int32_t> viewport = korin::core::rect<std::int32_t>(0, 0, 1024, 600),
               bool gameSceneManager = false)
    {
        Device = new TestDevice(&Log, driverType, gameSceneManager);
        Device->Driver->setScreenViewport(viewport);
        App = std::make_unique<TestApplication>(&Log);
        App->SetResolution(1024, 600);
        App->InitWin32(Device, 0, nullptr);
    }

    // One frame `ms` after the previous one.
    void frameAfter(std::uint32_t ms)
    {
        Clock.advance(ms);
        App->Update();
    }

    FakeClock Clock;
    CallLog Log;
    // Owned by the application once it is started.
    TestDevice* Device = nullptr;
    std::unique_ptr<TestApplication> App;
};

} // namespace test
} // namespace tarn
