/*
 * Runs the application against the recording doubles and checks its frame, start-up, events,
 * pausing, transport, loading refresh and platform services. A typical test calls start(), puts
 * doubles on its stack into the process-wide instance pointers, clears the log, makes one call and
 * compares the log with the expected lines. Time comes from the fixture's fake clock, so intervals
 * are exact and nothing waits. Tests that build doubles inside a loop destroy the application and
 * null the pointers before those locals go out of scope. Transports are different: they are made
 * with new, because the application deletes them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/app/Keyboard.h"
#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/video/CTextureManager.h"
#include "platform/testing.h"
#include "tests/engine/collada/AnimationFixtures.h"
#include "tests/game/app/AppFixture.h"
#include "tools/writers/ParticleWriter.h"

namespace {

using namespace tarn::test;
using korin::SEvent;

// For this type the application updates but does not draw, so tests that are not about drawing use
// it and get a shorter log.
const int NULL_DRIVER = 0;
// What the OpenGL ES 2 driver reports.
const int GLES2_DRIVER = 8;

// The event is value-initialised, so fields not set here are zero. The id tells fingers apart.
SEvent pointer(int id, int x, int y, korin::EPOINTER_INPUT_EVENT kind)
{
    SEvent event{};
    event.EventType = korin::EET_POINTER_INPUT_EVENT;
    event.PointerInput.ID = id;
    event.PointerInput.X = x;
    event.PointerInput.Y = y;
    event.PointerInput.Event = kind;
    return event;
}

// Builds a key press; the tests use it as an event the touch tracker does not take.
SEvent key(int code)
{
    SEvent event{};
    event.EventType = korin::EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = code;
    event.KeyInput.PressedDown = true;
    return event;
}

// Keeps the log's order. A line shorter than the prefix simply does not match, so "sound." picks
// out the sound calls whatever their arguments are.
std::vector<std::string> only(const CallLog& log, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

// Compares whole lines, so "menus.Update(10)" is not found in a log that holds only
// "menus.Update(100)".
bool contains(const CallLog& log, const std::string& line)
{
    for (const std::string& entry : log)
        if (entry == line)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// The frame

using FrameTest = AppFixture;

// The rows run on one application, so each interval is measured from the row before. By the 37 ms
// row, 15 ms have passed and 30 ms were simulated, yet that frame still gives 37: a clamped frame
// leaves no debt to the next.
TEST_F(FrameTest, FrameTimeIsClampedBetween10And100Milliseconds)
{
    struct Case
    {
        std::uint32_t interval;
        int simulated;
    };
    // Both limits are tested on the edge and beyond it: 5 rises to 10 and 10 stays, 100 stays and
    // 101 drops to 100.
    const Case cases[] = {{0, 10}, {5, 10}, {10, 10}, {37, 37}, {100, 100}, {101, 100}, {3000, 100}};

    start(NULL_DRIVER);
    for (const Case& c : cases)
    {
        Log.clear();
        frameAfter(c.interval);
        EXPECT_EQ(only(Log, "app._Update"), std::vector<std::string>{"app._Update(" + std::to_string(c.simulated) + ")"})
            << "after " << c.interval << " ms";
    }
}

// Without the reset the frame would measure 5040 ms and be clamped to 100. The result of 40 shows
// that time is counted from ResetTiming().
TEST_F(FrameTest, ResetTimingRestartsTheFrameClock)
{
    start(NULL_DRIVER);
    Clock.advance(5000);
    App->ResetTiming();
    Log.clear();
    frameAfter(40);
    EXPECT_EQ(only(Log, "app._Update"), std::vector<std::string>{"app._Update(40)"});
}

// The log alone shows the order of the logged calls. Input and gyroscope steps write no lines, so
// two hooks look at their state from inside the frame and add a line of their own.
TEST_F(FrameTest, OneFrameRunsInputTransportOnlineUpdateDrawSoundThenGyroscope)
{
    // The frame must really draw here, which the null driver would skip.
    start(GLES2_DRIVER);
    RecordingSound sound(&Log);
    RecordingOnline online(&Log);
    SoundManager::s_instance = &sound;
    MerlinManager::Singleton = &online;
    RecordingTransport* transport = new RecordingTransport(&Log);
    App->setTransport(transport);
    // SetGyroscopeEnabled(true) leaves the flag off on this platform, so the test sets the field
    // directly; otherwise the gyroscope would not be stepped.
    App->forceGyroscopeOn();

    // Input waiting for the frame: a finger, a tilt and a turn.
    App->onEvent(pointer(0, 10, 20, korin::EPIE_PRESSED));
    // The frame's accelerometer step is expected to leave the X of 1 as a previous X of -1, which
    // the transport hook checks below.
    App->GetAccelerometer()->moved(1.0f, 2.0f, 3.0f);
    // The fifth value, 0.5, is what getDRoll() returns until the gyroscope is stepped, and 0
    // afterwards.
    App->GetGyroscope()->moved(0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f);

    // The transport is the first double called in the frame, so "inputs done" here means the touch
    // and the tilt were applied before any of the others ran.
    transport->OnUpdate = [&] {
        const bool touchApplied = App->GetTouchScreen()->getTouchPoint(0) != nullptr;
        const bool tiltStepped = App->GetAccelerometer()->GetPreviousX() == -1.0f;
        Log.push_back(std::string("inputs ") + (touchApplied && tiltStepped ? "done" : "pending"));
    };
    // The sound update is the last logged call. A roll that is still not zero at that point shows
    // the gyroscope step comes after it.
    sound.OnUpdate = [&] {
        Log.push_back(std::string("gyroscope ") + (App->GetGyroscope()->getDRoll() != 0.0f ? "pending" : "done"));
    };

    // Drops what start-up and the queued input logged, so the comparison covers this frame alone.
    Log.clear();
    frameAfter(16);

    // No clear calls are expected, because HasClearColor is false, and no menu or briefing lines,
    // because those instance pointers are null.
    const std::vector<std::string> expected = {
        "transport.update", "inputs done", "online.Update(16)", "app._Update(16)", "app._Draw(16)",
        "driver.beginScene", "app.Draw3D", "driver.beginScene2D", "driver.setOption(256,1)", "app.Draw2D",
        "driver.endScene2D", "driver.endScene", "driver.flush", "sound.Update(16)", "gyroscope pending",
    };
    // The whole log is compared, so an additional call fails the test just as a missing or
    // misplaced one does.
    EXPECT_EQ(Log, expected);
    EXPECT_FLOAT_EQ(App->GetGyroscope()->getDRoll(), 0.0f) << "the gyroscope is stepped last";
}

// Even "app._Draw" is missing from the expected log, so the application skips the draw step as a
// whole. With no online manager or transport set, the update and the sound are all that remains.
TEST_F(FrameTest, TheNullDriverRunsTheFrameWithoutDrawing)
{
    start(NULL_DRIVER);
    RecordingSound sound(&Log);
    SoundManager::s_instance = &sound;
    Log.clear();
    frameAfter(20);
    EXPECT_EQ(Log, (std::vector<std::string>{"app._Update(20)", "sound.Update(20)"}));
}

// Asking for the gyroscope does not switch it on, and a roll of 0.5 surviving the frame proves the
// step was skipped, since a step would have set it to 0.
TEST_F(FrameTest, TheGyroscopeIsNotSteppedWhileItsFlagIsOff)
{
    start(NULL_DRIVER);
    App->SetGyroscopeEnabled(true);
    EXPECT_FALSE(App->IsGyroscopeEnabled()) << "gyroscopic aiming is never on on this platform";
    App->GetGyroscope()->moved(0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f);
    frameAfter(16);
    EXPECT_FLOAT_EQ(App->GetGyroscope()->getDRoll(), 0.5f);
}

// Calls _Draw directly with one mask at a time. The rows tie 0x0030 to the 3D part, 0x1000 to the
// 2D part and 0x2000 to the briefing background and menus; 0x3337 contains all three. The scene is
// begun, ended and flushed even with mask 0.
TEST_F(FrameTest, TheDrawClearsWithTheStatesColourAndFollowsTheDrawMask)
{
    struct Case
    {
        int mask;
        bool clearColor;
        std::vector<std::string> calls;
    };
    // In the first row the clear colour is set before beginScene and the buffers are cleared after
    // it. Rows without a colour expect neither call.
    const Case cases[] = {
        {0x3337, true,
         {"driver.setClearColor(4278190335)", "driver.beginScene", "driver.clearBuffers(3)", "app.Draw3D",
          "driver.beginScene2D", "driver.setOption(256,1)", "app.Draw2D", "driver.endScene2D",
          "gameplay.DrawBriefingBackground", "menus.Draw(0,0,1024,600)", "driver.endScene", "driver.flush"}},
        {0x0030, false, {"driver.beginScene", "app.Draw3D", "driver.endScene", "driver.flush"}},
        {0x1000, false,
         {"driver.beginScene", "driver.beginScene2D", "driver.setOption(256,1)", "app.Draw2D", "driver.endScene2D",
          "driver.endScene", "driver.flush"}},
        {0x2000, false,
         {"driver.beginScene", "gameplay.DrawBriefingBackground", "menus.Draw(0,0,1024,600)", "driver.endScene",
          "driver.flush"}},
        {0, false, {"driver.beginScene", "driver.endScene", "driver.flush"}},
    };

    start(GLES2_DRIVER);
    RecordingMenuManager menus(&Log);
    TestGameplay gameplay(&Log);
    MenuManager::s_instance = &menus;
    Gameplay::s_instance = &gameplay;
    // The mask is static and outlives the application, so it has to be put back for later tests.
    // The loop uses EXPECT, not ASSERT, because a failed ASSERT would return before the restore
    // below.
    const int savedMask = Application::s_drawMask;
    for (const Case& c : cases)
    {
        Application::s_drawMask = c.mask;
        App->HasClearColor = c.clearColor;
        App->ClearColor = korin::video::SColor(255, 255, 0, 0);
        Log.clear();
        // The qualified call bypasses TestApplication's override, so no "app._Draw" line appears.
        // Draw3D and Draw2D are still virtual calls and reach the recording versions.
        App->Application::_Draw(16);
        EXPECT_EQ(Log, c.calls) << "mask " << c.mask;
    }
    Application::s_drawMask = savedMask;
}

// Three draws of 20 ms add up step by step: 20 with no world, then 20 × 0.5 = 10 more for 30, then
// nothing while paused. The scene keeps its total between draws, so the order of the steps
// matters.
TEST_F(FrameTest, TheSceneAnimationTimeAdvancesByTheWorldsSpeedUnlessPaused)
{
    // Device->Scene is null unless the last argument is true; the viewport is spelled out only to
    // reach that argument.
    start(GLES2_DRIVER, korin::core::rect<std::int32_t>(0, 0, 1024, 600), true);
    TestGameplay gameplay(&Log);
    TestWorld world;
    world.SpeedFactor = 0.5f;
    Gameplay::s_instance = &gameplay;

    App->Application::_Draw(20);
    EXPECT_FLOAT_EQ(Device->Scene->GetAnimationTime(), 20.0f) << "no world: the frame time as it is";

    gameplay.WorldPtr = &world;
    App->Application::_Draw(20);
    EXPECT_FLOAT_EQ(Device->Scene->GetAnimationTime(), 30.0f);

    gameplay.Paused = true;
    App->Application::_Draw(20);
    EXPECT_FLOAT_EQ(Device->Scene->GetAnimationTime(), 30.0f);
}

// ---------------------------------------------------------------------------------------
// Start-up

using StartupTest = AppFixture;

// Each driver type selects a complete set of settings. The null driver turns the effects off, with
// a trace divisor of 0.42 and object distance scales of 4 and 8, where the other driver uses 1
// throughout.
TEST_F(StartupTest, QualitySettingsFollowTheDriverType)
{
    struct Case
    {
        int driverType;
        bool on;
        float traceDivisor;
        float distanceScale;
        float distanceScaleOnline;
        int textureFilter;
        float lodBias;
    };
    const Case cases[] = {
        {GLES2_DRIVER, true, 1.0f, 1.0f, 1.0f, 5, 0.0f},
        {NULL_DRIVER, false, 0.42f, 4.0f, 8.0f, 3, -0.5f},
    };
    for (const Case& c : cases)
    {
        // The capture must begin before start(), because the expected message is printed during
        // initialisation.
        testing::internal::CaptureStdout();
        start(c.driverType);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.on ? "Init device isHtcDevice() --------------------------"
                                : "test effect on LV01------------------------------"),
                  std::string::npos);
        EXPECT_EQ(App->UsePostEffects(), c.on);
        EXPECT_EQ(App->UseEnvironmentMaps(), c.on);
        EXPECT_EQ(App->UseWeather(), c.on);
        EXPECT_EQ(App->UseShadows(), c.on);
        EXPECT_EQ(App->UseRoomDetail(), c.on);
        EXPECT_FALSE(App->UseFrameLimiter());
        EXPECT_FLOAT_EQ(App->GetTraceDivisor(), c.traceDivisor);
        EXPECT_FLOAT_EQ(App->GetObjectDistanceScale(), c.distanceScale);
        EXPECT_FLOAT_EQ(App->GetObjectDistanceScaleOnline(), c.distanceScaleOnline);
        EXPECT_EQ(App->GetTextureFilter(), c.textureFilter);
        EXPECT_FLOAT_EQ(App->GetTextureLodBias(), c.lodBias);
        EXPECT_EQ(App->IsNullDriver(), !c.on);
        // Needed before the next round: start() would otherwise construct the new application
        // while the old one still existed, and both use the same instance pointer.
        App.reset();
    }
}

TEST_F(StartupTest, InitTakesTheDeviceDriverViewportAndBecomesTheReceiver)
{
    // The viewport differs from the 1024 × 600 that start() sets as the resolution, so a render
    // size of 800 × 480 can only come from the driver, and the resolution does not count as
    // native.
    start(GLES2_DRIVER, korin::core::rect<std::int32_t>(0, 0, 800, 480));
    EXPECT_EQ(Application::s_instance, App.get());
    EXPECT_EQ(App->GetDevice(), Device);
    EXPECT_EQ(App->GetVideoDriver(), Device->Driver);
    EXPECT_EQ(Device->getEventReceiver(), App.get());
    EXPECT_EQ(App->GetRenderWidth(), 800);
    EXPECT_EQ(App->GetRenderHeight(), 480);
    EXPECT_FALSE(App->IsNativeResolution());
    ASSERT_NE(App->GetFileSystem(), nullptr);
    ASSERT_NE(App->GetTouchScreen(), nullptr);
    ASSERT_NE(App->GetAccelerometer(), nullptr);
    ASSERT_NE(App->GetGyroscope(), nullptr);

    // Init lets uploads drop their CPU copy and leaves the texture manager's other flags.
    korin::video::CTextureManager* textures = Device->Driver->getTextureManager();
    ASSERT_NE(textures, nullptr);
    // The flag is switched on by hand so that the second Init has something to clear. The flags
    // are then compared with their value minus this one bit, which shows both that the bit is off
    // and that the others were not changed.
    textures->setFlag(korin::video::CTextureManager::ETMF_KEEP_CLIENT_DATA, true);
    const std::uint32_t others = textures->getFlags() & ~std::uint32_t(korin::video::CTextureManager::ETMF_KEEP_CLIENT_DATA);
    App->Init(Device);
    EXPECT_EQ(textures->getFlags(), others);

    // Destroying the application also clears the instance pointer, which the next test in the
    // process relies on.
    App.reset();
    EXPECT_EQ(Application::s_instance, nullptr);
}

// Uses no fixture, since CreateInstance makes the application itself. It requires that earlier
// tests left no instance behind, and deletes the one it made so that later tests also start
// without one.
TEST(ApplicationInstance, CreateInstanceMakesOneApplicationOnly)
{
    ASSERT_EQ(Application::s_instance, nullptr);
    Application::CreateInstance();
    Application* first = Application::s_instance;
    ASSERT_NE(first, nullptr);
    Application::CreateInstance();
    EXPECT_EQ(Application::s_instance, first);
    EXPECT_EQ(first->GetCurrentState(), nullptr);
    delete first;
    EXPECT_EQ(Application::s_instance, nullptr);
}

// ---------------------------------------------------------------------------------------
// Events and touch

using EventTest = AppFixture;

// The answer depends on the tracker alone: pointer events give true and keys give false, whether
// or not a menu absorbs them.
TEST_F(EventTest, TheMenusSeeEveryEventFirstAndTheTrackerAnswers)
{
    start(NULL_DRIVER);
    RecordingMenuManager menus(&Log);
    MenuManager::s_instance = &menus;

    struct Case
    {
        SEvent event;
        bool menuAbsorbs;
        bool answer;
    };
    const Case cases[] = {
        {pointer(0, 1, 2, korin::EPIE_PRESSED), false, true},
        // The tracker still sees what a menu absorbed.
        {pointer(0, 1, 2, korin::EPIE_MOVED), true, true},
        {key(13), false, false},
        {key(13), true, false},
    };
    // Logs the tracker's queue length at the moment the menus are asked. If the tracker had gone
    // first, the number would already be one higher than the count read before the event.
    menus.OnEvent = [&] { Log.push_back("queued " + std::to_string(App->GetTouchScreen()->TouchEventListCount())); };
    for (const Case& c : cases)
    {
        menus.Absorb = c.menuAbsorbs;
        // No frame runs in this test, so the queue is not emptied between rows: it holds 0, 1, 2
        // and 2 events before the four cases.
        const int queued = App->GetTouchScreen()->TouchEventListCount();
        Log.clear();
        EXPECT_EQ(App->onEvent(c.event), c.answer);
        // The menus are asked before the tracker has queued anything.
        EXPECT_EQ(Log, (std::vector<std::string>{"menus.onEvent(" + std::to_string(c.event.EventType) + ")",
                                                 "queued " + std::to_string(queued)}));
        EXPECT_EQ(App->GetTouchScreen()->TouchEventListCount(), queued + (c.answer ? 1 : 0));
    }
}

// Goes through the device instead of calling onEvent, so it also covers the receiver registered by
// Init. Events are only queued on arrival; the next frame applies them.
TEST_F(EventTest, TouchesDeliveredByTheDeviceReachTheTrackerAtTheNextFrame)
{
    start(NULL_DRIVER);
    // The device delivers what it is given; dropping the ids above 1 is the platform bridge's.
    for (int id = 0; id < 3; ++id)
        EXPECT_TRUE(Device->postEventFromUser(pointer(id, 100 + id, 200, korin::EPIE_PRESSED)));
    EXPECT_EQ(App->GetTouchScreen()->getTouchPoint(0), nullptr) << "nothing is applied before the frame";

    frameAfter(16);
    // Each finger has its own X, from 100 to 102, so a mix-up of ids would show. Id 2 is accepted
    // like the others.
    for (int id = 0; id < 3; ++id)
    {
        const korin::core::vector2d<float>* point = App->GetTouchScreen()->getTouchPoint(id);
        ASSERT_NE(point, nullptr) << id;
        EXPECT_FLOAT_EQ(point->X, 100.0f + id);
        EXPECT_FLOAT_EQ(point->Y, 200.0f);
    }
}

// If both events were applied in one frame, code that polls touches once a frame would miss a
// quick tap. The first frame therefore applies the press at 50, and the second the release at 55.
TEST_F(EventTest, APressAndReleaseInOneFrameAreSplitOverTwoFramesAndTheReleaseLingers)
{
    start(NULL_DRIVER);
    Device->postEventFromUser(pointer(0, 50, 60, korin::EPIE_PRESSED));
    Device->postEventFromUser(pointer(0, 55, 65, korin::EPIE_RELEASED));

    TouchScreenIPhone* touch = App->GetTouchScreen();
    frameAfter(16);
    ASSERT_NE(touch->getTouchPoint(0), nullptr) << "the tap is seen for one frame";
    EXPECT_FLOAT_EQ(touch->getTouchPoint(0)->X, 50.0f);

    frameAfter(16);
    // After the release getTouchPoint() gives null, while getTouchPointInfo() still returns the
    // record with the release position. Callers have to choose between the finger that is down and
    // the one that was.
    EXPECT_EQ(touch->getTouchPoint(0), nullptr);
    ASSERT_NE(touch->getTouchPointInfo(0), nullptr);
    EXPECT_FLOAT_EQ(touch->getTouchPointInfo(0)->position.X, 55.0f);

    // The two frames stand on either side of the limit: the record is there 300 ms after the frame
    // that applied the release and gone at 301 ms.
    frameAfter(300);
    EXPECT_NE(touch->getTouchPointInfo(0), nullptr) << "300 ms after the release it still lingers";
    frameAfter(1);
    EXPECT_EQ(touch->getTouchPointInfo(0), nullptr);
}

// The scale is the resolution divided by the current viewport: 1024 / 512 and 600 / 300 are both
// 2, so a touch at (100, 50) becomes (200, 100). A native application scales only while a menu is
// on the stack or the HUD is hidden.
TEST_F(EventTest, TouchPositionsAreScaledFromTheViewportOnlyWhenTheyMustBe)
{
    struct Case
    {
        const char* name;
        // The viewport at initialisation decides whether the application counts as native; the one
        // below is in force when the touch is processed.
        korin::core::rect<std::int32_t> initViewport;
        korin::core::rect<std::int32_t> frameViewport;
        int menuStack;
        bool hudHidden;
        float x;
        float y;
    };
    const korin::core::rect<std::int32_t> native(0, 0, 1024, 600);
    const korin::core::rect<std::int32_t> half(0, 0, 512, 300);
    // A default rectangle has no width or height, so a division by its size must be avoided.
    const korin::core::rect<std::int32_t> empty;
    const Case cases[] = {
        {"native, nothing shown", native, half, 0, false, 100.0f, 50.0f},
        {"native, a menu on the stack", native, half, 1, false, 200.0f, 100.0f},
        {"native, the HUD hidden", native, half, 0, true, 200.0f, 100.0f},
        {"not native", half, half, 0, false, 200.0f, 100.0f},
        // An empty viewport: nothing to scale from, the position stays.
        {"empty viewport", empty, empty, 1, true, 100.0f, 50.0f},
    };

    for (const Case& c : cases)
    {
        start(GLES2_DRIVER, c.initViewport);
        RecordingMenuManager menus(&Log);
        TestGameplay gameplay(&Log);
        TestHud hud;
        hud.Hidden = c.hudHidden;
        gameplay.HudPtr = &hud;
        menus.StackCount = c.menuStack;
        MenuManager::s_instance = &menus;
        Gameplay::s_instance = &gameplay;
        // Set after start(), so the application keeps the native state it worked out from the
        // first viewport while the touch is scaled from this one.
        Device->Driver->setScreenViewport(c.frameViewport);

        App->onEvent(pointer(0, 100, 50, korin::EPIE_PRESSED));
        frameAfter(16);
        const korin::core::vector2d<float>* point = App->GetTouchScreen()->getTouchPoint(0);
        ASSERT_NE(point, nullptr) << c.name;
        EXPECT_FLOAT_EQ(point->X, c.x) << c.name;
        EXPECT_FLOAT_EQ(point->Y, c.y) << c.name;

        // The menus, gameplay and HUD are locals of this round, so the application and the
        // pointers to them must go before the round ends.
        App.reset();
        MenuManager::s_instance = nullptr;
        Gameplay::s_instance = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// Pause and resume

using PauseTest = AppFixture;

// Each row satisfies one more condition than the one before: gameplay exists, it has a world, the
// world has started, and the game is not paused. Only the last row meets all four and gets a
// request.
TEST_F(PauseTest, APauseIsRequestedOnlyWhileARunningLevelIsNotPaused)
{
    struct Case
    {
        bool gameplay;
        bool world;
        bool started;
        bool paused;
        bool requested;
    };
    const Case cases[] = {
        {false, false, false, false, false}, {true, false, false, false, false}, {true, true, false, false, false},
        {true, true, true, true, false},     {true, true, true, false, true},
    };
    for (const Case& c : cases)
    {
        start(NULL_DRIVER);
        TestGameplay gameplay(&Log);
        TestWorld world;
        world.Started = c.started;
        gameplay.WorldPtr = c.world ? &world : nullptr;
        gameplay.Paused = c.paused;
        Gameplay::s_instance = c.gameplay ? &gameplay : nullptr;

        testing::internal::CaptureStdout();
        App->Pause();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(App->IsPauseRequested(), c.requested);
        EXPECT_NE(out.find("Win32 : Application::Pause()"), std::string::npos);
        // The second message is printed only when a request is made, so its presence must agree
        // with IsPauseRequested().
        EXPECT_EQ(out.find("Win32 : Application::RequestPause()") != std::string::npos, c.requested);

        App.reset();
        Gameplay::s_instance = nullptr;
    }
}

// Sounds come back only when no pause was requested and the gameplay is not paused; either one
// alone keeps them silent. The fingers are cleared in all three cases.
TEST_F(PauseTest, ResumeLiftsEveryFingerAndResumesSoundsUnlessAPauseScreenIsDue)
{
    struct Case
    {
        bool pauseRequested;
        bool gameplayPaused;
        bool soundsResumed;
    };
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases)
    {
        start(NULL_DRIVER);
        RecordingSound sound(&Log);
        TestGameplay gameplay(&Log);
        gameplay.Paused = c.gameplayPaused;
        SoundManager::s_instance = &sound;
        Gameplay::s_instance = &gameplay;
        if (c.pauseRequested)
            App->RequestPause();

        // The first finger goes through a frame and is applied, while the second is still waiting
        // in the queue. Resume() has to discard both kinds, or a finger lifted while the
        // application was away would stay down.
        App->onEvent(pointer(0, 1, 1, korin::EPIE_PRESSED));
        frameAfter(16);
        App->onEvent(pointer(1, 2, 2, korin::EPIE_PRESSED));
        ASSERT_NE(App->GetTouchScreen()->getTouchPoint(0), nullptr);

        // Cleared after the set-up frame, so a sound line found below can only come from Resume().
        Log.clear();
        testing::internal::CaptureStdout();
        App->Resume();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(App->GetTouchScreen()->getTouchPointInfo(0), nullptr);
        EXPECT_EQ(App->GetTouchScreen()->TouchEventListCount(), 0);
        EXPECT_EQ(contains(Log, "sound.ResumeAllSounds(0)"), c.soundsResumed);
        EXPECT_NE(out.find("Win32 : GetTouchScreen()->Reset()\n"), std::string::npos);
        EXPECT_NE(out.find("Win32 : Application::Resume()\n"), std::string::npos);
        EXPECT_EQ(out.find("Win32 : Application::ResumeAllSounds()\n") != std::string::npos, c.soundsResumed);

        App.reset();
        SoundManager::s_instance = nullptr;
        Gameplay::s_instance = nullptr;
    }
}

TEST_F(PauseTest, ClearPauseRequestClearsIt)
{
    start(NULL_DRIVER);
    App->RequestPause();
    // Capture starts after RequestPause(), which prints a message too. The comparison is exact, so
    // the text has no newline at its end, unlike the messages Resume() prints.
    testing::internal::CaptureStdout();
    App->ClearPauseRequest();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Win32 : Application::ClearPauseRequest()");
    EXPECT_FALSE(App->IsPauseRequested());
}

// ---------------------------------------------------------------------------------------
// The multiplayer transport

using TransportTest = AppFixture;

// The recording transport stands in for an open connection, so its deletion can be seen. Then two
// real ones are opened in turn, and the type, role, host name and port are read back.
TEST_F(TransportTest, StartingAgainReplacesTheTransport)
{
    start(NULL_DRIVER);
    App->setTransport(new RecordingTransport(&Log));
    ASSERT_TRUE(App->StartNetCommunication(NetworkCst::CONNECTION_ONLINE, true, "10.0.0.7", 7891));
    EXPECT_TRUE(contains(Log, "transport.deleted"));

    Comms* comms = App->GetComms();
    ASSERT_NE(comms, nullptr);
    EXPECT_EQ(comms->GetConnectionType(), 2);
    EXPECT_TRUE(comms->m_isHost);
    EXPECT_STREQ(comms->m_hostName, "10.0.0.7");
    EXPECT_EQ(comms->m_port, 7891);

    // A loopback host on port 0: the client's search goes nowhere (no broadcast from a test).
    ASSERT_TRUE(App->StartNetCommunication(NetworkCst::CONNECTION_LOCAL_WIFI, false, "127.0.0.1", 0));
    // The transport is fetched again, because the pointer held from the first connection is no
    // longer valid once the second has replaced it.
    ASSERT_NE(App->GetComms(), nullptr);
    EXPECT_EQ(App->GetComms()->GetConnectionType(), 0);
    EXPECT_FALSE(App->GetComms()->m_isHost);
}

// The value 1 lies between the two types used above, 0 and 2, and opens nothing. The old transport
// is closed all the same, so a false result here means there is no transport at all.
TEST_F(TransportTest, AnUnknownTypeLeavesNoTransport)
{
    start(NULL_DRIVER);
    App->setTransport(new RecordingTransport(&Log));
    EXPECT_FALSE(App->StartNetCommunication(static_cast<NetworkCst::ConnectionType>(1), false, nullptr, 0));
    EXPECT_EQ(App->GetComms(), nullptr);
    EXPECT_TRUE(contains(Log, "transport.deleted"));
}

// Unlike an unknown type, a name that is too long is refused before the open transport is touched,
// so the caller keeps its connection.
TEST_F(TransportTest, AHostNameThatDoesNotFitOpensNothingAndIsLogged)
{
    start(NULL_DRIVER);
    RecordingTransport* current = new RecordingTransport(&Log);
    App->setTransport(current);

    // The size includes the terminating zero: a name of k_hostNameSize - 1 characters is the
    // longest that fits, and one more character is refused.
    const std::string fits(Comms::k_hostNameSize - 1, 'h');
    const std::string tooLong(Comms::k_hostNameSize, 'h');

    testing::internal::CaptureStdout();
    EXPECT_FALSE(App->StartNetCommunication(NetworkCst::CONNECTION_LOCAL_WIFI, false, tooLong.c_str(), 1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("host name too long"), std::string::npos);
    EXPECT_EQ(App->GetComms(), current) << "the open transport is left as it was";

    ASSERT_TRUE(App->StartNetCommunication(NetworkCst::CONNECTION_LOCAL_WIFI, false, fits.c_str(), 1));
    EXPECT_EQ(std::string(App->GetComms()->m_hostName), fits);
}

// The update before deletion gives the transport one more turn before it disappears.
TEST_F(TransportTest, EndGivesTheTransportALastUpdateAndDeletesIt)
{
    start(NULL_DRIVER);
    App->setTransport(new RecordingTransport(&Log));
    Log.clear();
    App->EndNetCommunication();
    EXPECT_EQ(Log, (std::vector<std::string>{"transport.update", "transport.deleted"}));
    EXPECT_EQ(App->GetComms(), nullptr);
    // A second call finds no transport and must do nothing. There is no value to check; the test
    // fails here only by crashing.
    App->EndNetCommunication();
}

TEST_F(TransportTest, IsNetConnectedFollowsTheTransport)
{
    start(NULL_DRIVER);
    EXPECT_FALSE(App->IsNetConnected());

    // A host is connected; a client once its host is and the host gave it an id.
    struct Case
    {
        bool host;
        bool connected;
        int id;
        bool answer;
    };
    // A host needs neither a connection nor an id, so -1 still gives true. A client needs both:
    // with the host connected an id of 3 passes and -1 does not, and id 3 alone is not enough.
    const Case cases[] = {
        {true, false, -1, true}, {false, true, 3, true}, {false, true, -1, false}, {false, false, 3, false}};
    for (const Case& c : cases)
    {
        // No log is needed, since nothing here updates the transport and its destructor accepts a
        // null log.
        RecordingTransport* transport = new RecordingTransport(nullptr);
        transport->m_isHost = c.host;
        transport->m_connected[0] = c.connected;
        transport->m_connectionId = c.id;
        // The id request is already out, so asking sends nothing.
        transport->m_idRequestSent = true;
        App->setTransport(transport);
        EXPECT_EQ(App->IsNetConnected(), c.answer);
        // The test deletes the transport itself, so the application must be given null before
        // anything else uses it, or it would later delete the same object again.
        delete transport;
        App->setTransport(nullptr);
    }
}

// The order matters: the disconnect is handed to the synchronizer while the transport is still
// open, so the transport's last update comes after it. The other way round there would be nothing
// left to send it through.
TEST_F(TransportTest, QuitLeavesTheMatchAndClosesTheTransport)
{
    start(NULL_DRIVER);
    TestGameplay gameplay(&Log);
    RecordingSynchronizer synchronizer(&Log);
    gameplay.Synchronizer = &synchronizer;
    Gameplay::s_instance = &gameplay;
    App->setTransport(new RecordingTransport(&Log));

    Log.clear();
    App->Quit();
    EXPECT_EQ(Log, (std::vector<std::string>{"synchronizer.SendDisconnect(0)", "transport.update", "transport.deleted"}));
    EXPECT_EQ(App->GetComms(), nullptr);
}

// Nobody calls EndNetCommunication() here, so the deletion has to come from the application's
// destructor.
TEST_F(TransportTest, TheApplicationClosesATransportLeftOpen)
{
    start(NULL_DRIVER);
    App->setTransport(new RecordingTransport(&Log));
    App.reset();
    EXPECT_TRUE(contains(Log, "transport.deleted"));
}

// ---------------------------------------------------------------------------------------
// Loading-screen refresh

using LoadingRefreshTest = AppFixture;

// Follows one run of the clock, so each step depends on the ones before. The callback is static
// and takes no time argument; the interval appears in the log as the argument of the updates.
TEST_F(LoadingRefreshTest, RefreshesAtMostEvery100MillisecondsWhileTheLoadingMenuExists)
{
    start(GLES2_DRIVER);
    RecordingMenuManager menus(&Log);
    RecordingOnline online(&Log);
    TestGameplay gameplay(&Log);
    TestHud hud;
    RecordingMenu loading(&Log, "loading");
    loading.Visible = true;
    // Kept the same in both halves of the test, so the missing briefing sound at the end is due to
    // Visible alone.
    menus.ElapsedTime = 501;
    MenuManager::s_instance = &menus;
    MerlinManager::Singleton = &online;
    Gameplay::s_instance = &gameplay;
    App->setTransport(new RecordingTransport(&Log));

    Log.clear();
    // The call without a HUD does not use up this time: the next one runs with no further advance
    // and still reports 500. That value also shows the refresh is not limited to 100 ms as a frame
    // is.
    Clock.advance(500);
    Application::LoadingRefreshCallback();
    EXPECT_TRUE(Log.empty()) << "no HUD loading menu: nothing";

    gameplay.HudPtr = &hud;
    hud.LoadingMenu = &loading;
    Application::LoadingRefreshCallback();
    // A refresh keeps the transport and the online side going and draws the briefing background
    // and menus, but runs no application update, Draw3D or Draw2D.
    const std::vector<std::string> expected = {
        "transport.update", "online.Update(500)", "online.SendKeepAlive", "menus.Update(500)",
        "gameplay.StartBriefingSound", "driver.beginScene", "gameplay.DrawBriefingBackground",
        "menus.Draw(0,0,1024,600)", "driver.endScene", "driver.flush",
    };
    EXPECT_EQ(Log, expected);

    Log.clear();
    Clock.advance(99);
    Application::LoadingRefreshCallback();
    EXPECT_TRUE(Log.empty()) << "99 ms after the last refresh";

    // With the 99 ms before it, this makes exactly 100 since the last refresh, which is enough.
    // The refused call in between did not restart the count, or the update would report 1 instead
    // of 100.
    Clock.advance(1);
    loading.Visible = false;
    Application::LoadingRefreshCallback();
    EXPECT_TRUE(contains(Log, "menus.Update(100)"));
    EXPECT_FALSE(contains(Log, "gameplay.StartBriefingSound"));
}

// ---------------------------------------------------------------------------------------
// Platform services

using ServicesTest = AppFixture;

// The path is the application folder, a slash and the given name, held in 512 bytes. The test
// checks the longest name that fits and the one a single character longer.
TEST_F(ServicesTest, ResourcePathsAreBuiltUnderTheApplicationFolder)
{
    start(NULL_DRIVER);
    char appPath[512] = "app/native";
    // The global is pointed at a local array, so it must be restored before the test returns. The
    // checks in between are EXPECTs, which do not return early.
    char* savedPath = m_gAppPath;
    m_gAppPath = appPath;

    testing::internal::CaptureStdout();
    EXPECT_STREQ(App->GetResourcePath("data/Constants.bin"), "app/native/data/Constants.bin");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GET RESOURCE PATH : app/native/data/Constants.bin \n");

    // Just fits: 10 + 1 + 500 characters and the terminating zero.
    const std::string fits(500, 'f');
    EXPECT_EQ(std::strlen(App->GetResourcePath(fits.c_str())), 511u);

    // 10 + 1 + 501 characters make 512, and the terminating zero no longer fits.
    const std::string tooLong(501, 'x');
    testing::internal::CaptureStdout();
    EXPECT_STREQ(App->GetResourcePath(tooLong.c_str()), "") << "a cut path would name another file";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("too long"), std::string::npos);

    m_gAppPath = savedPath;
}

TEST_F(ServicesTest, TheCommunityPageIsAskedForWithLanguageAndGame)
{
    start(NULL_DRIVER);
    RecordingSound sound(&Log);
    SoundManager::s_instance = &sound;
    // The recorded pages belong to the process, not to the fixture, so they are cleared before the
    // test and again after it.
    platform::testing::reset();

    App->GoToPiazza();
    App->GoToVexa();
    App->GoToTwitter();
    // A null address opens nothing, so four calls leave three pages.
    App->PlaybookOpenBrowser(nullptr);

    const std::vector<std::string> urls = platform::testing::invokedUrls();
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0], "https://tarn.example/community?lg=en&QGI=1");
    EXPECT_EQ(urls[1], "https://tarn.example/more-games");
    EXPECT_EQ(urls[2], "https://tarn.example/social");
    // Three pages are opened but the sounds are stopped only twice, so one of them leaves the
    // sound alone.
    EXPECT_EQ(only(Log, "sound."), (std::vector<std::string>{"sound.StopAllSounds(-1,1)", "sound.StopAllSounds(-1,1)"}));
    platform::testing::reset();
}

TEST_F(ServicesTest, FixedAnswersOfThisPlatform)
{
    start(NULL_DRIVER);
    EXPECT_STREQ(App->GetVersion(), "1.0.5");
    EXPECT_STREQ(App->GetVersionOnline(), "1.0.0");
    EXPECT_EQ(App->GetDeviceLanguage(), 9);
    EXPECT_EQ(App->GetPhoneLanguage(), 0);
    EXPECT_TRUE(App->IsWifiEnabled());
    EXPECT_FALSE(App->IsInTwitter());
    EXPECT_FALSE(App->isGalaxyS());
    // The answer changes with the resolution alone: false at the 1024 × 600 set by start(), true
    // at 800 × 480.
    App->SetResolution(800, 480);
    EXPECT_TRUE(App->isGalaxyS());
}

// Asking about edit mode works before a keyboard exists and gives false. Later calls to
// GetKeyboard() return the same object until it is removed.
TEST_F(ServicesTest, TheKeyboardHolderIsMadeOnFirstUseAndRemoved)
{
    start(NULL_DRIVER);
    EXPECT_FALSE(App->IsKeyboardInEditMode());
    Keyboard* keyboard = App->GetKeyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(App->GetKeyboard(), keyboard);
    EXPECT_FALSE(App->IsKeyboardInEditMode());
    App->RemoveKeyboard();
    // Removing twice is allowed; the second call finds nothing.
    App->RemoveKeyboard();
    // Only checked for not being null: a new keyboard may get the old one's address, so comparing
    // the two pointers would prove nothing.
    ASSERT_NE(App->GetKeyboard(), nullptr);
}

// The caller's array is changed after the call, so an unchanged room name shows the characters
// were copied, not just the pointer. Passing null removes the name.
TEST_F(ServicesTest, TheRoomNameIsAnOwnedCopy)
{
    start(NULL_DRIVER);
    char name[] = "room one";
    App->SetRoomName(name);
    name[0] = 'X';
    EXPECT_STREQ(Application::s_roomName, "room one");
    App->SetRoomName(nullptr);
    EXPECT_EQ(Application::s_roomName, nullptr);
    // Leaves a name set, so the application is destroyed with one still held.
    App->SetRoomName("kept until the application goes");
}

// The buffers are reached through static functions and so can outlast the scene, the driver and
// the device. Something has to release them before the driver that made them is gone.
TEST_F(ServicesTest, TheApplicationLetsGoOfTheSharedBillboardBuffers)
{
    start(GLES2_DRIVER);
    // A billboard emitter makes the engine's shared quad template and index buffer with this
    // driver; once the application (and its device) is gone, nothing may still hold them.
    {
        // The inner block ends the database's life before the application and its device are
        // destroyed.
        korin::collada::CResFile* file = loadBytes(*Device, bdae::particleScene(""), "plume.bdae");
        ASSERT_NE(file, nullptr);
        const korin::collada::CColladaDatabase database(file, nullptr);
        korin::collada::CRootSceneNode* root = database.constructScene(Device->Driver, false);
        ASSERT_NE(root, nullptr);
        // Gives back the reference constructScene() returned. The shared buffers are still there
        // afterwards, so they do not depend on the scene that caused them to be made.
        root->drop();
    }
    ASSERT_TRUE(korin::collada::CParticleSystemSceneNode::getBillboardMeshBuffer());
    ASSERT_TRUE(korin::collada::CParticleSystemSceneNode::getBillboardIndexBuffer());
    App.reset();
    EXPECT_FALSE(korin::collada::CParticleSystemSceneNode::getBillboardMeshBuffer());
    EXPECT_FALSE(korin::collada::CParticleSystemSceneNode::getBillboardIndexBuffer());
}

// The menu is looked up by its exact name, pushed and only then told which message to show. Only
// the message box is registered, so the second half covers a lookup that finds nothing.
TEST_F(ServicesTest, MultiplayerMessagesShowInTheirMessageBoxes)
{
    start(NULL_DRIVER);
    RecordingMenuManager menus(&Log);
    RecordingOnline online(&Log);
    RecordingMenu box(&Log, "menu_multiplayermessagebox");
    menus.Menus.push_back(&box);
    MenuManager::s_instance = &menus;
    MerlinManager::Singleton = &online;

    Log.clear();
    App->ShowMPMessage(7);
    EXPECT_EQ(Log, (std::vector<std::string>{"menus.PushMenu(menu_multiplayermessagebox)",
                                             "menu_multiplayermessagebox.DisplayError(7)"}));
    EXPECT_TRUE(online.IsShowingMessage());

    Log.clear();
    // Switched off again so that the last check proves ShowMPError() sets the flag itself. It does
    // so even though there is no box to push.
    online.SetShowingMessage(false);
    App->ShowMPError(8);
    EXPECT_TRUE(Log.empty()) << "no error box among the menus";
    EXPECT_TRUE(online.IsShowingMessage());
}

// Whole turns are added or removed until the difference is the shorter way round, with the sign
// giving the direction. From 3.1 to -3.1 the plain difference is -6.2; adding 6.2831855 leaves
// about 0.083. From 0.1 to 6.2 it is 6.1, which becomes about -0.183.
TEST(AngleDelta, TheShortestSignedTurnBetweenTwoAngles)
{
    struct Case
    {
        float from;
        float to;
        float delta;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f},
        {1.0f, 0.0f, -1.0f},
        // Across π, the short way.
        {3.1f, -3.1f, 6.2831855f - 6.2f},
        {-3.1f, 3.1f, -(6.2831855f - 6.2f)},
        {0.1f, 6.2f, 6.2f - 6.2831855f - 0.1f},
        // Whole turns do not count.
        {0.5f, 0.5f + 4.0f * 6.2831855f, 0.0f},
        {-20.0f, -20.25f, -0.25f},
    };
    // The tolerance allows for float rounding, which grows with the angles: one row subtracts four
    // whole turns, about 25.13, and expects 0.
    for (const Case& c : cases)
        EXPECT_NEAR(GetAngleDeltaRad(c.from, c.to), c.delta, 1e-4f) << c.from << " to " << c.to;
}

} // namespace
