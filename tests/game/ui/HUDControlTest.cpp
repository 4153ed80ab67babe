// HUD controls read from HUD lists: placement by name and scale, the classes made by type,
// damaged lists, the control automat with its conditions and instructions, blinking, clipping
// and interactions.

#include <cmath>
#include <string>
#include <vector>

#include "game/ui/AnimObject.h"
#include "game/ui/HUDStructs.h"
#include "game/ui/HUDWidgets.h"
#include "tests/game/ui/HudFixture.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/SpriteBankWriter.h"
#include "tools/writers/StateAutomatWriter.h"

using namespace tarn::test;

namespace {

// Makes a record with a name and a stored position and leaves every other field at its default, so
// a test sets just what it is about. The position is the one written to the list, before scale,
// window and name change it: a "Fire" stored at y 200 ends up at 210.
HudControlRecord control(const std::string& name, int x = 0, int y = 0)
{
    HudControlRecord r;
    r.name = name;
    r.x = x;
    r.y = y;
    return r;
}

class HUDControlTest : public HudFixture
{
protected:
    // Pushes the list `root` and returns the engine's root.
    HUDControl* push(const HudControlRecord& root)
    {
        // The running number gives each list a file of its own (list0.hud, list1.hud), so a test
        // can push several lists without writing over an earlier one.
        const int id = file("data/hud/list" + std::to_string(Lists++) + ".hud", buildHudList(root));
        // Indexing comes after the write and before the push, which looks the list up by id. It
        // also takes in the sprite banks and automats that a test wrote beforehand, so tests that
        // go through push() don't call index() themselves.
        index();
        engine().Push(id, 0);
        // Null when the list was refused and no other screen is up, so callers assert on the
        // result before they use it.
        return engine().GetRoot();
    }

    // A root of a 20-pixel square sprite at (100, 100) that blinks over 1000 ms up to the peak
    // (percent of 255).
    HUDControl* blinkingSprite(int peakPercent)
    {
        // Two animations, 0 and 1, of 20-pixel frames. The clipping test counts on both: its edges
        // follow from the 20 pixels, and animation 2 is the first one past the end.
        SpriteBank bank = squareBank(2, 20, 4);
        HudControlRecord root = control("root", 100, 100);
        root.sprite = file("data/2d/bank.bsprite", buildSpriteBank(bank));
        root.blinkPeriod = 1000;
        // The alpha at the top of the blink is 255 * percent / 100: 100 gives 255 and 1500 gives
        // 3825.
        root.blinkPeak = peakPercent;
        return push(root);
    }

    int Lists = 0;
};

} // namespace

// Checks how a stored position becomes a default and then an absolute one. The expected numbers
// rest on a window of 1024 by 600 pixels and a layout 1085 wide.
TEST_F(HUDControlTest, PlacementFollowsNamesScalesAndTheWindow)
{
    HudControlRecord root = control("root");
    root.children.push_back(control("Reticle", 10, 10));
    // Stored far from "Reticle" on purpose: both must end at the same centre, which shows that the
    // stored x of a reticle is not used.
    root.children.push_back(control("ReticleTurret", 900, 10));
    root.children.push_back(control("ClickableObject", 700, 100));
    root.children.push_back(control("Layout", 512, 0));
    root.children.push_back(control("Fire", 100, 200));
    root.children.push_back(control("Right", 1085, 0));
    HudControlRecord scaled = control("Half", 10, 20);
    scaled.scaleX = scaled.scaleY = 50;
    HudControlRecord inner = control("Quarter", 10, 20);
    // Scales are percentages and multiply down the tree: 50 % inside 50 % makes 25 %.
    inner.scaleX = inner.scaleY = 50;
    scaled.children.push_back(inner);
    root.children.push_back(scaled);
    HUDControl* tree = push(root);
    ASSERT_NE(tree, nullptr);

    // The reticles and the marker start at the window's centre; like every x right of 500,
    // it is then stretched from the 1085-wide layout: about 483.2 on a 1024-pixel window.
    const float centre = 512.f * 1024.f / 1085.f;
    for (const char* name : {"Reticle", "ReticleTurret"})
    {
        const HUDControl* reticle = engine().FindControlByName(name);
        ASSERT_NE(reticle, nullptr) << name;
        EXPECT_NEAR(reticle->GetDefaultPosition().X, centre, 0.01f) << name;
        EXPECT_NEAR(reticle->GetDefaultPosition().X, 483.2f, 0.05f) << name;
        EXPECT_EQ(reticle->GetDefaultPosition().Y, 300.f) << name;
    }
    // The marker shares the reticles' x whatever the list says (700 here), but not their y: it
    // comes out at 80, not at 300.
    EXPECT_NEAR(engine().FindControlByName("ClickableObject")->GetDefaultPosition().X, centre, 0.01f);
    EXPECT_EQ(engine().FindControlByName("ClickableObject")->GetDefaultPosition().Y, 80.f);
    // The same x from a layout is stretched.
    EXPECT_NEAR(engine().FindControlByName("Layout")->GetDefaultPosition().X, 512.f * 1024.f / 1085.f, 0.01f);
    EXPECT_EQ(engine().FindControlByName("Fire")->GetDefaultPosition().Y, 210.f);
    // The right edge of the layout lands on the right edge of the window: 1085 * 1024 / 1085 =
    // 1024.
    EXPECT_NEAR(engine().FindControlByName("Right")->GetDefaultPosition().X, 1024.f, 0.01f);

    const HUDControl* quarter = engine().FindControlByName("Quarter");
    EXPECT_EQ(quarter->GetScaleX(), 25);
    EXPECT_EQ(quarter->GetScaleY(), 25);
    // The stored position is divided by the combined scale, not by the control's own: 10 * 100 /
    // 25 = 40 and 20 * 100 / 25 = 80. Both x values here are under 500, so the window's stretch
    // does not touch them.
    EXPECT_EQ(quarter->GetDefaultPosition(), HUDControl::Point(40.f, 80.f));
    EXPECT_EQ(engine().FindControlByName("Half")->GetDefaultPosition(), HUDControl::Point(20.f, 40.f));
    // The child sits at its parent's absolute position plus its own.
    EXPECT_EQ(quarter->GetAbsolutePosition(), HUDControl::Point(60.f, 120.f));
}

// A scale of 0 is kept as it is, and the floating-point division by it gives infinity or NaN
// instead of stopping. The test then takes the control through whole frames with that position.
TEST_F(HUDControlTest, AZeroScaleDividesAndTheControlStillUpdatesAndDraws)
{
    SpriteBank bank = squareBank(2, 20, 4);
    const int sprite = file("data/2d/bank.bsprite", buildSpriteBank(bank));
    HudControlRecord root = control("root");
    HudControlRecord flat = control("Flat", 10, 0);
    flat.scaleX = flat.scaleY = 0;
    flat.sprite = sprite;
    root.children.push_back(flat);
    HUDControl* tree = push(root);
    ASSERT_NE(tree, nullptr);
    const HUDControl* zero = engine().FindControlByName("Flat");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->GetScaleX(), 0);
    // 100 × 10 / 0 and 100 × 0 / 0.
    EXPECT_TRUE(std::isinf(zero->GetDefaultPosition().X));
    EXPECT_TRUE(std::isnan(zero->GetDefaultPosition().Y));
    // Under the sanitizers: no conversion that such a position breaks.
    auto* driver = new RecordingDriver();
    {
        // The renderer holds the driver's pointer, so it lives in an inner scope and is gone
        // before the driver is dropped.
        ASprite::Renderer quads(-1, driver);
        for (int frame = 0; frame < 3; ++frame)
        {
            engine().Update(33);
            quads.Begin();
            engine().Render(1.f, false);
            // Counted between Begin and End, while the frame's quads are still in the batch. The
            // sprite has to be queued even though its position is not finite.
            EXPECT_GT(quads.GetVertexCount(), 0);
            quads.End();
        }
    }
    driver->drop();
}

TEST_F(HUDControlTest, EachTypeMakesItsClassAndDamagedListsStopTheLoad)
{
    HudControlRecord root = control("root");
    // Each type with the extra data its class reads after the common record. Types 0 and 7 are
    // written with none.
    const struct
    {
        int type;
        std::string extra;
    } kinds[] = {{0, ""},
                 {1, hudDigitsExtra(10, false, 3, 7)},
                 {6, hudReticleExtra(50)},
                 {7, ""},
                 {8, hudStickExtra(HudStickExtra())},
                 {9, hudTipExtra("tip")},
                 {10, hudPadExtra(HudPadExtra())}};
    for (const auto& k : kinds)
    {
        HudControlRecord c = control("type" + std::to_string(k.type));
        c.type = k.type;
        c.extra = k.extra;
        root.children.push_back(c);
    }
    HUDControl* tree = push(root);
    ASSERT_NE(tree, nullptr);
    // An entry that failed to load would end the list there, so the full count shows that all
    // seven were accepted before the casts look at their classes.
    EXPECT_EQ(tree->GetChildCount(), 7);
    EXPECT_NE(dynamic_cast<ClickableObject*>(engine().FindControlByName("type0")), nullptr);
    EXPECT_NE(dynamic_cast<Digits*>(engine().FindControlByName("type1")), nullptr);
    EXPECT_NE(dynamic_cast<ReticleTargetter*>(engine().FindControlByName("type6")), nullptr);
    EXPECT_NE(dynamic_cast<Thumbstick*>(engine().FindControlByName("type7")), nullptr);
    EXPECT_NE(dynamic_cast<ThumbstickBase*>(engine().FindControlByName("type8")), nullptr);
    EXPECT_NE(dynamic_cast<ThumbstickTip*>(engine().FindControlByName("type9")), nullptr);
    EXPECT_NE(dynamic_cast<TouchPad*>(engine().FindControlByName("type10")), nullptr);
    EXPECT_EQ(engine().FindControlByType(8), engine().FindControlByName("type8"));
    engine().PopAll();

    // An unknown type ends the load: what came before stays.
    HudControlRecord unknown = control("root");
    unknown.children = {control("first"), control("odd"), control("never")};
    // Only the middle child gets the unknown type. "first" is already attached when it is met, and
    // "never" behind it is not loaded, which leaves one child.
    unknown.children[1].type = 5;
    // The loader reports to standard output. GoogleTest allows one capture at a time, so each one
    // is closed with GetCapturedStdout before the next begins.
    testing::internal::CaptureStdout();
    tree = push(unknown);
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetChildCount(), 1);
    EXPECT_NE(log.find("unknown control type 5"), std::string::npos);
    // With no screen left, a null root after the next pushes can only mean that the list was
    // refused, not that an older screen is still answering.
    engine().PopAll();

    // Interaction lists shorter than the kinds, script parameters short of the ids, a child
    // count beyond the list, a cut record: each is refused.
    HudControlRecord shortNames = control("root");
    // Two kinds and two anchors but a single subject: the second interaction has no subject to
    // read.
    shortNames.kinds = {0, 1};
    shortNames.anchors = {"a", "b"};
    shortNames.subjects = {"a"};
    shortNames.param1 = shortNames.param2 = shortNames.param3 = {1, 1};
    HudControlRecord shortParams = control("root");
    // Two script ids with one parameter, so the second id has none.
    shortParams.scriptIds = {0, 0};
    shortParams.scriptParams = {0};
    HudControlRecord badCount = control("root");
    // Writes a false count into a list that holds no children. Unlike the two lists above, this
    // one keeps its root: only the children are given up, and the push returns a control with
    // none.
    badCount.storedChildCount = 1000000;
    for (const HudControlRecord& damaged : {shortNames, shortParams})
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(push(damaged), nullptr);
        log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("is damaged"), std::string::npos);
    }
    testing::internal::CaptureStdout();
    tree = push(badCount);
    log = testing::internal::GetCapturedStdout();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetChildCount(), 0);
    EXPECT_NE(log.find("child count 1000000"), std::string::npos);
    engine().PopAll();

    const std::string whole = buildHudList(control("cut"));
    // Nine bytes are missing from the end, so the record stops before its last fields. The file is
    // loaded by CreateAndLoadControl and not by push(), hence the separate index() call.
    const int cut = file("data/hud/cut.hud", whole.substr(0, whole.size() - 9));
    index();
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine().CreateAndLoadControl(cut, 0), nullptr);
    // The output is taken only to close the capture; its wording is not checked here.
    testing::internal::GetCapturedStdout();
}

// Overfills the lists of one control and expects the surplus to be left out while the control
// itself still loads.
TEST_F(HUDControlTest, ExtraChildrenScriptsAndInteractionsAreDropped)
{
    HudControlRecord root = control("root");
    for (int i = 0; i < hud::ChildCapacity + 2; ++i)
        root.children.push_back(control("child" + std::to_string(i)));
    // Ten of each where eight fit. The interactions name child0 and child1, which both exist, so
    // the two that are missing later were dropped for their number and not for their names.
    for (int i = 0; i < 10; ++i)
    {
        root.scriptIds.push_back(0);
        root.scriptParams.push_back(i);
        root.kinds.push_back(2);
        root.anchors.push_back("child0");
        root.subjects.push_back("child1");
        root.param1.push_back(1);
        root.param2.push_back(1);
        root.param3.push_back(1);
    }
    // Its anchor "kid" can be found but its subject cannot, and one missing end is enough to drop
    // the interaction. It hangs under child0, which is within the capacity and so is loaded.
    HudControlRecord unresolved = control("lonely");
    unresolved.children.push_back(control("kid"));
    unresolved.kinds = {2};
    unresolved.anchors = {"kid"};
    unresolved.subjects = {"nobody"};
    unresolved.param1 = unresolved.param2 = unresolved.param3 = {0};
    root.children[0].children.push_back(unresolved);
    testing::internal::CaptureStdout();
    HUDControl* tree = push(root);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetChildCount(), hud::ChildCapacity);
    EXPECT_EQ(tree->GetScriptCount(), 8);
    EXPECT_EQ(tree->GetInteractionCount(), 8);
    EXPECT_NE(log.find("the extra child is dropped"), std::string::npos);
    EXPECT_EQ(engine().FindControlByName("lonely")->GetInteractionCount(), 0);
    // This expectation needs a ChildCapacity of at most 9; with a larger one, child9 would be
    // kept.
    EXPECT_EQ(engine().FindControlByName("child9"), nullptr);
}

TEST_F(HUDControlTest, AFireButtonRaisesItsEventWhileTouchedButNotWhileCustomising)
{
    // Raises HUD event 7 on every update while touched.
    const int automat = file("data/automat/fire.sa", hudFireAutomat(7));

    HudControlRecord button = control("FireButton", 100, 100);
    button.automat = automat;
    button.zoneWidth = button.zoneHeight = 40;
    HUDControl* tree = push(button);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->GetAutomat(), nullptr);
    EXPECT_TRUE(tree->GetAutomat()->IsEntered());

    // An update without a touch comes first, to show that the automat does not fire by itself.
    engine().Update(33);
    EXPECT_FALSE(hud().DetectEvent(7, false));
    Touches.put(0, 110.f, 110.f);
    engine().Update(33); // touched: to the firing state
    engine().Update(33); // the firing state's update raises the event
    // The second argument says whether the event is consumed. This call clears event 7, so the
    // next one finds nothing until another update raises it again.
    EXPECT_TRUE(hud().DetectEvent(7, true));
    EXPECT_FALSE(hud().DetectEvent(7, false));
    engine().Update(33);
    EXPECT_TRUE(hud().DetectEvent(7, true));

    // The finger is still down here, so only the customising mode can keep the event from being
    // raised.
    hud().SetCustomizingInterface(true);
    engine().Update(33);
    EXPECT_FALSE(hud().DetectEvent(7, false));
    // Instruction 214 raises the HUD event given as its parameter without going through the
    // automat. It is held back as well, so the block covers direct instructions and not just the
    // button's own states.
    tree->ProcessScriptInstruction(214, 7, nullptr);
    EXPECT_FALSE(hud().DetectEvent(7, false));
    hud().SetCustomizingInterface(false);
    tree->ProcessScriptInstruction(214, 7, nullptr);
    EXPECT_TRUE(hud().DetectEvent(7, true));
    // Event ids outside the table are never raised.
    hud().SetEvent(hud::EventCount);
    EXPECT_FALSE(hud().DetectEvent(hud::EventCount, false));
}

TEST_F(HUDControlTest, ConditionsAnswerFromTheControlAndConsumeButtonEvents)
{
    HudStateFields fields;
    // The conditions take their event ids from the state: 306 and 307 look for button event 5, and
    // 308 looks for HUD event 9.
    fields.event = 5;
    fields.hudEvent = 9;
    AutomatState state;
    state.type = hud::HudStateType;
    state.extra = hudStateExtra(fields);
    const int automat = file("data/automat/c.sa", buildStateAutomat({state}));
    HudControlRecord root = control("root");
    root.automat = automat;
    // Conditions 309 and 312 answer from these two values: 1 makes the first true and 0 makes the
    // second false.
    root.value309 = 1;
    root.value312 = 0;
    root.dragThreshold = 5;
    root.linked = "other";
    root.children.push_back(control("other"));
    HUDControl* tree = push(root);
    ASSERT_NE(tree, nullptr);
    const StateAutomat::State& s = *tree->GetAutomat()->GetCurrentState();

    tree->ProcessScriptInstruction(213, 5, nullptr);
    EXPECT_TRUE(tree->SA_CheckCondition(s, 306));
    EXPECT_FALSE(tree->SA_CheckCondition(s, 306)); // consumed
    tree->ProcessScriptInstruction(215, 5, nullptr);
    EXPECT_TRUE(tree->SA_CheckCondition(s, 307));
    hud().SetEvent(9);
    EXPECT_TRUE(tree->SA_CheckCondition(s, 308));
    EXPECT_TRUE(tree->SA_CheckCondition(s, 308)); // not consumed
    EXPECT_TRUE(tree->SA_CheckCondition(s, 309));
    EXPECT_FALSE(tree->SA_CheckCondition(s, 312));
    EXPECT_TRUE(tree->SA_CheckCondition(s, 24));
    EXPECT_TRUE(tree->SA_CheckCondition(s, 316));
    EXPECT_TRUE(tree->SA_CheckCondition(s, 315));
    tree->ProcessScriptInstruction(64, 0, nullptr); // deactivate child 0 = the linked control
    EXPECT_FALSE(tree->SA_CheckCondition(s, 315));
    EXPECT_FALSE(tree->SA_CheckCondition(s, 316));
    EXPECT_FALSE(tree->SA_CheckCondition(s, 317));
    // No sprite: the animation counts as over, through 18 and through −1.
    EXPECT_TRUE(tree->SA_CheckCondition(s, 18));
    EXPECT_TRUE(tree->SA_CheckCondition(s, -1));
    // An id that no condition has answers false, so a transition that depends on it is not taken.
    EXPECT_FALSE(tree->SA_CheckCondition(s, 999));
    EXPECT_FALSE(tree->SA_CheckCondition(s, 314));

    // An automat that runs to its end switches its control off.
    tree->GetAutomat()->RequestTransitionTo(-1);
    engine().Update(33);
    EXPECT_FALSE(tree->IsActive());
    tree->ProcessScriptInstruction(0, 0, nullptr);
    EXPECT_TRUE(tree->IsActive());
}

// Sends instructions straight to the root and reads their effect on the root, its children, the
// gameplay state and the engine. The order matters, since later steps undo what earlier ones hid
// or switched off.
TEST_F(HUDControlTest, ScriptsRunOnChildrenLinkedControlsAndTheirOwnControl)
{
    HudControlRecord root = control("root");
    root.scriptIds = {125, 65};
    root.scriptParams = {0, 0};
    root.children = {control("a"), control("b")};
    HUDControl* tree = push(root);
    ASSERT_NE(tree, nullptr);
    HUDControl* a = engine().FindControlByName("a");
    HUDControl* b = engine().FindControlByName("b");
    // The parameter of 128 is a child's index, so 1 hides "b" and leaves "a" as it was.
    tree->ProcessScriptInstruction(128, 1, nullptr);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    tree->ProcessScriptInstruction(128, 7, nullptr); // no child 7: nothing
    tree->ProcessScriptInstruction(246, 0, nullptr);
    EXPECT_TRUE(b->IsVisible());
    tree->ProcessScriptInstruction(172, 0, nullptr); // hide self, deactivate every child
    EXPECT_FALSE(tree->IsVisible());
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(b->IsActive());
    // Reaches a child that 172 had just deactivated: parameter 1 picks "b" and switches it on
    // again.
    tree->ProcessScriptInstruction(2, 1, nullptr);
    EXPECT_TRUE(b->IsActive());
    tree->ProcessScriptInstruction(242, 0, nullptr);
    EXPECT_TRUE(tree->IsVisible());
    tree->ProcessScriptInstruction(240, 12, nullptr);
    EXPECT_EQ(Play.GetWorldToLoad(), 12);
    tree->ProcessScriptInstruction(186, 99, nullptr);
    // The instruction leaves a request with the engine. No update runs in this test, so the
    // request is still there to be counted.
    EXPECT_EQ(engine().GetRequestCount(), 1);
}

// The gameplay state's leaving operations, counted.
class LeavingGameplay : public HudGameplay
{
public:
    // Both overrides just note their names, so the test can check which operation was called and
    // in what order without leaving a world.
    void QuitToMenu() override { Calls.push_back("QuitToMenu"); }
    void RestartWorld() override { Calls.push_back("RestartWorld"); }
    std::vector<std::string> Calls;
};

TEST_F(HUDControlTest, QuitAndRestartInstructionsReachTheGameplayState)
{
    LeavingGameplay leaving;
    // Instructions find the gameplay state through this static pointer, so it is exchanged before
    // any of them runs.
    Gameplay::s_instance = &leaving;
    HUDControl* tree = push(control("root"));
    ASSERT_NE(tree, nullptr);
    tree->ProcessScriptInstruction(187, 0, nullptr);
    EXPECT_EQ(leaving.Calls, std::vector<std::string>{"QuitToMenu"});
    // The quit also asks the engine to pop every screen.
    EXPECT_EQ(engine().GetRequestCount(), 1);
    tree->ProcessScriptInstruction(203, 0, nullptr);
    EXPECT_EQ(leaving.Calls, (std::vector<std::string>{"QuitToMenu", "RestartWorld"}));
    // Still the one request from the quit: a restart adds none.
    EXPECT_EQ(engine().GetRequestCount(), 1);
    Gameplay::s_instance = &Play;
}

// The two controls link each other, and running root's list leads back to root's list, which would
// go on without end if the depth were not limited.
TEST_F(HUDControlTest, ScriptsThatRunThemselvesAreCutAtAFixedDepth)
{
    HudControlRecord root = control("root");
    root.scriptIds = {172, 213};
    root.scriptParams = {0, 4};
    root.linked = "other";
    HudControlRecord other = control("other");
    other.linked = "root";
    other.scriptIds = {6};
    other.scriptParams = {0};
    root.children.push_back(other);
    HUDControl* tree = push(root);
    ASSERT_NE(tree, nullptr);
    testing::internal::CaptureStdout();
    tree->PerformScripts();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("script instructions nested 16 deep; instruction 172 is skipped"), std::string::npos);
    // The rest of each list still ran.
    EXPECT_TRUE(tree->DetectButtonEvent(4, true));
    // The depth is counted in one static shared by all controls. If it did not return to 0, later
    // scripts would start with part of the 16 levels already used up.
    EXPECT_EQ(HUDControl::s_instructionDepth, 0);
}

TEST_F(HUDControlTest, BlinkingFadesOnceOrPulsesAndClippingShowsPartOfTheSprite)
{
    HUDControl* tree = blinkingSprite(100);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->GetAnimObject(), nullptr);
    EXPECT_EQ(tree->GetWidth(), 20);
    // The list gives no zone size, so the touch zone takes the sprite's width.
    EXPECT_EQ(tree->GetZoneWidth(), 20);

    // One fade-out over 1000 ms: from the peak to 0 in the first half, then not drawn, then
    // transparent and no longer blinking.
    tree->StartBlink(0);
    const struct
    {
        int dt;
        int alpha;
        int mode;
    } steps[] = {{0, 255, 0}, {250, 127, 0}, {250, 0, 0}, {400, 0, 0}, {200, 0, -1}};
    // The steps add up: after 250 ms the fade is halfway through its 500 ms, and 127.5 is cut to
    // 127; at 500 it reaches 0; 900 is in the hidden half; 1100 is past the period, and the mode
    // becomes -1.
    for (const auto& step : steps)
    {
        engine().Update(step.dt);
        tree->Render();
        EXPECT_EQ(tree->GetAlpha(), step.alpha) << step.dt;
        EXPECT_EQ(tree->GetBlinkMode(), step.mode) << step.dt;
    }

    // A pulse's alpha is limited by its peak, which may exceed 255.
    tree->StopBlink();
    // Stopping brings back full opacity, although the finished fade had left the alpha at 0.
    EXPECT_EQ(tree->GetAlpha(), 255);

    // The left 25 % of the 20-pixel frame around (100, 100): 90 to 95.
    tree->SetClip(hud::ClipLeft, 0.25f);
    EXPECT_EQ(tree->GetClipRect().left, 90);
    EXPECT_EQ(tree->GetClipRect().right, 95);
    EXPECT_EQ(tree->GetClipRect().top, 90);
    // A new clip replaces the last one, and sides can be combined. Half of 20 pixels from the
    // right and from the bottom starts at 90 + 10 = 100 on both axes.
    tree->SetClip(hud::ClipRight | hud::ClipBottom, 0.5f);
    EXPECT_EQ(tree->GetClipRect().left, 100);
    EXPECT_EQ(tree->GetClipRect().top, 100);
    EXPECT_TRUE(tree->GetAnimObject()->GetSprite().IsClipOn());

    // SetAnim past the last animation plays animation 0.
    tree->SetAnim(1, 1);
    EXPECT_EQ(tree->GetCurrentAnim(), 1);
    tree->SetAnim(2, 1);
    EXPECT_EQ(tree->GetCurrentAnim(), 0);
    // With a negative animation the loop ends up 0, even though 1 is passed.
    tree->SetAnim(-1, 1);
    EXPECT_EQ(tree->GetCurrentAnimLoop(), 0);
}

TEST_F(HUDControlTest, APulseDrawsTheSpriteAgainForEvery255OfItsAlpha)
{
    // A peak of 1500 %: alpha up to 3825.
    HUDControl* tree = blinkingSprite(1500);
    ASSERT_NE(tree, nullptr);
    tree->StartBlink(1);
    auto* driver = new RecordingDriver();
    {
        ASprite::Renderer quads(-1, driver);
        // At the top of the pulse: 3825 of alpha, fifteen draws of a quad.
        quads.Begin();
        tree->Render();
        // No update has run, so the pulse starts at its peak: 3825 / 255 = 15 draws, each a quad
        // of two triangles with six vertices.
        EXPECT_EQ(tree->GetAlpha(), 3825);
        EXPECT_EQ(quads.GetVertexCount(), 6 * 15);
        quads.End();
    }
    driver->drop();
}

TEST_F(HUDControlTest, APulsePeakFromTheListIsHeldAt255Draws)
{
    // 100000 % would be an alpha of 255000 and a thousand draws a frame; the list's peak is held
    // at 255 x 255 (255 draws), and one just under it is kept as given.
    struct Case
    {
        // The alpha is 255 * percent / 100 up to the limit, and the draws are the alpha / 255:
        // 25400 gives 64770 and 254 draws. The largest int is among the cases because multiplying
        // it by 255 in 32 bits would overflow.
        int percent, alpha, draws;
    };
    for (const Case c : {Case{25500, 65025, 255}, Case{100000, 65025, 255}, Case{2147483647, 65025, 255},
                         Case{25400, 64770, 254}})
    {
        HUDControl* tree = blinkingSprite(c.percent);
        ASSERT_NE(tree, nullptr);
        tree->StartBlink(1);
        // Far above every peak in the table, so the alpha read after Render must come from the
        // limit and not from what was set.
        tree->SetAlpha(0x7FFFFFFF);
        auto* driver = new RecordingDriver();
        {
            ASprite::Renderer quads(-1, driver);
            quads.Begin();
            tree->Render();
            EXPECT_EQ(tree->GetAlpha(), c.alpha) << c.percent;
            // The batch is ended before the draws are added up, so that the last sprites are among
            // them. The vertex count used in the test above would miss batches that were already
            // flushed.
            quads.End();
        }
        // The batcher flushes as it fills: its draws hold two triangles a sprite.
        std::uint32_t triangles = 0;
        for (const RecordedDraw& draw : driver->Draws)
            triangles += draw.PrimitiveCount;
        EXPECT_EQ(triangles, 2u * c.draws) << c.percent;
        driver->drop();
    }
}

// Checks interaction kind 3, whose first parameter is the distance to keep: 10 pixels here.
TEST_F(HUDControlTest, PullingMovesTheSubjectTowardsTheAnchor)
{
    HudControlRecord root = control("root");
    root.kinds = {3};
    root.anchors = {"anchor"};
    root.subjects = {"subject"};
    root.param1 = {10};
    root.param2 = {0};
    root.param3 = {0};
    root.children = {control("anchor", 0, 0), control("subject", 100, 0)};
    HUDControl* tree = push(root);
    ASSERT_NE(tree, nullptr);
    // Shows that both names were found among the children; an interaction with a missing end would
    // have been dropped and nothing would move.
    ASSERT_EQ(tree->GetInteractionCount(), 1);
    // Speed 0: the subject is put at the distance from the anchor at once.
    engine().Update(33);
    // The subject started 100 pixels to the right and stops 10 short of the anchor, on the side it
    // came from.
    EXPECT_NEAR(engine().FindControlByName("subject")->GetAbsolutePosition().X, 10.f, 1e-3f);
    // While held, the subject is left out of the pull. It is put at 50, well beyond the distance
    // of 10, so a pull that still worked would show as a move.
    engine().FindControlByName("subject")->SetHoldInteractions(true);
    engine().FindControlByName("subject")->SetAbsolutePosition(HUDControl::Point(50.f, 0.f));
    engine().Update(33);
    EXPECT_EQ(engine().FindControlByName("subject")->GetAbsolutePosition().X, 50.f);
}
