// The SWF scene node on the OpenGL ES 2 driver of a headless context: a menu movie drawn into
// the node's texture and shown on a quad that the camera looks at, touches on the quad turned
// into movie coordinates, and the movie's screen mapping left as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/ITexture.h"
#include "game/ui/RenderFX.h"
#include "game/ui/SWFSceneNode.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/root.h"
#include "tests/game/ui/MenuMovieFixture.h"
#include "tests/src/libs/reel/KorinHandlerFixture.h"

using namespace korin;

namespace {

// The texel at the vertex's texture coordinates, nothing else: the quad shows the movie.
const char* const QuadVertex = "attribute highp vec4 Vertex;\n"
                               "attribute highp vec2 TexCoord0;\n"
                               "uniform highp mat4 WorldViewProjectionMatrix;\n"
                               "varying highp vec2 vCoord;\n"
                               "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; vCoord = TexCoord0; }\n";
const char* const QuadFragment = "uniform sampler2D Texture0;\n"
                                 "varying highp vec2 vCoord;\n"
                                 "void main(void) { gl_FragColor = texture2D(Texture0, vCoord); }\n";

// The menu layer started over the fixture's render handler.
class SWFSceneNodeTest : public tarn::test::KorinHandlerFixture
{
protected:
    void SetUp() override
    {
        KorinHandlerFixture::SetUp();
        if (IsSkipped() || !Driver)
            return;
        RenderFX::InitializationParameters parameters;
        RenderFX::Initialize(parameters);
        Fx = std::make_unique<RenderFX>();
        Fx->SetEventListener(&Listener);

        // A 64 x 64 movie of two clips that each fill it: "a" green under "b" red.
        tarn::test::SwfMovie movie;
        movie.frame = {0, 1280, 0, 1280};
        tarn::test::SwfOutline outline;
        outline.polygon({{0, 0}, {1280, 0}, {1280, 1280}, {0, 1280}}, 0, 1, 0);
        const std::uint8_t colours[2][3] = {{0, 255, 0}, {255, 0, 0}};
        for (std::uint16_t i = 0; i < 2; ++i)
        {
            tarn::test::SwfFill fill;
            fill.color = tarn::test::SwfColor{colours[i][0], colours[i][1], colours[i][2], 255};
            movie.defineShape(3, static_cast<std::uint16_t>(1 + i), tarn::test::SwfRect{0, 1280, 0, 1280}, {fill}, {},
                              outline);
            tarn::test::defineClip(movie, static_cast<std::uint16_t>(10 + i), {{static_cast<std::uint16_t>(1 + i), ""}});
        }
        tarn::test::placeNamed(movie, 10, 1, "a");
        tarn::test::placeNamed(movie, 11, 2, "b");
        movie.showFrame();
        const std::string path = Root + "/clips.swf";
        const std::vector<std::uint8_t> bytes = movie.file();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(Fx->Load(path.c_str()));
        Fx->SetViewport(0, 0, 64, 64);
        Fx->Update(0, false);

        Manager = new scene::CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        scene::CCameraSceneNode* camera =
            new scene::CCameraSceneNode(-1, core::vector3d<float>(0, 0, -5), core::vector3d<float>(0, 0, 0));
        Manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        Manager->setActiveCamera(camera);

        // A 2 x 2 quad at the origin, turned from the x-z plane to face the camera.
        boost::intrusive_ptr<scene::CMesh> mesh =
            scene::createPlaneMesh(video::EVAM_POSITION | video::EVAM_TEXCOORD0, Driver, 2.0f, video::SColor(0xFFFFFFFFu));
        ASSERT_TRUE(mesh);
        mesh->setMaterial(0, quadMaterial(), nullptr);
        Quad = new scene::CMeshSceneNode(mesh);
        Quad->setRotation(core::quaternion(0.70710678f, 0.0f, 0.0f, 0.70710678f));
        Manager->getRootSceneNode()->addChild(Quad);
        Quad->drop();
        Manager->update(0.f, false);
        Node = new reel::scene_node(Fx->GetRoot()->get_player(), Quad, core::dimension2d<int>(64, 64));
        Quad->addChild(Node);
        Node->drop();
    }

    void TearDown() override
    {
        if (Manager)
            Manager->drop();
        Fx.reset();
        if (Driver)
        {
            // The handler is the fixture's to destroy.
            reel::s_render_handler = nullptr;
            RenderFX::Finalize();
            reel::s_render_handler = Handler;
            Driver->setMaterial(nullptr);
        }
        KorinHandlerFixture::TearDown();
    }

    boost::intrusive_ptr<video::CMaterial> quadMaterial()
    {
        video::CGLSLShaderManager& shaders = *static_cast<video::CGLSLShaderManager*>(Driver->getShaderManager());
        video::CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        EXPECT_TRUE(renderers.beginMaterialRenderer("SwfQuad", true));
        EXPECT_TRUE(renderers.beginTechnique("only", true));
        video::detail::renderpass::SRenderState state;
        state.setCullFaceEnable(false);
        renderers.addRenderPass(shaders.createShader("SwfQuad", QuadVertex, "", QuadFragment, ""), state, nullptr);
        renderers.endTechnique(true, 0);
        return renderers.getMaterialInstance(renderers.endMaterialRenderer(), false);
    }

    void frame()
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        Manager->drawAll();
        Driver->endScene();
    }

    tarn::test::RecordingListener Listener;
    std::unique_ptr<RenderFX> Fx;
    scene::CSceneManager* Manager = nullptr;
    scene::CMeshSceneNode* Quad = nullptr;
    reel::scene_node* Node = nullptr;
};

TEST_F(SWFSceneNodeTest, TheMovieIsDrawnOnTheQuadAndItsScreenMappingStays)
{
    ASSERT_TRUE(Node->get_texture());
    EXPECT_STREQ("reel_render_node", Node->getName());
    // Nothing attached: nothing drawn, the quad shows an empty texture.
    EXPECT_FALSE(Node->onRegisterSceneNode());

    reel::character* movie = Fx->GetFlashRoot();
    Node->get_attached().push_back(movie);
    movie->set_scene_node(Node);
    reel::root* root = Fx->GetRoot();
    // A smaller screen mapping than the texture's, which the scripts see as the Viewport.
    Fx->SetViewport(0, 0, 32, 32);
    const reel::root::display_state before = root->get_display_state();
    const int publications = root->get_viewport_publications();
    frame();
    EXPECT_EQ(0xFF0000FFu, screenPixel(32, 32)) << std::hex << screenPixel(32, 32);
    EXPECT_EQ(0xFF000000u, screenPixel(2, 2));
    ASSERT_EQ(1, Node->get_draw_list().size());
    EXPECT_EQ(movie, Node->get_draw_list()[0]);
    const reel::root::display_state after = root->get_display_state();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(before.viewport[i], after.viewport[i]) << i;
        EXPECT_EQ(before.bounds[i], after.bounds[i]) << i;
    }
    EXPECT_EQ(before.pixel_scale, after.pixel_scale);
    EXPECT_EQ(publications, root->get_viewport_publications());
    EXPECT_EQ(Node, movie->get_scene_node());

    // Every attached character invisible: nothing is drawn.
    movie->set_visible(false);
    EXPECT_FALSE(Node->onRegisterSceneNode());
    movie->set_visible(true);
}

TEST_F(SWFSceneNodeTest, OfSeveralAttachedCharactersTheVisibleOnesBoundToTheNodeAreDrawn)
{
    reel::character* a = Fx->Find("a");
    reel::character* b = Fx->Find("b");
    ASSERT_TRUE(a && b);
    for (reel::character* c : {a, b})
    {
        Node->get_attached().push_back(c);
        c->set_scene_node(Node);
    }
    frame();
    ASSERT_EQ(2, Node->get_draw_list().size());
    EXPECT_EQ(a, Node->get_draw_list()[0]);
    EXPECT_EQ(b, Node->get_draw_list()[1]);
    EXPECT_EQ(0xFF0000FFu, screenPixel(32, 32)) << std::hex << screenPixel(32, 32);

    b->set_visible(false);
    frame();
    ASSERT_EQ(1, Node->get_draw_list().size());
    EXPECT_EQ(a, Node->get_draw_list()[0]);
    EXPECT_EQ(0xFF00FF00u, screenPixel(32, 32)) << std::hex << screenPixel(32, 32);

    a->set_visible(false);
    EXPECT_FALSE(Node->onRegisterSceneNode());
    // The root's own display leaves bound clips to the node.
    b->set_visible(true);
    a->set_visible(true);
    Driver->beginScene();
    Driver->setClearColor(video::SColor(255, 0, 0, 0));
    Driver->clearBuffers(1 | 2);
    Fx->Render();
    Driver->endScene();
    EXPECT_EQ(0xFF000000u, screenPixel(32, 32));
}

TEST_F(SWFSceneNodeTest, TouchesOnTheQuadBecomeMoviePositionsAndMissesFallFarOutside)
{
    // The camera of a drawn frame casts the rays.
    frame();
    reel::root* root = Fx->GetRoot();
    // The centre of the screen is the centre of the quad.
    root->m_cursor_x = 32.0f;
    root->m_cursor_y = 32.0f;
    int x = 0, y = 0;
    Node->get_world_mouse(x, y);
    EXPECT_NEAR(32, x, 1);
    EXPECT_NEAR(32, y, 1);
    float lx = 0.0f, ly = 0.0f;
    Node->get_local_mouse(nullptr, lx, ly);
    EXPECT_NEAR(640.0f, lx, 20.0f);
    EXPECT_NEAR(640.0f, ly, 20.0f);
    // The same touch on an unmoved quad casts no second ray.
    EXPECT_EQ(1, Node->get_ray_tests());

    // Off the quad.
    root->m_cursor_x = 2.0f;
    root->m_cursor_y = 2.0f;
    Node->get_world_mouse(x, y);
    EXPECT_EQ(-100000, x);
    EXPECT_EQ(-100000, y);
    EXPECT_EQ(2, Node->get_ray_tests());

    // A moved quad is tested again: shifted by a quarter of its width, the screen's centre lands
    // a quarter of the movie from one side (the plane's texture runs across the screen's y).
    root->m_cursor_x = 32.0f;
    root->m_cursor_y = 32.0f;
    Quad->setPosition(core::vector3d<float>(0.5f, 0.0f, 0.0f));
    Quad->updateAbsolutePosition(true);
    Node->get_world_mouse(x, y);
    EXPECT_EQ(3, Node->get_ray_tests());
    const bool acrossX = std::abs(x - 32) > 1;
    EXPECT_NEAR(16, std::abs((acrossX ? x : y) - 32), 1) << x << ", " << y;
    EXPECT_NEAR(32, acrossX ? y : x, 1) << x << ", " << y;
}

} // namespace

// The texture coordinates of the corners, read as the triangle selector orders the corners of
// each triangle (the last index first), from integer components without normalising.
TEST(SWFSceneNodeCollect, CornersTakeTheirVerticesInTheSelectorsOrder)
{
    // Vertex v holds (10v, 10v + 1) as shorts, 8 bytes apart after a 2-byte offset.
    std::vector<std::uint8_t> data(2 + 8 * 5, 0);
    for (std::int16_t v = 0; v < 5; ++v)
    {
        const std::int16_t uv[2] = {static_cast<std::int16_t>(10 * v), static_cast<std::int16_t>(10 * v + 1)};
        std::memcpy(&data[2 + 8 * static_cast<std::size_t>(v)], uv, sizeof uv);
    }
    video::SVertexStream stream(nullptr, 2, video::EVA_TEXCOORD0, video::EVAVT_SHORT, 2, 8);
    const std::uint32_t indices[6] = {0, 1, 2, 4, 3, 9};
    reel::point out[6];
    reel::collect<short>(indices, 2, stream, data.data(), 5, out);
    const float expected[6][2] = {{20, 21}, {10, 11}, {0, 1}, {0, 0}, {30, 31}, {40, 41}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(expected[i][0], out[i].m_x) << i;
        EXPECT_EQ(expected[i][1], out[i].m_y) << i;
    }
}
