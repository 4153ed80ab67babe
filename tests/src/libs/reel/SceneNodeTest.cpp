// The SWF scene node on the OpenGL ES 2 driver of a headless context: clips bound to it through
// the player drawn into the node's texture and shown on a quad that the camera looks at instead
// of in the movie, touches on the quad turned into movie coordinates, and the player's picking,
// button events, _xmouse and dragging taking the touch where it meets the quad.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/ITexture.h"
#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/reel_scene_node.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "tests/src/libs/reel/DeviceFontSupport.h"
#include "tests/src/libs/reel/KorinHandlerFixture.h"
#include "tools/writers/FntWriter.h"
#include "tools/writers/SwfWriter.h"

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

std::vector<std::uint8_t>& servedMovie()
{
    static std::vector<std::uint8_t> bytes;
    return bytes;
}

reel::zu_file* openServed(const char*)
{
    std::vector<std::uint8_t>& bytes = servedMovie();
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(bytes.size()), bytes.data());
}

// The marks of the button actions run, one pushed byte each.
std::vector<int>& ran()
{
    static std::vector<int> marks;
    return marks;
}

void record(reel::sprite_instance*, const reel::action_buffer* buffer)
{
    ran().push_back(buffer && buffer->get_length() >= 4 ? buffer->data()[3] : -1);
}

std::vector<std::uint8_t> mark(int m) { return {0x96, 0x01, 0x00, static_cast<std::uint8_t>(m), 0x00}; }

// A player over the fixture's render handler, whose movie fills the screen, and a quad of the
// 3D scene in the middle of the screen that a camera looks at.
class QuadSceneFixture : public tarn::test::KorinHandlerFixture
{
protected:
    void SetUp() override
    {
        KorinHandlerFixture::SetUp();
        if (IsSkipped() || !Driver)
            return;
        reel::init_memory_allocator();
        reel::register_file_opener_callback(openServed);
        reel::set_action_run_hook(record);
        ran().clear();
        Context = new (swf::MEMHINT_DEFAULT) reel::player_context();
        Player = new (swf::MEMHINT_DEFAULT) reel::player(Context);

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
    }

    void TearDown() override
    {
        if (Manager)
            Manager->drop();
        Root = nullptr;
        Player = nullptr;
        if (Context)
        {
            reel::delete_internal(Context);
            reel::clears_tag_loaders();
            reel::clear_standard_fnames();
            reel::clear_standard_method_map();
            reel::clear_standard_property_map();
            reel::close_memory_allocator();
        }
        reel::set_action_run_hook(nullptr);
        reel::register_file_opener_callback(nullptr);
        if (Driver)
            Driver->setMaterial(nullptr);
        KorinHandlerFixture::TearDown();
    }

    // Runs the movie mapped onto the whole screen.
    void play(const tarn::test::SwfMovie& movie)
    {
        servedMovie() = movie.file();
        Root = Player->load_file("scene.swf");
        ASSERT_TRUE(Root);
        Root->set_display_viewport(0, 0, screenWidth(), screenHeight());
        Root->advance(0.0f, false);
        Movie = static_cast<reel::sprite_instance*>(Root->get_root_movie());
        ASSERT_TRUE(Movie);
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

    void beginBlackFrame()
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
    }

    // The 3D scene (with the node drawing into its texture) on a black screen.
    void frame()
    {
        beginBlackFrame();
        Manager->drawAll();
        Driver->endScene();
    }

    // The movie itself on a black screen.
    void movieFrame()
    {
        beginBlackFrame();
        Root->display();
        Driver->endScene();
    }

    reel::scene_node* node() { return dynamic_cast<reel::scene_node*>(Quad->getSceneNodeFromName("reel_render_node")); }

    // Shows the character on the quad with a texture of the screen's size.
    reel::scene_node* attach(reel::character* ch, bool clear = false)
    {
        ch->attach_scene_node(Quad, core::dimension2d<int>(screenWidth(), screenHeight()), clear);
        return node();
    }

    reel::player_context* Context = nullptr;
    reel::smart_ptr<reel::player> Player;
    reel::smart_ptr<reel::root> Root;
    reel::sprite_instance* Movie = nullptr;
    scene::CSceneManager* Manager = nullptr;
    scene::CMeshSceneNode* Quad = nullptr;
};

// A running 64 x 64 movie under the quad's scene.
class SceneNodeTest : public QuadSceneFixture
{
protected:
    void SetUp() override
    {
        QuadSceneFixture::SetUp();
        if (IsSkipped() || !Driver)
            return;

        // Clip "a" green under clip "b" red, each filling the movie, and clip "panel" holding a
        // 10 x 10 button "button" whose press and release push 4 and 8.
        tarn::test::SwfMovie movie;
        movie.frame = {0, 1280, 0, 1280};
        const std::uint8_t colours[3][3] = {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}};
        const std::int32_t sizes[3] = {1280, 1280, 200};
        for (std::uint16_t i = 0; i < 3; ++i)
        {
            const std::int32_t s = sizes[i];
            tarn::test::SwfOutline outline;
            outline.polygon({{0, 0}, {s, 0}, {s, s}, {0, s}}, 0, 1, 0);
            tarn::test::SwfFill fill;
            fill.color = tarn::test::SwfColor{colours[i][0], colours[i][1], colours[i][2], 255};
            movie.defineShape(3, static_cast<std::uint16_t>(1 + i), tarn::test::SwfRect{0, s, 0, s}, {fill}, {},
                              outline);
        }
        tarn::test::SwfButtonRecord look;
        look.flags = 0x0F;
        look.characterId = 3;
        movie.defineButton2(20, false, {look}, {{0x04, mark(4)}, {0x08, mark(8)}});
        const std::pair<std::uint16_t, std::uint16_t> clips[3] = {{10, 1}, {11, 2}, {12, 20}};
        for (const auto& [clip, child] : clips)
        {
            tarn::test::SwfTags body;
            tarn::test::placeNamed(body, child, 1, clip == 12 ? "button" : "shape");
            body.showFrame();
            body.end();
            movie.defineSprite(clip, 1, body);
        }
        tarn::test::placeNamed(movie, 10, 1, "a");
        tarn::test::placeNamed(movie, 11, 2, "b");
        tarn::test::placeNamed(movie, 12, 3, "panel");
        movie.showFrame();
        play(movie);
        if (!Movie)
            return;
        A = Movie->get_display_list().get_character_at_depth(1);
        B = Movie->get_display_list().get_character_at_depth(2);
        Panel = Movie->get_display_list().get_character_at_depth(3);
        ASSERT_TRUE(A && B && Panel && Panel->is(2));
        Button = static_cast<reel::sprite_instance*>(Panel)->get_display_list().get_character_at_depth(1);
        ASSERT_TRUE(Button);
    }

    // Where a touch at the screen position meets the movie on the quad, in movie pixels.
    void meet(float x, float y, int& mx, int& my)
    {
        Root->m_cursor_x = x;
        Root->m_cursor_y = y;
        node()->get_world_mouse(mx, my);
    }

    // A touch at the screen position through the player's pointer path: the root's cursor and
    // mouse state, picking from the root movie, then the button-event machine.
    void touch(float x, float y, bool down)
    {
        Root->m_cursor_x = x;
        Root->m_cursor_y = y;
        reel::point logical(x, y);
        Root->screen_to_logical(logical);
        Root->notify_mouse_state(static_cast<int>(logical.m_x), static_cast<int>(logical.m_y), down ? 1 : 0);
        reel::mouse_button_state& ms = Root->get_mouse_button_state();
        ms.m_topmost_entity = Movie->get_topmost_mouse_entity(logical.m_x * 20.0f, logical.m_y * 20.0f);
        ms.m_mouse_button_state_current = down;
        Root->generate_mouse_button_events(&ms);
    }

    float member(reel::character* ch, const char* name)
    {
        reel::as_value v;
        EXPECT_TRUE(ch->get_member(reel::zu_stringi(name), &v)) << name;
        return static_cast<float>(v.to_number());
    }

    reel::character* A = nullptr;
    reel::character* B = nullptr;
    reel::character* Panel = nullptr;
    reel::character* Button = nullptr;
};

TEST_F(SceneNodeTest, AnAttachedClipIsDrawnOnTheQuadNotInTheMovieUntilDetached)
{
    Panel->set_visible(false);
    movieFrame();
    EXPECT_EQ(tarn::test::Red, screenPixel(32, 32)) << std::hex << screenPixel(32, 32);

    reel::scene_node* n = attach(B);
    ASSERT_TRUE(n);
    EXPECT_EQ(n, B->get_scene_node());
    ASSERT_TRUE(n->get_texture());
    EXPECT_EQ(64u, n->get_texture()->getWidth());
    ASSERT_EQ(1, n->get_attached().size());
    // The movie leaves the clip to the node.
    movieFrame();
    EXPECT_EQ(0xFF00FF00u, screenPixel(32, 32)) << std::hex << screenPixel(32, 32);

    // The quad shows the clip alone, and the movie's screen mapping is as it was.
    const reel::root::display_state before = Root->get_display_state();
    const int publications = Root->get_viewport_publications();
    frame();
    EXPECT_EQ(tarn::test::Red, screenPixel(32, 32)) << std::hex << screenPixel(32, 32);
    EXPECT_EQ(tarn::test::Black, screenPixel(2, 2));
    const reel::root::display_state after = Root->get_display_state();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(before.viewport[i], after.viewport[i]) << i;
        EXPECT_EQ(before.bounds[i], after.bounds[i]) << i;
    }
    EXPECT_EQ(before.pixel_scale, after.pixel_scale);
    EXPECT_EQ(publications, Root->get_viewport_publications());
    EXPECT_EQ(n, B->get_scene_node());

    // A second clip joins the same node; attaching one again adds no second entry.
    A->attach_scene_node(Quad, core::dimension2d<int>(32, 32), false);
    A->attach_scene_node(Quad, core::dimension2d<int>(32, 32), false);
    EXPECT_EQ(n, node());
    ASSERT_EQ(2, n->get_attached().size());
    EXPECT_EQ(B, n->get_attached()[0]);
    EXPECT_EQ(A, n->get_attached()[1]);

    // Attached to another object, the clip leaves the first node.
    scene::CMeshSceneNode* other = new scene::CMeshSceneNode(Quad->getMesh());
    Manager->getRootSceneNode()->addChild(other);
    other->drop();
    A->attach_scene_node(other, core::dimension2d<int>(32, 32), false);
    auto* second = dynamic_cast<reel::scene_node*>(other->getSceneNodeFromName("reel_render_node"));
    ASSERT_TRUE(second && second != n);
    EXPECT_EQ(second, A->get_scene_node());
    ASSERT_EQ(1, n->get_attached().size());
    EXPECT_EQ(B, n->get_attached()[0]);
    ASSERT_EQ(1, second->get_attached().size());
    A->attach_scene_node(Quad, core::dimension2d<int>(32, 32), false);
    EXPECT_EQ(0, second->get_attached().size());

    // Detached, the clip is the movie's again and the node forgets it.
    B->detach_scene_node();
    EXPECT_EQ(nullptr, B->get_scene_node());
    ASSERT_EQ(1, n->get_attached().size());
    EXPECT_EQ(A, n->get_attached()[0]);
    A->detach_scene_node();
    EXPECT_FALSE(n->onRegisterSceneNode());
    movieFrame();
    EXPECT_EQ(tarn::test::Red, screenPixel(32, 32)) << std::hex << screenPixel(32, 32);
    // Detaching an unbound clip changes nothing; the node stays in the scene.
    B->detach_scene_node();
    EXPECT_EQ(n, node());
}

TEST_F(SceneNodeTest, OfSeveralAttachedCharactersTheVisibleOnesBoundToTheNodeAreDrawn)
{
    Panel->set_visible(false);
    attach(A);
    reel::scene_node* n = attach(B);
    ASSERT_TRUE(n);
    frame();
    ASSERT_EQ(2, n->get_draw_list().size());
    EXPECT_EQ(A, n->get_draw_list()[0]);
    EXPECT_EQ(B, n->get_draw_list()[1]);
    EXPECT_EQ(tarn::test::Red, screenPixel(32, 32)) << std::hex << screenPixel(32, 32);

    B->set_visible(false);
    frame();
    ASSERT_EQ(1, n->get_draw_list().size());
    EXPECT_EQ(A, n->get_draw_list()[0]);
    EXPECT_EQ(0xFF00FF00u, screenPixel(32, 32)) << std::hex << screenPixel(32, 32);

    A->set_visible(false);
    EXPECT_FALSE(n->onRegisterSceneNode());
    A->set_visible(true);
    B->set_visible(true);

    // A clearing attach empties the list; the cleared clip stays bound and out of the movie.
    attach(Panel, true);
    ASSERT_EQ(1, n->get_attached().size());
    EXPECT_EQ(Panel, n->get_attached()[0]);
    EXPECT_EQ(n, A->get_scene_node());
    movieFrame();
    EXPECT_EQ(tarn::test::Black, screenPixel(32, 32));

    // The node going first unbinds its clips; a bound clip going first is forgotten.
    Manager->drop();
    Manager = nullptr;
    EXPECT_EQ(nullptr, A->get_scene_node());
    EXPECT_EQ(nullptr, Panel->get_scene_node());
    movieFrame();
    EXPECT_EQ(tarn::test::Red, screenPixel(32, 32));
}

TEST_F(SceneNodeTest, BoundClipsGoingAwayLeaveTheNode)
{
    reel::weak_ptr<reel::character> alive = B;
    attach(A);
    reel::scene_node* n = attach(B);
    ASSERT_TRUE(n);
    ASSERT_EQ(2, n->get_attached().size());
    frame();
    ASSERT_EQ(2, n->get_draw_list().size());
    // The movie and its player end while the scene still holds the node.
    Root = nullptr;
    Player = nullptr;
    ASSERT_EQ(nullptr, alive.get_ptr());
    EXPECT_EQ(0, n->get_attached().size());
    EXPECT_EQ(0, n->get_draw_list().size());
    EXPECT_FALSE(n->onRegisterSceneNode());
    frame();
}

TEST_F(SceneNodeTest, TouchesOnTheQuadBecomeMoviePositionsAndMissesFallFarOutside)
{
    reel::scene_node* n = attach(Panel);
    ASSERT_TRUE(n);
    // The camera of a drawn frame casts the rays.
    frame();
    // The centre of the screen is the centre of the quad.
    Root->m_cursor_x = 32.0f;
    Root->m_cursor_y = 32.0f;
    int x = 0, y = 0;
    n->get_world_mouse(x, y);
    EXPECT_NEAR(32, x, 1);
    EXPECT_NEAR(32, y, 1);
    float lx = 0.0f, ly = 0.0f;
    n->get_local_mouse(nullptr, lx, ly);
    EXPECT_NEAR(640.0f, lx, 20.0f);
    EXPECT_NEAR(640.0f, ly, 20.0f);
    // The same touch on an unmoved quad casts no second ray.
    EXPECT_EQ(1, n->get_ray_tests());

    // Off the quad.
    Root->m_cursor_x = 2.0f;
    Root->m_cursor_y = 2.0f;
    n->get_world_mouse(x, y);
    EXPECT_EQ(-100000, x);
    EXPECT_EQ(-100000, y);
    EXPECT_EQ(2, n->get_ray_tests());

    // A moved quad is tested again: shifted by a quarter of its width, the screen's centre lands
    // a quarter of the movie from one side (the plane's texture runs across the screen's y).
    Root->m_cursor_x = 32.0f;
    Root->m_cursor_y = 32.0f;
    Quad->setPosition(core::vector3d<float>(0.5f, 0.0f, 0.0f));
    Quad->updateAbsolutePosition(true);
    n->get_world_mouse(x, y);
    EXPECT_EQ(3, n->get_ray_tests());
    const bool acrossX = std::abs(x - 32) > 1;
    EXPECT_NEAR(16, std::abs((acrossX ? x : y) - 32), 1) << x << ", " << y;
    EXPECT_NEAR(32, acrossX ? y : x, 1) << x << ", " << y;
}

TEST_F(SceneNodeTest, TheButtonOfAnAttachedClipIsTouchedWhereTheTouchMeetsTheQuad)
{
    // Only the panel's button can be touched.
    A->set_visible(false);
    B->set_visible(false);
    reel::scene_node* n = attach(Panel);
    ASSERT_TRUE(n);
    frame();
    // A touch beside the quad's centre meets the movie far from where it is on the screen.
    const float sx = 36.0f, sy = 32.0f;
    int mx = 0, my = 0;
    meet(sx, sy, mx, my);
    ASSERT_GT(std::hypot(mx - sx, my - sy), 10.0) << mx << ", " << my;
    ASSERT_TRUE(mx > 5 && mx < 59 && my > 5 && my < 59) << mx << ", " << my;
    // The 10 x 10 button is centred on the point the touch meets.
    reel::matrix at;
    at.m_[0][2] = static_cast<float>(mx * 20 - 100);
    at.m_[1][2] = static_cast<float>(my * 20 - 100);
    Button->set_matrix(at);

    touch(sx, sy, false);
    EXPECT_EQ(Button, Root->get_mouse_button_state().m_topmost_entity.get_ptr());
    EXPECT_TRUE(ran().empty());
    touch(sx, sy, true);
    EXPECT_EQ(std::vector<int>{4}, ran());
    touch(sx, sy, false);
    EXPECT_EQ((std::vector<int>{4, 8}), ran());

    // The clip's pointer is the mapped position, its button's relative to the button.
    EXPECT_NEAR(static_cast<float>(mx), member(Panel, "_xmouse"), 0.01f);
    EXPECT_NEAR(static_cast<float>(my), member(Panel, "_ymouse"), 0.01f);
    EXPECT_NEAR(5.0f, member(Button, "_xmouse"), 0.01f);
    EXPECT_NEAR(5.0f, member(Button, "_ymouse"), 0.01f);
    // A clip outside the node sees the screen's pointer.
    EXPECT_NEAR(sx, member(A, "_xmouse"), 0.01f);

    // Off the quad, the touch reaches nothing.
    ran().clear();
    touch(2.0f, 2.0f, false);
    touch(2.0f, 2.0f, true);
    touch(2.0f, 2.0f, false);
    EXPECT_EQ(nullptr, Root->get_mouse_button_state().m_topmost_entity.get_ptr());
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(-100000.0f, member(Panel, "_xmouse"));

    // Detached, the same touch is taken where it is on the screen, away from the button.
    Panel->detach_scene_node();
    touch(sx, sy, true);
    touch(sx, sy, false);
    EXPECT_TRUE(ran().empty());
    EXPECT_NEAR(sx, member(Panel, "_xmouse"), 0.01f);
}

TEST_F(SceneNodeTest, ADraggedClipInsideAnAttachedClipFollowsTheTouchOnTheQuad)
{
    reel::scene_node* n = attach(Panel);
    ASSERT_TRUE(n);
    frame();
    int mx = 0, my = 0;
    meet(36.0f, 32.0f, mx, my);
    Root->notify_mouse_state(36, 32, 0);
    const reel::rect anywhere(0.0f, 1000.0f, 0.0f, 1000.0f);
    Root->start_drag(Button, true, false, anywhere);
    Button->do_mouse_drag();
    EXPECT_EQ(static_cast<float>(mx * 20), Button->get_matrix().m_[0][2]);
    EXPECT_EQ(static_cast<float>(my * 20), Button->get_matrix().m_[1][2]);
    Root->stop_drag();
}

// Every kind of text a clip holds, in a 256 x 256 movie whose clip "label" is shown on the quad:
// a static text and text fields in a device font, a bitmap font and with a border, one row each
// above the quad's place on the screen, white on black.
class PanelTextTest : public QuadSceneFixture
{
protected:
    int screenWidth() const override { return 256; }
    int screenHeight() const override { return 256; }

    struct Row
    {
        const char* kind;
        int top, bottom;
    };
    static constexpr Row Rows[] = {{"static text", 8, 26}, {"device-font field", 30, 48},
                                   {"bitmap-font field", 52, 70}, {"bordered field", 74, 92}};
    static constexpr Row HudRow = {"screen field", 200, 218};
    // The rows lie between these columns, in the movie and on the screen.
    static constexpr int Left = 8, Right = 120;

    static std::string& bitmapFontPath()
    {
        static std::string path;
        return path;
    }

    static bool fontFiles(const char* name, bool, bool, char* buffer, int size)
    {
        const std::string path = std::strcmp(name, "Sans") == 0        ? tarn::test::kDejaVuSans
                                 : std::strcmp(name, "Bitmapped") == 0 ? bitmapFontPath()
                                                                       : std::string();
        if (path.empty())
            return false;
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", path.c_str());
        return true;
    }

    void SetUp() override
    {
        QuadSceneFixture::SetUp();
        if (IsSkipped() || !Driver)
            return;
        // A bitmap font of 'H' and 'I', each a white cell of 8 x 12.
        tarn::test::FntFont bitmapped;
        bitmapped.cellWidth = 8;
        bitmapped.cellHeight = 12;
        bitmapped.firstCode = 'H';
        for (int i = 0; i < 2; ++i)
        {
            tarn::test::FntGlyph g;
            g.right = 7;
            g.runs = {tarn::test::FntFill(96, 0xFFFFFFFFu)};
            bitmapped.glyphs.push_back(g);
        }
        bitmapFontPath() = (std::filesystem::path(Folder.path()) / "bitmapped.fnt").string();
        const std::vector<std::uint8_t> fnt = tarn::test::WriteFnt(bitmapped);
        std::ofstream(bitmapFontPath(), std::ios::binary)
            .write(reinterpret_cast<const char*>(fnt.data()), static_cast<std::streamsize>(fnt.size()));
        reel::register_fontfile_callback(fontFiles);
        Context->set_glyph_provider(new (swf::MEMHINT_DEFAULT) reel::glyph_provider(256, 256, false, 1.0f));
        Context->set_bitmap_glyph_provider(new (swf::MEMHINT_DEFAULT) reel::default_bitmap_glyph_provider(256, 256, false));

        tarn::test::SwfMovie movie;
        movie.frame = {0, 256 * 20, 0, 256 * 20};
        // Font 1 names the device font and holds 'H' and 'I' for the static text's indexes; font 2
        // names the bitmap font.
        tarn::test::SwfFont sans;
        sans.name = "Sans";
        for (std::uint16_t code : {'H', 'I'})
        {
            tarn::test::SwfFontGlyph g;
            g.code = code;
            g.outline.polygon({{0, 0}, {500, 0}, {500, -500}, {0, -500}}, 0, 1, 0);
            g.advance = 700;
            sans.glyphs.push_back(g);
        }
        movie.defineFont2(48, 1, sans);
        tarn::test::SwfFont bitmapFont;
        bitmapFont.name = "Bitmapped";
        movie.defineFont2(48, 2, bitmapFont);

        const tarn::test::SwfColor white{255, 255, 255, 255};
        tarn::test::SwfTextRecord run;
        run.hasFont = run.hasColor = run.hasX = run.hasY = true;
        run.fontId = 1;
        run.height = 320;
        run.color = white;
        run.x = static_cast<std::int16_t>(Left * 20);
        run.y = static_cast<std::int16_t>(Rows[0].bottom * 20 - 40);
        run.glyphs = {{0, 300}, {1, 300}, {0, 300}, {0, 300}};
        movie.defineText(11, 10, tarn::test::SwfRect{0, 5120, 0, 5120}, tarn::test::SwfMatrix{}, {run});
        const std::uint16_t fonts[3] = {1, 2, 1};
        for (std::uint16_t i = 0; i < 3; ++i)
        {
            tarn::test::SwfEditText field;
            field.bounds = {0, (Right - Left) * 20, 0, 18 * 20};
            field.readOnly = field.noSelect = field.hasFont = field.hasColor = field.hasText = true;
            field.border = i == 2;
            field.fontId = fonts[i];
            field.height = 320;
            // The bordered field's text in blue on the border's white background.
            field.color = i == 2 ? tarn::test::SwfColor{0, 0, 255, 255} : white;
            field.initialText = "HIHHIH";
            movie.defineEditText(static_cast<std::uint16_t>(11 + i), field);
        }
        tarn::test::SwfTags body;
        tarn::test::placeNamed(body, 10, 1, "static");
        for (std::uint16_t i = 0; i < 3; ++i)
            tarn::test::placeNamed(body, static_cast<std::uint16_t>(11 + i), static_cast<std::uint16_t>(2 + i),
                                   "field" + std::to_string(i), Left * 20, Rows[1 + i].top * 20);
        body.showFrame();
        body.end();
        movie.defineSprite(20, 1, body);
        tarn::test::placeNamed(movie, 20, 1, "label");
        // A field of the screen's, far below the label and the quad.
        tarn::test::placeNamed(movie, 11, 2, "hud", Left * 20, HudRow.top * 20);
        movie.showFrame();
        play(movie);
        if (!Movie)
            return;
        Label = Movie->get_display_list().get_character_at_depth(1);
        ASSERT_TRUE(Label && Label->is(2));
        Hud = Movie->get_display_list().get_character_at_depth(2);
        ASSERT_TRUE(Hud && Hud->is(32));
    }

    void TearDown() override
    {
        reel::register_fontfile_callback(nullptr);
        QuadSceneFixture::TearDown();
    }

    // As the game draws a frame: the 3D scene, then the movie over it.
    void gameFrame()
    {
        beginBlackFrame();
        Manager->drawAll();
        Root->display();
        Driver->endScene();
    }

    // The node's texture as 0xAABBGGRR pixels (row 0 is the movie's top).
    std::vector<std::uint32_t> texturePixels()
    {
        std::vector<std::uint32_t> out;
        reel::scene_node* n = node();
        video::ITexture* t = n ? n->get_texture() : nullptr;
        if (!t)
            return out;
        const int w = static_cast<int>(t->getWidth()), h = static_cast<int>(t->getHeight());
        const std::vector<std::uint8_t> bytes =
            readTexture(static_cast<video::CCommonGLDriverBase::CTextureBase*>(t)->getGLName(), w, h);
        if (bytes.size() != static_cast<std::size_t>(w) * h * 4)
            return out;
        out.resize(static_cast<std::size_t>(w) * h);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }

    std::vector<std::uint32_t> screenPixels()
    {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(screenWidth()) * screenHeight());
        for (int y = 0; y < screenHeight(); ++y)
            for (int x = 0; x < screenWidth(); ++x)
                out[static_cast<std::size_t>(y) * screenWidth() + x] = screenPixel(x, y);
        return out;
    }

    // How many pixels of the row's band are lit.
    static int lit(const std::vector<std::uint32_t>& pixels, int width, const Row& row)
    {
        int count = 0;
        for (int y = row.top; y < row.bottom; ++y)
            for (int x = Left; x < Right; ++x)
                count += (pixels[static_cast<std::size_t>(y) * width + x] & 0x00FFFFFFu) != 0;
        return count;
    }

    reel::character* Label = nullptr;
    reel::character* Hud = nullptr;
};

TEST_F(PanelTextTest, EveryKindOfTextOfABoundClipIsDrawnIntoTheTextureAndNoneOnTheScreen)
{
    struct Case
    {
        const char* name;
        bool buffering, caching;
    } cases[] = {{"text drawn at once", false, false},
                 {"text buffered by the root", true, false},
                 // The fields replay on the quad the draws they recorded on the screen.
                 {"buffered and replayed from the render caches", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Root->m_text_buffering = c.buffering;
        Player->m_render_caching = c.caching;
        // Unbound, the label's rows are drawn on the screen.
        movieFrame();
        const std::vector<std::uint32_t> unbound = screenPixels();
        for (const Row& row : Rows)
            EXPECT_GT(lit(unbound, 256, row), 20) << row.kind;

        ASSERT_TRUE(attach(Label));
        // Twice: a field buffered in one frame would be flushed by the next one.
        gameFrame();
        gameFrame();
        const std::vector<std::uint32_t> screen = screenPixels();
        const std::vector<std::uint32_t> texture = texturePixels();
        ASSERT_EQ(256u * 256u, texture.size());
        for (const Row& row : Rows)
        {
            SCOPED_TRACE(row.kind);
            EXPECT_GT(lit(texture, 256, row), 20);
            EXPECT_EQ(0, lit(screen, 256, row));
        }
        EXPECT_GT(lit(screen, 256, HudRow), 20);
        EXPECT_EQ(0, lit(texture, 256, HudRow));
        Label->detach_scene_node();
    }
}

TEST_F(PanelTextTest, FieldsTheScreenDeferredBeforeTheQuadWasDrawnStayForTheScreensFlush)
{
    Root->m_text_buffering = true;
    ASSERT_TRUE(attach(Label));
    beginBlackFrame();
    // The screen's pass deferred its field, then the scene draws the quad's texture.
    Root->add_buffered_text(Hud);
    Manager->drawAll();
    ASSERT_EQ(1, Root->get_buffered_texts().size());
    EXPECT_EQ(Hud, Root->get_buffered_texts()[0].get_ptr());
    Root->begin_display();
    Root->flush_buffered_text();
    Root->end_display();
    Driver->endScene();
    EXPECT_EQ(0, Root->get_buffered_texts().size());

    const std::vector<std::uint32_t> screen = screenPixels();
    const std::vector<std::uint32_t> texture = texturePixels();
    ASSERT_EQ(256u * 256u, texture.size());
    EXPECT_GT(lit(screen, 256, HudRow), 20);
    EXPECT_EQ(0, lit(texture, 256, HudRow));
    for (const Row& row : Rows)
    {
        SCOPED_TRACE(row.kind);
        EXPECT_GT(lit(texture, 256, row), 20);
        EXPECT_EQ(0, lit(screen, 256, row));
    }
}

} // namespace

// The texture coordinates of the corners, read as the triangle selector orders the corners of
// each triangle (the last index first), from integer components without normalising.
TEST(SceneNodeCollect, CornersTakeTheirVerticesInTheSelectorsOrder)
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
