// The player going into and out of the sights over the game's scene manager on the null driver,
// with an 800 × 480 screen and the gameplay state's post effects: a weapon that borrows the
// arms' weapon camera zooms by a field-of-view blend on that camera, one with a camera of its
// own moves to it with its zoom set at once, and the scoped weapon type runs the scope effect
// only while in the sights.

#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/CCameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Weapon.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/world/CustomCameraSceneNode.h"
#include "game/world/Gameplay.h"
#include "game/world/PostEffects.h"
#include "game/world/World.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace {

using korin::core::vector3d;
using korin::scene::ICameraSceneNode;

// Post-effect ids (group 49) as the constants give them; the scope is 49/3.
constexpr int k_firstEffect = 10;
constexpr int k_scope = k_firstEffect + 3;
// Weapon types: the plain rifle and the scoped type (71/25).
constexpr int k_rifle = 0;
constexpr int k_scoped = 25;
constexpr float k_eyesFov = 1.0f;
constexpr float k_sightsFov = 0.4f;

class SightsWorld : public World
{
public:
    void SetScene(CustomSceneManager* scene) { m_sceneManager = scene; }
    ~SightsWorld() override { m_sceneManager = nullptr; }
};

class Shooter : public Character
{
public:
    explicit Shooter(World& world) : Character(game::ClassCharacter, nullptr, world)
    {
        m_characterFlags = static_cast<std::uint32_t>(game::MainCharacterFlag);
    }
    Weapon* GetCurrentWeapon() const override { return Held; }
    void SetArms(FPArms* arms) { m_arms = arms; }
    Weapon* Held = nullptr;
};

// The arms with the eyes' camera and, when asked, the weapon camera beside it.
class Rig : public FPArms
{
public:
    Rig(World& world, Character& owner, ICameraSceneNode* eyes, bool weaponCamera)
        : FPArms(game::ClassFPArms, &owner, world)
    {
        m_camera = eyes;
        if (weaponCamera)
        {
            // Held by the arms (one reference) as their own is.
            m_weaponCamera = new CustomCameraSceneNode();
            eyes->getParent()->addChild(m_weaponCamera);
        }
    }
    using FPArms::CrouchLeanFactor;
};

class Gun : public Weapon
{
public:
    Gun(World& world, Character& owner, int type, ICameraSceneNode* own)
        : Weapon(game::ClassWeapon, &owner, world)
    {
        m_type = type;
        m_ironSightZoom = k_sightsFov;
        if (own)
            m_camera = own;
        else
            UseArmsWeaponCamera();
    }
    void SetOneHanded(bool one) { m_oneHanded = one ? 1 : 0; }
};

// The HUD whose sprite layer is built, so the weapon display is ready to take the weapon.
class ReadyHud : public Hud
{
public:
    ReadyHud() { m_hudEngine = new HUDEngine(); }
};

class HudPlay : public Gameplay
{
public:
    Hud* GetHud() const override { return TheHud; }
    Hud* TheHud = nullptr;
};

class SightsTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        for (int i = 0; i < 5; ++i)
            constants.set(49, i, k_firstEffect + i);
        constants.set(71, 25, k_scoped);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        startDevice();
        // The scope is drawn on screens of 800 × 480's shape only.
        Device->getVideoDriver()->onResize({800, 480});
        // The gameplay state reads the screen through the application's device.
        Device->grab();
        App->takeDevice(Device);
        Level.SetScene(scene());
        Effects = std::make_unique<PostEffects>(scene());
        Play.GetPostEffectControl().SetPostEffects(Effects.get());
        Previous = Gameplay::s_instance;
        Gameplay::s_instance = &Play;
        Eyes = camera(vector3d<float>(0, 170, 0), vector3d<float>(0, 170, 100));
        Eyes->setFOV(k_eyesFov);
        Player = std::make_unique<Shooter>(Level);
    }

    void TearDown() override
    {
        Player.reset();
        Held.reset();
        Arms.reset();
        Gameplay::s_instance = Previous;
        Play.GetPostEffectControl().SetPostEffects(nullptr);
        Effects.reset();
        FreeConstants();
        WorldFixture::TearDown();
    }

    // The player's arms (with or without the weapon camera) and a weapon of the type in hand,
    // on its own camera when one is given, else on the arms' weapon camera.
    void arm(int type, bool armsWeaponCamera, ICameraSceneNode* own = nullptr)
    {
        Arms = std::make_unique<Rig>(Level, *Player, Eyes, armsWeaponCamera);
        Player->SetArms(Arms.get());
        Held = std::make_unique<Gun>(Level, *Player, type, own);
        Player->Held = Held.get();
    }

    int runningEffect() { return Play.GetPostEffectControl().GetRunningEffect(); }

    SightsWorld Level;
    HudPlay Play;
    Gameplay* Previous = nullptr;
    std::unique_ptr<PostEffects> Effects;
    ICameraSceneNode* Eyes = nullptr;
    std::unique_ptr<Shooter> Player;
    std::unique_ptr<Rig> Arms;
    std::unique_ptr<Gun> Held;
};

TEST_F(SightsTest, TheArmsWeaponCameraZoomsByItsFieldOfViewAndBack)
{
    arm(k_rifle, true);
    ICameraSceneNode* sights = Held->GetCamera();
    ASSERT_NE(sights, nullptr);
    ASSERT_TRUE(Held->IsUsingFPArmWeaponCamera());

    Player->EnterIronSight(250);
    // The weapon camera takes over at once from where the eyes are, with their field of view,
    // and only its field of view moves.
    EXPECT_EQ(scene()->getActiveCamera(), sights);
    EXPECT_TRUE(scene()->IsInterpolationComplete());
    EXPECT_FALSE(scene()->IsInterpolationFOVComplete());
    EXPECT_EQ(sights->getRelativeTransformation().getTranslation(), Eyes->getRelativeTransformation().getTranslation());
    EXPECT_FLOAT_EQ(sights->getFOV(), k_eyesFov);
    EXPECT_TRUE(Player->IsInIronSight());
    scene()->update(125.f, false);
    EXPECT_NEAR(sights->getFOV(), (k_eyesFov + k_sightsFov) / 2, 1e-3f);
    scene()->update(125.f, false);
    EXPECT_FLOAT_EQ(sights->getFOV(), k_sightsFov);
    EXPECT_TRUE(scene()->IsInterpolationFOVComplete());
    // A plain rifle starts no effect.
    EXPECT_EQ(runningEffect(), -1);

    // Back to the eyes at once, their field of view blended back to their own.
    Player->ExitIronSight(250);
    EXPECT_EQ(scene()->getActiveCamera(), Eyes);
    EXPECT_FALSE(Player->IsInIronSight());
    scene()->update(125.f, false);
    EXPECT_NEAR(Eyes->getFOV(), (k_eyesFov + k_sightsFov) / 2, 1e-3f);
    scene()->update(125.f, false);
    EXPECT_FLOAT_EQ(Eyes->getFOV(), k_eyesFov);
}

TEST_F(SightsTest, AWeaponsOwnCameraIsReachedByAMoveWithItsZoomSetAtOnce)
{
    auto* own = new korin::scene::CCameraSceneNode(-1, vector3d<float>(0, 165, 20), vector3d<float>(0, 165, 200));
    scene()->getRootSceneNode()->addChild(own);
    own->drop();
    arm(k_rifle, true, own);
    ASSERT_FALSE(Held->IsUsingFPArmWeaponCamera());

    Player->EnterIronSight(250);
    // The move runs through the scene's interpolation camera; no field-of-view blend.
    EXPECT_EQ(scene()->getFinalActiveCamera(), own);
    EXPECT_NE(scene()->getActiveCamera(), own);
    EXPECT_TRUE(scene()->IsInterpolationFOVComplete());
    EXPECT_FLOAT_EQ(own->getFOV(), k_sightsFov);
    EXPECT_TRUE(Player->IsInIronSight());
    scene()->update(250.f, false);
    EXPECT_EQ(scene()->getActiveCamera(), own);

    // Leaving at once: the eyes, with no move and no blend.
    Player->ExitIronSight(0);
    EXPECT_EQ(scene()->getActiveCamera(), Eyes);
    EXPECT_TRUE(scene()->IsInterpolationComplete());
    EXPECT_TRUE(scene()->IsInterpolationFOVComplete());
    EXPECT_FLOAT_EQ(Eyes->getFOV(), k_eyesFov);
    EXPECT_FALSE(Player->IsInIronSight());
}

TEST_F(SightsTest, TheScopedTypeRunsTheScopeOnlyWhileInTheSights)
{
    arm(k_scoped, true);
    EXPECT_EQ(runningEffect(), -1);
    for (const int leaveMs : {250, 0})
    {
        Player->EnterIronSight(250);
        EXPECT_EQ(runningEffect(), k_scope) << leaveMs;
        scene()->update(250.f, false);
        // The weapon has no scope dummies: leaving stops the effect at once.
        Player->ExitIronSight(leaveMs);
        EXPECT_EQ(runningEffect(), -1) << leaveMs;
    }

    // Without the arms' focus (the view is another camera, neither the eyes nor the sights')
    // there are no sights, and no scope.
    Player->ExitIronSight(0);
    scene()->setActiveCamera(camera(vector3d<float>(0, 300, 0), vector3d<float>(0, 300, 100)));
    Player->EnterIronSight(250);
    EXPECT_EQ(runningEffect(), -1);
}

// A two-handed weapon rides in the left hand while the view zooms into or out of the sights, and
// the HUD's hold flags, which the arms' lean and kill cam read, say so: the left-hand hold for
// as long as the zoom runs, the gun hold once the frame update has the weapon back on it.
TEST_F(SightsTest, TheHoldFlagsFollowTheWeaponThroughTheZoom)
{
    ReadyHud hud;
    Play.TheHud = &hud;
    const struct
    {
        const char* name;
        bool oneHanded;
        int ms;
        bool leftHand;
    } cases[] = {
        {"two hands, a zoom", false, 250, true},
        {"one hand", true, 250, false},
        {"no zoom time", false, 0, false},
    };
    for (const auto& c : cases)
    {
        arm(k_rifle, true);
        Held->SetOneHanded(c.oneHanded);
        Player->UpdateMainCharacterWeapon();
        ASSERT_TRUE(hud.m_gunHold) << c.name;
        ASSERT_FALSE(hud.m_leftHandHold) << c.name;

        // The HUD marks its zoom before it asks for the sights.
        hud.m_ironSightZoom = true;
        Player->EnterIronSight(c.ms);
        EXPECT_EQ(hud.m_leftHandHold, c.leftHand) << c.name;
        EXPECT_EQ(hud.m_gunHold, !c.leftHand) << c.name;
        // The arms keep the lean they had before the zoom until the gun is back on its hold.
        EXPECT_FLOAT_EQ(Arms->CrouchLeanFactor(&hud, true), c.leftHand ? 1.f : 0.f) << c.name;

        Player->UpdateMainCharacterWeapon();
        EXPECT_TRUE(hud.m_gunHold) << c.name;
        EXPECT_EQ(hud.m_leftHandHold, c.leftHand) << c.name << ": the zoom still runs";
        EXPECT_FLOAT_EQ(Arms->CrouchLeanFactor(&hud, true), 0.f) << c.name;
        EXPECT_FLOAT_EQ(Arms->CrouchLeanFactor(&hud, false), 1.f) << c.name;

        scene()->update(250.f, false);
        hud.m_ironSightZoom = false;
        Player->UpdateMainCharacterWeapon();
        EXPECT_FALSE(hud.m_leftHandHold) << c.name;
        EXPECT_TRUE(hud.m_gunHold) << c.name;
        Player->ExitIronSight(0);
    }

    // Without a weapon there is nothing on the gun hold.
    Player->Held = nullptr;
    Player->UpdateMainCharacterWeapon();
    EXPECT_FALSE(hud.m_gunHold);
    Play.TheHud = nullptr;
}

} // namespace
} // namespace test
} // namespace tarn
