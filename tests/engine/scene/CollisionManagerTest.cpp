// The scene collision manager: projection both ways, picking by boxes, the nearest triangle
// along a segment and ellipsoid collision; and the text nodes that place text through it.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/gui/CGUIBitmapFont.h"
#include "engine/gui/IGUIFont.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneCollisionManager.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSkyBoxSceneNode.h"
#include "engine/scene/CTextSceneNode.h"
#include "engine/scene/CTriangleSelector.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/engine/scene/TriangleMeshes.h"
#include "engine/video/C2DDriver.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::scene;
using namespace scene_test;

namespace {

template <class T> using Ptr = boost::intrusive_ptr<T>;
using V = core::vector3d<float>;
using Tri = core::triangle3d<float>;
using Line = core::line3d<float>;
using Pos = core::position2d<std::int32_t>;

// A node with a box, for picking.
class BoxNode : public ISceneNode
{
public:
    BoxNode(std::int32_t id, const V& position, float half) : ISceneNode(id, position), Box(-half, -half, -half, half, half, half) {}
    void render(void*) override {}
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    core::aabbox3d<float> Box;
};

// A quad of two triangles through the four corners, in order.
std::vector<Tri> quad(const V& a, const V& b, const V& c, const V& d) { return {Tri(a, b, c), Tri(a, c, d)}; }

class CollisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::initSharedStringHeap(true);
        // The registration counters are the process's: another test's compile leaves its
        // registrations in them until a frame publishes them.
        CSceneManager::Stats = CSceneManager::SStats();
        Driver = new tarn::test::RecordingDriver();
        Driver->onResize(core::dimension2d<std::int32_t>(1024, 600));
        Driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, 1024, 600));
        Manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        Collision = static_cast<CSceneCollisionManager*>(Manager->getSceneCollisionManager());
    }
    void TearDown() override
    {
        for (ITriangleSelector* s : Selectors)
            s->drop();
        Manager->drop();
        Driver->setMaterial(nullptr);
        Driver->drop();
        core::initSharedStringHeap(false);
    }

    CCameraSceneNode* camera(const V& position, const V& target)
    {
        CCameraSceneNode* c = new CCameraSceneNode(-1, position, target);
        Manager->getRootSceneNode()->addChild(c);
        c->drop();
        c->setAspectRatio(1024.f / 600.f);
        c->updateAbsolutePosition(false);
        c->recalculateMatrices();
        Manager->setActiveCamera(c);
        return c;
    }

    BoxNode* box(std::int32_t id, const V& position, float half, ISceneNode* parent = nullptr)
    {
        BoxNode* n = new BoxNode(id, position, half);
        (parent ? parent : Manager->getRootSceneNode())->addChild(n);
        n->drop();
        n->updateAbsolutePosition(false);
        return n;
    }

    ITriangleSelector* selector(const std::vector<Tri>& triangles)
    {
        // The selector reads the mesh in the list's reversed order; the soup is written so that
        // the stored triangles are the ones given.
        std::vector<Tri> mesh;
        for (const Tri& t : triangles)
            mesh.push_back(Tri(t.pointC, t.pointB, t.pointA));
        Selectors.push_back(new CTriangleSelector(makeMesh(Driver, {triangleSoup(mesh)}), nullptr, false));
        return Selectors.back();
    }

    tarn::test::RecordingDriver* Driver = nullptr;
    CSceneManager* Manager = nullptr;
    CSceneCollisionManager* Collision = nullptr;
    std::vector<ITriangleSelector*> Selectors;
};

TEST_F(CollisionTest, ProjectsWorldPointsToPixelsAndBack)
{
    EXPECT_EQ(Pos(-1000, -1000), Collision->getScreenCoordinatesFrom3DPosition(V(0, 0, 0), nullptr));
    EXPECT_EQ(nullptr, Collision->getSceneNodeFromScreenCoordinatesBB(Pos(512, 300), 0, false));
    EXPECT_EQ(Line(), Collision->getRayFromScreenCoordinates(Pos(512, 300), nullptr));

    CCameraSceneNode* c = camera(V(0, 0, -10), V(0, 0, 0));
    EXPECT_EQ(Pos(512, 300), Collision->getScreenCoordinatesFrom3DPosition(V(0, 0, 0), nullptr));
    EXPECT_EQ(Pos(512, 300), Collision->getScreenCoordinatesFrom3DPosition(V(0, 0, 40), c));
    EXPECT_EQ(Pos(-10000, -10000), Collision->getScreenCoordinatesFrom3DPosition(V(0, 0, -20), nullptr));
    // The camera's view keeps world -x on the screen's right.
    const Pos upperRight = Collision->getScreenCoordinatesFrom3DPosition(V(-2, 2, 0), nullptr);
    EXPECT_GT(upperRight.X, 512);
    EXPECT_LT(upperRight.Y, 300);

    // The ray through a pixel runs from the camera to the far plane and back onto the pixel.
    const Line centre = Collision->getRayFromScreenCoordinates(Pos(512, 300), nullptr);
    EXPECT_EQ(V(0, 0, -10), centre.start);
    EXPECT_NEAR(0.0f, centre.end.X, 1e-2f);
    EXPECT_NEAR(0.0f, centre.end.Y, 1e-2f);
    EXPECT_NEAR(c->getFarValue() - 10, centre.end.Z, 1.0f);
    const Line corner = Collision->getRayFromScreenCoordinates(Pos(0, 0), nullptr);
    const Line far = Collision->getRayFromScreenCoordinates(Pos(1024, 600), nullptr);
    EXPECT_GT(corner.end.X, 0.0f);
    EXPECT_GT(corner.end.Y, 0.0f);
    EXPECT_NEAR(-corner.end.X, far.end.X, 1e-1f);
    EXPECT_NEAR(-corner.end.Y, far.end.Y, 1e-1f);
    const V onRay = corner.start + (corner.end - corner.start) * 0.01f;
    const Pos back = Collision->getScreenCoordinatesFrom3DPosition(onRay, nullptr);
    EXPECT_NEAR(0, back.X, 1);
    EXPECT_NEAR(0, back.Y, 1);

    // A screen point back to a ray picks the node drawn there (the camera, whose own box the
    // ray starts in, is kept out by its id).
    c->setID(0);
    BoxNode* left = box(1, V(-4, 1, 5), 0.5f);
    box(2, V(4, -1, 5), 0.5f);
    const Pos onLeft = Collision->getScreenCoordinatesFrom3DPosition(left->getAbsolutePosition(), nullptr);
    EXPECT_EQ(left, Collision->getSceneNodeFromScreenCoordinatesBB(onLeft, 3, false));
    EXPECT_EQ(nullptr, Collision->getSceneNodeFromScreenCoordinatesBB(Pos(512, 300), 3, false));

    // Only the viewport's size counts, not its offset.
    Driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(100, 0, 612, 300));
    EXPECT_EQ(Pos(256, 150), Collision->getScreenCoordinatesFrom3DPosition(V(0, 0, 0), nullptr));
}

TEST_F(CollisionTest, PicksByBoxesAlongARay)
{
    const Line ray(V(0, 0, -10), V(0, 0, 100));
    EXPECT_EQ(nullptr, Collision->getSceneNodeFromRayBB(ray, 0, false, nullptr));

    BoxNode* nearNode = box(1, V(0, 0, 5), 1);
    BoxNode* farNode = box(2, V(0, 0, 20), 1);
    EXPECT_EQ(nearNode, Collision->getSceneNodeFromRayBB(ray, 0, false, nullptr));
    // Filtered by id or as a debug object, the near node gives way; its children do not.
    EXPECT_EQ(farNode, Collision->getSceneNodeFromRayBB(ray, 2, false, nullptr));
    nearNode->setIsDebugObject(true);
    EXPECT_EQ(farNode, Collision->getSceneNodeFromRayBB(ray, 0, true, nullptr));
    BoxNode* child = box(4, V(0, 0, -2), 1, nearNode);
    child->updateAbsolutePosition(false);
    EXPECT_EQ(child, Collision->getSceneNodeFromRayBB(ray, 0, true, nullptr));

    // An invisible node hides its visible children.
    nearNode->setVisible(false);
    EXPECT_EQ(farNode, Collision->getSceneNodeFromRayBB(ray, 0, false, nullptr));
    nearNode->setVisible(true);
    nearNode->setIsDebugObject(false);

    // A node scaled to nothing, and its children, are never picked.
    nearNode->setScale(V(0, 0, 0));
    nearNode->updateAbsolutePosition(true);
    EXPECT_EQ(farNode, Collision->getSceneNodeFromRayBB(ray, 0, false, nullptr));

    // From a camera along its view, up to the far plane.
    CCameraSceneNode* c = camera(V(0, 0, -10), V(0, 0, 0));
    c->setID(0);
    EXPECT_EQ(farNode, Collision->getSceneNodeFromCameraBB(c, 2, false));
    EXPECT_EQ(nullptr, Collision->getSceneNodeFromCameraBB(nullptr, 2, false));
    c->setFarValue(5);
    EXPECT_EQ(nullptr, Collision->getSceneNodeFromCameraBB(c, 2, false));
}

TEST_F(CollisionTest, FindsTheNearestTriangleAlongASegment)
{
    // A small triangle at z = 5 comes first; a large one at z = 1, whose corners all lie
    // farther than the small one's hit, is nearer along the segment and must still win.
    const Tri smallFar(V(-1, -1, 5), V(1, -1, 5), V(0, 1, 5));
    const Tri largeNear(V(-100, -100, 1), V(100, -100, 1), V(0, 100, 1));
    ITriangleSelector* s = selector({smallFar, largeNear});
    V point;
    Tri hit;
    ASSERT_TRUE(Collision->getCollisionPoint(Line(0, 0, -1, 0, 0, 100), s, point, hit));
    EXPECT_EQ(V(0, 0, 1), point);
    EXPECT_EQ(largeNear, hit);

    // Either facing is found; a segment ending on the triangle is not a hit and leaves the
    // outputs alone; no selector, no hit.
    ASSERT_TRUE(Collision->getCollisionPoint(Line(0, 0, 10, 0, 0, 3), s, point, hit));
    EXPECT_EQ(V(0, 0, 5), point);
    point = V(7, 7, 7);
    EXPECT_FALSE(Collision->getCollisionPoint(Line(0, 0, -1, 0, 0, 1), s, point, hit));
    EXPECT_EQ(V(7, 7, 7), point);
    EXPECT_FALSE(Collision->getCollisionPoint(Line(0, 0, -1, 0, 0, 100), nullptr, point, hit));

    // Far more triangles along the segment than the first query has room for, the nearest
    // one last: it is still found, and so is the nearest of a small selector afterwards.
    std::vector<Tri> many;
    for (int i = 0; i < 1000; ++i)
    {
        const float z = 10.0f + static_cast<float>(i) * 0.05f;
        many.push_back(Tri(V(-1, -1, z), V(1, -1, z), V(0, 1, z)));
    }
    many.push_back(largeNear);
    ITriangleSelector* crowded = selector(many);
    ASSERT_TRUE(Collision->getCollisionPoint(Line(0, 0, -1, 0, 0, 100), crowded, point, hit));
    EXPECT_EQ(V(0, 0, 1), point);
    EXPECT_EQ(largeNear, hit);
    ASSERT_TRUE(Collision->getCollisionPoint(Line(0, 0, 10, 0, 0, 3), s, point, hit));
    EXPECT_EQ(V(0, 0, 5), point);
}

TEST_F(CollisionTest, LowestRootIsStrictlyInsideTheRange)
{
    struct Case
    {
        float A, B, C, Max;
        bool Found;
        float Root;
    };
    const Case cases[] = {
        {1, 0, -1, 2, true, 1},   // roots -1 and 1
        {1, 0, -1, 1, false, 0},  // 1 is not below the maximum
        {1, -3, 2, 5, true, 1},   // roots 1 and 2: the lower
        {1, 0, 1, 5, false, 0},   // no real root
        {1, 1, -2, 5, true, 1},   // roots -2 and 1
        {-1, 3, -2, 5, true, 1},  // a negative leading factor orders the roots too
    };
    for (const Case& c : cases)
    {
        float root = -99;
        EXPECT_EQ(c.Found, CSceneCollisionManager::getLowestRoot(c.A, c.B, c.C, c.Max, &root)) << c.A << c.B << c.C;
        if (c.Found)
        {
            EXPECT_FLOAT_EQ(c.Root, root);
        }
    }
}

TEST_F(CollisionTest, EllipsoidsStopAtWallsSlideAlongThemAndFall)
{
    const float sliding = 0.0005f;
    // A wall in the plane x = 5 facing -x, and a floor y = 0 facing up, both large.
    std::vector<Tri> wall = quad(V(5, -50, -50), V(5, 50, -50), V(5, 50, 50), V(5, -50, 50));
    std::vector<Tri> floor = quad(V(-50, 0, -50), V(50, 0, -50), V(50, 0, 50), V(-50, 0, 50));
    ITriangleSelector* walls = selector(wall);
    Tri touched;
    bool falling = true;
    const V none(0, 0, 0);

    // Head-on: stops short of the wall by the sliding speed and does not slide.
    V end = Collision->getCollisionResultPosition(walls, V(0, 0, 0), V(1, 1, 1), V(10, 0, 0), touched, falling,
                                                  sliding, none);
    EXPECT_NEAR(4.0f - sliding, end.X, 1e-3f);
    EXPECT_NEAR(0.0f, end.Y, 1e-4f);
    EXPECT_NEAR(0.0f, end.Z, 1e-4f);
    EXPECT_FALSE(falling);
    EXPECT_EQ(5.0f, touched.pointA.X);

    // At an angle: slides along the wall.
    end = Collision->getCollisionResultPosition(walls, V(0, 0, 0), V(1, 1, 1), V(10, 0, 10), touched, falling, sliding,
                                                none);
    EXPECT_NEAR(4.0f, end.X, 1e-2f);
    EXPECT_NEAR(10.0f, end.Z, 1e-1f);

    // An ellipsoid of radii (1, 2, 1) resting on the floor stays there under gravity.
    ITriangleSelector* floors = selector(floor);
    falling = true;
    end = Collision->getCollisionResultPosition(floors, V(0, 2.01f, 0), V(1, 2, 1), V(0, 0, 0), touched, falling,
                                                sliding, V(0, -1, 0));
    EXPECT_FALSE(falling);
    EXPECT_NEAR(2.0f, end.Y, 2e-2f);
    EXPECT_GT(end.Y, 2.0f);
    // With nothing below within the gravity step it falls the whole step.
    end = Collision->getCollisionResultPosition(floors, V(0, 10, 0), V(1, 2, 1), V(0, 0, 0), touched, falling, sliding,
                                                V(0, -1, 0));
    EXPECT_TRUE(falling);
    EXPECT_NEAR(9.0f, end.Y, 1e-4f);

    // No selector or a zero radius: the position comes back and falling keeps its value.
    falling = true;
    EXPECT_EQ(V(1, 2, 3), Collision->getCollisionResultPosition(nullptr, V(1, 2, 3), V(1, 1, 1), V(5, 0, 0), touched,
                                                                falling, sliding, V(0, -1, 0)));
    EXPECT_EQ(V(1, 2, 3), Collision->getCollisionResultPosition(floors, V(1, 2, 3), V(1, 0, 1), V(5, 0, 0), touched,
                                                                falling, sliding, V(0, -1, 0)));
    EXPECT_TRUE(falling);
}

// The one-triangle sweep, reached from a derived class.
struct SweepAccess : CSceneCollisionManager
{
    SweepAccess() : CSceneCollisionManager(nullptr, nullptr) {}
    using CSceneCollisionManager::testTriangleIntersection;
};

TEST_F(CollisionTest, TheSweepMeetsTheNearestCornerWhicheverComesFirst)
{
    // A triangle lying along the motion, 0.5 beside the path: only its corners and edges can be
    // met. Its first corner is met late; the second one, nearer, must still win.
    const Tri t(V(8, 0, 0.5f), V(4, 0, 0.5f), V(6, 5, 0.5f));
    SweepAccess* sweep = new SweepAccess();
    CSceneCollisionManager::SCollisionData data;
    data.basePoint = V(0, 0, 0);
    data.velocity = V(10, 0, 0);
    data.direction = V(1, 0, 0);
    data.nearestDistance = FLT_MAX;
    sweep->testTriangleIntersection(&data, t);
    ASSERT_TRUE(data.hitFound);
    EXPECT_EQ(V(4, 0, 0.5f), data.hitPoint);
    EXPECT_NEAR(4.0f - std::sqrt(0.75f), data.nearestDistance, 1e-4f);
    EXPECT_EQ(1, data.hitCount);
    sweep->drop();
}

TEST_F(CollisionTest, EllipsoidsClimbALowStep)
{
    // Floor y = 0 up to x = 3, a step face x = 3 up to y = 0.3, and the step's top beyond it.
    std::vector<Tri> level = quad(V(-50, 0, -50), V(3, 0, -50), V(3, 0, 50), V(-50, 0, 50));
    const std::vector<Tri> face = quad(V(3, 0, -50), V(3, 0.3f, -50), V(3, 0.3f, 50), V(3, 0, 50));
    const std::vector<Tri> top = quad(V(3, 0.3f, -50), V(50, 0.3f, -50), V(50, 0.3f, 50), V(3, 0.3f, 50));
    level.insert(level.end(), face.begin(), face.end());
    level.insert(level.end(), top.begin(), top.end());
    ITriangleSelector* s = selector(level);

    V position(0, 1.001f, 0);
    Tri touched;
    bool falling = true;
    for (int i = 0; i < 40; ++i)
        position = Collision->getCollisionResultPosition(s, position, V(1, 1, 1), V(0.25f, 0, 0), touched, falling,
                                                         0.0005f, V(0, -0.1f, 0));
    EXPECT_GT(position.X, 6.0f);
    EXPECT_NEAR(1.3f, position.Y, 2e-2f) << "resting on the step";
    EXPECT_FALSE(falling);
}

// ---- Text nodes -------------------------------------------------------------------------------

struct DrawCall
{
    std::wstring Text;
    core::rect<std::int32_t> Area;
    video::SColor Colour;
    bool HCentre = false;
    bool VCentre = false;
    bool Clipped = false;
};

class Bank : public gui::IGUITextureBank
{
public:
    std::uint32_t getTextureCount() const override { return static_cast<std::uint32_t>(Textures.size()); }
    Ptr<video::ITexture> getTexture(std::uint32_t i) const override { return i < Textures.size() ? Textures[i] : nullptr; }
    std::vector<Ptr<video::ITexture>> Textures;
};

class RecordingFont : public gui::IGUIFont
{
public:
    void draw(const wchar_t* text, const core::rect<std::int32_t>& area, video::SColor colour, bool hcentre,
              bool vcentre, const core::rect<std::int32_t>* clip) override
    {
        Calls.push_back({text, area, colour, hcentre, vcentre, clip != nullptr});
    }
    gui::EGUI_FONT_TYPE getType() const override { return Type; }
    gui::IGUITextureBank* getTextureBank() const override { return Textures; }

    std::vector<DrawCall> Calls;
    gui::EGUI_FONT_TYPE Type = gui::EGFT_BITMAP;
    gui::IGUITextureBank* Textures = nullptr;
};

TEST_F(CollisionTest, TextNodesDrawTheirTextAtTheProjectedPoint)
{
    camera(V(0, 0, -10), V(0, 0, 0));
    RecordingFont* font = new RecordingFont();
    const video::SColor colour(100, 255, 255, 255);
    CTextSceneNode* text = new CTextSceneNode(-1, font, Manager->getSceneCollisionManager(), V(0, 0, 0), L"example",
                                              colour);
    Manager->getRootSceneNode()->addChild(text);
    text->drop();
    // Set from its own second half.
    text->setText(text->getText() + 4);
    EXPECT_EQ(std::wstring(L"ple"), text->getText());

    Manager->drawAll();
    ASSERT_EQ(1u, font->Calls.size());
    const DrawCall& call = font->Calls[0];
    EXPECT_EQ(L"ple", call.Text);
    EXPECT_EQ(core::rect<std::int32_t>(512, 300, 513, 301), call.Area);
    EXPECT_EQ(colour.color, call.Colour.color) << "alpha included";
    EXPECT_TRUE(call.HCentre);
    EXPECT_TRUE(call.VCentre);
    EXPECT_FALSE(call.Clipped);
    EXPECT_EQ(ESNT_TEXT, text->getType());

    // Without a font the node still registers every frame but draws nothing.
    CTextSceneNode* bare = new CTextSceneNode(-1, nullptr, Manager->getSceneCollisionManager(), V(0, 0, 0),
                                              L"example", colour);
    Manager->getRootSceneNode()->addChild(bare);
    bare->drop();
    const int before = Manager->getParameters()->getInt("calls");
    Manager->drawAll();
    EXPECT_EQ(2u, font->Calls.size());
    EXPECT_EQ(before + 1, Manager->getParameters()->getInt("calls"));
    Manager->drawAll();
    EXPECT_EQ(before + 1, Manager->getParameters()->getInt("calls"));
    EXPECT_EQ(3u, font->Calls.size());
    font->drop();
}

// Every built-in type as one pass over one textured shader.
class TexturedEffects : public video::IEffectProvider
{
public:
    Ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, const char*, const char* name) override
    {
        video::CMaterialRendererManager& m = *driver->getMaterialRendererManager();
        if (!m.beginMaterialRenderer(name, true))
            return m.get(m.endMaterialRenderer());
        m.beginTechnique("Default", true);
        m.addRenderPass(Ptr<const video::IShader>(Shader), video::detail::renderpass::SRenderState());
        m.endTechnique(true, 0);
        return m.get(m.endMaterialRenderer());
    }
    // Builds the one shader and makes this the driver's effect provider.
    void install(tarn::test::RecordingDriver* driver)
    {
        video::CNullShaderManager& shaders = *static_cast<video::CNullShaderManager*>(driver->getShaderManager());
        Shader = new tarn::test::BuiltShader(shaders.getNextId(), "Textured", driver);
        Shader->setStage(video::ESS_FRAGMENT, {{"Texture0", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 0}});
        shaders.insert(Shader->getName(), Shader, false);
        driver->getMaterialRendererManager()->setEffectProvider(this);
    }
    Ptr<tarn::test::BuiltShader> Shader;
};

TEST_F(CollisionTest, BillboardTextNodesPrepareOneMaterialPerFontTexture)
{
    video::CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
    RecordingFont* vector = new RecordingFont();
    vector->Type = gui::EGFT_VECTOR;
    CBillboardTextSceneNode* refused = new CBillboardTextSceneNode(renderers, -1, vector, L"x", V(0, 0, 0),
                                                                   core::dimension2d<float>(0, 2), video::SColor(0xFF00FF00),
                                                                   video::SColor(0xFF0000FF));
    EXPECT_EQ(0u, refused->getMaterialCount());
    EXPECT_EQ(nullptr, refused->getMaterial(0));
    EXPECT_EQ(core::dimension2d<float>(1, 2), refused->getSize());
    EXPECT_EQ(core::aabbox3d<float>(-1, -1, -1, 1, 1, 1), refused->getBoundingBox());
    refused->setColor(video::SColor(0xFFFFFFFF));
    video::SColor top;
    video::SColor bottom;
    refused->getColor(top, bottom);
    EXPECT_EQ(0xFF00FF00u, top.color);
    EXPECT_EQ(0xFF0000FFu, bottom.color);
    refused->drop();
    vector->drop();

    // A bitmap font of three textures: three materials of the built-in type, each bound to its
    // texture, over empty buffers.
    TexturedEffects provider;
    provider.install(Driver);

    Bank* bank = new Bank();
    for (const char* name : {"glyphs0", "glyphs1", "glyphs2"})
        bank->Textures.push_back(Driver->createTexture(name, video::STextureDesc()));
    RecordingFont* bitmap = new RecordingFont();
    bitmap->Textures = bank;
    CBillboardTextSceneNode* node = new CBillboardTextSceneNode(renderers, -1, bitmap, L"x", V(0, 0, 0),
                                                                core::dimension2d<float>(1, 1), video::SColor(),
                                                                video::SColor());
    ASSERT_EQ(3u, node->getMaterialCount());
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        const Ptr<video::CMaterial> m = node->getMaterial(i);
        ASSERT_TRUE(m);
        EXPECT_EQ(renderers.getBuiltInRenderer(video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING),
                  m->getMaterialRenderer()->getID());
        Ptr<video::ITexture> bound;
        m->getParameter(m->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0), 0, bound);
        EXPECT_EQ(bank->Textures[i], bound);
        EXPECT_EQ(0u, node->getMesh()->getMeshBuffer(i)->getPrimitiveStream().getIndexCount());
    }
    EXPECT_EQ(nullptr, node->getMaterial(3));

    // Render data counts the buffers from 1. Each draw resets the world and sets the buffer's
    // material; a number past the buffers still does both, with no material, and draws nothing.
    Manager->getRootSceneNode()->addChild(node);
    core::CMatrix4<float> moved;
    moved.setTranslation(V(1, 2, 3));
    Driver->setTransform(video::ETS_WORLD, moved);
    node->render(nullptr);
    EXPECT_EQ(moved, Driver->getTransform(video::ETS_WORLD));
    node->render(reinterpret_cast<void*>(2));
    EXPECT_TRUE(Driver->getTransform(video::ETS_WORLD).isIdentity());
    EXPECT_EQ(node->getMaterial(1).get(), Driver->getCurrentMaterial());
    Driver->setTransform(video::ETS_WORLD, moved);
    Driver->clear();
    node->render(reinterpret_cast<void*>(9));
    EXPECT_TRUE(Driver->getTransform(video::ETS_WORLD).isIdentity());
    EXPECT_EQ(nullptr, Driver->getCurrentMaterial());
    EXPECT_TRUE(Driver->Draws.empty());
    node->remove();
    node->drop();
    bitmap->drop();
    bank->drop();
    renderers.setEffectProvider(nullptr);
}

TEST_F(CollisionTest, SkyBoxesDrawTheirTexturedFacesAroundTheCamera)
{
    video::CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
    TexturedEffects provider;
    provider.install(Driver);

    Ptr<video::ITexture> sky = Driver->createTexture("sky", video::STextureDesc());
    sky->setWrapR(video::ETC_MIRROR);
    CSkyBoxSceneNode* box = new CSkyBoxSceneNode(Driver, sky, nullptr, nullptr, nullptr, nullptr, nullptr, 7);
    Manager->getRootSceneNode()->addChild(box);
    box->drop();
    EXPECT_EQ(video::ETC_CLAMP_TO_EDGE, sky->getWrapS());
    EXPECT_EQ(video::ETC_CLAMP_TO_EDGE, sky->getWrapT());
    EXPECT_EQ(video::ETC_MIRROR, sky->getWrapR()) << "the third axis is left alone";
    EXPECT_EQ(6u, box->getMaterialCount());
    EXPECT_EQ(nullptr, box->getMaterial(6));
    EXPECT_EQ(core::aabbox3d<float>(0, 0, 0, 0, 0, 0), box->getBoundingBox());
    EXPECT_EQ(ESNT_SKY_BOX, box->getType());

    // Only the first texture: only the face y = +10, the fifth fan, around the moved camera.
    camera(V(5, 1, 2), V(5, 1, 20));
    Driver->Draws.clear();
    box->render(nullptr);
    ASSERT_EQ(1u, Driver->Draws.size());
    const auto& draw = Driver->Draws[0];
    EXPECT_EQ(16u, draw.Primitives.getVertexStart());
    EXPECT_EQ(video::EPT_TRIANGLE_FAN, draw.Primitives.getPrimitiveType());
    EXPECT_EQ(box->getMaterial(4).get(), draw.Material);
    EXPECT_EQ(V(5, 1, 2), draw.World.getTranslation());
    const auto* position = draw.stream(video::EVA_POSITION);
    ASSERT_NE(nullptr, position);

    // A textureless sky box (as the factory makes it) draws nothing; clones share materials.
    ISceneNode* plain = Manager->addSceneNode("skyBox");
    ASSERT_NE(nullptr, plain);
    Driver->Draws.clear();
    plain->render(nullptr);
    EXPECT_TRUE(Driver->Draws.empty());
    CSkyBoxSceneNode* copy = box->clone(nullptr, nullptr);
    EXPECT_EQ(nullptr, copy->getParent());
    EXPECT_EQ(7, copy->getID());
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(box->getMaterial(i), copy->getMaterial(i));
    copy->drop();
    renderers.setEffectProvider(nullptr);
}

TEST_F(CollisionTest, BillboardsFaceTheCamera)
{
    CCameraSceneNode* c = camera(V(0, 0, -10), V(0, 0, 0));
    CBillboardSceneNode* b = new CBillboardSceneNode(Driver, -1, V(0, 0, 0), core::dimension2d<float>(2, 4),
                                                     video::SColor(0xFFFF0000), video::SColor(0xFF0000FF));
    Manager->getRootSceneNode()->addChild(b);
    b->drop();
    b->updateAbsolutePosition(false);
    b->render(nullptr);
    const V corners[4] = {V(-1, -2, 0), V(-1, 2, 0), V(1, -2, 0), V(1, 2, 0)};
    for (int i = 0; i < 4; ++i)
    {
        const CBillboardSceneNode::SVertex& v = b->getVertices()[i];
        EXPECT_EQ(corners[i], V(v.Position[0], v.Position[1], v.Position[2])) << i;
        EXPECT_EQ(V(0, 0, -1), V(v.Normal[0], v.Normal[1], v.Normal[2])) << i;
    }
    EXPECT_EQ(0xFFFF0000u, b->getVertices()[1].Color.color);
    EXPECT_EQ(0xFFFF0000u, b->getVertices()[3].Color.color);
    EXPECT_EQ(core::aabbox3d<float>(-1, -1, -1, 1, 1, 1), b->getBoundingBox());
    EXPECT_TRUE(Driver->Draws.empty()) << "no render data: nothing is drawn";

    // Straight above, with the up vector along the view: the rectangle stays well formed.
    c->setPosition(V(0, 10, 0));
    c->updateAbsolutePosition(false);
    b->render(nullptr);
    const CBillboardSceneNode::SVertex* v = b->getVertices();
    EXPECT_EQ(V(0, 1, 0), V(v[0].Normal[0], v[0].Normal[1], v[0].Normal[2]));
    EXPECT_NE(V(v[0].Position[0], v[0].Position[1], v[0].Position[2]), V(v[3].Position[0], v[3].Position[1], v[3].Position[2]));

    // Every index answers the one material; a zero size keeps a box of no extent.
    EXPECT_EQ(&b->getMaterial(0u), &b->getMaterial(7u));
    EXPECT_EQ(1u, b->getMaterialCount());
    b->setSize(core::dimension2d<float>(0, 0));
    EXPECT_EQ(core::dimension2d<float>(1, 1), b->getSize());
    EXPECT_EQ(core::aabbox3d<float>(0, 0, 0, 0, 0, 0), b->getBoundingBox());

    // Registered and drawn as one four-vertex strip.
    c->setPosition(V(0, 0, -10));
    b->setSize(core::dimension2d<float>(2, 4));
    Manager->drawAll();
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(video::EPT_TRIANGLE_STRIP, Driver->Draws[0].Primitives.getPrimitiveType());
    EXPECT_EQ(4u, Driver->Draws[0].Primitives.getIndexCount());

    // Saved and loaded through attributes: the size and both colours on all four corners.
    io::CAttributes* attributes = new io::CAttributes(nullptr);
    b->setColor(video::SColor(0xFF112233), video::SColor(0xFF445566));
    b->serializeAttributes(attributes);
    CBillboardSceneNode* loaded = new CBillboardSceneNode(Driver, -1, V(0, 0, 0), core::dimension2d<float>(1, 1),
                                                          video::SColor(), video::SColor());
    loaded->deserializeAttributes(attributes);
    EXPECT_EQ(core::dimension2d<float>(2, 4), loaded->getSize());
    EXPECT_EQ(b->getBoundingBox(), loaded->getBoundingBox());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b->getVertices()[i].Color.color, loaded->getVertices()[i].Color.color) << i;
    loaded->drop();
    attributes->drop();

    // A clone is white and shares the material.
    ISceneNode* copy = b->clone();
    video::SColor top;
    video::SColor bottom;
    static_cast<CBillboardSceneNode*>(copy)->getColor(top, bottom);
    EXPECT_EQ(0xFFFFFFFFu, top.color);
    EXPECT_EQ(0xFFFFFFFFu, bottom.color);
    EXPECT_EQ(core::dimension2d<float>(2, 4), static_cast<CBillboardSceneNode*>(copy)->getSize());
    copy->drop();
}

// A device whose recording driver keeps the destinations of the 2D rectangles drawn.
class TwoDDevice : public tarn::test::HeadlessDevice
{
public:
    class Driver2DRecorder : public tarn::test::RecordingDriver
    {
    public:
        explicit Driver2DRecorder(IDevice* device) : RecordingDriver(device) {}
        bool draw2DRectangle(const core::rect<std::int32_t>& destination, const core::rect<float>& source,
                             const video::SColor* colours, const core::rect<std::int32_t>*) override
        {
            Destinations.push_back(destination);
            Sources.push_back(source);
            Colours.push_back(colours ? colours[0] : video::SColor());
            // The texture of the current material's first texture parameter, if any.
            Ptr<video::ITexture> texture;
            video::CMaterial* material = getCurrentMaterial();
            const std::uint16_t id =
                material ? material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0)
                         : video::CMaterialRenderer::NoParameter;
            if (id != video::CMaterialRenderer::NoParameter)
                material->getParameter(id, 0, texture);
            Textures.push_back(texture.get());
            return true;
        }
        std::vector<core::rect<std::int32_t>> Destinations;
        std::vector<core::rect<float>> Sources;
        std::vector<video::SColor> Colours;
        std::vector<video::ITexture*> Textures;
    };

    TwoDDevice()
    {
        VideoDriver = Recorder = new Driver2DRecorder(this);
        Driver2D = new video::C2DDriver(VideoDriver);
    }
    Driver2DRecorder* Recorder;
};

TEST(BitmapFontTest, TextNodesDrawTheirGlyphsCentredOnTheProjectedPoint)
{
    core::initSharedStringHeap(true);
    // The 2D driver finds no built-in materials here and says so: it draws without them.
    tarn::test::ScopedGlobalLogger quiet;
    TwoDDevice* device = new TwoDDevice();
    video::IVideoDriver* driver = device->getVideoDriver();
    driver->onResize(core::dimension2d<std::int32_t>(1024, 600));
    driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, 1024, 600));
    CSceneManager* manager = new CSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
    CCameraSceneNode* c = new CCameraSceneNode(-1, V(0, 0, -10), V(0, 0, 0));
    manager->getRootSceneNode()->addChild(c);
    c->drop();
    c->setAspectRatio(1024.f / 600.f);
    manager->setActiveCamera(c);

    video::STextureDesc description;
    description.Width = 16;
    description.Height = 16;
    // Glyphs of 8 and 6 pixels with a gap of 1; the text's "?" has none and is left out.
    gui::CGUIBitmapFont* font = new gui::CGUIBitmapFont(
        driver, driver->createTexture("glyphs", description),
        {{L'a', core::rect<std::int32_t>(0, 0, 8, 16)}, {L'b', core::rect<std::int32_t>(8, 0, 14, 16)}}, 1);
    EXPECT_EQ(gui::EGFT_BITMAP, font->getType());
    EXPECT_EQ(1u, font->getTextureBank()->getTextureCount());
    EXPECT_EQ(core::rect<std::int32_t>(0, 0, 15, 16), font->getTextArea(L"a?b"));

    const video::SColor colour(100, 255, 255, 255);
    CTextSceneNode* text =
        new CTextSceneNode(-1, font, manager->getSceneCollisionManager(), V(0, 0, 0), L"a?b", colour);
    font->drop();
    manager->getRootSceneNode()->addChild(text);
    text->drop();
    manager->drawAll();

    const auto& drawn = static_cast<TwoDDevice*>(device)->Recorder->Destinations;
    ASSERT_EQ(2u, drawn.size());
    // 15 × 16 pixels centred on (512, 300).
    EXPECT_EQ(core::rect<std::int32_t>(505, 292, 513, 308), drawn[0]);
    EXPECT_EQ(core::rect<std::int32_t>(514, 292, 520, 308), drawn[1]);
    EXPECT_EQ(colour.color, device->Recorder->Colours[0].color);

    manager->drop();
    device->drop();
    core::initSharedStringHeap(false);
}

TEST(SkyBoxTest, AnOrthographicCameraFillsTheTargetWithTheFaceItLooksAt)
{
    core::initSharedStringHeap(true);
    TwoDDevice* device = new TwoDDevice();
    TwoDDevice::Driver2DRecorder* driver = device->Recorder;
    driver->onResize(core::dimension2d<std::int32_t>(320, 200));
    TexturedEffects provider;
    provider.install(driver);
    CSceneManager* manager = new CSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
    CCameraSceneNode* c = new CCameraSceneNode(-1, V(0, 0, 0), V(0, 0, 1));
    manager->getRootSceneNode()->addChild(c);
    c->drop();
    c->setProjectionMatrix(core::CMatrix4<float>(), true);
    manager->setActiveCamera(c);

    // Argument order: y = +10, y = -10, x = +10, x = -10, z = -10, z = +10; each texture of its
    // own (square) size.
    Ptr<video::ITexture> textures[6];
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        video::STextureDesc description;
        description.Width = 1u << i;
        description.Height = 1u << i;
        textures[i] = driver->createTexture(("face" + std::to_string(i)).c_str(), description);
        ASSERT_TRUE(textures[i]);
    }
    CSkyBoxSceneNode* box = new CSkyBoxSceneNode(driver, textures[0], textures[1], textures[2], textures[3],
                                                 textures[4], textures[5], -1);
    manager->getRootSceneNode()->addChild(box);
    box->drop();

    // The face comes from the largest component of the look, x tested first, then y: +x gives
    // face 0 (the fifth texture), which the perspective path draws at z = -10.
    const struct
    {
        V look;
        int texture;
    } cases[] = {
        {V(1, 0, 0), 4},  {V(-1, 0, 0), 5}, {V(0, 1, 0), 0},   {V(0, -1, 0), 1}, {V(0, 0, 1), 2},
        {V(0, 0, -1), 3}, {V(1, 1, 0), 4},  {V(0, -1, 1), 1},  {V(0, 0, 0), 5},  {V(0.2f, 0.1f, -3), 3},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.look.X << " " << k.look.Y << " " << k.look.Z);
        c->setTarget(c->getAbsolutePosition() + k.look);
        driver->Destinations.clear();
        driver->Sources.clear();
        driver->Textures.clear();
        driver->Draws.clear();
        box->render(nullptr);
        ASSERT_EQ(driver->Destinations.size(), 1u);
        EXPECT_EQ(driver->Textures[0], textures[k.texture].get());
        EXPECT_EQ(driver->Destinations[0], core::rect<std::int32_t>(-1, 0, 319, 200));
        const float side = float(1u << k.texture);
        EXPECT_EQ(driver->Sources[0], core::rect<float>(0, 0, side, side));
        EXPECT_TRUE(driver->Draws.empty()) << "no cube face is drawn";
    }

    // A face without a texture draws nothing.
    CSkyBoxSceneNode* bare = new CSkyBoxSceneNode(driver, textures[0], nullptr, nullptr, nullptr, nullptr, nullptr, -1);
    manager->getRootSceneNode()->addChild(bare);
    bare->drop();
    c->setTarget(c->getAbsolutePosition() + V(1, 0, 0));
    driver->Destinations.clear();
    bare->render(nullptr);
    EXPECT_TRUE(driver->Destinations.empty());

    manager->drop();
    provider.Shader = nullptr;
    device->drop();
    core::initSharedStringHeap(false);
}

} // namespace
