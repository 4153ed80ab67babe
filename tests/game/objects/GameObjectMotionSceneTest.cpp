// The object's frame update with a 3D object in a scene: root motion of its animation, the
// transform written into the root node, hanging on a node, following another object, a
// follower kept inside a trigger zone whose animation plays, the screen rectangle, bombs fired
// from a node, and the muzzle an initialised object hides.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/korinMath.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/Rocket.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/objects/TriggerZone.h"
#include "game/world/World.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

using namespace tarn::test;
using namespace tarn::test::game;
using korin::core::quaternion;
using korin::core::vector3d;
using korin::scene::ISceneNode;

namespace {

// Runs objects against a real scene graph, with small subclasses that write protected fields
// directly in place of loading a level. `SetUp` loads a table of constants, starts the device and
// then builds a world on the device's scene, and tearing down goes the opposite way. Most tests
// place an object or node, advance it with `Update`, and let `Synchronize3dObject` carry the
// result into the model's root node, so position and node agree after that second step. Rockets
// wait unspawned in the object manager until `DropBomb` takes one by its metatype. The final test
// drives a weapon's red dot from the HUD, the camera and the player.
constexpr float k_pi = korin::core::PI;
// These ids are the tests' own. `SetUp` writes them into the constants table, where `DropBomb`
// finds them, and they differ from one another so that the rocket taken tells which constant was
// read.
constexpr int k_cannonRocket = 61;
constexpr int k_gunRocket = 62;
constexpr int k_airStrike = 999;
constexpr int k_strikeRocket = 63;

class SceneWorld : public World
{
public:
    // The scene manager is borrowed from the fixture's device, while the object manager is made
    // here for this world.
    explicit SceneWorld(CustomSceneManager* scene)
    {
        m_sceneManager = scene;
        m_objectManager = new GameObjectManager(*this);
    }
    // The borrowed pointer is cleared before the base destructor runs, so that the world does not
    // act on a scene it does not own.
    ~SceneWorld() override { m_sceneManager = nullptr; }
};

// An object whose 3D object, transform and state the tests set.
class Prop : public GameObject
{
public:
    Prop(World& world, SceneObject* object, int classId = ClassGameObject) : GameObject(classId, nullptr, world)
    {
        m_sceneObject = object;
        // Both sets of flags agree, because a respawn restores the initial ones; a pooled prop
        // taken out by `DropBomb` thus keeps `objectFlag(27)`.
        m_flags = m_initialFlags = static_cast<std::uint32_t>(objectFlag(27));
        m_scale = vector3d<float>(1, 1, 1);
    }
    // Sets the previous position as well, so a placement does not look like a movement made during
    // the frame.
    void Place(const vector3d<float>& p) { m_position = m_previousPosition = p; }
    void Turn(const vector3d<float>& r) { m_rotation = r; }
    // The object counts as playing a state from any value other than the initial -1; the model's
    // own animation is switched separately.
    void PlayState(int anim) { m_stateAnimId = anim; }
    void SetMetatype(int metatype) { m_metatype = metatype; }
    void SetBox(const vector3d<float>& lo, const vector3d<float>& hi) { m_localBox.Set(lo, hi); }
    // Stores the pointer and nothing more, which keeps a prop's target independent of the base
    // class's handling.
    void SetTarget(GameObject* target) override { m_target = target; }
};

class Zone : public TriggerZone
{
public:
    Zone(World& world, SceneObject* object) : TriggerZone(ClassTriggerZone, nullptr, world)
    {
        m_sceneObject = object;
        // The first box spans -100 to 100 on x and z. The follower test measures its steps against
        // those borders.
        m_zones[0] = korin::core::aabbox3d<float>(vector3d<float>(-100, -10, -100), vector3d<float>(100, 200, 100));
    }
};

class Walker : public Character
{
public:
    explicit Walker(World& world) : Character(ClassCharacter, nullptr, world) {}
    bool IsHuman() const override { return true; }
    // Writes the current position alone, unlike `Prop::Place`, which also sets the previous one.
    void Place(const vector3d<float>& p) { m_position = p; }
};

// A character with a body the tests give it, as a launcher of rockets.
class Gunner : public Walker
{
public:
    // The body matters because rockets leave from a named node of the launcher's own model.
    Gunner(World& world, SceneObject* body) : Walker(world) { m_sceneObject = body; }
};

// A weapon with a model, as its owner's loader gives it one.
class ModelledWeapon : public Weapon
{
public:
    ModelledWeapon(World& world, SceneObject* object) : Weapon(ClassWeapon, nullptr, world) { m_sceneObject = object; }
};

// A real rocket waiting in the pool, of a metatype and speed the tests choose.
class Missile : public Rocket
{
public:
    Missile(World& world, int metatype, float speed) : Rocket(ClassRocket, nullptr, world)
    {
        m_metatype = metatype;
        m_speed = speed;
        m_flags = m_initialFlags = static_cast<std::uint32_t>(objectFlag(27));
        m_scale = vector3d<float>(1, 1, 1);
        // `stateBit(8)` marks the rocket as unspawned, which is what lets `DropBomb` take it from
        // the pool. Without the bit it would count as already in flight.
        SetStateBits(stateBit(8));
    }
};

// The player, in the sights or not as the tests say.
class Marksman : public Walker
{
public:
    // The flag alone makes this walker the main character, with no level or player set-up around
    // it.
    explicit Marksman(World& world) : Walker(world) { m_characterFlags = static_cast<std::uint32_t>(MainCharacterFlag); }
    bool IsInIronSight() const override { return Sights; }
    bool Sights = false;
};

// A weapon with a red dot the tests give it.
class DotSight : public Weapon
{
public:
    DotSight(World& world, GameObject* owner) : Weapon(ClassWeapon, owner, world) {}
    // The weapon borrows the node. The caller keeps the reference and has to clear the pointer
    // before letting the node go.
    void GiveDot(ISceneNode* dot) { m_redDot = dot; }
};

// The gameplay state around the world, with its HUD.
class HudGameplay : public Gameplay
{
public:
    // Puts itself in the place of the global instance and remembers the earlier one, so that tests
    // running later find the global as it was.
    explicit HudGameplay(Hud& hud) : m_saved(Gameplay::s_instance)
    {
        m_hud = &hud;
        Gameplay::s_instance = this;
    }
    ~HudGameplay() override
    {
        // The HUD lives on the test's stack, so the pointer is dropped before the base destructor
        // can reach it.
        m_hud = nullptr;
        Gameplay::s_instance = m_saved;
    }

private:
    Gameplay* m_saved;
};

class ObjectSceneTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the constants, then the device, and last the world,
        // whose constructor needs the scene that the device provides.
        WorldFixture::SetUp();
        ConstantsWriter constants;
        gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        constants.set(38, 1374, k_cannonRocket);
        constants.set(38, 1310, k_gunRocket);
        constants.set(38, 1, k_airStrike);
        constants.set(38, 516, k_strikeRocket);
        // Gives indices 2 to 5 the values 4, 8, 16 and 32, the bits by which `DropBomb` tells the
        // guns apart. The bomb test passes 1 << 3, which is 8.
        for (int bit = 2; bit <= 5; ++bit)
            constants.set(31, bit, 1 << bit);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        startDevice();
        Level = std::make_unique<SceneWorld>(scene());
    }
    void TearDown() override
    {
        // The world goes before the device because it holds a pointer to the device's scene.
        Level.reset();
        WorldFixture::TearDown();
    }
    // An empty node named `name` under `parent` at a place and yaw.
    static ISceneNode* node(ISceneNode* parent, const char* name, const vector3d<float>& at, float yaw = 0)
    {
        auto* made = new korin::scene::CEmptySceneNode();
        parent->addChild(made);
        // `addChild` took a reference of its own, so the creator's is released here. The returned
        // pointer is borrowed and lives as long as the parent keeps the node.
        made->drop();
        made->setName(name);
        made->setPosition(at);
        quaternion q;
        q.set(0, yaw, 0);
        made->setRotation(q);
        // No frame is drawn in these tests, so the absolute transform is brought up to date by
        // hand; `getAbsolutePosition` would otherwise give an old value.
        made->updateAbsolutePosition(true);
        return made;
    }
    // A 1024 × 600 viewport on the scene's driver.
    void screen()
    {
        korin::video::IVideoDriver* driver = scene()->getVideoDriver();
        driver->onResize(korin::core::dimension2d<std::int32_t>(1024, 600));
        // The viewport is set apart from the resize, and the projection tests rely on its centre
        // at (512, 300).
        driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, 1024, 600));
    }
    // Compares component by component, so a quaternion and its negative count as different
    // although they describe the same rotation.
    static bool same(const quaternion& a, const quaternion& b)
    {
        return std::fabs(a.X - b.X) < 1e-5f && std::fabs(a.Y - b.Y) < 1e-5f && std::fabs(a.Z - b.Z) < 1e-5f &&
               std::fabs(a.W - b.W) < 1e-5f;
    }
    std::unique_ptr<SceneWorld> Level;
};

} // namespace

TEST_F(ObjectSceneTest, RootMotionMovesOnlyAnObjectThatPlaysAState)
{
    const struct
    {
        int state;
        float yaw;
        vector3d<float> expected;
    } cases[] = {{-1, 0, {0, 0, 0}}, {0, 0, {0, 0, 100}}, {0, k_pi / 2, {-100, 0, 0}}};
    // The first row plays the same animation on the model but gives the object no state, so it
    // stays put. The other two show that the motion is turned by the yaw: 100 units along +z
    // become 100 along -x after a quarter turn.
    for (const auto& c : cases)
    {
        SceneObject* figure = animatedFigure();
        figure->InitMotion("Hips", true, 0.0f);
        figure->ForceInterpolation(true);
        figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
        Prop walker(*Level, figure);
        walker.Turn(vector3d<float>(0, c.yaw, 0));
        if (c.state == 0)
            walker.PlayState(Walk);
        // Thirty steps of 33 ms and one of 9 make 999 ms, cut up as frames would be.
        for (int i = 0; i < 31; ++i)
            walker.Update(i < 30 ? 33 : 9);
        EXPECT_NEAR(walker.GetPosition().X, c.expected.X, 1.5f) << c.state << " " << c.yaw;
        EXPECT_NEAR(walker.GetPosition().Z, c.expected.Z, 1.5f) << c.state << " " << c.yaw;
        // Motion asks for a synchronisation, and performing it withdraws the request. An object
        // that did not move never asks.
        EXPECT_EQ(walker.IsInNeedOfSync(), c.state == 0);
        walker.Synchronize3dObject();
        EXPECT_FALSE(walker.IsInNeedOfSync());
    }
}

TEST_F(ObjectSceneTest, TheRootTakesPositionAndYawRollPitchInThatOrder)
{
    SceneObject* figure = animatedFigure();
    Prop prop(*Level, figure);
    prop.Place(vector3d<float>(5, 6, 7));
    // Three different angles, none of them zero, so that multiplying in another order gives a
    // visibly different rotation.
    const vector3d<float> r(0.3f, 1.1f, -0.4f);
    prop.Turn(r);
    prop.Synchronize3dObject();
    quaternion yaw, roll, pitch;
    yaw.set(0, r.Y, 0);
    roll.set(0, 0, r.Z);
    pitch.set(r.X, 0, 0);
    ISceneNode* root = figure->GetRootNode();
    EXPECT_TRUE(same(root->getRotation(), yaw * roll * pitch));
    // Guards the check above: if the reverse order matched too, these angles could not tell the
    // two apart.
    EXPECT_FALSE(same(root->getRotation(), pitch * roll * yaw));
    EXPECT_EQ(root->getPosition(), vector3d<float>(5, 6, 7));
    EXPECT_TRUE(root->isVisible());
}

TEST_F(ObjectSceneTest, AnAttachedObjectFollowsItsNodeAndDrawsWithIdentityLocalRotation)
{
    SceneObject* figure = animatedFigure();
    Prop prop(*Level, figure);
    prop.Turn(vector3d<float>(0.2f, 0.5f, 0.1f));
    // The hook's yaw of 0.7 differs from the prop's own 0.5, so the test can see which one the
    // object ends up with.
    ISceneNode* hook = node(scene()->getRootSceneNode(), "hook", vector3d<float>(50, 20, 70), 0.7f);
    prop.AttachToNode(hook);
    EXPECT_EQ(figure->GetRootNode()->getParent(), hook);
    prop.Update(33);
    EXPECT_EQ(prop.GetPosition(), vector3d<float>(50, 20, 70));
    // The yaw is read back from the first row of the node's absolute matrix, so it takes in
    // whatever the node's parents contribute.
    const float expectedYaw = std::atan2(hook->getAbsoluteTransformation()[2], hook->getAbsoluteTransformation()[0]);
    EXPECT_FLOAT_EQ(prop.GetRotation().Y, expectedYaw);
    // The sign depends on the matrix convention, so only the size of the angle is compared with
    // 0.7.
    EXPECT_NEAR(std::fabs(expectedYaw), 0.7f, 1e-5f);

    hook->setPosition(vector3d<float>(-30, 0, 10));
    // The object reads the absolute transform at its next update, so the moved hook must be
    // refreshed before that.
    hook->updateAbsolutePosition(true);
    prop.Update(33);
    EXPECT_EQ(prop.GetPosition(), vector3d<float>(-30, 0, 10));
    prop.Synchronize3dObject();
    // The root is now a child of the hook and inherits its transform. Writing the object's
    // position and rotation into it as well would apply them twice.
    EXPECT_TRUE(same(figure->GetRootNode()->getRotation(), quaternion()));
    EXPECT_EQ(figure->GetRootNode()->getPosition(), vector3d<float>());

    prop.Detach();
    EXPECT_FALSE(prop.IsAttached());
    EXPECT_NE(figure->GetRootNode()->getParent(), hook);
}

TEST_F(ObjectSceneTest, AttachingToAnotherObjectNeedsItsNamedDummy)
{
    SceneObject* carrier = animatedFigure();
    SceneObject* load = make(Ids.figure);
    Prop truck(*Level, carrier), crate(*Level, load);
    // Only the truck's model gets this node, so a lookup that succeeds must have searched the
    // truck.
    node(carrier->GetRootNode(), "Cargo", vector3d<float>(0, 40, 0));
    // A missing object, a missing name and an unknown name are all refused by the return value,
    // and none of them leaves the crate half attached.
    EXPECT_FALSE(crate.AttachToObject(nullptr, "Cargo"));
    EXPECT_FALSE(crate.AttachToObject(&truck, nullptr));
    EXPECT_FALSE(crate.AttachToObject(&truck, "Missing"));
    EXPECT_FALSE(crate.IsAttached());
    EXPECT_TRUE(crate.AttachToObject(&truck, "Cargo"));
    EXPECT_EQ(crate.GetAttachedObject(), &truck);
    // A search covers an object's own model. The crate now hangs beneath "Cargo", but a parent is
    // not part of it.
    EXPECT_EQ(crate.FindDummy("Cargo"), nullptr);
    EXPECT_NE(truck.FindDummy("Cargo"), nullptr);
}

// An object of the muzzle metatype hides one muzzle when it is initialised: the first of its
// model in walk order (a parent before its children, earlier children before later ones).
TEST_F(ObjectSceneTest, InitialisingHidesOnlyTheFirstMuzzleOfAMuzzleMetatype)
{
    // The same model and the same calls run twice, with just the metatype changed: 899 hides the
    // first muzzle, 3 hides none.
    const struct
    {
        int metatype;
        bool hidesFirst;
    } cases[] = {{899, true}, {3, false}};
    for (const auto& c : cases)
    {
        SceneObject* model = make(Ids.figure);
        ISceneNode* root = model->GetRootNode();
        ISceneNode* hips = root->getSceneNodeFromName("Hips");
        ISceneNode* flash = root->getSceneNodeFromName("muzzle_flash");
        ASSERT_NE(hips, nullptr);
        ASSERT_NE(flash, nullptr);
        // Under the first node of the model, ahead of the model's own "muzzle_flash"; and one
        // appended last.
        ISceneNode* first = node(hips, "muzzle_first", vector3d<float>(0, 10, 0));
        // A child of the hidden node keeps its own visible flag, which shows that hiding touches a
        // single node and is not written down the branch.
        ISceneNode* inner = node(first, "muzzle_inner", vector3d<float>(0, 1, 0));
        ISceneNode* last = node(root, "muzzle_last", vector3d<float>(0, 20, 0));
        Prop gun(*Level, model);
        // The metatype has to be in place before `Initialize`, which decides by it whether to hide
        // anything.
        gun.SetMetatype(c.metatype);
        gun.Initialize();
        EXPECT_EQ(first->isVisible(), !c.hidesFirst) << c.metatype;
        for (ISceneNode* other : {inner, flash, last})
            EXPECT_TRUE(other->isVisible()) << c.metatype << " " << other->getName();
    }
}

// A weapon's muzzle, the node its flash turns and shows, is likewise the first "muzzle_" node of its
// model in walk order.
TEST_F(ObjectSceneTest, AWeaponsMuzzleIsTheFirstMuzzleNodeOfItsModel)
{
    SceneObject* model = make(Ids.figure);
    ISceneNode* root = model->GetRootNode();
    ISceneNode* hips = root->getSceneNodeFromName("Hips");
    ASSERT_NE(hips, nullptr);
    // It sits deeper than "muzzle_last" but comes earlier in the walk, because the branch under
    // "Hips" is finished before the root's later children.
    ISceneNode* first = node(hips, "muzzle_first", vector3d<float>(0, 10, 0));
    node(root, "muzzle_last", vector3d<float>(0, 20, 0));
    ModelledWeapon gun(*Level, model);
    // The model was put straight into the field, so the weapon is told of it here; this is the
    // call that looks for the muzzle node.
    gun.On3dObjectChanged();
    // The failure message of the next check reads the node's name, so a null has to end the test
    // here.
    ASSERT_NE(gun.GetMuzzleNode(), nullptr);
    EXPECT_EQ(gun.GetMuzzleNode(), first) << gun.GetMuzzleNode()->getName();
}

TEST_F(ObjectSceneTest, AFollowerMovesWithTheObjectItFollows)
{
    SceneObject* lift = animatedFigure();
    // The rider has no 3D object either; just the followed side needs one.
    Prop platform(*Level, lift), rider(*Level, nullptr), bare(*Level, nullptr);
    rider.Place(vector3d<float>(10, 0, 0));
    // An object without a 3D object cannot be followed.
    rider.SetFollowObject(&bare);
    EXPECT_EQ(rider.GetFollowObject(), nullptr);

    // Following starts while the platform is still at the origin, so the rider's offset from it is
    // (10, 0, 0).
    rider.SetFollowObject(&platform);
    ASSERT_EQ(rider.GetFollowObject(), &platform);
    platform.Place(vector3d<float>(100, 30, 0));
    // The platform's node has to stand at its new place before the rider updates.
    platform.Synchronize3dObject();
    rider.Update(33);
    // The offset is carried along: 10 + 100 = 110 on x and 0 + 30 = 30 on y.
    EXPECT_NEAR(rider.GetPosition().X, 110.f, 1e-4f);
    EXPECT_NEAR(rider.GetPosition().Y, 30.f, 1e-4f);
    rider.SetFollowObject(nullptr);
    EXPECT_EQ(rider.GetFollowObject(), nullptr);
}

TEST_F(ObjectSceneTest, AFollowerOfAZoneStaysInsideWhileItsAnimationPlays)
{
    SceneObject* door = animatedFigure();
    door->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    // A looping animation would never count as finished, and the end of this test needs it to.
    door->SetAnimLoopEnabled(false);
    ASSERT_FALSE(door->IsAnimFinished());
    Zone zone(*Level, door);
    Walker walker(*Level);
    walker.SetFollowObject(&zone);
    ASSERT_EQ(walker.GetFollowObject(), &zone);
    walker.Place(vector3d<float>(90, 0, 0));
    EXPECT_TRUE(walker.MoveFromAnimationMotion(vector3d<float>(5, 0, 0), 33));
    EXPECT_EQ(walker.GetPosition().X, 95.f);
    // 95 + 10 = 105 lies beyond the border at 100. A refused step is dropped whole: the walker is
    // not moved up to the border.
    EXPECT_FALSE(walker.MoveFromAnimationMotion(vector3d<float>(10, 0, 0), 33));
    EXPECT_EQ(walker.GetPosition().X, 95.f);
    // The zone's own test decides: every box counts, and its border is outside.
    ASSERT_TRUE(zone.AddZone(
        korin::core::aabbox3d<float>(vector3d<float>(100, -10, -50), vector3d<float>(300, 200, 50)), false));
    // 100 is the border of both boxes and inside neither, so it is refused, while 150 lies within
    // the second. The step from 95 to 150 passes although it crosses that border, which shows that
    // the destination is tested and not the path.
    const struct
    {
        float to;
        bool passes;
    } steps[] = {{100, false}, {150, true}, {300, false}, {-100, false}, {-99, true}};
    for (const auto& step : steps)
    {
        // Every row starts again from 95, so the result of one step cannot carry over into the
        // next.
        walker.Place(vector3d<float>(95, 0, 0));
        EXPECT_EQ(walker.MoveFromAnimationMotion(vector3d<float>(step.to - 95, 0, 0), 33), step.passes) << step.to;
        EXPECT_EQ(walker.GetPosition().X, step.passes ? step.to : 95.f) << step.to;
    }
    // Once the animation ends, the grid decides: without one the step is refused too.
    walker.Place(vector3d<float>(295, 0, 0));
    // Five seconds in one update take the animation past its end, which the assertion below
    // confirms.
    door->Update(5000);
    ASSERT_TRUE(door->IsAnimFinished());
    EXPECT_FALSE(walker.MoveFromAnimationMotion(vector3d<float>(10, 0, 0), 33));
}

TEST_F(ObjectSceneTest, AScreenRectangleHoldsTheProjectedBox)
{
    screen();
    // Registering the camera by hand prepares its view for the projection, since no scene is drawn
    // here to do it.
    camera(vector3d<float>(0, 0, -500), vector3d<float>(0, 0, 0))->onRegisterSceneNode();
    Prop crate(*Level, nullptr);
    crate.SetBox(vector3d<float>(-50, -50, -50), vector3d<float>(50, 50, 50));
    const GameObject::ScreenRect rect = crate.CalculateScreenBoundingBox();
    ASSERT_TRUE(rect.valid);
    // Centred on the screen, the near face larger than the far one.
    EXPECT_LT(rect.x0, 512.f);
    EXPECT_GT(rect.x1, 512.f);
    // The box is centred on the view axis, so its edges lie equally far from the middle: the two x
    // values add up to 1024 and the two y values to 600, whatever the field of view.
    EXPECT_FLOAT_EQ(rect.x0 + rect.x1, 1024.f);
    EXPECT_FLOAT_EQ(rect.y0 + rect.y1, 600.f);
}

TEST_F(ObjectSceneTest, AScreenRectangleWithOneCornerInFrontIsNotValid)
{
    screen();
    // Looking out of the box past its (50, 50, 50) corner: the seven others lie behind.
    camera(vector3d<float>(49, 49, 49), vector3d<float>(100, 100, 100))->onRegisterSceneNode();
    Prop crate(*Level, nullptr);
    crate.SetBox(vector3d<float>(-50, -50, -50), vector3d<float>(50, 50, 50));
    EXPECT_FALSE(crate.CalculateScreenBoundingBox().valid);
    // Moved in front of the camera, it is.
    crate.Place(vector3d<float>(300, 300, 300));
    // The box now spans 250 to 350 on each axis, well ahead of a camera at 49 that looks along the
    // diagonal.
    EXPECT_TRUE(crate.CalculateScreenBoundingBox().valid);
}

TEST_F(ObjectSceneTest, BombsFireFromTheCannonOrTheGunsTheBitsName)
{
    SceneObject* tank = animatedFigure();
    Prop launcher(*Level, tank);
    ISceneNode* cannon = node(tank->GetRootNode(), "TankCanon", vector3d<float>(0, 80, 30));
    ISceneNode* left = node(tank->GetRootNode(), "GunLeft", vector3d<float>(-40, 60, 0));
    // Makes a rocket that waits in the pool and hands it to the level's object manager. Plain
    // props suffice here, because the test looks at which one is taken and where it is put.
    auto pooled = [this](int metatype) {
        auto* rocket = new Prop(*Level, nullptr, ClassRocket);
        rocket->SetMetatype(metatype);
        rocket->SetStateBits(stateBit(8));
        Level->GetGameObjectManager()->Add(rocket);
        return rocket;
    };
    Prop* shell = pooled(k_cannonRocket);
    Prop* missile = pooled(k_gunRocket);

    // Bit 3 names the left gun, so the gun's rocket is taken and appears at that node, while the
    // cannon's shell stays where it was.
    launcher.DropBomb(1 << 3, false);
    EXPECT_TRUE(shell->IsUnspawned());
    EXPECT_FALSE(missile->IsUnspawned());
    EXPECT_EQ(missile->GetPosition(), left->getAbsolutePosition());

    // With no gun bit set the cannon fires instead, using its own metatype and node.
    launcher.DropBomb(0, false);
    EXPECT_FALSE(shell->IsUnspawned());
    EXPECT_EQ(shell->GetPosition(), cannon->getAbsolutePosition());

    // No rocket left of the metatype: the shell in flight is not taken again.
    const vector3d<float> away(0, 0, 999);
    // A position that no node has, so any reuse of the shell would show as a move.
    shell->SetPosition(away);
    launcher.DropBomb(k_cannonRocket, "TankCanon", false, false);
    EXPECT_EQ(shell->GetPosition(), away);
    // No such node: the pooled rocket stays in the pool.
    Prop* spare = pooled(k_gunRocket);
    launcher.DropBomb(k_gunRocket, "Nowhere", false, false);
    EXPECT_TRUE(spare->IsUnspawned());
}

TEST_F(ObjectSceneTest, AnAirStrikesRocketIsThrownStraightDownAndFlies)
{
    Prop strike(*Level, nullptr);
    // The metatype turns the same `DropBomb` call into an air strike, which needs no model and no
    // node to fire from.
    strike.SetMetatype(k_airStrike);
    strike.Place(vector3d<float>(100, 0, 200));
    auto* rocket = new Missile(*Level, k_strikeRocket, 1000.f);
    Level->GetGameObjectManager()->Add(rocket);

    // A radius of 0 drops it right over the object, from high above.
    strike.DropBomb(0, false);
    ASSERT_FALSE(rocket->IsUnspawned());
    EXPECT_EQ(rocket->GetThrower(), &strike);
    // The rocket starts 2500 units above the object, whose own height is 0, and straight over it
    // on x and z.
    EXPECT_EQ(rocket->GetPosition(), vector3d<float>(100, 2500, 200));
    EXPECT_EQ(rocket->GetVelocity(), vector3d<float>(0, -1000, 0));
    // Thrown, it flies on by itself: a tenth of a second takes it 100 units down.
    rocket->Update(100);
    // 1000 units a second for 100 ms is 100 units, so it falls from 2500 to 2400, and the distance
    // travelled grows by the same amount.
    EXPECT_NEAR(rocket->GetPosition().Y, 2400.f, 0.01f);
    EXPECT_NEAR(rocket->GetTravelled(), 100.f, 0.01f);
}

TEST_F(ObjectSceneTest, ACharactersRocketFliesAtWhatItShootsAtBeforeItsTarget)
{
    SceneObject* body = animatedFigure();
    Gunner gunner(*Level, body);
    ISceneNode* gun = node(body->GetRootNode(), "GunLeft", vector3d<float>(0, 100, 0));
    Walker shot(*Level);
    // The two aims lie at right angles as seen from the gun, along +z and +x, so the velocity
    // shows which one was chosen.
    shot.Place(gun->getAbsolutePosition() + vector3d<float>(0, 0, 1000));
    Prop decoy(*Level, nullptr);
    decoy.Place(gun->getAbsolutePosition() + vector3d<float>(1000, 0, 0));
    auto* rocket = new Missile(*Level, k_gunRocket, 500.f);
    Level->GetGameObjectManager()->Add(rocket);

    struct Row
    {
        bool shootTarget;
        GameObject* expectedAim;
    } rows[] = {{true, &shot}, {false, &decoy}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.shootTarget ? "with a shoot target" : "with only a target");
        // Puts the rocket back into the pool, since the previous row left it flying and `DropBomb`
        // takes only unspawned ones.
        rocket->Unspawn(false);
        // The decoy is the target in both rows, so the first row shows the shoot target winning
        // over it, not merely filling in for it.
        gunner.SetTarget(&decoy);
        if (row.shootTarget)
            gunner.SetShootTarget(&shot);
        else
            gunner.ClearShootTarget();
        gunner.DropBomb(k_gunRocket, "GunLeft", true, false);
        ASSERT_FALSE(rocket->IsUnspawned());
        EXPECT_EQ(rocket->GetThrower(), &gunner);
        // Homing, it is given what it was aimed at, and leaves along the line to it.
        EXPECT_EQ(rocket->GetTarget(), row.expectedAim);
        // Velocity is the unit direction from the gun to the aim times the rocket's speed of 500:
        // about (0, 0, 500) in the first row and (500, 0, 0) in the second.
        vector3d<float> along = row.expectedAim->GetPosition() - gun->getAbsolutePosition();
        along.normalize();
        const vector3d<float> velocity = rocket->GetVelocity();
        EXPECT_NEAR(velocity.X, along.X * 500.f, 0.01f);
        EXPECT_NEAR(velocity.Y, along.Y * 500.f, 0.01f);
        EXPECT_NEAR(velocity.Z, along.Z * 500.f, 0.01f);
    }
}

TEST_F(ObjectSceneTest, WhileTheCameraMovesTheRedDotShowsForTheSightsMoveOrInTheSights)
{
    // Declaration order matters: locals are destroyed in reverse, so the gameplay restores the
    // global instance while the HUD still exists.
    Hud hud;
    HudGameplay gameplay(hud);
    Marksman player(*Level);
    DotSight rifle(*Level, &player);
    // The node has no parent, so the test's own reference is what keeps it alive until the end.
    auto* dot = new korin::scene::CEmptySceneNode();
    rifle.GiveDot(dot);

    // With the camera at rest the dot shows.
    rifle.Update(0);
    EXPECT_TRUE(dot->isVisible());

    // The move is to take 1000 ms and nothing here advances the scene's time, so the camera counts
    // as moving for the rest of the test.
    scene()->setActiveCameraWithInterpolation(camera(vector3d<float>(0, 0, -500), vector3d<float>(0, 0, 0)), 1000);
    ASSERT_FALSE(scene()->IsInterpolationComplete());
    const struct
    {
        // While the camera moves, one of the three conditions is enough to show the dot; with none
        // of them it is hidden.
        bool cameraMove, zoom, sights, visible;
    } rows[] = {
        {false, false, false, false},
        {true, false, false, true},
        {false, true, false, true},
        {false, false, true, true},
    };
    for (const auto& row : rows)
    {
        hud.m_ironSightCameraMove = row.cameraMove;
        hud.m_ironSightZoom = row.zoom;
        player.Sights = row.sights;
        // No time passes in this update; it just lets the weapon judge the dot's visibility again.
        rifle.Update(0);
        EXPECT_EQ(dot->isVisible(), row.visible)
            << "camera move " << row.cameraMove << " zoom " << row.zoom << " sights " << row.sights;
    }
    // The weapon outlives the node, so its pointer is cleared before the last reference is
    // dropped.
    rifle.GiveDot(nullptr);
    dot->drop();
}
