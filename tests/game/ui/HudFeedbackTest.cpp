// The HUD's feedback: the damage overlay fading after the missing health and the splatters by
// its thresholds, the flash white-out, the damage-direction markers (sector rounding, the
// sector count from the data), the hit mark, the touch and gyroscopic quick-time events with
// their thresholds, the countdown timer in single player and multiplayer, the objective
// target's bar; then, over an in-game movie loaded by the menu manager, the HUD's own menus,
// the mission objective labels, the objective text and the dialogue lines.

#include <cmath>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/GameSettings.h"
#include "game/app/Gyroscope.h"
#include "game/app/StringMgr.h"
#include "game/objects/WeaponRack.h"
#include "game/sound/SoundManager.h"
#include "game/ui/AnimObject.h"
#include "game/ui/HUDWidgets.h"
#include "game/ui/MenuAmmos.h"
#include "game/ui/MenuDialog.h"
#include "game/ui/MenuDisplayName.h"
#include "game/ui/MenuHUD.h"
#include "game/ui/MenuTrophy.h"
#include "game/world/Objective.h"
#include "game/world/SceneRoom.h"
#include "tests/game/ui/HudAimFixture.h"
#include "tests/game/ui/MenuManagerFixture.h"
#include "tests/support/FakeClock.h"
#include "tools/writers/HudArtWriter.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/SpriteBankWriter.h"

using namespace tarn::test;

namespace {

constexpr float Degrees = 3.14159265358979f / 180.f;

// The feedback's constants as the tests number them.
namespace fb {
constexpr int DamageStep = 50;     // (27, 31): 5 percent per call
constexpr int MarkerTime = 1000;   // (27, 32) ms
constexpr int Sectors = 8;         // (27, 33)
constexpr int HitDamage = 30;      // (27, 34)
constexpr int FlashFade = 300;     // (27, 39)
constexpr int TouchQte = 1;        // (50, 0)
constexpr int ShakeQte = 2;        // (50, 2)
constexpr int PitchUpQte = 3;      // (50, 3)
constexpr int OtherQte = 4;        // (50, 4)
constexpr int PitchDownQte = 6;    // (50, 6)
constexpr int QteEvent = 38;       // (57, 38)
constexpr int FlashMetatype = 791; // (38, 791)
constexpr int IconMetatype = 899;  // (38, 899)
constexpr int MetatypeIcon = 3;    // (71, 26)
constexpr int RackClass = 13;      // (21, 13)
constexpr int MultiRackClass = 18; // (21, 18)
constexpr int TakenMark = 22;      // (71, 22)
} // namespace fb

void feedbackConstants(ConstantsWriter& c, int sectors)
{
    aimConstants(c);
    c.set(27, 31, fb::DamageStep);
    c.set(27, 32, fb::MarkerTime);
    c.set(27, 33, sectors);
    c.set(27, 34, fb::HitDamage);
    c.set(27, 39, fb::FlashFade);
    for (int i = 1; i <= 6; ++i)
        c.set(50, i, i);
    c.set(50, 0, fb::TouchQte);
    c.set(38, 791, fb::FlashMetatype);
    c.set(38, 899, fb::IconMetatype);
    c.set(71, 26, fb::MetatypeIcon);
    c.set(21, 13, fb::RackClass);
    c.set(21, 18, fb::MultiRackClass);
    c.set(71, 22, fb::TakenMark);
}

// `anims` animations of `keyFrames` frames of two ticks each.
SpriteBank animBank(int anims, int keyFrames)
{
    SpriteBank bank = squareBank(keyFrames, 8, 1);
    bank.anims.clear();
    for (int a = 0; a < anims; ++a)
    {
        BankAnim anim;
        for (int f = 0; f < keyFrames; ++f)
        {
            BankAFrame frame;
            frame.frame = static_cast<std::uint16_t>(f);
            frame.duration = 2;
            anim.frames.push_back(frame);
        }
        bank.anims.push_back(anim);
    }
    return bank;
}

class FeedbackCharacter : public TestCharacter
{
public:
    int GetMaxHealthPoints() const override { return MaxHealth; }
    int GetNumAttackers() const override { return static_cast<int>(Attackers.size()); }
    Character* GetAttacker(int i) const override
    {
        return i >= 0 && i < static_cast<int>(Attackers.size()) ? Attackers[i] : nullptr;
    }
    int MaxHealth = 100;
    std::vector<Character*> Attackers;
};

class FeedbackObjectives : public ObjectiveEngine
{
public:
    int GetObjectiveCount() const override { return static_cast<int>(Objectives.size()); }
    Objective* GetObjective(int id) const override
    {
        return id >= 0 && id < static_cast<int>(Objectives.size()) ? Objectives[id] : nullptr;
    }
    Objective* GetCurrentObjective() const override { return Current; }
    std::vector<Objective*> Objectives;
    Objective* Current = nullptr;
};

class FeedbackWorld : public World
{
public:
    ObjectiveEngine* GetObjectiveEngine() const override { return const_cast<FeedbackObjectives*>(&Objectives); }
    int GetProgress() const override { return Progress; }
    int GetProgressMax() const override { return ProgressMax; }
    FeedbackObjectives Objectives;
    int Progress = 0;
    int ProgressMax = 0;
};

class RecordingSounds : public SoundManager
{
public:
    int PlayEx(int id, const korin::core::vector3d<float>*, bool, float, float, int, bool, void*, int) override
    {
        Played.push_back(id);
        return 0;
    }
    void Stop(int id, int fadeOutMs) override { Stopped.push_back({id, fadeOutMs}); }
    std::vector<int> Played;
    std::vector<std::pair<int, int>> Stopped;
};

// The HUD's feedback controls over a sprite layer of the test's own; a camera behind the
// player at the origin looking along +z; a working folder of the test's own (the profile
// saves into it).
class HudFeedbackTest : public ::testing::Test, public HudEnvironment
{
protected:
    void SetUp() override
    {
        setUp([](ConstantsWriter& c) { feedbackConstants(c, fb::Sectors); });
        std::filesystem::create_directories(Folder / "data");
        SavedWorkingFolder = std::filesystem::current_path();
        std::filesystem::current_path(Folder.path());
        SoundManager::s_instance = &Sounds;

        const int plain = file("data/2d/plain.bsprite", buildSpriteBank(animBank(8, 1)));
        const int splatters = file("data/2d/splatters.bsprite", buildSpriteBank(animBank(3, 4)));
        const int digits = file("data/2d/digits.bsprite", buildSpriteBank(squareBank(12, 8, 1)));
        auto sprite = [](HudControlRecord r, int bank) {
            r.sprite = bank;
            return r;
        };
        HudControlRecord root = hudNode("HUD", 3);
        HudControlRecord overlays = hudNode("overlays", 3);
        for (const char* name :
             {"damage_overlay", "flash_overlay", "damage_direction", "grenade_direction", "flash_grenade_direction"})
            overlays.children.push_back(sprite(hudNode(name, 3), plain));
        overlays.children.push_back(sprite(hudNode("damage_splatters", 3), splatters));
        root.children.push_back(overlays);
        HudControlRecord qte = hudNode("qte", 3);
        qte.children.push_back(sprite(hudNode("ClickableQTE", 0), plain));
        qte.children.push_back(sprite(hudNode("qte_success", 3, 10, 10), plain));
        qte.children.push_back(sprite(hudNode("hit_success_x", 3, 50, 60), plain));
        qte.children.push_back(hudNode("ReticleTargetter", 6, 512, 300, hudReticleExtra(50)));
        root.children.push_back(qte);
        HudControlRecord timer = hudNode("Timer", 3, 700, 20);
        timer.children.push_back(sprite(hudNode("TimerMin", 1, 0, 0, hudDigitsExtra(10, false, 2, 0)), digits));
        timer.children.push_back(sprite(hudNode("TimerSec", 1, 30, 0, hudDigitsExtra(10, false, 2, 0)), digits));
        root.children.push_back(timer);
        HudControlRecord bars = hudNode("bars", 3);
        for (const char* name : {"health_bar_target", "health_bar_target_background", "health_bar_target_icon"})
            bars.children.push_back(sprite(hudNode(name, 3), plain));
        root.children.push_back(bars);
        const int list = file("data/hud/feedback.hud", buildHudList(root));
        index();

        Driver = new RecordingDriver();
        Driver->onResize(korin::core::dimension2d<std::int32_t>(2048, 1200));
        Scene = new ProjectingScene(Driver);
        korin::scene::CCameraSceneNode* camera = new korin::scene::CCameraSceneNode(
            -1, korin::core::vector3d<float>(0.f, 0.f, -5.f), korin::core::vector3d<float>(0.f, 0.f, 0.f));
        Scene->getRootSceneNode()->addChild(camera);
        camera->drop();
        Scene->setActiveCamera(camera);
        camera->updateAbsolutePosition(false);
        Play.Scene = Scene;
        Play.TheWorld = &Level;

        // Without a menu manager this only sets the kind of game.
        hud().LoadBeforeWorld(Multiplayer);
        engine().Push(list, 0);
        Play.Controller.m_hudEngine = &engine();
        hud().InitHUDControls();
        hud().AttachCharacter(&Player);
        Player.m_health = 100.f;
    }

    void TearDown() override
    {
        if (GameSettings::GetInstance()->IsGyroscopicAiming())
            GameSettings::GetInstance()->ToggleGyroscopicAiming();
        App->setGyroscope(nullptr, false);
        Play.Controller.m_hudEngine = nullptr;
        Play.Scene = nullptr;
        Play.TheWorld = nullptr;
        Scene->drop();
        Driver->drop();
        SoundManager::s_instance = nullptr;
        std::filesystem::current_path(SavedWorkingFolder);
        tearDown();
    }

    HUDControl* control(const char* name) { return engine().FindControlByName(name); }

    // A point in the direction `degrees` from the camera's heading, ten units from the player.
    static korin::core::vector3d<float> pointAt(float degrees)
    {
        return korin::core::vector3d<float>(-10.f * std::sin(degrees * Degrees), 0.f, 10.f * std::cos(degrees * Degrees));
    }

    std::vector<int> litMarkers()
    {
        std::vector<int> lit;
        for (int i = 0; i < Hud::k_damageDirectionCount; ++i)
            if (hud().GetDamageDirection(i).remaining > 0)
                lit.push_back(i);
        return lit;
    }

    bool Multiplayer = false;
    std::filesystem::path SavedWorkingFolder;
    RecordingDriver* Driver = nullptr;
    ProjectingScene* Scene = nullptr;
    FeedbackWorld Level;
    FeedbackCharacter Player;
    RecordingSounds Sounds;
};

class HudFeedbackMultiplayerTest : public HudFeedbackTest
{
protected:
    void SetUp() override
    {
        Multiplayer = true;
        HudFeedbackTest::SetUp();
    }
};

} // namespace

TEST_F(HudFeedbackTest, TheOverlayFollowsTheMissingHealthAndTheSplattersItsThresholds)
{
    // At full health a displayed 40 percent fades by 5 percent a call down to 0.
    HUDControl* overlay = control("damage_overlay");
    HUDControl* splatters = control("damage_splatters");
    AnimObject* blood = splatters->GetAnimObject();
    hud().m_displayedDamage = 40.f;
    for (int call = 1; call <= 9; ++call)
    {
        hud().RefreshOverlays(33);
        const float expected = call < 8 ? 40.f - 5.f * call : 0.f;
        EXPECT_FLOAT_EQ(hud().m_displayedDamage, expected) << call;
        EXPECT_EQ(overlay->GetAlpha(), static_cast<int>(expected / 100.f * 255.f)) << call;
    }
    EXPECT_LT(blood->GetAnim(), 0);
    EXPECT_EQ(splatters->GetAlpha(), 0);

    // Health → the splatters' animation, key frame (raised only) and alpha.
    const struct
    {
        float health;
        bool animated;
        int keyFrame;
        int alpha;
    } steps[] = {
        {40.f, true, 0, 153},  // h 0.6: a random animation from its first frame
        {20.f, true, 2, 204},  // h 0.8: frame 4 × 0.6 = 2
        {30.f, true, 2, 178},  // h 0.7 asks for frame 1: not lowered
        {0.f, true, 3, 255},   // h 1.0: at most the last frame
        {60.f, true, 3, 76},   // h 0.4: fading while animated
        {80.f, false, -1, 0},  // h 0.2: the animation goes
        {65.f, false, -1, 0},  // h 0.35 without an animation shows nothing
    };
    for (const auto& s : steps)
    {
        Player.m_health = s.health;
        hud().RefreshDamage(33);
        EXPECT_EQ(blood->GetAnim() >= 0, s.animated) << s.health;
        if (s.animated)
        {
            EXPECT_LT(blood->GetAnim(), 3);
            EXPECT_EQ(blood->GetSprite().GetAFrame(blood->GetAnim(), static_cast<int>(blood->GetTime())), s.keyFrame)
                << s.health;
        }
        EXPECT_EQ(splatters->GetAlpha(), s.alpha) << s.health;
    }

    // The displayed damage moved towards each target by one step per call: up to 25 and
    // back down to 20 and up again.
    EXPECT_FLOAT_EQ(hud().m_displayedDamage, 25.f);
    hud().DamageOverlay_Hit();
    EXPECT_FLOAT_EQ(hud().m_displayedDamage, 55.f);
    hud().DamageOverlay_Hit();
    hud().DamageOverlay_Hit();
    EXPECT_FLOAT_EQ(hud().m_displayedDamage, 100.f);

    // God mode hides both; a character without a maximum health shows no damage.
    Player.m_health = 0.f;
    GameSettings::GetInstance()->ToggleGodMode();
    hud().RefreshDamage(33);
    EXPECT_EQ(overlay->GetAlpha(), 0);
    EXPECT_EQ(splatters->GetAlpha(), 0);
    GameSettings::GetInstance()->ToggleGodMode();
    Player.MaxHealth = 0;
    hud().RefreshDamage(33);
    EXPECT_FLOAT_EQ(hud().m_displayedDamage, 95.f);
    EXPECT_EQ(splatters->GetAlpha(), 0);

    hud().ClearDamage();
    EXPECT_EQ(hud().m_displayedDamage, 0.f);
    EXPECT_EQ(overlay->GetAlpha(), 0);
}

TEST_F(HudFeedbackTest, TheFlashFadesOnlyOnceThePlayerSeesAgain)
{
    hud().Flash();
    Player.m_blindnessCounter = 1;
    hud().RefreshOverlays(100);
    EXPECT_EQ(hud().m_flashAlpha, 255.f);
    EXPECT_EQ(control("flash_overlay")->GetAlpha(), 255);

    Player.m_blindnessCounter = 0;
    float previous = 255.f;
    for (int frame = 0; frame < 100 && hud().m_flashAlpha > 0.f; ++frame)
    {
        hud().RefreshOverlays(100);
        EXPECT_LT(hud().m_flashAlpha, previous);
        previous = hud().m_flashAlpha;
        EXPECT_EQ(control("flash_overlay")->GetAlpha(), static_cast<int>(previous));
    }
    EXPECT_EQ(hud().m_flashAlpha, 0.f);
    ASSERT_EQ(Sounds.Stopped.size(), 1u);
    EXPECT_EQ(Sounds.Stopped[0], std::make_pair(4053, 3500));
    hud().RefreshOverlays(100);
    EXPECT_EQ(Sounds.Stopped.size(), 1u);
}

TEST_F(HudFeedbackTest, AttackersLightTheMarkerOfTheirSectorRoundedHalfUp)
{
    // Straight ahead and 350 degrees (rounding to sector 8) both light marker 2.
    FeedbackCharacter ahead, nearlyAhead;
    ahead.SetPosition(pointAt(0.f));
    nearlyAhead.SetPosition(pointAt(350.f));
    ASSERT_NEAR(hud().GetHorizontalDirectionRelativeToCharacterOrientation(nearlyAhead.GetPosition()), 350.f, 0.01f);
    for (Character* attacker : {static_cast<Character*>(&ahead), static_cast<Character*>(&nearlyAhead)})
    {
        hud().DamageDirectionRemoveAll();
        Player.Attackers = {attacker};
        hud().RefreshDamageDirection(0);
        EXPECT_EQ(litMarkers(), std::vector<int>{2});
        EXPECT_EQ(hud().GetDamageDirection(2).remaining, fb::MarkerTime);
    }

    const struct
    {
        float degrees;
        int marker;
    } cases[] = {{90.f, 4}, {180.f, 6}, {22.4f, 2}, {22.5f, 3}, {337.4f, 1}, {337.5f, 2}, {-10.f, 2}, {810.f, 4}};
    Player.Attackers.clear();
    for (const auto& c : cases)
    {
        hud().DamageDirectionRemoveAll();
        hud().DamageDirectionAdd(c.degrees);
        EXPECT_EQ(litMarkers(), std::vector<int>{c.marker}) << c.degrees;
    }
    hud().DamageDirectionRemoveAll();
    hud().DamageDirectionAdd(std::nanf(""));
    EXPECT_TRUE(litMarkers().empty());

    // Markers fade by the frame time, not below 0; the last one drawn shows its share.
    hud().DamageDirectionAdd(0.f);
    hud().RefreshDamageDirection(400);
    EXPECT_EQ(hud().GetDamageDirection(2).remaining, 600);
    hud().m_damageDirectionMarkers[7].remaining = 500;
    hud().RenderDamageDirections();
    EXPECT_TRUE(control("damage_direction")->IsVisible());
    EXPECT_EQ(control("damage_direction")->GetCurrentAnim(), 7);
    EXPECT_EQ(control("damage_direction")->GetAlpha(), 127);
    hud().RefreshDamageDirection(700);
    EXPECT_EQ(hud().GetDamageDirection(2).remaining, 0);
    EXPECT_EQ(hud().GetDamageDirection(8).remaining, 0);
    EXPECT_EQ(hud().GetDamageDirection(-1).remaining, 0);

    // A sector count beyond the eight markers (or none) lights nothing.
    for (int sectors : {9, 0})
    {
        const std::string bytes = hudConstants([sectors](ConstantsWriter& c) { feedbackConstants(c, sectors); });
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        hud().DamageDirectionRemoveAll();
        hud().DamageDirectionAdd(0.f);
        hud().DamageDirectionAdd(200.f);
        EXPECT_TRUE(litMarkers().empty()) << sectors;
    }
}

TEST_F(HudFeedbackTest, TheHitMarkGoesToTheReticleWhileItShows)
{
    HUDControl* mark = control("hit_success_x");
    HUDControl* targetter = control("ReticleTargetter");
    hud().ShowHitMark();
    EXPECT_TRUE(mark->IsVisible());
    EXPECT_EQ(mark->GetAbsolutePosition(), targetter->GetAbsolutePosition());
    EXPECT_EQ(mark->GetBlinkMode(), 0);
    hud().HideHitMark();
    EXPECT_FALSE(mark->IsVisible());

    targetter->SetVisible(false);
    hud().ShowHitMark();
    EXPECT_EQ(mark->GetRelativePosition(), HUDControl::Point(50.f, 60.f));
    hud().StartCutscene(false, false);
    EXPECT_FALSE(mark->IsVisible());
}

// The lit marker lies on the side of the screen where the camera shows the attacker, as the
// sample's art draws the markers (DamageMarkerAngle): an attacker the camera shows right of the
// centre lights a marker drawn right of it, and one left of the centre a marker left of it.
TEST_F(HudFeedbackTest, TheMarkerOfAnAttackerIsOnTheSideWhereTheCameraShowsHim)
{
    const struct
    {
        const char* where;
        korin::core::vector3d<float> at;
    } attackers[] = {
        {"right", {10.f, 0.f, 0.f}},       {"left", {-10.f, 0.f, 0.f}},        {"ahead right", {6.f, 0.f, 10.f}},
        {"ahead left", {-6.f, 0.f, 10.f}}, {"behind right", {8.f, 0.f, -2.f}}, {"behind left", {-8.f, 0.f, -2.f}},
    };
    // The camera (0, 0, −5) sees all of them in front of it, the last two behind the player.
    Scene->getActiveCamera()->onRegisterSceneNode();
    for (const auto& a : attackers)
    {
        FeedbackCharacter attacker;
        attacker.SetPosition(a.at);
        hud().DamageDirectionRemoveAll();
        Player.Attackers = {&attacker};
        hud().RefreshDamageDirection(0);
        const std::vector<int> lit = litMarkers();
        ASSERT_EQ(lit.size(), 1u) << a.where;
        const float markerX = std::cos(tarn::test::hudart::DamageMarkerAngle(lit[0]));
        const float seenX = Scene->GetScreenPosition(a.at).X - 512.f;
        EXPECT_GT(markerX * seenX, 0.f) << a.where << ": marker " << lit[0] << ", seen at " << seenX;
    }
    Player.Attackers.clear();
}

TEST_F(HudFeedbackTest, ANodeMarkerFollowsTheNodeThroughTheCamera)
{
    // The camera at (0, 0, −5) looks along +z; the screen is 1024 × 600.
    auto* camera = static_cast<korin::scene::CCameraSceneNode*>(Scene->getActiveCamera());
    camera->onRegisterSceneNode();
    auto* clickable = static_cast<ClickableObject*>(control("ClickableQTE"));
    korin::scene::CEmptySceneNode* node = new korin::scene::CEmptySceneNode();
    Scene->getRootSceneNode()->addChild(node);
    node->drop();
    node->setPosition(korin::core::vector3d<float>(0.f, 0.f, 10.f));
    node->updateAbsolutePosition(false);

    hud().StartQTE(node, fb::TouchQte);
    EXPECT_EQ(clickable->GetTargetNode(), node);
    EXPECT_EQ(clickable->GetRelativePosition(), HUDControl::Point(512.f, 300.f)) << "placed at once";

    // Each update follows the node; behind the camera the projection gives (−1, −1).
    const struct
    {
        korin::core::vector3d<float> at;
        HUDControl::Point expected;
    } steps[] = {
        {{0.f, 0.f, 20.f}, {512.f, 300.f}},
        {{0.f, 0.f, -20.f}, {-1.f, -1.f}},
    };
    for (const auto& step : steps)
    {
        node->setPosition(step.at);
        node->updateAbsolutePosition(false);
        engine().Update(33);
        EXPECT_EQ(clickable->GetRelativePosition(), step.expected) << step.at.Z;
    }
    // Off the axis: where the camera shows it.
    node->setPosition(korin::core::vector3d<float>(3.f, -2.f, 5.f));
    node->updateAbsolutePosition(false);
    engine().Update(33);
    const korin::core::vector2d<float> seen = Scene->GetScreenPosition(node->getAbsolutePosition());
    EXPECT_NE(seen.X, 512.f);
    EXPECT_EQ(clickable->GetRelativePosition(), HUDControl::Point(seen.X, seen.Y));
    hud().EndQTE();
}

TEST_F(HudFeedbackTest, AnObjectOfTheIconMetatypeShowsItsIcon)
{
    class IconObject : public GameObject
    {
    public:
        int GetMetatypeId() const override { return fb::IconMetatype; }
    };
    auto* clickable = static_cast<ClickableObject*>(control("ClickableQTE"));
    IconObject icon;
    clickable->SetObjectToTarget(&icon);
    EXPECT_TRUE(clickable->IsVisible());
    EXPECT_EQ(clickable->GetAnimObject()->GetTime(), static_cast<float>(fb::MetatypeIcon));
    GameObject plain;
    clickable->GetAnimObject()->SetAnimFrame(0);
    clickable->SetObjectToTarget(&plain);
    EXPECT_EQ(clickable->GetAnimObject()->GetTime(), 0.f);

    // A rack of either class shows the frame of its first button's weapon, taken or not; one
    // without buttons answers -1, and the marker's time goes there too.
    class Rack : public WeaponRack
    {
    public:
        Rack(int classId, std::vector<std::int32_t> buttons) : ClassId(classId) { m_record.buttonWeapons = buttons; }
        int GetClassId() const override { return ClassId; }
        int ClassId;
    };
    const struct
    {
        int classId;
        std::vector<std::int32_t> buttons;
        float frame;
    } racks[] = {
        {fb::RackClass, {2}, 2.f},
        {fb::MultiRackClass, {fb::TakenMark + 4, 1}, 4.f},
        {fb::MultiRackClass, {}, -1.f},
    };
    for (const auto& r : racks)
    {
        SCOPED_TRACE(r.classId);
        Rack rack(r.classId, r.buttons);
        clickable->GetAnimObject()->SetAnimFrame(0);
        clickable->SetObjectToTarget(&rack);
        EXPECT_TRUE(clickable->IsVisible());
        EXPECT_EQ(clickable->GetAnimObject()->GetTime(), r.frame);
    }
    // An object of a rack's class that is no rack has no weapon to show.
    class NotARack : public GameObject
    {
    public:
        int GetClassId() const override { return fb::RackClass; }
    };
    NotARack impostor;
    clickable->GetAnimObject()->SetAnimFrame(5);
    clickable->SetObjectToTarget(&impostor);
    EXPECT_TRUE(clickable->IsVisible());
    EXPECT_EQ(clickable->GetAnimObject()->GetTime(), 5.f);
    clickable->SetObjectToTarget(nullptr);
}

TEST_F(HudFeedbackTest, EndingACutSceneFreesTheLookAndAfterASkipForgetsTheCameraRoom)
{
    int roomStandIn = 0;
    SceneRoom* room = reinterpret_cast<SceneRoom*>(&roomStandIn);
    for (bool skipping : {false, true})
    {
        SCOPED_TRACE(skipping);
        hud().m_restrictedLookLimits[0] = 0.5f;
        hud().m_restrictedLookLimits[1] = -1.f;
        Scene->SetCameraRoom(room);
        hud().StartCutscene(true, true);
        Level.SetSkipping(skipping);
        hud().EndCutscene();
        EXPECT_FALSE(hud().IsInCutScene());
        EXPECT_EQ(hud().m_restrictedLookLimits[0], 0.f);
        EXPECT_EQ(hud().m_restrictedLookLimits[1], 0.f);
        EXPECT_EQ(Scene->GetCameraRoom(), skipping ? nullptr : room);
        EXPECT_FALSE(Level.IsSkipping());
    }
    Scene->SetCameraRoom(nullptr);
}

TEST_F(HudFeedbackTest, TheDeveloperDrawingShowsTheBodyPartsOfTheReticleTargets)
{
    // A human at x 0 (its head circle is 2 wide: constant (6, 5) = 20 tenths) and one that is
    // not, both under the reticle; a third whose chest and legs are not on the screen.
    FeedbackCharacter human, beast, hidden;
    human.placeOnScreen(0.f, 200.f, 10.f);
    beast.placeOnScreen(300.f, 200.f, 10.f);
    beast.Human = false;
    hidden.placeOnScreen(600.f, 200.f, 10.f);
    hidden.Human = false;
    hidden.Chest.valid = hidden.Legs.valid = false;
    FeedbackCharacter* targets[] = {&human, &beast, &hidden};
    for (int i = 0; i < 3; ++i)
    {
        hud().m_screenTargets[i].object = targets[i];
        hud().AddReticleTarget(&hud().m_screenTargets[i]);
    }
    GameSettings* profile = GameSettings::GetInstance();
    ASSERT_FALSE(profile->IsShowVisualDebug());
    hud().Update(33);
    EXPECT_TRUE(Scene->GetDebugQueue2D().empty()) << "only with the developer option";

    profile->ToggleShowVisualDebug();
    hud().Update(33);
    profile->ToggleShowVisualDebug();
    struct Shape
    {
        float left, top, right, bottom;
        korin::video::SColor colour;
    };
    const korin::video::SColor blue(255, 0, 0, 255), green(255, 0, 255, 0), red(255, 255, 0, 0);
    const Shape expected[] = {
        {-2.f, 128.f, 2.f, 132.f, blue},   // the human's head
        {-40.f, 120.f, 40.f, 200.f, green}, // its chest
        {-40.f, 200.f, 40.f, 280.f, red},   // its legs
        {260.f, 120.f, 340.f, 200.f, green},
        {260.f, 200.f, 340.f, 280.f, red},
    };
    const auto& queue = Scene->GetDebugQueue2D();
    ASSERT_EQ(queue.size(), std::size(expected));
    for (std::size_t i = 0; i < queue.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(queue[i].kind, CustomSceneManager::SDebugListItem::k_rectangle);
        EXPECT_NEAR(queue[i].area[0], expected[i].left, 1e-3f);
        EXPECT_NEAR(queue[i].area[1], expected[i].top, 1e-3f);
        EXPECT_NEAR(queue[i].area[3], expected[i].right, 1e-3f);
        EXPECT_NEAR(queue[i].area[4], expected[i].bottom, 1e-3f);
        EXPECT_EQ(queue[i].colour.color, expected[i].colour.color);
    }
    hud().ClearReticleTargets();
}

TEST_F(HudFeedbackTest, TheReticleRisesWithTheRecoilOnlyWhileShooting)
{
    class RecoilArms : public FPArms
    {
    public:
        float GetCameraRecoil() const override { return 0.1f; }
    };
    RecoilArms arms;
    Player.Arms = &arms;
    Scene->getActiveCamera()->setFOV(0.5f);
    EXPECT_EQ(hud().ReticleRecoilOffset(), HUDControl::Point(0.f, 0.f));
    Player.Shooting = true;
    const HUDControl::Point offset = hud().ReticleRecoilOffset();
    EXPECT_EQ(offset.X, 0.f);
    EXPECT_FLOAT_EQ(offset.Y, -305.f / 0.5f * 0.1f);
    // Raised for the draw only.
    HUDControl* targetter = control("ReticleTargetter");
    const HUDControl::Point before = targetter->GetAbsolutePosition();
    hud().Render();
    EXPECT_EQ(targetter->GetAbsolutePosition(), before);
    Player.Shooting = false;
    Player.Arms = nullptr;
}

TEST_F(HudFeedbackTest, ATouchQuickTimeEventIsAnsweredByATapInTheCutScene)
{
    auto* clickable = static_cast<ClickableObject*>(control("ClickableQTE"));
    HUDControl* success = control("qte_success");
    GameObject previous;
    clickable->SetObjectToTarget(&previous);

    // Without a gyroscope every quick-time event is the touch one.
    hud().StartQTE(korin::core::vector2d<float>(300.f, 200.f), fb::PitchUpQte);
    EXPECT_EQ(hud().m_qteType, fb::TouchQte);
    EXPECT_EQ(hud().m_lastQteType, fb::TouchQte);
    EXPECT_EQ(clickable->GetTargetObject(), nullptr);
    EXPECT_TRUE(clickable->IsActive());
    EXPECT_TRUE(clickable->IsVisible());
    EXPECT_EQ(clickable->GetRelativePosition(), HUDControl::Point(300.f, 200.f));
    EXPECT_EQ(clickable->GetCurrentAnim(), fb::TouchQte);
    EXPECT_EQ(success->GetAnimObject()->GetTime(), 1.f);
    EXPECT_TRUE(Level.IsQTERunning());
    EXPECT_FALSE(Level.GetQTEResult());

    hud().StartCutscene(false, false);
    hud().SetEvent(fb::QteEvent);
    hud().UpdateActions(33);
    EXPECT_TRUE(Level.GetQTEResult());
    EXPECT_FALSE(Level.IsQTERunning());
    EXPECT_EQ(hud().m_qteType, -1);
    EXPECT_EQ(hud().m_lastQteType, fb::TouchQte);
    EXPECT_FALSE(clickable->IsActive());
    EXPECT_FALSE(clickable->IsVisible());
    EXPECT_TRUE(success->IsVisible());
    EXPECT_EQ(success->GetAbsolutePosition(), clickable->GetAbsolutePosition());
    EXPECT_EQ(success->GetCurrentAnim(), fb::TouchQte);
    EXPECT_EQ(success->GetBlinkMode(), 0);
    EXPECT_EQ(Sounds.Played, std::vector<int>{4851});

    // A failed one hides the success mark; a type below 0 is refused.
    hud().StartQTE(korin::core::vector2d<float>(10.f, 10.f), fb::TouchQte);
    hud().QTEClicked(false);
    EXPECT_FALSE(success->IsVisible());
    EXPECT_FALSE(Level.GetQTEResult());
    hud().StartQTE(korin::core::vector2d<float>(10.f, 10.f), -1);
    EXPECT_EQ(hud().m_qteType, -1);
    EXPECT_FALSE(Level.IsQTERunning());
}

TEST_F(HudFeedbackTest, GyroscopicQuickTimeEventsCompleteOnlyPastTheirThresholds)
{
    GyroscopeIPhone* gyroscope = new GyroscopeIPhone();
    App->setGyroscope(gyroscope, true);
    GameSettings::GetInstance()->ToggleGyroscopicAiming();
    ASSERT_TRUE(GameSettings::GetInstance()->IsGyroscopicAiming());
    hud().StartCutscene(false, false);

    // Per frame the device turns by (pitch, roll) degrees; the frame in which the event
    // completes (0: not within 400 frames).
    const struct
    {
        int type;
        float pitch, roll;
        int firstFrame, lastFrame;
    } cases[] = {
        {fb::PitchDownQte, -0.3f, 0.f, 12, 12},     // −3.6 < −3.5
        {fb::PitchDownQte, -0.01f, 0.f, 349, 352},  // however slowly
        {fb::PitchDownQte, 0.3f, 0.f, 0, 0},        // the wrong way
        {fb::PitchUpQte, 0.3f, 5.f, 12, 12},        // roll does not count
        {fb::ShakeQte, 0.35f, -0.35f, 9, 9},        // 6.3 > 6.0
        {fb::ShakeQte, -0.55f, 0.f, 11, 11},        // any sense of motion
        {fb::OtherQte, 1.f, 1.f, 0, 0},             // no motion completes it
    };
    for (const auto& c : cases)
    {
        float pitch = 0.f, roll = 0.f;
        gyroscope->moved(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
        gyroscope->update(0);
        hud().StartQTE(korin::core::vector2d<float>(0.f, 0.f), c.type);
        ASSERT_EQ(hud().m_qteType, c.type);
        int done = 0;
        for (int frame = 1; frame <= 400 && !done; ++frame)
        {
            pitch += c.pitch * Degrees;
            roll += c.roll * Degrees;
            gyroscope->moved(0.f, 0.f, 0.f, std::remainder(pitch, 6.2831853f), std::remainder(roll, 6.2831853f), 0.f);
            hud().UpdateControls(33, true);
            gyroscope->update(0);
            if (hud().m_qteType == -1)
                done = frame;
        }
        EXPECT_GE(done, c.firstFrame) << c.type << " " << c.pitch;
        EXPECT_LE(done, c.lastFrame) << c.type << " " << c.pitch;
        EXPECT_EQ(Level.GetQTEResult(), done != 0);
        hud().EndQTE();
    }
}

TEST_F(HudFeedbackTest, TheCountdownLosesTheFrameTimeUnlessPausedAndShowsMinutesAndSeconds)
{
    auto* minutes = static_cast<Digits*>(control("TimerMin"));
    auto* seconds = static_cast<Digits*>(control("TimerSec"));
    HUDControl* timer = control("Timer");
    hud().StartTimer(65500);
    hud().UpdateTimer(500);
    hud().UpdateTimerReadOut();
    EXPECT_EQ(hud().m_countdownTimer, 65000);
    EXPECT_TRUE(timer->IsVisible());
    EXPECT_EQ(minutes->GetNumber(), 1);
    EXPECT_EQ(seconds->GetNumber(), 5);

    hud().PauseTimer(true);
    hud().UpdateTimer(1000);
    hud().PauseTimer(false);
    Play.SetPaused(true);
    hud().UpdateTimer(1000);
    Play.SetPaused(false);
    EXPECT_EQ(hud().m_countdownTimer, 65000);
    hud().UpdateTimer(70000);
    EXPECT_EQ(hud().m_countdownTimer, 0);

    hud().StopTimer();
    hud().UpdateTimer(1000);
    hud().UpdateTimerReadOut();
    EXPECT_EQ(hud().m_countdownTimer, -1);
    EXPECT_FALSE(timer->IsVisible());
    hud().StartTimer(-5);
    EXPECT_EQ(hud().m_countdownTimer, -1);
}

TEST_F(HudFeedbackMultiplayerTest, AMatchTimerCountsOnTheApplicationClock)
{
    FakeClock clock(0xFFFFF000u);
    hud().StartTimer(10000);
    clock.advance(2500);
    hud().UpdateTimer(5);
    EXPECT_EQ(hud().m_countdownTimer, 7500);
    // The game's pause does not stop a match.
    Play.SetPaused(true);
    clock.advance(9000);
    hud().UpdateTimer(5);
    EXPECT_EQ(hud().m_countdownTimer, 0);
}

TEST_F(HudFeedbackMultiplayerTest, TheMatchStartShowsARunningTimerAndClearsTheDamage)
{
    // The loadout was chosen: the start's resume has no selection to reopen.
    Play.m_weaponSelectionCompleted = true;
    HUDControl* timer = control("Timer");
    for (bool running : {true, false})
    {
        SCOPED_TRACE(running);
        running ? hud().StartTimer(60000) : hud().StopTimer();
        timer->SetVisible(false);
        hud().m_displayedDamage = 40.f;
        hud().m_matchStartPending = true;
        hud().StartPendingMatch();
        EXPECT_FALSE(hud().m_matchStartPending);
        EXPECT_EQ(timer->IsVisible(), running);
        EXPECT_EQ(hud().m_displayedDamage, 0.f);
    }
    // Without a pending start nothing changes.
    hud().m_displayedDamage = 40.f;
    hud().StartPendingMatch();
    EXPECT_EQ(hud().m_displayedDamage, 40.f);
}

TEST_F(HudFeedbackTest, TheObjectiveBarShowsTheTargetsHealthOrTheWorldsProgress)
{
    HUDControl* bar = control("health_bar_target");
    HUDControl* background = control("health_bar_target_background");
    HUDControl* icon = control("health_bar_target_icon");
    FeedbackCharacter hostage;
    hostage.m_health = 50.f;
    Objective objective;
    objective.m_target = &hostage;
    objective.m_iconSprite = -1;
    Level.Objectives.Current = &objective;
    icon->SetVisible(false);

    hud().RenderObjectiveTargetBar();
    EXPECT_TRUE(bar->IsVisible() && bar->IsActive() && background->IsVisible());
    EXPECT_EQ(hud().m_lastTargetHealth, 50);
    EXPECT_FALSE(icon->IsVisible());

    // Without a target the world's progress shows; a maximum of 0 hides the bar.
    objective.m_target = nullptr;
    objective.m_hasProgressBar = true;
    hud().RenderObjectiveTargetBar();
    EXPECT_FALSE(bar->IsVisible() || bar->IsActive() || background->IsVisible());
    Level.Progress = 3;
    Level.ProgressMax = 4;
    hud().RenderObjectiveTargetBar();
    EXPECT_TRUE(bar->IsVisible() && bar->IsActive());
    EXPECT_EQ(hud().m_lastTargetHealth, 3);

    // A target character without a maximum health shows an empty bar.
    hostage.MaxHealth = 0;
    objective.m_target = &hostage;
    hud().RenderObjectiveTargetBar();
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(hud().m_lastTargetHealth, 50);
    Level.Objectives.Current = nullptr;
}

// ---------------------------------------------------------------------------------------
// The HUD's menus over the in-game movie

namespace {

// Strings of the table "hud": the mission texts.
constexpr int TakeBridge = 0;
constexpr int HoldBridge = 1;
constexpr int Line = 2;

// Resource 5144: the single-player in-game movie with the HUD's menus and the pause menu,
// whose labels "labels1" to "labels3" each hold an "Obj" mark ("incomplete", "complete")
// and the text "lblObjective".
SwfMovie inGameMovie()
{
    SwfMovie movie;
    defineTextField(movie, 1, "");
    defineSegmentsClip(movie, 2, {{"idle", 1}, {"Show", 3}, {"Hide", 3}}, {{1, "text_hint"}});
    defineSegmentsClip(movie, 3, {{"idle", 1}, {"Show", 3}});
    defineLabelledClip(movie, 4, {{2, "mc_hint"}, {3, "mc_objective"}, {1, "text_objective"}}, {});
    defineLabelledClip(movie, 5, {{1, "text_dialog"}, {1, "text_charName"}}, {"face1", "face2"});
    defineLabelledClip(movie, 6, {{5, "mc_dialog"}, {5, "mc_dialogCS"}}, {"idle", "show", "hide"});
    defineSegmentsClip(movie, 7, {{"idle", 1}, {"show", 2}, {"hide", 2}}, {{1, "text_achievments"}});
    defineLabelledClip(movie, 8, {{1, "lbl"}}, {});
    defineLabelledClip(movie, 9, {{8, "weaponName"}}, {});
    defineFramesClip(movie, 10, 2, {"incomplete", "complete"});
    defineLabelledClip(movie, 11, {{10, "Obj"}, {1, "lblObjective"}}, {});
    defineLabelledClip(movie, 12, {{11, "labels1"}, {11, "labels2"}, {11, "labels3"}}, {"idle", "show", "hide"});
    defineLabelledClip(movie, 13, {}, {"idle", "show", "hide"});
    placeNamed(movie, 4, 1, "HUD");
    placeNamed(movie, 6, 2, "DIALOG");
    placeNamed(movie, 7, 3, "ACHIEVEMENTS");
    placeNamed(movie, 13, 4, "AMMO");
    placeNamed(movie, 9, 5, "ALLIESNAME");
    placeNamed(movie, 12, 6, "menu_IGM");
    placeNamed(movie, 13, 7, "menu_LOADING");
    movie.showFrame();
    return movie;
}

// Three trophies, all locked.
std::string trophyTable()
{
    std::string bytes;
    const auto int32 = [&bytes](std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    };
    int32(3);
    for (int i = 0; i < 3; ++i)
        int32(i), int32(0), int32(0), int32(0);
    return bytes;
}

class HudMenusTest : public MenuManagerFixture
{
protected:
    void SetUp() override
    {
        MenuManagerFixture::SetUp();
        // The menus' constants: the dialogue's timing, the name tags' distances, the notices'
        // types and texts, the trophy range.
        const std::string constants = hudConstants([](ConstantsWriter& c) {
            feedbackConstants(c, fb::Sectors);
            c.set(27, 49, 2000), c.set(27, 47, 6000), c.set(27, 48, 20), c.set(27, 46, 120);
            c.set(27, 37, 500), c.set(44, 11, 1000), c.set(44, 12, 50), c.set(44, 13, 100);
            c.set(19, 18, 0x100);
            for (int i = 0; i <= 7; ++i)
                c.set(48, i, 100 + i);
            c.set(81, 192, 0), c.set(83, 582, 0);
            // The trophies whose set earns one more lie outside the three of the table.
            c.set(68, 35, 10), c.set(68, 36, 11);
        });
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        for (int id = static_cast<int>(Index.entries().size()); id < 5144; ++id)
            if (id == GameSettings::k_trophyResource)
                ASSERT_EQ(file("data/trophies.bin", trophyTable()), id);
            else
                Index.add("data/unused.bin", "unused" + std::to_string(id));
        ASSERT_EQ(movie("data/menus/ingame.swf", inGameMovie()), 5144);
        index();
        std::string strings = buildLanguageFile(
            {{"hud", {{"T0", "Take the bridge"}, {"T1", "Hold the bridge"}, {"L", "Over here"}}}});
        BufferStream buffer(1, static_cast<int>(strings.size()), strings.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        App->GetStringMgr()->LoadTables(stream);
        Play.TheWorld = &Level;
        hud().LoadBeforeWorld(false);
    }

    void TearDown() override
    {
        Play.TheWorld = nullptr;
        MenuManagerFixture::TearDown();
    }

    template <class T> T* menu(const char* name) { return dynamic_cast<T*>(Menus->GetMenuByName(name)); }
    std::string textOf(const char* path)
    {
        const char* text = Menus->GetRenderFX()->GetText(find(path));
        return text ? text : "(none)";
    }
    bool visible(const char* path)
    {
        reel::character* c = find(path);
        return c && c->get_visible();
    }
    int frameOf(const char* path)
    {
        reel::character* c = find(path);
        return c ? c->get_current_frame() : -1;
    }

    FeedbackWorld Level;
};

} // namespace

TEST_F(HudMenusTest, TheHudRegistersItsMenusAndTheyRunWithIt)
{
    ASSERT_NE(menu<MenuHUD>("HUD"), nullptr);
    ASSERT_NE(menu<MenuDialog>("DIALOG"), nullptr);
    ASSERT_NE(menu<MenuTrophy>("ACHIEVEMENTS"), nullptr);
    ASSERT_NE(menu<MenuAmmos>("AMMO"), nullptr);
    ASSERT_NE(menu<MenuDisplayName>("ALLIESNAME"), nullptr);
    ASSERT_NE(Menus->GetMenuByName("menu_IGM"), nullptr);
    EXPECT_EQ(hud().GetLoadingMenu(), Menus->GetMenuByName("menu_LOADING"));

    // A line runs for its time through the HUD's update; the pause hides the box.
    MenuDialog* dialog = menu<MenuDialog>("DIALOG");
    hud().StartDialog(Line);
    EXPECT_TRUE(dialog->IsRunning());
    hud().Pause(false, false);
    EXPECT_FALSE(visible("DIALOG"));
    hud().UnPause(false);
    EXPECT_TRUE(visible("DIALOG"));
    hud().Update(dialog->GetDuration());
    EXPECT_FALSE(dialog->IsRunning());

    hud().ShowTrophy(7);
    EXPECT_EQ(menu<MenuTrophy>("ACHIEVEMENTS")->GetCurrent(), 7);
    // Ammunition (types 100 to 106) and grenades (100 and 101) make notices; other types none.
    // The movie's notice clips are missing, so they wait.
    hud().ShowAmmos(103, 30);
    hud().ShowAmmos(100, 1);
    hud().ShowAmmos(107, 5);
    EXPECT_EQ(menu<MenuAmmos>("AMMO")->GetQueueSize(), 2);
    hud().StartCutscene(true, true);
    EXPECT_FALSE(visible("HUD"));
    hud().EndCutscene();
    EXPECT_TRUE(visible("HUD") && visible("DIALOG") && visible("ALLIESNAME"));
}

TEST_F(HudMenusTest, AnUnlockedTrophyPopsUpInTheHud)
{
    GameSettings* profile = GameSettings::GetInstance();
    profile->LoadTrophiesData();
    ASSERT_EQ(profile->GetTrophyCount(), 3);
    MenuTrophy* popUp = menu<MenuTrophy>("ACHIEVEMENTS");
    ASSERT_NE(popUp, nullptr);
    ASSERT_FALSE(popUp->IsVisible());

    profile->UnlockTrophy(1);
    EXPECT_TRUE(popUp->IsVisible());
    EXPECT_EQ(popUp->GetCurrent(), 1);
    EXPECT_EQ(textOf("ACHIEVEMENTS.text_achievments"), "Hold the bridge");
    // A trophy unlocked once shows once; another waits for the one showing.
    profile->UnlockTrophy(1);
    profile->UnlockTrophy(2);
    EXPECT_EQ(popUp->GetCurrent(), 1);
    EXPECT_EQ(popUp->GetQueueSize(), 1);

    // The profile outlives the test: its trophies go with the resource.
    Index = ResArrayWriter();
    index();
    profile->LoadTrophiesData();
    EXPECT_EQ(profile->GetTrophyCount(), 0);
}

TEST_F(HudMenusTest, TheMissionListFillsThePauseMenusLabelsAndObjectivesMarkThem)
{
    int ids[] = {TakeBridge, HoldBridge};
    int count = 2;
    hud().SetMissionObjectives(ids, count);
    EXPECT_EQ(hud().GetMissionObjectiveList(), (std::vector<std::int32_t>{TakeBridge, HoldBridge}));
    EXPECT_EQ(textOf("menu_IGM.labels1.lblObjective"), "Take the bridge");
    EXPECT_EQ(textOf("menu_IGM.labels2.lblObjective"), "Hold the bridge");
    for (const char* label : {"menu_IGM.labels1", "menu_IGM.labels2", "menu_IGM.labels3"})
        EXPECT_FALSE(visible(label)) << label;

    // "Hold" completes "Take": its label shows and the first one is marked done.
    Objective take, hold;
    take.m_textId = TakeBridge;
    hold.m_textId = HoldBridge;
    hold.m_completedId = TakeBridge;
    Level.Objectives.Objectives = {&take, &hold};
    hud().InitMissionObjectiveDisplay(2);
    EXPECT_TRUE(visible("menu_IGM.labels1") && visible("menu_IGM.labels2"));
    EXPECT_FALSE(visible("menu_IGM.labels3"));
    EXPECT_EQ(frameOf("menu_IGM.labels1.Obj"), 1);
    EXPECT_EQ(frameOf("menu_IGM.labels2.Obj"), 0);
    // Ids past the engine's objectives are skipped.
    hud().InitMissionObjectiveDisplay(5);
    EXPECT_EQ(frameOf("menu_IGM.labels1.Obj"), 1);

    // A refused list keeps the old one.
    int bad = -1;
    hud().SetMissionObjectives(ids, bad);
    hud().SetMissionObjectives(nullptr, count);
    EXPECT_EQ(hud().GetMissionObjectiveList().size(), 2u);
}

TEST_F(HudMenusTest, ObjectivesStartAndStopTheHintAndAHintKeepsTheDialogueAway)
{
    MenuHUD* hint = menu<MenuHUD>("HUD");
    MenuDialog* dialog = menu<MenuDialog>("DIALOG");
    RecordingSounds sounds;
    SoundManager::s_instance = &sounds;
    // The glyph pre-caching pass binds the hint's clips; the dialogue box is closed.
    MenuBase::SavedTextBuffer saved;
    hint->InitDynamicText(saved, false);
    dialog->SetVisible(false);
    Objective take;
    take.m_titleId = TakeBridge;
    take.m_textId = HoldBridge;
    take.m_soundId = 77;
    hud().SwitchObjective(&take);
    EXPECT_EQ(hud().GetCurrentObjective(), &take);
    EXPECT_EQ(hint->status, MenuFX::STATUS_SHOWN);
    EXPECT_EQ(textOf("HUD.text_objective"), "Hold the bridge");
    EXPECT_EQ(sounds.Played, std::vector<int>{77});

    // While the hint shows, a line is ignored.
    hud().StartDialog(Line);
    EXPECT_FALSE(dialog->IsRunning());

    // The empty text stops the display; any other starts it.
    hud().SetObjectiveText("");
    EXPECT_EQ(hint->status, MenuFX::STATUS_HIDING);
    hud().StartDialog(Line);
    EXPECT_TRUE(dialog->IsRunning());
    hud().SetObjectiveText("Run");
    EXPECT_EQ(textOf("HUD.text_objective"), "Run");
    EXPECT_EQ(frameOf("HUD.mc_objective"), 1);
    SoundManager::s_instance = nullptr;
}

TEST_F(HudFeedbackTest, TheMatchStartShowsTheRunningTimerAndForgetsTheShownDamage)
{
    HUDControl* timer = control("Timer");
    hud().StartTimer(60000);
    timer->SetVisible(false);
    hud().m_displayedDamage = 40.f;
    // Nothing happens before the weapon selection made the start pending.
    hud().StartPendingMatch();
    EXPECT_FALSE(timer->IsVisible());
    EXPECT_EQ(hud().m_displayedDamage, 40.f);

    hud().m_matchStartPending = true;
    hud().StartPendingMatch();
    EXPECT_TRUE(timer->IsVisible());
    EXPECT_EQ(hud().m_displayedDamage, 0.f);
    EXPECT_FALSE(hud().m_matchStartPending);
    hud().StopTimer();
}
