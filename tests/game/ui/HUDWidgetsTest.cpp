// The HUD widgets: stick axes by dead zone, reach and response curve, sensitivities, sprite
// digits, the camera pad's movement history, the reticle's arms and the target marker.

#include "game/ui/AnimObject.h"
#include "game/ui/HUDWidgets.h"
#include "tests/game/ui/HudFixture.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/SpriteBankWriter.h"

using namespace tarn::test;

namespace {

HudControlRecord node(const std::string& name, int type, const std::string& extra = "")
{
    HudControlRecord r;
    r.name = name;
    r.type = type;
    r.extra = extra;
    return r;
}

class HUDWidgetsTest : public HudFixture
{
protected:
    HUDControl* push(const HudControlRecord& root)
    {
        const int id = file("data/hud/w" + std::to_string(Lists++) + ".hud", buildHudList(root));
        index();
        engine().Push(id, 0);
        return engine().GetRoot();
    }

    int Lists = 0;
};

// A stick: the container (type 7) with its base (type 8) and the base's tip (type 9).
HudControlRecord stick(int curve, int minSens = 100, int maxSens = 100)
{
    HudStickExtra extra;
    extra.tip = "tip";
    extra.deadZone = 10;
    extra.maxRadius = 50;
    extra.curveX = extra.curveY = curve;
    extra.minSensX = minSens;
    extra.maxSensX = maxSens;
    extra.minSensY = minSens + 100;
    extra.maxSensY = maxSens + 100;
    HudControlRecord base = node("base", 8, hudStickExtra(extra));
    base.children.push_back(node("tip", 9, hudTipExtra("knob")));
    HudControlRecord container = node("stick", 7);
    container.children.push_back(base);
    return container;
}

} // namespace

TEST_F(HUDWidgetsTest, StickAxesFollowTheTipBetweenDeadZoneAndReach)
{
    Thumbstick* container = static_cast<Thumbstick*>(push(stick(99)));
    ASSERT_NE(container, nullptr);
    HUDControl* tip = engine().FindControlByName("tip");
    const struct
    {
        float x, y;
        float axisX, axisY;
    } cases[] = {{30.f, 0.f, 0.5f, 0.f}, {70.f, 0.f, 1.25f, 0.f}, {5.f, 0.f, 0.f, 0.f}, {0.f, -30.f, 0.f, -0.5f}};
    for (const auto& c : cases)
    {
        tip->SetRelativePosition(HUDControl::Point(c.x, c.y));
        const auto axes = container->Get_Thumbstick_AxisValues();
        EXPECT_NEAR(axes.X, c.axisX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(axes.Y, c.axisY, 1e-5f) << c.x << "," << c.y;
    }
    tip->DeActivate();
    EXPECT_EQ(container->Get_Thumbstick_AxisValues(), (korin::core::vector2d<float>(0.f, 0.f)));
}

TEST_F(HUDWidgetsTest, ASquaredCurveScalesByTheFrame)
{
    Thumbstick* container = static_cast<Thumbstick*>(push(stick(hud::CurveSquared)));
    engine().Update(33);
    engine().FindControlByName("tip")->SetRelativePosition(HUDControl::Point(-30.f, 0.f));
    // a = −0.5: −0.5 × 0.5 × 33 / 33.33.
    EXPECT_NEAR(container->Get_Thumbstick_AxisValues().X, -0.2475f, 1e-4f);
}

TEST_F(HUDWidgetsTest, SensitivityScalesMapIntoTheirRanges)
{
    Thumbstick* container = static_cast<Thumbstick*>(push(stick(99, 100, 300)));
    auto* base = static_cast<ThumbstickBase*>(engine().FindControlByName("base"));
    EXPECT_FLOAT_EQ(base->GetSensitivityX(), 1.f); // the default
    container->ScaleCurrentSensitivity(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(base->GetSensitivityX(), 2.f);
    EXPECT_FLOAT_EQ(base->GetSensitivityY(), 3.f);
    EXPECT_FLOAT_EQ(base->GetCurrentSensitivityScaleY(), 0.5f);
    EXPECT_FLOAT_EQ(container->GetCurrentSensitivityScaleX(), 0.5f);
    // An empty range has no scale to give.
    push(stick(99, 100, 100));
    auto* flat = static_cast<ThumbstickBase*>(engine().FindControlByName("base"));
    EXPECT_EQ(flat->GetCurrentSensitivityScaleX(), 0.f);
}

TEST_F(HUDWidgetsTest, DigitsShowTheLowDigitsAndSkipLeadingBlanks)
{
    const int bank = file("data/2d/digits.bsprite", buildSpriteBank(squareBank(12, 8, 1)));
    HudControlRecord root = node("root", 3);
    HudControlRecord seven = node("seven", 1, hudDigitsExtra(10, false, 3, 7));
    seven.sprite = bank;
    HudControlRecord blanks = node("blanks", 1, hudDigitsExtra(10, true, 3, 7));
    blanks.sprite = bank;
    root.children = {seven, blanks};
    push(root);
    auto* digits = static_cast<Digits*>(engine().FindControlByName("seven"));

    // Least significant first; only the significant digits are filled, so 0 and below show
    // none, and digits beyond the count are dropped.
    const struct
    {
        int number;
        int digits[3];
    } numbers[] = {
        {7, {7, 11, 11}}, {30, {0, 3, 11}}, {1234, {4, 3, 2}}, {0, {11, 11, 11}}, {-1, {11, 11, 11}},
    };
    for (const auto& n : numbers)
    {
        digits->SetNumber(n.number);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(digits->GetDigit(i), n.digits[i]) << n.number << " position " << i;
    }

    // Leading blanks are drawn only by a read-out that draws its blanks: 0 leaves the other
    // one empty.
    RecordingDriver* driver = new RecordingDriver();
    ASprite::Renderer* renderer = new ASprite::Renderer(-1, driver);
    const struct
    {
        const char* name;
        int number;
        std::size_t quads;
    } cases[] = {{"seven", 7, 1}, {"blanks", 7, 3}, {"seven", 0, 0}, {"blanks", 0, 3}, {"seven", 305, 3}};
    for (const auto& c : cases)
    {
        driver->Draws.clear();
        static_cast<Digits*>(engine().FindControlByName(c.name))->SetNumber(c.number);
        renderer->Begin();
        engine().FindControlByName(c.name)->RenderSelf();
        renderer->End();
        std::size_t primitives = 0;
        for (const auto& draw : driver->Draws)
            primitives += draw.PrimitiveCount;
        EXPECT_EQ(primitives, 2 * c.quads) << c.name << " " << c.number;
    }
    ASprite::Renderer::Clear();
    driver->drop();
}

TEST_F(HUDWidgetsTest, ThePadSumsTheMovementOfItsLastUpdates)
{
    HudPadExtra extra;
    extra.historyLength = 4;
    HudControlRecord pad = node("pad", 10, hudPadExtra(extra));
    pad.zoneWidth = 400;
    pad.zoneHeight = 400;
    pad.x = 200;
    pad.y = 200;
    TouchPad* touchPad = static_cast<TouchPad*>(push(pad));
    ASSERT_NE(touchPad, nullptr);
    Touches.put(0, 100.f, 100.f);
    engine().Update(33);
    EXPECT_TRUE(touchPad->IsTouched());
    for (int i = 1; i <= 8; ++i)
    {
        Touches.put(0, 100.f + 10.f * i, 100.f);
        engine().Update(33);
    }
    const float f = 33.f / 33.333332f;
    EXPECT_NEAR(touchPad->Get_Thumbstick_AxisValues().X, 0.01f * (10.f + 4.f * 10.f / f), 1e-4f);
    EXPECT_NEAR(touchPad->Get_Thumbstick_AxisValues().Y, 0.f, 1e-6f);
    // The movement of the update in which a lone finger lands counts a quarter: 40 → 10.
    Touches.forget(0);
    engine().Update(33);
    Touches.put(1, 100.f, 100.f);
    Touches.Points[1].previousPosition = korin::core::vector2d<float>(60.f, 100.f);
    engine().Update(33);
    EXPECT_TRUE(touchPad->IsTouched());
    EXPECT_NEAR(touchPad->Get_Thumbstick_AxisValues().X, 0.01f * (10.f + 3.f * 10.f / f), 1e-4f);
    touchPad->DeActivate();
    EXPECT_EQ(touchPad->Get_Thumbstick_AxisValues().X, 0.f);
}

TEST_F(HUDWidgetsTest, ATapInThePadsFeedbackShowsInTheUpdateTheFingerLands)
{
    // The engine reads a new touch when it maps it to the pad and again when it updates the
    // pad, in the same frame: the tap is judged against the pad's previous update, so the
    // second read still sees a touch that has just begun.
    HudPadExtra extra;
    extra.feedback = "feedback";
    HudControlRecord pad = node("pad", 10, hudPadExtra(extra));
    pad.zoneWidth = pad.zoneHeight = 400;
    pad.x = pad.y = 200;
    HudControlRecord feedback = node("feedback", 3);
    feedback.catchesTouches = 0;
    feedback.x = feedback.y = -100;
    feedback.zoneWidth = feedback.zoneHeight = 100;
    pad.children.push_back(feedback);
    TouchPad* touchPad = static_cast<TouchPad*>(push(pad));
    ASSERT_NE(touchPad, nullptr);
    ASSERT_NE(touchPad->GetFeedback(), nullptr);

    Touches.put(0, 90.f, 110.f);
    engine().Update(33);
    EXPECT_TRUE(touchPad->IsTouched());
    EXPECT_TRUE(touchPad->IsTapInFeedback()) << "the finger landed in the feedback control";
    EXPECT_EQ(touchPad->GetFeedback()->GetAbsolutePosition(), HUDControl::Point(90.f, 110.f));
    // Held, the finger is no new tap; the feedback control follows it.
    Touches.put(0, 250.f, 300.f);
    engine().Update(33);
    EXPECT_FALSE(touchPad->IsTapInFeedback());
    EXPECT_EQ(touchPad->GetFeedback()->GetAbsolutePosition(), HUDControl::Point(250.f, 300.f));
    // A finger that lands outside the feedback control is no tap in it.
    Touches.forget(0);
    engine().Update(33);
    EXPECT_FALSE(touchPad->IsTouched());
    Touches.put(1, 380.f, 20.f);
    engine().Update(33);
    EXPECT_TRUE(touchPad->IsTouched());
    EXPECT_FALSE(touchPad->IsTapInFeedback());
}

TEST_F(HUDWidgetsTest, ThePadsMarkFollowsTheFingerPastThePadsEdgeAndIsBackInTheUpdateItLifts)
{
    // The mark reads the pad's finger, as the sample's camera pad does: a drag that leaves the
    // pad stays the pad's, the mark under the finger; the update that reads the lift puts it
    // back, however long the frames are.
    HudPadExtra extra;
    extra.feedback = "mark";
    HudControlRecord pad = node("pad", 10, hudPadExtra(extra));
    pad.zoneWidth = pad.zoneHeight = 400;
    pad.x = pad.y = 200;
    HudControlRecord mark = node("mark", 3);
    mark.catchesTouches = 0;
    mark.touchSource = "pad";
    mark.followTouch = 1;
    mark.resetOnRelease = 1;
    mark.zoneWidth = mark.zoneHeight = 60;
    pad.children.push_back(mark);
    TouchPad* touchPad = static_cast<TouchPad*>(push(pad));
    ASSERT_NE(touchPad, nullptr);
    HUDControl* feedback = touchPad->GetFeedback();
    ASSERT_NE(feedback, nullptr);
    const HUDControl::Point rest = feedback->GetAbsolutePosition();

    for (int frameMs : {33, 100, 200})
    {
        SCOPED_TRACE(frameMs);
        Touches.put(0, 200.f, 200.f);
        engine().Update(frameMs);
        Touches.put(0, 550.f, 210.f);
        engine().Update(frameMs);
        EXPECT_TRUE(touchPad->IsTouched()) << "the finger left the pad's zone, not the pad";
        EXPECT_EQ(feedback->GetAbsolutePosition(), HUDControl::Point(550.f, 210.f));
        Touches.forget(0);
        engine().Update(frameMs);
        EXPECT_FALSE(touchPad->IsTouched());
        EXPECT_EQ(feedback->GetAbsolutePosition(), rest);
    }
}

TEST_F(HUDWidgetsTest, TheReticleFindsItsArmsAndReportsNoRectangleWithoutAWeapon)
{
    HudControlRecord reticle = node("ReticleTargetter", 6, hudReticleExtra(50));
    for (const char* arm : {"reticle_up", "reticle_down", "reticle_left", "reticle_right"})
        reticle.children.push_back(node(arm, 3));
    ReticleTargetter* r = static_cast<ReticleTargetter*>(push(reticle));
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(r->GetArm(i), nullptr);
    EXPECT_EQ(r->GetArm(2), engine().FindControlByName("reticle_left"));
    const korin::core::rect<float> none = r->GetReticleTargetterRect();
    EXPECT_EQ(none.UpperLeftCorner.X, -1.f);
    EXPECT_EQ(none.LowerRightCorner.Y, -1.f);
}

TEST_F(HUDWidgetsTest, TheMarkerShowsWhileItHasATargetAndKeepsItsTouchZone)
{
    HudControlRecord marker = node("ClickableObject", 0);
    marker.visibleAtStart = 0;
    ClickableObject* m = static_cast<ClickableObject*>(push(marker));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->IsVisible());
    m->SetPosToTarget(HUDControl::Point(300.f, 200.f));
    EXPECT_TRUE(m->IsVisible());
    EXPECT_EQ(m->GetBlinkMode(), 1);
    engine().Update(33);
    EXPECT_EQ(m->GetRelativePosition(), HUDControl::Point(300.f, 200.f));
    EXPECT_EQ(m->GetZoneWidth(), hud::MarkerZoneWidth);
    EXPECT_EQ(m->GetZoneHeight(), hud::MarkerZoneHeight);
    m->SetObjectToTarget(nullptr);
    EXPECT_FALSE(m->IsVisible());
    m->SetNodeToTarget(nullptr);
    EXPECT_EQ(m->GetBlinkMode(), -1);
}

TEST_F(HUDWidgetsTest, DegenerateDataGivesAStepInsteadOfADivisionByZero)
{
    // A stick whose reach equals its dead zone is at rest inside it and fully over outside.
    HudStickExtra extra;
    extra.tip = "tip";
    extra.deadZone = 10;
    extra.maxRadius = 10;
    extra.curveX = extra.curveY = 99;
    HudControlRecord base = node("base", 8, hudStickExtra(extra));
    base.children.push_back(node("tip", 9, hudTipExtra("")));
    base.blinkPeriod = 1;
    auto* stickBase = static_cast<ThumbstickBase*>(push(base));
    ASSERT_NE(stickBase, nullptr);
    HUDControl* tip = engine().FindControlByName("tip");
    tip->SetRelativePosition(HUDControl::Point(0.f, 30.f));
    EXPECT_EQ(stickBase->Get_Thumbstick_AxisValues(), (korin::core::vector2d<float>(0.f, 1.f)));
    tip->SetRelativePosition(HUDControl::Point(0.f, 5.f));
    EXPECT_EQ(stickBase->Get_Thumbstick_AxisValues(), (korin::core::vector2d<float>(0.f, 0.f)));

    // A blink period without a half shows the peak throughout.
    stickBase->StartBlink(1);
    engine().Update(33);
    stickBase->Render();
    EXPECT_EQ(stickBase->GetAlpha(), 255);
    EXPECT_EQ(stickBase->GetBlinkMode(), 1);
}
