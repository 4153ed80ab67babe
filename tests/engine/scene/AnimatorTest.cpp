// The standard animators: the factory's defaults, scene-file round trips, the cameras, the
// collision response and the motion and texture animators.

#include <cmath>
#include <algorithm>
#include <functional>
#include <string>

#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/gui/ICursorControl.h"
#include "engine/scene/CDefaultSceneNodeFactory.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/CSceneNodeAnimatorCameraMaya.h"
#include "engine/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/CSceneNodeAnimatorDelete.h"
#include "engine/scene/CSceneNodeAnimatorFlyCircle.h"
#include "engine/scene/CSceneNodeAnimatorFlyStraight.h"
#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/CSceneNodeAnimatorRotation.h"
#include "engine/scene/CSceneNodeAnimatorTexture.h"
#include "engine/scene/CTriangleSelector.h"
#include "engine/core/os.h"
#include "engine/video/CTextureManager.h"
#include "tests/engine/scene/SceneTestFixture.h"
#include "tests/engine/scene/TriangleMeshes.h"
#include "tools/writers/PngWriter.h"

namespace scene_test {

namespace {

using V = core::vector3d<float>;

// A cursor that stays where it is put; positions are relative already.
class FixedCursor : public gui::ICursorControl
{
public:
    void setVisible(bool) override {}
    bool isVisible() const override { return true; }
    void setPosition(const core::position2d<float>& p) override { Position = p; }
    void setPosition(float x, float y) override { Position = core::position2d<float>(x, y); }
    // Pixel positions are ignored: this cursor knows no window size by which to make them
    // relative.
    void setPosition(const core::position2d<int>&) override {}
    void setPosition(int, int) override {}
    core::position2d<int> getPosition() override { return core::position2d<int>(0, 0); }
    core::position2d<float> getRelativePosition() override { return Position; }
    void setReferenceRect(core::rect<int>*) override {}
    core::position2d<float> Position{0.5f, 0.5f};
};

SEvent pointer(std::int32_t kind, std::int32_t x = 0, std::int32_t y = 0)
{
    SEvent e{};
    e.EventType = EET_POINTER_INPUT_EVENT;
    e.PointerInput.Event = static_cast<EPOINTER_INPUT_EVENT>(kind);
    e.PointerInput.X = x;
    e.PointerInput.Y = y;
    return e;
}

SEvent key(std::int32_t code, bool down)
{
    SEvent e{};
    e.EventType = EET_KEY_INPUT_EVENT;
    e.KeyInput.Key = code;
    e.KeyInput.PressedDown = down;
    return e;
}

void expectNear(const V& expected, const V& actual, float tolerance = 1e-3f)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

// The target 100 units ahead of a camera at the origin. A positive pitch looks down, so Y is
// negative: lookOf(0, 0) is (0, 0, 100) and lookOf(90, 0) is about (0, −100, 0).
V lookOf(float pitchDegrees, float yawDegrees)
{
    const double p = pitchDegrees * 0.017453292, y = yawDegrees * 0.017453292;
    return V(float(100 * std::cos(p) * std::sin(y)), float(-100 * std::sin(p)), float(100 * std::cos(p) * std::cos(y)));
}

} // namespace

class AnimatorTest : public SceneManagerTest
{
protected:
    void SetUp() override
    {
        SceneManagerTest::SetUp();
        Cursor = new FixedCursor();
    }
    void TearDown() override
    {
        // Gives up the fixture's own reference before the base class takes down the scene; each
        // test drops the animators it made with the cursor.
        Cursor->drop();
        SceneManagerTest::TearDown();
    }

    CCameraSceneNode* camera(const V& position, const V& target)
    {
        CCameraSceneNode* c = activeCamera(position, target);
        // The tests call animateNode() themselves, so no scene pass brings the absolute position
        // up to date; this has to be done by hand here and again between frames.
        c->updateAbsolutePosition(false);
        return c;
    }

    FixedCursor* Cursor = nullptr;
};

TEST_F(AnimatorTest, TheFactoryMakesEachOfTheNineAnimatorsWithItsDefaults)
{
    CDefaultSceneNodeAnimatorFactory* factory = new CDefaultSceneNodeAnimatorFactory(Manager, nullptr);
    // The two fly animators are expected to start at the current time, so their checks count from
    // this value.
    const std::uint32_t now = os::Timer::getTime();
    struct Case
    {
        const char* Name;
        E_SCENE_NODE_ANIMATOR_TYPE Type;
        std::function<void(ISceneNodeAnimator*, ISceneNode*)> Check;
    };
    const Case cases[] = {
        {"flyCircle", ESNAT_FLY_CIRCLE,
         [&](ISceneNodeAnimator* a, ISceneNode* n) {
             a->animateNode(n, now);
             expectNear(V(-10, 0, 0), n->getPosition());
         }},
        {"flyStraight", ESNAT_FLY_STRAIGHT,
         [&](ISceneNodeAnimator* a, ISceneNode* n) {
             a->animateNode(n, now + 5000);
             expectNear(V(50, 50, 50), n->getPosition(), 1e-2f);
             a->animateNode(n, now + 10000);
             expectNear(V(0, 0, 0), n->getPosition()); // it loops
         }},
        {"followSpline", ESNAT_FOLLOW_SPLINE,
         [&](ISceneNodeAnimator* a, ISceneNode* n) {
             // From the origin to (10, 5, 10) and back, a point a second, started at time 0.
             a->animateNode(n, 0);
             expectNear(V(0, 0, 0), n->getPosition());
             a->animateNode(n, 500);
             expectNear(V(5, 2.5f, 5), n->getPosition());
             a->animateNode(n, 1000);
             expectNear(V(10, 5, 10), n->getPosition());
             a->animateNode(n, 2000);
             expectNear(V(0, 0, 0), n->getPosition());
         }},
        {"rotation", ESNAT_ROTATION,
         [&](ISceneNodeAnimator* a, ISceneNode*) {
             // The rotation is read through its attributes. A quaternion holds half the angle, so
             // sin 0.15 and cos 0.15 stand for 0.3 rad about X.
             io::CAttributes* out = new io::CAttributes();
             a->serializeAttributes(out);
             const core::quaternion q = out->getQuaternion("Rotation");
             EXPECT_FLOAT_EQ(std::sin(0.15f), q.X);
             EXPECT_FLOAT_EQ(std::cos(0.15f), q.W);
             out->drop();
         }},
        {"texture", ESNAT_TEXTURE,
         [&](ISceneNodeAnimator* a, ISceneNode*) {
             auto* t = static_cast<CSceneNodeAnimatorTexture*>(a);
             EXPECT_EQ(250, t->getTimePerFrame());
             EXPECT_TRUE(t->getLoop());
             EXPECT_TRUE(t->getTextures().empty());
         }},
        {"deletion", ESNAT_DELETION, [&](ISceneNodeAnimator*, ISceneNode*) {}},
        {"collisionResponse", ESNAT_COLLISION_RESPONSE,
         [&](ISceneNodeAnimator* a, ISceneNode*) {
             auto* c = static_cast<ISceneNodeAnimatorCollisionResponse*>(a);
             EXPECT_EQ(V(30, 60, 30), c->getEllipsoidRadius());
             expectNear(V(0, -0.1f, 0), c->getGravity(), 1e-7f);
             EXPECT_FLOAT_EQ(0.0005f, c->getSlidingSpeed());
             EXPECT_EQ(nullptr, c->getWorld());
         }},
        {"cameraFPS", ESNAT_CAMERA_FPS,
         [&](ISceneNodeAnimator* a, ISceneNode*) {
             auto* f = static_cast<ISceneNodeAnimatorCameraFPS*>(a);
             EXPECT_FLOAT_EQ(0.5f, f->getMoveSpeed());
             EXPECT_FLOAT_EQ(100.f, f->getRotateSpeed());
             EXPECT_EQ(5u, static_cast<CSceneNodeAnimatorCameraFPS*>(a)->getKeyMap().size());
         }},
        {"cameraMaya", ESNAT_CAMERA_MAYA,
         [&](ISceneNodeAnimator* a, ISceneNode*) {
             auto* m = static_cast<ISceneNodeAnimatorCameraMaya*>(a);
             EXPECT_FLOAT_EQ(-1500.f, m->getRotateSpeed());
             EXPECT_FLOAT_EQ(200.f, m->getZoomSpeed());
             EXPECT_FLOAT_EQ(1500.f, m->getMoveSpeed());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        CEmptySceneNode* node = new CEmptySceneNode();
        ISceneNodeAnimator* animator = factory->createSceneNodeAnimator(c.Name, node);
        ASSERT_NE(animator, nullptr);
        EXPECT_EQ(c.Type, animator->getType());
        ASSERT_EQ(1u, node->getAnimators().size()) << "added to the node";
        c.Check(animator, node);
        // The factory hands out a reference of the caller's own, beside the one the node holds.
        // Dropping both the animator and the node frees the two.
        animator->drop();
        node->drop();
    }
    factory->drop();
}

TEST_F(AnimatorTest, AnimatorAttributesTravelThroughASceneFile)
{
    boost::intrusive_ptr<io::IFileSystem> files(io::createFileSystem());
    CSceneManager* source = new CSceneManager(Driver, files, nullptr, nullptr, nullptr);
    // Textures read from files travel by their path.
    auto picture = [&](const char* name) {
        tarn::test::PngImage png;
        png.rows = {1, 2, 3};
        const std::vector<std::uint8_t> bytes = tarn::test::writePng(png);
        // bytes belongs to the lambda, so the file over it is dropped before the return; the
        // texture is what remains.
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(const_cast<std::uint8_t*>(bytes.data()), long(bytes.size()), name, false);
        Ptr<video::ITexture> texture = Driver->getTextureManager()->getTexture(file);
        file->drop();
        return texture;
    };
    const Ptr<video::ITexture> a = picture("frameA.png");
    const Ptr<video::ITexture> b = picture("frameB.png");
    ASSERT_TRUE(a && b);
    std::vector<V> points;
    for (int i = 0; i < 3; ++i)
        points.push_back(V(float(i), float(2 * i), 1));
    std::vector<ISceneNodeAnimator*> made = {
        new CSceneNodeAnimatorFlyCircle(0, V(1, 2, 3), 7, 0.25f, V(0, 0, 1)),
        new CSceneNodeAnimatorFlyStraight(V(1, 1, 1), V(4, 5, 6), 900, true, 0),
        new CSceneNodeAnimatorFollowSpline(0, points, 2.5f, 0.75f),
        new CSceneNodeAnimatorRotation(0, core::quaternion(0.1f, 0.2f, 0.3f, 0.9f)),
        new CSceneNodeAnimatorTexture({a, b}, 120, true, 0),
        new CSceneNodeAnimatorCollisionResponse(source, nullptr, nullptr, V(3, 4, 5), V(0, -100, 0), V(0, 1, 0), 0.01f)};
    ISceneNode* holder = source->addSceneNode("empty", nullptr);
    // After the drop the holder's reference alone keeps each animator alive. The pointers in made
    // stay usable for the comparison until source is dropped.
    for (ISceneNodeAnimator* animator : made)
    {
        holder->addAnimator(animator);
        animator->drop();
    }
    io::CMemoryWriteFile* file = new io::CMemoryWriteFile();
    ASSERT_TRUE(source->saveScene(file));
    const std::string text(static_cast<const char*>(file->getBuffer()), file->getBufferSize());
    file->drop();
    // The writer stores wide characters; their low bytes are enough to look for names.
    std::string narrow;
    // Takes the first byte of each four, the low one when a wide character has 32 bits in
    // little-endian order. Incomplete bytes at the end are skipped.
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4)
        narrow += text[i];
    // The constructor was given −100; the file holds a thousandth of it.
    EXPECT_NE(std::string::npos, narrow.find("Gravity\" value=\"0, -0.1, 0\"")) << "gravity per ms², as stored";

    // A second, empty scene manager, so that the animators compared below come from the file. It
    // shares the driver through which both pictures were loaded.
    CSceneManager* loaded = new CSceneManager(Driver, files, nullptr, nullptr, nullptr);
    io::CMemoryReadFile* in = new io::CMemoryReadFile(const_cast<char*>(text.data()), long(text.size()), "s.xml", false);
    ASSERT_TRUE(loaded->loadScene(in));
    in->drop();
    ASSERT_EQ(1u, loaded->getRootSceneNode()->getChildren().size());
    const ISceneNode& copy = *loaded->getRootSceneNode()->getChildren().begin();
    ASSERT_EQ(made.size(), copy.getAnimators().size());
    // Both lists are walked side by side, which relies on the file keeping the order in which the
    // animators were added.
    auto it = copy.getAnimators().begin();
    for (ISceneNodeAnimator* original : made)
    {
        ISceneNodeAnimator* read = *it++;
        SCOPED_TRACE(int(original->getType()));
        EXPECT_EQ(original->getType(), read->getType());
        io::CAttributes* x = new io::CAttributes(Driver);
        io::CAttributes* y = new io::CAttributes(Driver);
        original->serializeAttributes(x);
        read->serializeAttributes(y);
        EXPECT_EQ(x->getAttributeCount(), y->getAttributeCount());
        // Different counts are already reported; the smaller one keeps the index inside both
        // lists.
        for (std::int32_t i = 0; i < std::int32_t(std::min(x->getAttributeCount(), y->getAttributeCount())); ++i)
        {
            EXPECT_STREQ(x->getAttributeName(i), y->getAttributeName(i));
            EXPECT_EQ(std::string(x->getString(i).c_str()), std::string(y->getString(i).c_str()));
        }
        x->drop();
        y->drop();
    }
    // Point and texture names carry their index as one character.
    EXPECT_NE(std::string::npos, narrow.find(std::string("Point") + '\x01'));
    // There are two textures, so a name with index 2 shows that counting starts at 1.
    EXPECT_NE(std::string::npos, narrow.find(std::string("Texture") + '\x02'));
    loaded->drop();
    source->drop();
}

TEST_F(AnimatorTest, SplinesWrittenForTheEditorCarryOneZeroPointMore)
{
    io::SAttributeReadWriteOptions editor;
    editor.Flags = io::EARWF_FOR_EDITOR;
    struct Case
    {
        std::vector<V> Points;
        std::size_t ReadBack;
    };
    // The extra zero point is dropped only while three or more points remain, at most twice.
    const Case cases[] = {{{V(1, 1, 1)}, 2},
                          {{V(1, 1, 1), V(2, 2, 2)}, 2},
                          {{V(1, 1, 1), V(2, 2, 2), V(3, 3, 3)}, 3},
                          {{V(1, 1, 1), V(2, 2, 2), V(3, 3, 3), V(0, 0, 0)}, 3}};
    for (const Case& c : cases)
    {
        CSceneNodeAnimatorFollowSpline spline(0, c.Points, 1, 0.5f);
        io::CAttributes* attributes = new io::CAttributes();
        spline.serializeAttributes(attributes, &editor);
        // The points, the extra zero point and two further attributes.
        EXPECT_EQ(c.Points.size() + 3, attributes->getAttributeCount());
        CSceneNodeAnimatorFollowSpline read(0, {}, 0, 0);
        read.deserializeAttributes(attributes, &editor);
        // One point is written as two and both stay. Two are written as three, and the zero one
        // goes. Three become four, then three again. The last case ends in two zero points after
        // writing, five in all, and loses both, down to three.
        EXPECT_EQ(c.ReadBack, read.getPoints().size());
        attributes->drop();
    }
}

TEST_F(AnimatorTest, FirstPersonCameraLooksAroundWithTheCursorOrTheLastTouch)
{
    // With a cursor control the first frame neither moves nor turns.
    CCameraSceneNode* cam = camera(V(0, 0, 0), V(0, 0, 100));
    // Away from the centre on purpose: a first frame that used the cursor would turn the view.
    Cursor->Position = core::position2d<float>(0.8f, 0.3f);
    CSceneNodeAnimatorCameraFPS* fps = new CSceneNodeAnimatorCameraFPS(Cursor, 100, 500, 0, nullptr, 0, false);
    fps->animateNode(cam, 1000);
    expectNear(V(0, 0, 0), cam->getPosition());
    expectNear(V(0, 0, 100), cam->getTarget());
    fps->drop();

    // Without one and without pointer events the view turns every frame: −0.5 × rotate speed in
    // pitch, +0.5 × in yaw.
    CSceneNodeAnimatorCameraFPS* blind = new CSceneNodeAnimatorCameraFPS(nullptr, 10, 500, 0, nullptr, 0, false);
    blind->animateNode(cam, 0);
    expectNear(lookOf(-5, 5), cam->getTarget(), 1e-2f);
    cam->updateAbsolutePosition(false);
    // The same time again: turning does not depend on elapsed time, and it adds to the direction
    // the last frame left.
    blind->animateNode(cam, 0);
    expectNear(lookOf(-10, 10), cam->getTarget(), 1e-2f);
    blind->drop();

    // Pitch clamping: 90 → 88, 180 → 272, 300 and 50 kept (the last touch sets the cursor).
    const struct
    {
        // Read against a height of 480: the pitch is (Y / 480 − 0.5) × 100, the rotate speed, so
        // 672 gives 90 and 1104 gives 180. In the same way X = 320 of 640 gives no yaw.
        std::int32_t Y;
        float Pitch;
    } clamps[] = {{672, 88}, {1104, 272}, {1680, 300}, {480, 50}};
    for (const auto& c : clamps)
    {
        SCOPED_TRACE(c.Pitch);
        // Back to pitch 0, since each turn adds to the present direction.
        cam->setTarget(V(0, 0, 100));
        CSceneNodeAnimatorCameraFPS* a = new CSceneNodeAnimatorCameraFPS(nullptr, 100, 500, 0, nullptr, 0, false);
        EXPECT_TRUE(a->onEvent(pointer(EPIE_MOVED, 320, c.Y)));
        a->animateNode(cam, 0);
        expectNear(lookOf(c.Pitch, 0), cam->getTarget(), 2e-2f);
        a->drop();
    }
}

TEST_F(AnimatorTest, FirstPersonKeysFollowTheKeyMapAndMoveBySpeedTimesTime)
{
    // The first entry is refused, which leaves 0x41 bound to both action 0 and action 1.
    const SKeyMap map[] = {{5, 0x41}, {0, 0x41}, {1, 0x41}, {3, 0x44}};
    CSceneNodeAnimatorCameraFPS* fps = new CSceneNodeAnimatorCameraFPS(Cursor, 100, 500, 0, map, 4, false);
    ASSERT_EQ(3u, fps->getKeyMap().size()) << "action 5 is skipped";
    EXPECT_EQ(0, fps->getKeyMap()[0].Action);
    // 500 was given per second; it is kept per millisecond.
    EXPECT_FLOAT_EQ(0.5f, fps->getMoveSpeed());
    EXPECT_FALSE(fps->onEvent(key(0x42, true))) << "an unknown key reaches the next animator";

    // A clone uses the key map its original was constructed with.
    const SKeyMap other[] = {{2, 0x4C}};
    fps->setKeyMap(other, 1);
    auto* clone = static_cast<CSceneNodeAnimatorCameraFPS*>(fps->createClone());
    ASSERT_EQ(3u, clone->getKeyMap().size());
    EXPECT_EQ(0x41, clone->getKeyMap()[0].KeyCode);
    fps->drop();

    CCameraSceneNode* cam = camera(V(0, 0, 0), V(0, 0, 100));
    // The key events below go to the camera, which passes them on to its animators.
    cam->addAnimator(clone);
    clone->drop();
    // The first frame only sets the starting time, from which the next one measures.
    clone->animateNode(cam, 1000);
    // Of two entries for the same key only the first acts: forward, never backward.
    EXPECT_TRUE(cam->onEvent(key(0x41, true)));
    // 100 ms × 0.5 = 50 units forward. The cursor rests at the centre, so the view stays straight
    // ahead.
    clone->animateNode(cam, 1100);
    expectNear(V(0, 0, 50), cam->getPosition());
    // Released first, or the camera would go on forward while it strafes.
    EXPECT_TRUE(cam->onEvent(key(0x41, false)));
    EXPECT_TRUE(cam->onEvent(key(0x44, true)));
    cam->updateAbsolutePosition(false);
    // 40 ms after the last frame: 40 × 0.5 = 20 units.
    clone->animateNode(cam, 1140);
    // Strafe right goes against up × look.
    expectNear(V(-20, 0, 50), cam->getPosition());
}

TEST_F(AnimatorTest, OrbitingCameraRotatesPansAndZoomsWhileButtonsAreHeld)
{
    // One frame: the cursor is placed, the events are sent, the animator runs, and the camera has
    // to be at Position.
    struct Step
    {
        std::vector<SEvent> Events;
        float CursorX;
        V Position;
    };
    struct Case
    {
        const char* Name;
        std::vector<Step> Steps;
    };
    const V start(70, 0, 0);
    // A drag of 0.1 across the screen at a rotate speed of 1500 turns by 150°, on a circle of
    // radius 70.
    const float c150 = 70 * std::cos(150 * 0.017453292f), s150 = 70 * std::sin(150 * 0.017453292f);
    // Kinds 0, 1 and 2 press buttons 0, 2 and 1; kinds 3, 4 and 5 release them in the same order;
    // 6 is a move. A drag of 0.1 pans by 0.1 × 1500 = 150 and zooms by 0.1 × 200 = 20, from 70 to
    // 50. A drag of 0.5 would zoom by 100, beyond the target: the distance is held at 0.1 while
    // the button is down and is 70 again on release.
    const Case cases[] = {
        {"button 0 drags a rotation",
         {{{}, 0.5f, start},
          {{pointer(0)}, 0.5f, start},
          {{pointer(6)}, 0.6f, V(c150, 0, s150)},
          {{pointer(3)}, 0.6f, V(c150, 0, s150)}}},
        {"button 2 drags a pan",
         {{{}, 0.5f, start}, {{pointer(1)}, 0.5f, start}, {{pointer(6)}, 0.6f, V(70, 0, 150)},
          {{pointer(4)}, 0.6f, V(70, 0, 150)}, {{}, 0.6f, V(70, 0, 150)}}},
        {"button 1 drags a zoom, never below 0.1 while dragging",
         {{{}, 0.5f, start},
          {{pointer(2)}, 0.5f, start},
          {{pointer(6)}, 0.6f, V(50, 0, 0)},
          {{pointer(6)}, 1.0f, V(0.1f, 0, 0)},
          {{pointer(5)}, 1.0f, start}}},
        {"buttons 0 and 2 together zoom",
         {{{}, 0.5f, start}, {{pointer(0), pointer(1)}, 0.5f, start}, {{pointer(6)}, 0.6f, V(50, 0, 0)}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // A new camera and animator per case, so no drag or zoom carries over into the next.
        CCameraSceneNode* cam = camera(V(70, 0, 0), V(0, 0, 0));
        Cursor->Position = core::position2d<float>(0.5f, 0.5f);
        CSceneNodeAnimatorCameraMaya* maya = new CSceneNodeAnimatorCameraMaya(Cursor);
        std::uint32_t time = 0;
        for (const Step& step : c.Steps)
        {
            // Set before the events, because a move event makes the animator read the cursor.
            Cursor->Position = core::position2d<float>(step.CursorX, 0.5f);
            for (const SEvent& e : step.Events)
                EXPECT_TRUE(maya->onEvent(e));
            maya->animateNode(cam, time += 20);
            expectNear(step.Position, cam->getPosition(), 1e-2f);
        }
        maya->drop();
        cam->remove();
    }
    CSceneNodeAnimatorCameraMaya* maya = new CSceneNodeAnimatorCameraMaya(nullptr);
    EXPECT_FALSE(maya->onEvent(pointer(7)));
    EXPECT_FALSE(maya->onEvent(pointer(8)));
    EXPECT_TRUE(maya->onEvent(pointer(9)));
    EXPECT_TRUE(maya->onEvent(pointer(6))) << "a move without a cursor control is absorbed and ignored";
    EXPECT_FALSE(maya->onEvent(key(0x26, true)));
    maya->drop();
}

TEST_F(AnimatorTest, CollisionResponseFallsOntoTheFloorAndCarriesACameraTarget)
{
    using Tri = core::triangle3d<float>;
    // Two triangles covering x0 to x1 and −500 to 500 in z, at height 0. Both are wound the same
    // way, with (B − A) × (C − A) pointing up; keep that when changing them.
    auto quad = [&](float x0, float x1) {
        std::vector<Tri> q = {Tri(V(x0, 0, 500), V(x1, 0, -500), V(x0, 0, -500)),
                              Tri(V(x0, 0, 500), V(x1, 0, 500), V(x1, 0, -500))};
        return new CTriangleSelector(makeMesh(Driver, {triangleSoup(q)}), nullptr, false);
    };
    ITriangleSelector* floor = quad(-500, 500);
    // Ground far to the side: a body at the origin falls without end.
    ITriangleSelector* aside = quad(10000, 11000);

    CEmptySceneNode* body = new CEmptySceneNode();
    Root->addChild(body);
    body->drop();
    CSceneNodeAnimatorCollisionResponse* response =
        new CSceneNodeAnimatorCollisionResponse(Manager, aside, body, V(1, 1, 1), V(0, -100, 0), V(0, 0, 0), 0.0005f);
    response->setWorld(aside);
    EXPECT_EQ(2, aside->getReferenceCount()) << "setting the held world again keeps it";
    response->animateNode(body, 1000);
    EXPECT_TRUE(response->isFalling());
    response->animateNode(body, 1480);
    // Taken after a first long step, so that only the last 20 ms are measured.
    const float before = body->getPosition().Y;
    response->animateNode(body, 1500);
    // The step is gravity × time fallen × step length: 0.1 × 500 × 20 = 1000. The 500 counts from
    // the first call at 1000 to 1500, this step included.
    EXPECT_NEAR(before - 0.1f * 10000, body->getPosition().Y, 2e-2f) << "20 ms after 500 ms of falling";

    // The first call for another node only adopts it; a node that neither moves nor has
    // gravity makes no query (a query would clear the falling state).
    CEmptySceneNode* other = new CEmptySceneNode();
    Root->addChild(other);
    other->drop();
    other->setPosition(V(0, 50, 0));
    response->animateNode(other, 5000);
    EXPECT_EQ(V(0, 50, 0), other->getPosition());
    // The other node is adopted by now, so gravity has to go as well before the animator has
    // nothing to do.
    response->setGravity(V(0, 0, 0));
    response->animateNode(other, 5020);
    // Still true from the first body's fall, which shows that no query has run since.
    EXPECT_TRUE(response->isFalling());
    EXPECT_EQ(V(0, 50, 0), other->getPosition());

    // Attributes without "AnimateCameraTarget" turn target following off.
    io::CAttributes* none = new io::CAttributes();
    response->deserializeAttributes(none);
    EXPECT_FALSE(response->getAnimateCameraTarget());
    none->drop();
    response->drop();

    // Dropped over the floor, a node (here a camera) stops on it, and its target follows.
    CCameraSceneNode* cam = camera(V(0, 40, 0), V(0, 40, 100));
    CSceneNodeAnimatorCollisionResponse* follow =
        new CSceneNodeAnimatorCollisionResponse(Manager, floor, cam, V(1, 1, 1), V(0, -100, 0), V(0, 0, 0), 0.0005f);
    // 100 frames of 20 ms, far more than the fall from 40 needs; the later ones have to leave the
    // camera at rest.
    for (std::uint32_t t = 1000; t < 3000; t += 20)
        follow->animateNode(cam, t);
    EXPECT_FALSE(follow->isFalling());
    // The ellipsoid has radius 1, so the centre comes to rest about 1 above the floor.
    EXPECT_NEAR(1.f, cam->getPosition().Y, 0.05f);
    // Position and target both started at height 40; equal heights mean that the target moved down
    // just as far.
    EXPECT_NEAR(cam->getPosition().Y, cam->getTarget().Y, 1e-3f);
    follow->drop();
    floor->drop();
    aside->drop();
}

TEST_F(AnimatorTest, MotionAndTextureAnimatorsFollowTheClock)
{
    CEmptySceneNode* node = new CEmptySceneNode();
    Root->addChild(node);
    node->drop();

    // Fly circle and fly straight, position by time.
    struct Move
    {
        const char* Name;
        ISceneNodeAnimator* Animator;
        std::uint32_t Time;
        V Position;
    };
    io::CAttributes* zeroDirection = new io::CAttributes();
    zeroDirection->addVector3d("Center", V(0, 0, 0));
    zeroDirection->addFloat("Radius", 2);
    zeroDirection->addFloat("Speed", 0);
    zeroDirection->addVector3d("Direction", V(0, 0, 0));
    // Its own centre, radius and speed differ from the attributes, so the expected (−2, 0, 0) can
    // only come from reading them. With speed 0 the time, 777, makes no difference.
    CSceneNodeAnimatorFlyCircle* read = new CSceneNodeAnimatorFlyCircle(50, V(9, 9, 9), 1, 1, V(1, 0, 0));
    read->deserializeAttributes(zeroDirection);
    zeroDirection->drop();
    // The circle is at angle 0 when the time equals its start: 1 − 5 = −4 on X. A flight of 0 ms
    // has no fraction to compute and rests at its end, even when looping. The splines pass one
    // point a second and return from the last point to the first, so 1500 ms is halfway back.
    const Move moves[] = {
        {"circle starts at −radius on X", new CSceneNodeAnimatorFlyCircle(100, V(1, 2, 3), 5, 0.01f, V(0, 1, 0)), 100,
         V(-4, 2, 3)},
        {"a zero direction read becomes (0, 1, 0)", read, 777, V(-2, 0, 0)},
        {"straight, halfway", new CSceneNodeAnimatorFlyStraight(V(0, 0, 0), V(100, 100, 100), 10000, false, 0), 5000,
         V(50, 50, 50)},
        {"straight, looped back", new CSceneNodeAnimatorFlyStraight(V(0, 0, 0), V(100, 100, 100), 10000, true, 0),
         10000, V(0, 0, 0)},
        {"straight, resting at the end", new CSceneNodeAnimatorFlyStraight(V(0, 0, 0), V(100, 100, 100), 10000, false, 0),
         20000, V(100, 100, 100)},
        {"straight, no time for the way", new CSceneNodeAnimatorFlyStraight(V(0, 0, 0), V(1, 2, 3), 0, true, 0), 5,
         V(1, 2, 3)},
        {"spline at its first point", new CSceneNodeAnimatorFollowSpline(0, {V(0, 0, 0), V(10, 0, 0)}, 1, 0.5f), 0,
         V(0, 0, 0)},
        {"spline at its second point", new CSceneNodeAnimatorFollowSpline(0, {V(0, 0, 0), V(10, 0, 0)}, 1, 0.5f), 1000,
         V(10, 0, 0)},
        {"spline back at the first", new CSceneNodeAnimatorFollowSpline(0, {V(0, 0, 0), V(10, 0, 0)}, 1, 0.5f), 2000,
         V(0, 0, 0)},
        {"spline halfway back", new CSceneNodeAnimatorFollowSpline(0, {V(0, 0, 0), V(10, 0, 0)}, 1, 0.5f), 1500,
         V(5, 0, 0)},
    };
    for (const Move& m : moves)
    {
        SCOPED_TRACE(m.Name);
        // One node serves all, because every animator here sets the position outright and adds
        // nothing to it.
        m.Animator->animateNode(node, m.Time);
        expectNear(m.Position, node->getPosition(), 1e-2f);
        m.Animator->drop();
    }

    // A speed too large for a 32-bit point index still lands on one of the points.
    CSceneNodeAnimatorFollowSpline* fast =
        new CSceneNodeAnimatorFollowSpline(0, {V(0, 0, 0), V(10, 0, 0), V(0, 10, 0)}, 1e30f, 0.5f);
    fast->animateNode(node, 12345);
    // A float of this size has no fractional part, so the node sits exactly on a point and the
    // comparison can be exact.
    const V at = node->getPosition();
    EXPECT_TRUE(at == V(0, 0, 0) || at == V(10, 0, 0) || at == V(0, 10, 0));
    fast->drop();

    // Rotation: 20 ms later it adds 2 × the quaternion; the same time again adds nothing.
    node->setRotation(core::quaternion(0, 0, 0, 1));
    // The numbers are added, not multiplied as rotations: X grows to 2 × 0.1 = 0.2 while W stays
    // 1, and the result is not brought back to length 1.
    CSceneNodeAnimatorRotation* rotation = new CSceneNodeAnimatorRotation(100, core::quaternion(0.1f, 0, 0, 0));
    rotation->animateNode(node, 120);
    EXPECT_FLOAT_EQ(0.2f, node->getRotation().X);
    EXPECT_FLOAT_EQ(1.f, node->getRotation().W);
    rotation->animateNode(node, 120);
    EXPECT_FLOAT_EQ(0.2f, node->getRotation().X);
    rotation->drop();

    // Deletion: 1 ms after the finish time, never in the editor.
    CSceneNodeAnimatorDelete* deletion = new CSceneNodeAnimatorDelete(Manager, 500);
    Manager->getParameters()->addBool("KORIN_Editor", true);
    // 900 is past the finish time of 500, so only the editor flag holds the deletion back.
    deletion->animateNode(node, 900);
    // The animator only queues the node; the child list changes when the queue is cleared, so each
    // check has to clear it first.
    Manager->clearDeletionList();
    EXPECT_EQ(1u, Root->getChildren().size());
    Manager->getParameters()->clear();
    deletion->animateNode(node, 500);
    Manager->clearDeletionList();
    EXPECT_EQ(1u, Root->getChildren().size()) << "not at the finish time";
    deletion->animateNode(node, 501);
    // This frees the node: the test gave up its own reference at the start, so node must not be
    // used after it.
    Manager->clearDeletionList();
    EXPECT_EQ(0u, Root->getChildren().size());
    deletion->drop();
}

TEST_F(AnimatorTest, TextureAnimatorShowsItsFramesInTheMaterialsTextureParameter)
{
    Ptr<tarn::test::BuiltShader> textured = new tarn::test::BuiltShader(
        static_cast<video::CNullShaderManager*>(Driver->getShaderManager())->getNextId(), "Textured", Driver);
    // One sampler gives the renderer one texture parameter, the one whose id is looked up below
    // and read back after each frame.
    textured->setStage(video::ESS_FRAGMENT, {{"Texture0", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 0}});
    video::CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
    ASSERT_TRUE(m.beginMaterialRenderer("TexturedRenderer", true));
    m.beginTechnique("Default", true);
    m.addRenderPass(Ptr<const video::IShader>(textured), video::detail::renderpass::SRenderState());
    m.endTechnique(true, 0);
    Ptr<video::CMaterialRenderer> renderer = m.get(m.endMaterialRenderer());
    Ptr<CMaterial> material = CMaterial::allocate(renderer);
    const std::uint16_t id = renderer->getParameterID(video::ESPT_TEXTURE, 0);

    // The animator reaches the material through its node, so this node returns the same one for
    // every index.
    struct MaterialNode : CEmptySceneNode
    {
        Ptr<CMaterial> Material;
        Ptr<CMaterial> getMaterial(std::uint32_t) const override { return Material; }
    };
    MaterialNode* node = new MaterialNode();
    node->Material = material;
    std::vector<Ptr<video::ITexture>> frames;
    for (const char* name : {"f0", "f1", "f2", "f3"})
        frames.push_back(Driver->createTexture(name, video::STextureDesc()));
    const struct
    {
        // Four frames of 250 end at 1000: 249 / 250 is frame 0, 999 / 250 frame 3, and from 1000
        // on the last one stays, as nothing loops. −5 taken unsigned is 4,294,967,291, so at 600
        // the first frame is still showing.
        std::int32_t TimePerFrame;
        std::uint32_t Time;
        std::size_t Frame;
        // Zero unless a case needs another: −250 has to start at 5000, because from 0 the end,
        // −1000 unsigned, would lie far ahead.
        std::uint32_t Start = 0;
    } cases[] = {{250, 0, 0},    {250, 249, 0},  {250, 250, 1}, {250, 750, 3}, {250, 999, 3},
                 {250, 1000, 3}, {250, 5000, 3}, {-5, 600, 0},  {0, 600, 3},   {-250, 5500, 3, 5000}};
    // With 0 ms per frame the end time is the start time, from which the last texture shows; a
    // negative time per frame is taken unsigned, and past its end time (5000 − 1000) the last
    // texture shows too.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.TimePerFrame << " ms per frame at " << c.Time);
        CSceneNodeAnimatorTexture* animator = new CSceneNodeAnimatorTexture(frames, c.TimePerFrame, false, c.Start);
        animator->animateNode(node, c.Time);
        // New in each pass, so a parameter that was not read leaves null and not the frame of the
        // case before.
        Ptr<video::ITexture> shown;
        material->getParameter(id, 0, shown);
        EXPECT_EQ(frames[c.Frame], shown);
        animator->drop();
    }
    // Reading attributes recomputes the end time from the textures read.
    CSceneNodeAnimatorTexture* empty = new CSceneNodeAnimatorTexture({}, 100, false, 0);
    io::CAttributes* attributes = new io::CAttributes(Driver);
    CSceneNodeAnimatorTexture(frames, 100, false, 0).serializeAttributes(attributes);
    empty->deserializeAttributes(attributes);
    attributes->drop();
    ASSERT_EQ(4u, empty->getTextures().size());
    // 150 / 100 is frame 1; with the old end time of 0 the last texture would show.
    empty->animateNode(node, 150);
    Ptr<video::ITexture> shown;
    material->getParameter(id, 0, shown);
    EXPECT_EQ(frames[1], shown);
    empty->drop();
    node->drop();
}

} // namespace scene_test
