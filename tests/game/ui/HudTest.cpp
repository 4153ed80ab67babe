// The HUD controller: the element slots, the reset six frames after the start with the skip
// event, the pause refused while the player's controls are restricted.

#include <vector>

#include "game/ui/HUDWidgets.h"
#include "game/world/Gameplay.h"
#include "game/sound/SoundManager.h"
#include "tests/game/ui/HudControllerFixture.h"

using namespace tarn::test;

namespace {

class HudTest : public HudControllerFixture
{
};

} // namespace

TEST_F(HudTest, TheSixthFrameAfterTheStartResetsTheSlotsAndEvents)
{
    Hud& hud = start();
    Level.Started = false;
    hud.DesactivateElement(6);
    hud.StartBlink(3);
    hud.SetEvent(9);
    hud.Update(33);
    EXPECT_EQ(hud.GetFramesSinceStart(), 0);

    Level.Started = true;
    for (int frame = 1; frame <= 5; ++frame)
    {
        hud.Update(33);
        EXPECT_EQ(hud.GetFramesSinceStart(), frame);
    }
    EXPECT_EQ(hud.GetHudElementState(6), Hud::k_elementInactive);
    EXPECT_TRUE(hud.DetectEvent(9, false));
    // A skip raised during the first five frames starts the fade on the sixth.
    hud.SetEvent(24);
    hud.Update(33);
    EXPECT_EQ(hud.GetFramesSinceStart(), 6);
    EXPECT_EQ(hud.GetSkipFade(), 5.f);
    EXPECT_FALSE(hud.DetectEvent(9, false));
    EXPECT_FALSE(hud.DetectEvent(24, false));
    for (int slot = 0; slot < Hud::k_elementCount; ++slot)
        EXPECT_EQ(hud.GetHudElementState(slot), Hud::k_elementActive) << slot;

    // While the intro screen shows the count stays back.
    Game.IntroScreen = true;
    hud.Update(33);
    EXPECT_EQ(hud.GetFramesSinceStart(), -30);
}

TEST_F(HudTest, ElementSlotsAndTheirStates)
{
    Hud& hud = start();
    ASSERT_EQ(hud.GetElementControl(6), control("Fire"));
    ASSERT_EQ(hud.GetElementControl(0), control("Thumbstick_move"));
    hud.SetHudElementState(6, Hud::k_elementInactive);
    EXPECT_FALSE(control("Fire")->IsActive());
    EXPECT_FALSE(control("Fire")->IsVisible());
    // Unknown states and slots change nothing.
    hud.SetHudElementState(6, 3);
    EXPECT_EQ(hud.GetHudElementState(6), Hud::k_elementInactive);
    for (int slot : {-1, 9, 100})
    {
        hud.SetHudElementState(slot, Hud::k_elementBlinking);
        hud.ResetElement(slot);
        EXPECT_EQ(hud.GetHudElementState(slot), 0) << slot;
        EXPECT_EQ(hud.GetElementControl(slot), nullptr) << slot;
    }
    hud.SetHudElementState(3, Hud::k_elementBlinking);
    EXPECT_EQ(control("crouch")->GetBlinkMode(), 1);

    // The states survive a layout change; scheme 1 moves with the container.
    hud.ChangeHUD(1);
    EXPECT_EQ(hud.GetElementControl(0), control("MoveThumbstickContainer"));
    EXPECT_EQ(hud.GetHudElementState(6), Hud::k_elementInactive);
    EXPECT_FALSE(control("Fire")->IsActive());
    EXPECT_EQ(control("crouch")->GetBlinkMode(), 1);
}

// The controls are restricted while the player's character is in a scripted cut-scene or leaves
// cover to the front (its in-cut-scene flag, set by scripts and by the cover exit).
TEST_F(HudTest, APauseWhileControlsAreRestrictedOnlyReleasesTheTrigger)
{
    Hud& hud = start();
    Player.m_inCutscene = true;
    hud.Pause(true, true);
    EXPECT_FALSE(Game.IsPaused());
    EXPECT_EQ(Player.count("ReleaseTrigger"), 1);

    Player.m_inCutscene = false;
    hud.Pause(true, false);
    EXPECT_TRUE(Game.IsPaused());
    hud.UnPause(false);
    EXPECT_FALSE(Game.IsPaused());
}

TEST_F(HudTest, ResumingFromThePauseMenuResumesTheSoundsOnlyWithTheFocus)
{
    class ResumeCounter : public SoundManager
    {
    public:
        void ResumeAllSounds(EPauseType) override { ++Resumed; }
        int Resumed = 0;
    };
    ResumeCounter sounds;
    SoundManager::s_instance = &sounds;
    Hud& hud = start();
    const struct
    {
        bool focus;
        bool popMenus;
        int resumed;
    } cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.focus << c.popMenus);
        // The state has no focus until it gains it (here without a world to start); the
        // cases come in that order.
        if (c.focus && !Game.HasFocus())
        {
            Game.WorldPtr = nullptr;
            Game.FocusGain();
            Game.WorldPtr = &Level;
        }
        ASSERT_EQ(Game.HasFocus(), c.focus);
        sounds.Resumed = 0;
        hud.Pause(true, true);
        hud.UnPause(c.popMenus);
        EXPECT_FALSE(Game.IsPaused());
        EXPECT_EQ(sounds.Resumed, c.resumed);
    }
    SoundManager::s_instance = nullptr;
}

TEST_F(HudTest, EventIdsOutsideTheTableAreIgnored)
{
    Hud& hud = start();
    for (int id : {-1, hud::EventCount, 1 << 30})
    {
        hud.SetEvent(id);
        EXPECT_FALSE(hud.DetectEvent(id, true)) << id;
    }
}

TEST_F(HudTest, AReusedHudResetsOnlyItsActionIconsAndSlots)
{
    Hud& hud = start(1, false);
    HUDEngine* engine = hud.GetHUDEngine();
    hud.ActivateActionButton(2, 0, 100);
    hud.DesactivateElement(6);
    hud.LoadBeforeWorld(false);
    EXPECT_EQ(hud.GetActionIcon(0), -1);
    EXPECT_EQ(hud.GetHudElementState(6), Hud::k_elementActive);
    EXPECT_EQ(hud.GetElementControl(6), nullptr);

    hud.LoadAfterWorld(Level);
    EXPECT_EQ(hud.GetHUDEngine(), engine);
    EXPECT_EQ(hud.GetCurrentLayout(), 1);
    EXPECT_EQ(hud.GetElementControl(6), control("Fire"));
    EXPECT_EQ(hud.GetAttachedCharacter(), &Player);
}

TEST_F(HudTest, ALayoutChangeShowsTheRememberedActionButtons)
{
    Hud& hud = start();
    hud.ActivateActionButton(4, 2, 300);
    hud.ChangeHUD(2);
    EXPECT_EQ(hud.GetCurrentLayout(), 2);
    ASSERT_NE(control("Action2"), nullptr);
    EXPECT_TRUE(control("Action2")->IsActive());
    EXPECT_FALSE(control("Action1")->IsActive());
    hud.RemoveHUD();
    EXPECT_EQ(hud.GetCurrentLayout(), -1);
    EXPECT_EQ(hud.GetCurrentLayoutResource(), -1);
    EXPECT_EQ(hud.GetElementControl(6), nullptr);
}

// Each named control is the one a search of the layout's tree by name finds (the controls sit in
// groups under the root), and a layout without one of them leaves it unnamed rather than keeping
// the previous layout's: right-handed scheme 2 has no "airstrike_selector".
TEST_F(HudTest, NamedControlsAreTheTreesOwnInEveryLayout)
{
    Hud& hud = start();
    for (int scheme : {0, 1, 2, 0})
    {
        if (scheme != hud.GetCurrentLayout())
            hud.ChangeHUD(scheme);
        ASSERT_EQ(hud.GetCurrentLayout(), scheme);
        int found = 0;
        for (int i = 0; i < Hud::k_namedControlCount; ++i)
        {
            HUDControl* expected = control(Hud::s_controlNames[i]);
            EXPECT_EQ(hud.GetControl(static_cast<Hud::NamedControl>(i)), expected)
                << "scheme " << scheme << ", " << Hud::s_controlNames[i];
            found += expected != nullptr;
        }
        EXPECT_GE(found, 20) << scheme;
        EXPECT_EQ(hud.GetControl(Hud::k_airstrikeSelector) == nullptr, scheme == 2);
    }
}

TEST_F(HudTest, TheDrawFollowsTheStateOfTheFrame)
{
    Hud& hud = start();
    HUDControl* reticle = control("Reticle");
    ASSERT_NE(reticle, nullptr);

    // In play the reticle is switched on for the draw.
    reticle->DeActivate();
    hud.Render();
    EXPECT_TRUE(reticle->IsActive());

    // In a cut-scene, and while the player is dead, only overlays are drawn.
    reticle->DeActivate();
    hud.StartCutscene(true, true);
    hud.Render();
    EXPECT_FALSE(reticle->IsActive());
    hud.EndCutscene();
    Player.m_health = 0.f;
    hud.Render();
    EXPECT_FALSE(reticle->IsActive());
    // ... unless the interface is being customised.
    hud.SetCustomizingInterface(true);
    hud.Render();
    EXPECT_TRUE(reticle->IsActive());
    hud.SetCustomizingInterface(false);

    // A skip fade draws the fade alone.
    Player.m_health = 100.f;
    reticle->DeActivate();
    hud.SetEvent(24);
    for (int frame = 0; frame <= 6; ++frame)
        hud.Update(33);
    ASSERT_EQ(hud.GetSkipFade(), 5.f);
    hud.Render();
    EXPECT_FALSE(reticle->IsActive());
    EXPECT_EQ(control("flash_overlay")->GetAlpha(), 5);
}

TEST_F(HudTest, ACutSceneStopsTheMarkerTrackingButLeavesItsObjectAndVisibility)
{
    Hud& hud = start();
    auto* marker = dynamic_cast<ClickableObject*>(control("ClickableObject"));
    ASSERT_NE(marker, nullptr);
    RecordingCharacter object;
    marker->Activate();
    marker->SetObjectToTarget(&object);
    marker->SetPosToTarget(HUDControl::Point(40.f, 30.f));
    ASSERT_TRUE(marker->HasTargetPosition());
    ASSERT_TRUE(marker->IsVisible());
    hud.StartCutscene(true, true);
    EXPECT_FALSE(marker->IsActive());
    EXPECT_FALSE(marker->HasTargetPosition());
    EXPECT_EQ(marker->GetTargetNode(), nullptr);
    EXPECT_EQ(marker->GetTargetObject(), &object);
    EXPECT_TRUE(marker->IsVisible());
    hud.EndCutscene();
}

TEST_F(HudTest, ACheckpointReloadDuringACutSceneEndsTheArmsSceneAtOnce)
{
    class SceneArms : public FPArms
    {
    public:
        void EndCutScene(bool immediate) override { Ends.push_back(immediate); }
        std::vector<bool> Ends;
    };
    class ArmedPlayer : public RecordingCharacter
    {
    public:
        FPArms* GetFPArms() const override { return SceneRig; }
        FPArms* SceneRig = nullptr;
    };
    SceneArms arms;
    ArmedPlayer player;
    player.SceneRig = &arms;
    Level.Player = &player;
    Hud& hud = start();

    // Outside a cut scene the arms are left alone.
    hud.StartReloadCheckpoint();
    hud.EndReloadCheckpoint();
    EXPECT_TRUE(arms.Ends.empty());

    hud.StartCutscene(true, true);
    hud.StartReloadCheckpoint();
    EXPECT_EQ(arms.Ends, std::vector<bool>{true});
    EXPECT_FALSE(hud.IsInCutScene());
    hud.EndReloadCheckpoint();
    Level.Player = &Player;
}
