// The root's screen mapping (viewport, display bounds, scale modes, orientation, pixel scale)
// and its pointer: mouse state, dragging, the button-event machine and focus.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/RunningMovieFixture.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/SwfWriter.h"

namespace {

using reel::character;
using reel::point;
using reel::sprite_instance;

// The fixture adds a render handler that the tests both set up, by writing its orientation, and
// read back, through the calls it recorded.
class PointerTest : public tarn::test::RunningMovieFixture
{
protected:
    // Width and height are in pixels, while the frame is stored in twips, 20 to the pixel: 480 x
    // 320 becomes 9600 x 6400. The size also names the file, as in "480x320.swf".
    reel::smart_ptr<reel::root> MovieOf(int width, int height)
    {
        tarn::test::SwfMovie movie;
        movie.frame = {0, width * 20, 0, height * 20};
        return Run(movie, std::to_string(width) + "x" + std::to_string(height) + ".swf");
    }
    tarn::test::InstalledRenderHandler Installed;
};

struct BoundsCase
{
    int mode;
    int x, y, w, h;
    float pixel_scale;
};

TEST_F(PointerTest, ViewportAndScaleModes)
{
    // The ratios are 1024 / 480 = 2.133 across and 600 / 320 = 1.875 down. Mode 2 takes the
    // smaller and centres the movie: (1024 - 900) / 2 = 62. Mode 1 takes the larger, so the height
    // is 682 and y is (600 - 682) / 2 = -41. Modes 0 and 7 fill the rectangle, and their pixel
    // scale is the horizontal ratio.
    const BoundsCase cases[] = {
        {0, 0, 0, 1024, 600, 1024.0f / 480.0f},
        // Shows the whole movie: single precision makes the width 899.
        {2, 62, 0, 899, 600, 1.875f},
        // Covers the rectangle.
        {1, 0, -41, 1024, 682, 1024.0f / 480.0f},
        {7, 0, 0, 1024, 600, 1024.0f / 480.0f},
    };
    for (const BoundsCase& c : cases)
    {
        auto r = MovieOf(480, 320);
        ASSERT_TRUE(r);
        int x, y, w, h;
        // Until a viewport or bounds are set, the bounds have the movie's own size and the pixel
        // scale is 1.
        r->get_display_bounds(&x, &y, &w, &h);
        EXPECT_EQ(480, w);
        EXPECT_EQ(1.0f, r->get_pixel_scale());
        r->set_display_viewport(0, 0, 1024, 600);
        r->set_display_bounds(0, 0, 1024, 600, c.mode);
        r->get_display_bounds(&x, &y, &w, &h);
        EXPECT_EQ(c.x, x) << c.mode;
        EXPECT_EQ(c.y, y) << c.mode;
        EXPECT_EQ(c.w, w) << c.mode;
        EXPECT_EQ(c.h, h) << c.mode;
        EXPECT_FLOAT_EQ(c.pixel_scale, r->get_pixel_scale()) << c.mode;
        r = nullptr;
    }

    auto r = MovieOf(480, 320);
    r->set_display_viewport(0, 0, 1024, 600);
    // The centre of the viewport maps to the centre of the movie: 512 * 480 / 1024 = 240 and 300 *
    // 320 / 600 = 160, in pixels, not twips.
    point p(512.0f, 300.0f);
    r->screen_to_logical(p);
    EXPECT_FLOAT_EQ(240.0f, p.m_x);
    EXPECT_FLOAT_EQ(160.0f, p.m_y);
    // The frame's corners land on the whole viewport.
    point corner(480.0f * 20.0f, 320.0f * 20.0f);
    r->logical_to_screen(corner);
    EXPECT_FLOAT_EQ(480.0f * 20.0f, corner.m_x);
    // The visible part is published as the movie's own rectangle.
    EXPECT_EQ(0.0f, r->get_published_viewport().m_x_min);
    EXPECT_FLOAT_EQ(480.0f, r->get_published_viewport().m_x_max);
    EXPECT_FLOAT_EQ(320.0f, r->get_published_viewport().m_y_max);
    // Setting the same viewport and bounds again must not publish again, so the counter has to
    // stay where it is.
    const int published = r->get_viewport_publications();
    r->set_display_viewport(0, 0, 1024, 600);
    r->set_display_bounds(0, 0, 1024, 600, 0);
    EXPECT_EQ(published, r->get_viewport_publications());

    // Sideways, the bounds' width is compared with the movie's height.
    Installed.handler.orientation = 1;
    // The scale is 480 / 480 = 1 here. The bounds set below make it 960 / 480 = 2.
    auto tall = MovieOf(320, 480);
    tall->set_display_viewport(0, 0, 480, 320);
    EXPECT_FLOAT_EQ(1.0f, tall->get_pixel_scale());
    tall->set_display_bounds(0, 0, 960, 640, 0);
    EXPECT_FLOAT_EQ(2.0f, tall->get_pixel_scale());
    point q(100.0f, 50.0f);
    // The axes pair up crosswise: x is divided by 640 / 320 and y by 960 / 480, so (100, 50)
    // becomes (50, 25).
    tall->screen_to_logical(q);
    EXPECT_FLOAT_EQ(100.0f / (640.0f / 320.0f), q.m_x);
    EXPECT_FLOAT_EQ(50.0f / (960.0f / 480.0f), q.m_y);
}

TEST_F(PointerTest, Dragging)
{
    auto r = MovieOf(1024, 600);
    sprite_instance* top = Movie(r);
    character* clip = top->add_empty_movieclip(reel::zu_string("dragged"), 16384);
    reel::matrix at;
    at.m_[0][2] = 1000.0f;
    at.m_[1][2] = 1000.0f;
    clip->set_matrix(at);
    clip->advance(0.0f);
    const reel::rect anywhere(0.0f, 1000.0f, 0.0f, 1000.0f);
    r->start_drag(clip, false, false, anywhere);
    EXPECT_TRUE(top->get_change_flag());
    // The first advance after the drag starts only records the grab offset, pointer minus clip:
    // 100 * 20 - 1000 = 1000 twips. The clip does not move yet.
    r->notify_mouse_state(100, 100, 0);
    clip->advance(0.0f);
    EXPECT_TRUE(r->get_drag_state().m_origin_captured);
    EXPECT_EQ(1000.0f, r->get_drag_state().m_offset_x);
    EXPECT_EQ(1000.0f, clip->get_matrix().m_[0][2]);
    // The offset is now subtracted from the pointer: 150 * 20 - 1000 = 2000 and 120 * 20 - 1000 =
    // 1400.
    r->notify_mouse_state(150, 120, 0);
    clip->advance(0.0f);
    EXPECT_EQ(2000.0f, clip->get_matrix().m_[0][2]);
    EXPECT_EQ(1400.0f, clip->get_matrix().m_[1][2]);

    // Lock centre puts the origin under the pointer; a constraint clamps it.
    r->start_drag(clip, true, true, reel::rect(0.0f, 100.0f, 0.0f, 50.0f));
    // The constraint is given in pixels, so its limits are 2000 and 1000 twips. The pointer is at
    // (1400, 6000) twips: x fits, y is clamped to 1000.
    r->notify_mouse_state(70, 300, 0);
    clip->advance(0.0f);
    EXPECT_EQ(1400.0f, clip->get_matrix().m_[0][2]);
    EXPECT_EQ(1000.0f, clip->get_matrix().m_[1][2]);
    r->stop_drag();
    r->notify_mouse_state(10, 10, 0);
    clip->advance(0.0f);
    EXPECT_EQ(1400.0f, clip->get_matrix().m_[0][2]);
    // The 5 is there to be overwritten: reading 0 shows that the button state was really written.
    // The position comes back in pixels.
    int x = 0, y = 0, buttons = 5;
    clip->get_mouse_state(&x, &y, &buttons);
    EXPECT_EQ(10, x);
    EXPECT_EQ(0, buttons);

    // A dragged clip that goes away ends the drag.
    r->start_drag(clip, false, false, anywhere);
    // The raw clip pointer is not used after this; only the drag state is asked whether it still
    // refers to a character.
    top->remove_display_object(clip);
    Player->clear_unused_instances();
    EXPECT_EQ(nullptr, r->get_drag_state().m_character.get_ptr());
}

// A character that writes the pointer events it receives into a journal.
class Target : public character
{
public:
    // The journal is borrowed, not owned, so it must outlive the target. The tests declare it
    // before their targets, which are therefore destroyed first.
    Target(reel::player* p, std::vector<std::string>* journal, const char* tag, bool takes_focus)
        : character(p, nullptr, -1, 1), m_journal(journal), m_tag(tag), m_takes_focus(takes_focus)
    {
    }
    // Each event is logged, as in "a:onPress", whether or not it is accepted. The result is true
    // only for SETFOCUS on a target that takes the focus.
    bool on_event(const reel::event_id& id) override
    {
        m_journal->push_back(m_tag + ":" + id.get_function_name().c_str());
        return id.m_id == reel::event_id::SETFOCUS && m_takes_focus;
    }
    bool can_handle_mouse_event() override { return true; }

private:
    std::vector<std::string>* m_journal;
    std::string m_tag;
    bool m_takes_focus;
};

TEST_F(PointerTest, ButtonEvents)
{
    auto r = MovieOf(1024, 600);
    std::vector<std::string> journal;
    reel::smart_ptr<character> a = new (swf::MEMHINT_DEFAULT) Target(Player.get_ptr(), &journal, "a", false);
    reel::smart_ptr<character> b = new (swf::MEMHINT_DEFAULT) Target(Player.get_ptr(), &journal, "b", true);
    // This is a reference to the root's own state, so whatever one step leaves in it carries over
    // to the next.
    reel::mouse_button_state& ms = r->get_mouse_button_state();
    // The steps form one sequence and cannot be reordered. Since a refuses the focus, it is
    // offered it again at its second press. While the button is held from a, b hears nothing; its
    // roll-over waits for the release.
    const struct
    {
        character* topmost;
        bool down;
        std::vector<std::string> events;
    } steps[] = {
        {a.get_ptr(), false, {"a:onRoll_Over"}},
        {a.get_ptr(), true, {"a:onSetFocus", "a:onPress"}},
        {nullptr, true, {"a:onDrag_Out"}},
        {a.get_ptr(), true, {"a:onDrag_Over"}},
        {a.get_ptr(), false, {"a:onRelease"}},
        {a.get_ptr(), true, {"a:onSetFocus", "a:onPress"}},
        {b.get_ptr(), true, {"a:onDrag_Out"}},
        {b.get_ptr(), false, {"a:onRelease_Outside", "a:onRoll_Out", "b:onRoll_Over"}},
        // b takes the focus; pressing a later takes it away again.
        {b.get_ptr(), true, {"b:onSetFocus", "b:onPress"}},
        {b.get_ptr(), false, {"b:onRelease"}},
        {a.get_ptr(), true, {"b:onRoll_Out", "a:onRoll_Over", "b:onKillFocus", "a:onSetFocus", "a:onPress"}},
    };
    int index = 0;
    for (const auto& s : steps)
    {
        journal.clear();
        ms.m_topmost_entity = s.topmost;
        ms.m_mouse_button_state_current = s.down;
        r->generate_mouse_button_events(&ms);
        EXPECT_EQ(s.events, journal) << "step " << index;
        // Step 9 is b's release: the focus gained by the press outlasts it.
        if (index == 9)
        {
            EXPECT_EQ(b.get_ptr(), r->get_active_entity());
        }
        ++index;
    }
    // The last press took the focus from b, and a refused it, so nobody holds it.
    EXPECT_EQ(nullptr, r->get_active_entity());
    EXPECT_EQ("cursor_hand", Installed.handler.calls.back().op);
    // Focus set directly sends nothing.
    journal.clear();
    // Even b, which would accept the focus, gets no onSetFocus this way.
    r->set_active_entity(b.get_ptr());
    EXPECT_TRUE(journal.empty());
}

TEST_F(PointerTest, KeyPressesReachListeners)
{
    auto r = MovieOf(100, 100);
    std::vector<std::string> journal;
    reel::smart_ptr<character> a = new (swf::MEMHINT_DEFAULT) Target(Player.get_ptr(), &journal, "a", false);
    r->get_key_listeners().add(a.get_ptr());
    // With false as the last argument the listener hears nothing; the same key with true gives
    // exactly one onKeyPress.
    r->notify_key_event(Player.get_ptr(), 65, false);
    EXPECT_TRUE(journal.empty());
    r->notify_key_event(Player.get_ptr(), 65, true);
    EXPECT_EQ(std::vector<std::string>{"a:onKeyPress"}, journal);
}

} // namespace
