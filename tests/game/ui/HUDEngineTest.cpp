// The HUD engine: its stack of screens with the requests that scripts queue, and the four
// touch slots that map fingers to controls.

#include "game/ui/HUDStructs.h"
#include "tests/game/ui/HudFixture.h"
#include "tools/writers/HudListWriter.h"

using namespace tarn::test;

namespace {

HudControlRecord button(const std::string& name, int x, int y, bool slideIn = false)
{
    HudControlRecord r;
    r.name = name;
    r.x = x;
    r.y = y;
    r.zoneWidth = 40;
    r.zoneHeight = 40;
    r.acceptSlideIn = slideIn ? 1 : 0;
    return r;
}

// Buttons "a" (100, 100), "b" slide-in (200, 100), "c" (300, 100) under a root that catches
// nothing; each 40 pixels square around its position.
class HUDEngineTest : public HudFixture
{
protected:
    void SetUp() override
    {
        HudFixture::SetUp();
        HudControlRecord root;
        root.name = "root";
        root.catchesTouches = 0;
        root.children = {button("a", 100, 100), button("b", 200, 100, true), button("c", 300, 100)};
        Layout = file("data/hud/layout.hud", buildHudList(root));
        HudControlRecord other;
        other.name = "other";
        Other = file("data/hud/other.hud", buildHudList(other));
        index();
        engine().Push(Layout, 0);
        ASSERT_EQ(engine().Size(), 1);
    }

    HUDControl* control(const char* name) { return engine().FindControlByName(name); }

    int Layout = -1;
    int Other = -1;
};

} // namespace

TEST_F(HUDEngineTest, AFifthFingerIsHeldByNoControl)
{
    for (long id = 0; id < 5; ++id)
        Touches.put(id, 100.f + id, 100.f);
    engine().Update(33);
    for (long id = 0; id < 4; ++id)
        EXPECT_EQ(engine().GetMappedControl(static_cast<int>(id)), control("a")) << id;
    EXPECT_FALSE(engine().IsTouchMapped(4));
    EXPECT_EQ(engine().GetMappedControl(4), nullptr);
    // Two fingers on one control: it reads the first slot's.
    EXPECT_TRUE(control("a")->IsTouched());
    EXPECT_EQ(control("a")->GetTouchPosition().X, 100.f);

    EXPECT_TRUE(engine().HasPointOnScreen()); // finger 1 is down
    Touches.lift(0);
    engine().Update(33);
    EXPECT_FALSE(engine().IsTouchMapped(0));
    Touches.forget(0);
    Touches.forget(1);
    engine().Update(33);
    // The fifth finger is tested again and now takes a free slot.
    EXPECT_EQ(engine().GetMappedControl(4), control("a"));
    EXPECT_FALSE(engine().HasPointOnScreen());
}

TEST_F(HUDEngineTest, AHeldFingerSlidesOnlyOntoControlsThatAcceptIt)
{
    Touches.put(0, 100.f, 100.f);
    engine().Update(33);
    ASSERT_EQ(engine().GetMappedControl(0), control("a"));
    const HUDControl::Point start = control("a")->GetTouchStart();

    Touches.put(0, 300.f, 100.f); // onto "c", which does not take a sliding finger
    engine().Update(33);
    EXPECT_EQ(engine().GetMappedControl(0), control("a"));
    EXPECT_TRUE(control("a")->IsTouched());
    EXPECT_FALSE(control("c")->IsTouched());
    EXPECT_EQ(control("a")->GetTouchStart(), start);

    Touches.put(0, 200.f, 100.f); // onto "b", which does
    engine().Update(33);
    EXPECT_EQ(engine().GetMappedControl(0), control("b"));
    EXPECT_TRUE(control("b")->IsTouched());
    EXPECT_FALSE(control("a")->IsTouched());

    // A finger that landed on nothing is caught by any control it slides onto.
    Touches.put(1, 600.f, 500.f);
    engine().Update(33);
    EXPECT_FALSE(engine().IsTouchMapped(1));
    Touches.put(1, 300.f, 100.f);
    engine().Update(33);
    EXPECT_EQ(engine().GetMappedControl(1), control("c"));

    // A non-empty filter keeps every other control from catching.
    engine().UnmapAllTouch();
    engine().AddInTouchFilter(control("c"));
    Touches.put(0, 100.f, 100.f);
    engine().Update(33);
    EXPECT_FALSE(engine().IsTouchMapped(0));
    engine().ClearTouchFilter();
    engine().Update(33);
    EXPECT_TRUE(engine().IsTouchMapped(0));

    // A touch the tracker no longer knows is let go when read.
    Touches.forget(0);
    EXPECT_EQ(engine().GetTouchPointInfo(control("a")), nullptr);
    EXPECT_FALSE(engine().IsTouchMapped(0));
}

TEST_F(HUDEngineTest, RequestsRunAtTheNextUpdateAfterTheScriptHasReturned)
{
    HUDControl* a = control("a");
    a->ProcessScriptInstruction(178, 0, nullptr); // pop all
    a->ProcessScriptInstruction(186, Other, nullptr); // push
    EXPECT_EQ(engine().Size(), 1);
    EXPECT_EQ(engine().GetRoot()->FindControlByName("a"), a);
    engine().Update(33);
    ASSERT_EQ(engine().Size(), 1);
    EXPECT_STREQ(engine().GetRoot()->GetName(), "other");
    EXPECT_EQ(engine().GetNumFrames(), 1);

    // Four requests at most; the fifth is dropped.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i)
        engine().RequestPush(Layout, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("request 0 is dropped"), std::string::npos);
    engine().Update(33);
    EXPECT_EQ(engine().Size(), 5);
    engine().RequestPop(2);
    engine().RequestPop();
    engine().Update(33);
    EXPECT_EQ(engine().Size(), 2);

    // Switch keeps only the new screen; popping the last one restarts the frame count.
    engine().Switch(Other, 0);
    EXPECT_EQ(engine().Size(), 1);
    EXPECT_STREQ(engine().GetRoot()->GetName(), "other");
    engine().Pop();
    EXPECT_TRUE(engine().IsEmpty());
    EXPECT_EQ(engine().GetNumFrames(), 0);
    engine().Update(33);
    EXPECT_EQ(engine().GetNumFrames(), 1);
    EXPECT_EQ(engine().FindControlByName("a"), nullptr);
    EXPECT_EQ(engine().CollideCursor(100.f, 100.f, false), nullptr);
    engine().Pop();
    engine().Render(1.f, false);
}

TEST_F(HUDEngineTest, TheStackHoldsSixteenScreens)
{
    testing::internal::CaptureStdout();
    for (int i = 0; i < HUDEngine::k_maxStack + 1; ++i)
        engine().Push(Other, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("the new one is dropped"), std::string::npos);
    EXPECT_EQ(engine().Size(), HUDEngine::k_maxStack);
    testing::internal::CaptureStdout();
    for (int i = 0; i < HUDEngine::k_maxFilter + 1; ++i)
        engine().AddInTouchFilter(nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("one more is dropped"), std::string::npos);
}

TEST_F(HUDEngineTest, HandingATouchOnMovesItToTheControlUnderTheFinger)
{
    Touches.put(0, 100.f, 100.f);
    engine().Update(33);
    ASSERT_EQ(engine().GetMappedControl(0), control("a"));
    // Instruction 314 hands it to child n (none here), 313 to the control under it: "a"
    // itself cannot catch while it hands on, so nothing else is under the finger.
    control("a")->ProcessScriptInstruction(313, 0, nullptr);
    EXPECT_EQ(engine().GetMappedControl(0), control("a"));
    EXPECT_TRUE(control("a")->GetAutoTouchMapping());
    Touches.put(0, 300.f, 100.f);
    engine().Update(33);
    control("a")->ProcessScriptInstruction(313, 0, nullptr);
    EXPECT_EQ(engine().GetMappedControl(0), control("c"));
    control("c")->ProcessScriptInstruction(349, 0, nullptr);
    EXPECT_FALSE(engine().IsTouchMapped(0));
}

TEST_F(HUDEngineTest, AControlForbiddenToChangeItsCatchingNeverCatches)
{
    HudControlRecord root;
    root.name = "root";
    root.catchesTouches = 0;
    HudControlRecord locked = button("locked", 100, 100);
    locked.canChangeTouchMapping = 0;
    locked.catchesTouches = 1;
    root.children = {locked};
    const int list = file("data/hud/locked.hud", buildHudList(root));
    index();
    engine().Switch(list, 0);
    HUDControl* lockedControl = engine().FindControlByName("locked");
    ASSERT_NE(lockedControl, nullptr);
    EXPECT_FALSE(lockedControl->GetAutoTouchMapping());
    lockedControl->SetAutoTouchMapping(true);
    Touches.put(0, 100.f, 100.f);
    engine().Update(33);
    EXPECT_FALSE(engine().IsTouchMapped(0));
    // Hidden controls catch touches all the same.
    engine().Switch(Layout, 0);
    engine().FindControlByName("root")->ProcessScriptInstruction(129, 0, nullptr);
    EXPECT_FALSE(control("a")->IsVisible());
    Touches.put(1, 100.f, 100.f);
    engine().Update(33);
    EXPECT_EQ(engine().GetMappedControl(1), control("a"));
}

TEST_F(HUDEngineTest, HandingOnMovesTheTouchTheEngineMappedToTheControlNotItsSources)
{
    // "reader" reads the touch of "a" and holds a touch of its own.
    HudControlRecord root;
    root.name = "root";
    root.catchesTouches = 0;
    HudControlRecord reader = button("reader", 400, 100);
    reader.touchSource = "a";
    root.children = {button("a", 100, 100), reader};
    const int list = file("data/hud/reader.hud", buildHudList(root));
    index();
    engine().Switch(list, 0);
    Touches.put(0, 100.f, 100.f);
    Touches.put(1, 400.f, 100.f);
    engine().Update(33);
    HUDControl* a = engine().FindControlByName("a");
    HUDControl* readerControl = engine().FindControlByName("reader");
    ASSERT_EQ(engine().GetMappedControl(0), a);
    ASSERT_EQ(engine().GetMappedControl(1), readerControl);
    ASSERT_TRUE(readerControl->IsTouched());
    // The control under the touch it reads is "a": the reader's own touch goes there.
    readerControl->ProcessScriptInstruction(313, 0, nullptr);
    EXPECT_EQ(engine().GetMappedControl(1), a);
    EXPECT_EQ(engine().GetMappedControl(0), a);
}
