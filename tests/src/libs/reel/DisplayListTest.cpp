// Display lists and clips as display objects: depth order, the name cache, replacing with
// inherited transforms, removal events, masks while drawing, blend modes, bounds, hit tests and
// picking, listeners, and the clip methods that make children.

#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/display_list.h"
#include "src/libs/reel/src/listener.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_definition.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/RunningMovieFixture.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/SwfWriter.h"

namespace {

using reel::character;
using reel::sprite_instance;
using tarn::test::RecordedBitmap;

// A character that writes the events it receives into a shared journal.
class Probe : public character
{
public:
    Probe(reel::player* p, std::vector<std::string>* journal, const char* tag)
        : character(p, nullptr, -1, 1), m_journal(journal), m_tag(tag)
    {
    }
    bool on_event(const reel::event_id& id) override
    {
        m_journal->push_back(m_tag + ":" + id.get_function_name().c_str());
        return m_answer;
    }
    void advance(float) override
    {
        m_journal->push_back(m_tag + ":advance");
        set_change_flag(false);
    }
    bool can_handle_mouse_event() override { return true; }

    bool m_answer = false;

private:
    std::vector<std::string>* m_journal;
    std::string m_tag;
};

class DisplayListTest : public tarn::test::RunningMovieFixture
{
protected:
    reel::smart_ptr<Probe> MakeProbe(const char* tag)
    {
        return new (swf::MEMHINT_DEFAULT) Probe(Player.get_ptr(), &Journal, tag);
    }
    // An empty clip of the test player (no running movie).
    reel::smart_ptr<sprite_instance> Clip()
    {
        reel::smart_ptr<reel::sprite_definition> def =
            new (swf::MEMHINT_DEFAULT) reel::sprite_definition(Player.get_ptr(), nullptr);
        return Player->create_sprite_instance(def.get_ptr(), nullptr, nullptr, -1);
    }
    // A shape-like instance over a w x h pixel bitmap.
    reel::smart_ptr<character> Box(int w, int h)
    {
        reel::bitmap_info* bi = new (swf::MEMHINT_DEFAULT) RecordedBitmap("rgba", w, h, {});
        reel::smart_ptr<reel::bitmap_character> def =
            new (swf::MEMHINT_DEFAULT) reel::bitmap_character(Player.get_ptr(), bi);
        return def->create_character_instance(nullptr, 1);
    }
    static void Add(sprite_instance* parent, character* ch, int depth, int clip_depth = 0, const char* name = "")
    {
        ch->set_parent(parent);
        ch->set_name(reel::zu_string(name));
        parent->get_display_list().add_display_object(ch, depth, false, nullptr, nullptr, nullptr, 0.0f, clip_depth);
    }
    static reel::matrix At(float x, float y)
    {
        reel::matrix m;
        m.m_[0][2] = x;
        m.m_[1][2] = y;
        return m;
    }

    std::vector<std::string> Journal;
};

TEST_F(DisplayListTest, DepthOrder)
{
    auto clip = Clip();
    reel::display_list& list = clip->get_display_list();
    EXPECT_EQ(0, list.find_display_index(7));
    EXPECT_EQ(16384, list.get_highest_depth());
    auto a = MakeProbe("a"), b = MakeProbe("b"), c = MakeProbe("c"), d = MakeProbe("d");
    Add(clip.get_ptr(), a.get_ptr(), 9);
    Add(clip.get_ptr(), b.get_ptr(), 3);
    Add(clip.get_ptr(), c.get_ptr(), 5);
    // A second child at a taken depth comes before the first one.
    Add(clip.get_ptr(), d.get_ptr(), 5);
    EXPECT_EQ(d.get_ptr(), list.get_character(1));
    EXPECT_EQ(d.get_ptr(), list.get_character_at_depth(5));
    const struct
    {
        int depth, index;
    } cases[] = {{5, 1}, {4, 1}, {10, 4}, {1, 0}, {3, 0}, {9, 3}, {6, 3}};
    for (const auto& k : cases)
        EXPECT_EQ(k.index, list.find_display_index(k.depth)) << k.depth;
    EXPECT_EQ(-1, list.get_display_index(4));
    EXPECT_EQ(16384, list.get_highest_depth());
    auto e = MakeProbe("e");
    Add(clip.get_ptr(), e.get_ptr(), 20000);
    EXPECT_EQ(20001, list.get_highest_depth());

    // Re-sorting and swapping.
    list.change_character_depth(a.get_ptr(), 2);
    EXPECT_EQ(a.get_ptr(), list.get_character(0));
    list.swap_characters(a.get_ptr(), e.get_ptr());
    EXPECT_EQ(e.get_ptr(), list.get_character(0));
    EXPECT_EQ(a.get_ptr(), list.get_character(list.size() - 1));
}

TEST_F(DisplayListTest, EntriesCompareByDepthAsUnsigned16BitNumbers)
{
    auto entry = [this](int depth) {
        reel::display_object_info e;
        e.m_character = MakeProbe("e").get_ptr();
        e.m_character->set_depth(depth);
        return e;
    };
    const struct
    {
        int a, b, order;
    } cases[] = {
        {3, 9, -1}, {9, 3, 1}, {5, 5, 0},
        // Only the sign: far-apart depths give 1, not their difference.
        {65535, 0, 1}, {0, 65535, -1},
        // Depths are 16-bit: -1 is stored as 65535 and sorts above everything.
        {-1, 16384, 1}, {16384, 65535, -1},
    };
    for (const auto& c : cases)
    {
        const reel::display_object_info a = entry(c.a), b = entry(c.b);
        EXPECT_EQ(c.order, reel::display_object_info::compare(&a, &b)) << c.a << " against " << c.b;
    }
    // An entry without a child stands at depth 0.
    const reel::display_object_info none, deep = entry(1);
    EXPECT_EQ(-1, reel::display_object_info::compare(&none, &deep));
    EXPECT_EQ(0, reel::display_object_info::compare(&none, &none));
}

TEST_F(DisplayListTest, RemovalTakesChildrenDownFirst)
{
    auto clip = Clip();
    auto inner = Clip();
    auto old = MakeProbe("old");
    auto below = MakeProbe("below");
    Add(clip.get_ptr(), inner.get_ptr(), 4);
    Add(inner.get_ptr(), below.get_ptr(), 1);
    Add(clip.get_ptr(), old.get_ptr(), 5);
    Journal.clear();
    // Replacing at a taken depth removes the old child with its events.
    auto fresh = MakeProbe("fresh");
    fresh->set_parent(clip.get_ptr());
    clip->get_display_list().add_display_object(fresh.get_ptr(), 5, true, nullptr, nullptr, nullptr, 0.0f, 0);
    EXPECT_EQ((std::vector<std::string>{"old:onKillFocus", "old:onUnload"}), Journal);
    EXPECT_EQ(0, old->get_depth());
    Journal.clear();
    clip->get_display_list().remove_display_object(4, -1);
    EXPECT_EQ((std::vector<std::string>{"below:onKillFocus", "below:onUnload"}), Journal);
    EXPECT_EQ(0, inner->get_display_list().size());
    // A removal that names another id at the depth is refused with a line.
    clip->get_display_list().remove_display_object(5, 77);
    EXPECT_TRUE(Log.Contains("remove_display_object: no character at depth 5 with id 77"));
    clip->get_display_list().move_display_object(9, nullptr, nullptr, nullptr, 0.0f, 0);
    EXPECT_EQ(0, Log.Errors() - 1);
    clip->get_display_list().move_display_object(2, nullptr, nullptr, nullptr, 0.0f, 0);
    EXPECT_TRUE(Log.Contains("error: move_display_object() -- no object at depth 2"));
}

TEST_F(DisplayListTest, RemovedClipsArePooledAndReused)
{
    auto clip = Clip();
    sprite_instance* child = Clip().get_ptr();
    Add(clip.get_ptr(), child, 1);
    child->set_member(reel::zu_stringi("score"), reel::as_value(3));
    reel::weak_ptr<character> watch = child;
    clip->get_display_list().remove_display_object(1, -1);
    EXPECT_EQ(1, Player->get_pooled_sprite_count());
    EXPECT_FALSE(watch.get_ptr());
    reel::smart_ptr<reel::sprite_definition> def =
        new (swf::MEMHINT_DEFAULT) reel::sprite_definition(Player.get_ptr(), nullptr);
    EXPECT_EQ(child, Player->create_sprite_instance(def.get_ptr(), nullptr, clip.get_ptr(), 4));
    EXPECT_EQ(0, Player->get_pooled_sprite_count());
    EXPECT_EQ(4, child->get_id());
    EXPECT_EQ(def.get_ptr(), child->get_character_def());
    EXPECT_FALSE(child->has_advanced());
    reel::as_value v;
    EXPECT_FALSE(child->get_member(reel::zu_stringi("score"), &v));
}

TEST_F(DisplayListTest, NameCacheIgnoresCaseAndFollowsRenames)
{
    auto clip = Clip();
    reel::display_list& list = clip->get_display_list();
    auto first = MakeProbe("first"), second = MakeProbe("second");
    Add(clip.get_ptr(), first.get_ptr(), 1, 0, "a");
    Add(clip.get_ptr(), second.get_ptr(), 2, 0, "A");
    EXPECT_EQ(first.get_ptr(), list.get_character_by_name_i(reel::zu_stringi("A")));
    EXPECT_EQ(second.get_ptr(), list.get_character_by_name(reel::zu_string("A")));
    // Once the first is gone neither answers that name, until a child of that name is added.
    list.remove_display_object(first.get_ptr());
    EXPECT_EQ(nullptr, list.get_character_by_name_i(reel::zu_stringi("a")));
    EXPECT_EQ(second.get_ptr(), list.get_character_by_name(reel::zu_string("A")));
    auto third = MakeProbe("third");
    Add(clip.get_ptr(), third.get_ptr(), 3, 0, "a");
    EXPECT_EQ(third.get_ptr(), list.get_character_by_name_i(reel::zu_stringi("A")));
    // Removing a child takes its name out of the cache, whichever child the name led to.
    list.remove_display_object(second.get_ptr());
    EXPECT_EQ(nullptr, list.get_character_by_name_i(reel::zu_stringi("a")));
    list.remove_display_object(third.get_ptr());
    Add(clip.get_ptr(), second.get_ptr(), 2, 0, "A");
    second->set_name(reel::zu_string("renamed"));
    EXPECT_EQ(nullptr, list.get_character_by_name_i(reel::zu_stringi("a")));
    EXPECT_EQ(second.get_ptr(), list.get_character_by_name_i(reel::zu_stringi("RENAMED")));
    list.remove_display_object(second.get_ptr());
    EXPECT_EQ(nullptr, list.get_character_by_name_i(reel::zu_stringi("renamed")));
}

TEST_F(DisplayListTest, ReplaceInheritsTransforms)
{
    auto clip = Clip();
    reel::display_list& list = clip->get_display_list();
    static const reel::matrix tag_matrix = At(40.0f, 0.0f);
    auto moved = MakeProbe("moved");
    moved->set_parent(clip.get_ptr());
    list.add_display_object(moved.get_ptr(), 3, false, nullptr, &tag_matrix, nullptr, 0.0f, 0);
    moved->set_matrix(At(100.0f, 200.0f));
    auto fresh = MakeProbe("fresh");
    list.replace_display_object(fresh.get_ptr(), 3, nullptr, nullptr, nullptr, 0.0f, 0);
    // Script had given the old child its own matrix: the new one gets a copy of it.
    EXPECT_TRUE(fresh->owns_matrix());
    EXPECT_EQ(100.0f, fresh->get_matrix().m_[0][2]);
    EXPECT_EQ(&reel::cxform::identity, &fresh->get_cxform());
    auto third = MakeProbe("third");
    list.replace_display_object(third.get_ptr(), 3, nullptr, &tag_matrix, nullptr, 0.0f, 0);
    EXPECT_EQ(&tag_matrix, &third->get_matrix());
    auto fourth = MakeProbe("fourth");
    list.replace_display_object(fourth.get_ptr(), 3, nullptr, nullptr, nullptr, 0.0f, 0);
    EXPECT_EQ(&tag_matrix, &fourth->get_matrix());
    // Replacing at an empty depth is an add.
    auto fifth = MakeProbe("fifth");
    list.replace_display_object(fifth.get_ptr(), 8, nullptr, nullptr, nullptr, 0.0f, 0);
    EXPECT_EQ(fifth.get_ptr(), list.get_character_at_depth(8));
}

// Children by depth and clip depth, and the calls their drawing makes.
struct MaskCase
{
    const char* name;
    std::vector<std::pair<int, int>> children;
    std::vector<std::string> calls;
};

TEST_F(DisplayListTest, MasksWhileDrawing)
{
    const MaskCase cases[] = {
        {"one mask",
         {{5, 10}, {6, 0}, {10, 0}, {11, 0}},
         {"begin_submit_mask", "draw_bitmap", "end_submit_mask", "draw_bitmap", "draw_bitmap", "disable_mask",
          "draw_bitmap"}},
        {"mask last", {{1, 0}, {2, 9}}, {"draw_bitmap", "begin_submit_mask", "draw_bitmap", "end_submit_mask",
                                         "disable_mask"}},
        {"nested masks end one by one",
         {{1, 10}, {2, 5}, {3, 0}, {7, 0}, {11, 0}},
         {"begin_submit_mask", "draw_bitmap", "end_submit_mask", "begin_submit_mask", "draw_bitmap", "end_submit_mask",
          "draw_bitmap", "disable_mask", "draw_bitmap", "disable_mask", "draw_bitmap"}},
        {"nested masks at the end",
         {{1, 10}, {2, 5}, {3, 0}},
         {"begin_submit_mask", "draw_bitmap", "end_submit_mask", "begin_submit_mask", "draw_bitmap", "end_submit_mask",
          "draw_bitmap", "disable_mask", "disable_mask"}},
    };
    for (const MaskCase& c : cases)
    {
        tarn::test::InstalledRenderHandler installed;
        auto clip = Clip();
        std::vector<reel::smart_ptr<character>> kept;
        for (const auto& child : c.children)
        {
            kept.push_back(Box(2, 2));
            Add(clip.get_ptr(), kept.back().get_ptr(), child.first, child.second);
        }
        // Invisible and fully transparent children neither draw nor end a mask.
        auto hidden = Box(2, 2);
        hidden->set_visible(false);
        Add(clip.get_ptr(), hidden.get_ptr(), 10);
        reel::cxform clear;
        clear.m_[3][0] = 0.0f;
        auto transparent = Box(2, 2);
        Add(clip.get_ptr(), transparent.get_ptr(), 10);
        transparent->set_cxform(clear);
        clip->display();
        std::vector<std::string> ops;
        for (const auto& call : installed.handler.calls)
            ops.push_back(call.op);
        EXPECT_EQ(c.calls, ops) << c.name;
    }
}

TEST_F(DisplayListTest, OutermostBlendModeOnly)
{
    tarn::test::InstalledRenderHandler installed;
    auto outer = Clip();
    auto inner = Clip();
    reel::effect multiply;
    multiply.blend_mode = 3;
    reel::effect screen;
    screen.blend_mode = 4;
    outer->set_effect(multiply);
    inner->set_effect(screen);
    Add(outer.get_ptr(), inner.get_ptr(), 1);
    auto box = Box(2, 2);
    Add(inner.get_ptr(), box.get_ptr(), 1);
    outer->display();
    std::vector<std::string> ops;
    for (const auto& call : installed.handler.calls)
        ops.push_back(call.op);
    EXPECT_EQ((std::vector<std::string>{"set_blend_mode", "draw_bitmap", "set_blend_mode"}), ops);
    EXPECT_EQ(0, Player->get_blend_stack().size());
    // Drawing ran the clips' first frames.
    EXPECT_TRUE(inner->has_advanced());
}

TEST_F(DisplayListTest, BoundsAndHitTests)
{
    auto parent = Clip();
    auto clip = Clip();
    Add(parent.get_ptr(), clip.get_ptr(), 1);
    reel::rect r;
    clip->get_bound(&r);
    EXPECT_GT(r.m_x_min, r.m_x_max);
    auto a = Box(5, 5), b = Box(5, 5);
    Add(clip.get_ptr(), a.get_ptr(), 1);
    Add(clip.get_ptr(), b.get_ptr(), 2);
    b->set_matrix(At(200.0f, 100.0f));
    clip->set_matrix(At(1000.0f, 0.0f));
    clip->get_bound(&r);
    EXPECT_EQ(1000.0f, r.m_x_min);
    EXPECT_EQ(1300.0f, r.m_x_max);
    EXPECT_EQ(0.0f, r.m_y_min);
    EXPECT_EQ(200.0f, r.m_y_max);
    // On the stage, against the bounds (edges count).
    EXPECT_TRUE(clip->hit_test(1300.0f, 200.0f, false));
    EXPECT_FALSE(clip->hit_test(1301.0f, 200.0f, false));
    // Against the children's shapes: the gap between them is a miss.
    EXPECT_TRUE(clip->hit_test(1050.0f, 50.0f, true));
    EXPECT_FALSE(clip->hit_test(1150.0f, 20.0f, true));
    clip->set_visible(false);
    EXPECT_FALSE(clip->hit_test(1050.0f, 50.0f, true));
    clip->set_visible(true);
    auto other = Clip();
    Add(parent.get_ptr(), other.get_ptr(), 2);
    auto c = Box(1, 1);
    Add(other.get_ptr(), c.get_ptr(), 1);
    other->set_matrix(At(1300.0f, 200.0f));
    EXPECT_TRUE(clip->hit_test(other.get_ptr()));
    other->set_matrix(At(1301.0f, 200.0f));
    EXPECT_FALSE(clip->hit_test(other.get_ptr()));
}

bool NamedButton(character* ch) { return std::string(ch->get_name().c_str()).find("btn") != std::string::npos; }

TEST_F(DisplayListTest, Picking)
{
    // The highest child that takes mouse events wins.
    auto top = Clip();
    auto low_box = Clip(), high_box = Clip();
    auto low_face = Box(10, 10), high_face = Box(10, 10);
    reel::register_sprite_mouse_filter(NamedButton);
    Add(top.get_ptr(), low_box.get_ptr(), 1, 0, "lowbtn");
    Add(top.get_ptr(), high_box.get_ptr(), 2, 0, "highbtn");
    Add(low_box.get_ptr(), low_face.get_ptr(), 1);
    Add(high_box.get_ptr(), high_face.get_ptr(), 1);
    EXPECT_EQ(high_box.get_ptr(), top->get_topmost_mouse_entity(50.0f, 50.0f));
    EXPECT_EQ(nullptr, top->get_topmost_mouse_entity(500.0f, 50.0f));
    high_box->set_matrix(At(1000.0f, 0.0f));
    EXPECT_EQ(low_box.get_ptr(), top->get_topmost_mouse_entity(50.0f, 50.0f));
    high_box->set_matrix(At(0.0f, 0.0f));
    // A disabled clip does not take the events; what is inside it answers.
    high_box->set_enabled(false);
    EXPECT_EQ(low_box.get_ptr(), top->get_topmost_mouse_entity(50.0f, 50.0f));
    high_box->set_enabled(true);
    // A clip that takes mouse events takes those of everything inside it.
    top->set_name(reel::zu_string("topbtn"));
    EXPECT_EQ(top.get_ptr(), top->get_topmost_mouse_entity(50.0f, 50.0f));
    // A disabled parent disables what is inside it.
    top->set_enabled(false);
    EXPECT_FALSE(high_box->can_handle_mouse_event());
    reel::register_sprite_mouse_filter(nullptr);

    // Without mouse handlers the answer is the last child asked: a miss at the bottom gives null
    // even over a hit above it.
    auto plain = Clip();
    auto bottom = Box(1, 1), cover = Box(10, 10);
    Add(plain.get_ptr(), bottom.get_ptr(), 1);
    Add(plain.get_ptr(), cover.get_ptr(), 2);
    EXPECT_EQ(nullptr, plain->get_topmost_mouse_entity(100.0f, 100.0f));
    EXPECT_EQ(bottom.get_ptr(), plain->get_topmost_mouse_entity(10.0f, 10.0f));

    // Below a child named "hitzone" nothing is asked.
    auto picker = Clip();
    auto under = Box(10, 10), zone = Box(1, 1);
    Add(picker.get_ptr(), under.get_ptr(), 1);
    Add(picker.get_ptr(), zone.get_ptr(), 2, 0, "hitzone");
    EXPECT_EQ(nullptr, picker->get_topmost_mouse_entity(100.0f, 100.0f));
    EXPECT_EQ(zone.get_ptr(), picker->get_topmost_mouse_entity(10.0f, 10.0f));
}

// Picking asks every visible child, masks and masked children alike: a mask draws nothing, but it
// is a child like the others.
TEST_F(DisplayListTest, PickingAsksMasksAndMaskedChildrenAlike)
{
    auto clip = Clip();
    auto mask = Box(5, 5), masked = Box(10, 10), free = Box(2, 2);
    Add(clip.get_ptr(), mask.get_ptr(), 1, 2);
    Add(clip.get_ptr(), masked.get_ptr(), 2);
    Add(clip.get_ptr(), free.get_ptr(), 3);
    free->set_matrix(At(400.0f, 400.0f));
    // Without mouse handlers the answer is the last child's, the lowest: over the mask that is
    // the mask itself, and elsewhere the mask's miss.
    EXPECT_EQ(mask.get_ptr(), clip->get_topmost_mouse_entity(50.0f, 50.0f));
    EXPECT_EQ(nullptr, clip->get_topmost_mouse_entity(150.0f, 150.0f));
    EXPECT_EQ(nullptr, clip->get_topmost_mouse_entity(410.0f, 410.0f));
    // A child that takes mouse events is found wherever it is, masked or not.
    reel::register_sprite_mouse_filter(NamedButton);
    auto button = Clip();
    auto face = Box(10, 10);
    Add(button.get_ptr(), face.get_ptr(), 1);
    Add(clip.get_ptr(), button.get_ptr(), 2, 0, "btn");
    EXPECT_EQ(button.get_ptr(), clip->get_topmost_mouse_entity(150.0f, 150.0f));
    EXPECT_EQ(button.get_ptr(), clip->get_topmost_mouse_entity(50.0f, 50.0f));
    reel::register_sprite_mouse_filter(nullptr);
}

TEST_F(DisplayListTest, Listeners)
{
    reel::listener list;
    auto p = MakeProbe("p"), r = MakeProbe("r");
    {
        // Of no player, so that it dies with its last holder.
        reel::smart_ptr<Probe> q = new (swf::MEMHINT_DEFAULT) Probe(nullptr, &Journal, "q");
        list.add(p.get_ptr());
        list.add(p.get_ptr());
        list.add(q.get_ptr());
        list.add(r.get_ptr());
        list.add(nullptr);
        EXPECT_EQ(3, list.size());
    }
    // q died: two live members, and r is the second.
    EXPECT_EQ(2, list.size());
    EXPECT_EQ(r.get_ptr(), list[1]);
    EXPECT_EQ(r.get_ptr(), list[reel::zu_stringi("1")]);
    EXPECT_EQ(p.get_ptr(), list[reel::zu_stringi("x")]);
    EXPECT_EQ(nullptr, list[2]);
    EXPECT_EQ(nullptr, list[-1]);
    // Removing p and adding s reuses the last free entry (q's), not p's and not a new one.
    list.remove(p.get_ptr());
    auto s = MakeProbe("s");
    list.add(s.get_ptr());
    EXPECT_EQ(3, list.entry_count());
    EXPECT_EQ(s.get_ptr(), list[0]);
    EXPECT_EQ(r.get_ptr(), list[1]);
    reel::event_id press;
    press.m_id = reel::event_id::KEY_PRESS;
    list.notify(press);
    EXPECT_EQ((std::vector<std::string>{"s:onKeyPress", "r:onKeyPress"}), Journal);
    list.advance(0.1f);
    EXPECT_EQ("r:advance", Journal.back());
}

TEST_F(DisplayListTest, MemberNamesThatChangeBehaviour)
{
    auto parent = Clip();
    auto clip = Clip();
    Add(parent.get_ptr(), clip.get_ptr(), 1);
    clip->advance(0.0f);
    parent->set_change_flag(false);
    clip->notify_set_member(reel::zu_stringi("onenterframe"));
    EXPECT_FALSE(parent->get_change_flag());
    clip->notify_set_member(reel::zu_stringi("onEnterFrame"));
    EXPECT_TRUE(parent->get_change_flag());
    // The handler keeps the clip in the frame loop.
    clip->advance(0.0f);
    EXPECT_TRUE(clip->get_change_flag());
    EXPECT_FALSE(clip->get_mouse_handler());
    for (const char* name : {"onRoll_Over", "OnPress", "x"})
        clip->notify_set_member(reel::zu_stringi(name));
    EXPECT_FALSE(clip->get_mouse_handler());
    clip->notify_set_member(reel::zu_stringi("onpress"));
    EXPECT_TRUE(clip->get_mouse_handler());
    EXPECT_TRUE(clip->can_handle_mouse_event());
    EXPECT_FALSE(clip->has_keypress_event());
    auto key = MakeProbe("key");
    Add(clip.get_ptr(), key.get_ptr(), 1, 0, "onKeyPress");
    EXPECT_TRUE(clip->has_keypress_event());
}

TEST_F(DisplayListTest, ClipMethods)
{
    tarn::test::SwfMovie movie;
    Bitmap(1, 2, 2);
    tarn::test::SwfTags inner;
    Place(inner, 1, 1, "dot");
    inner.doAction(Mark(5));
    inner.showFrame();
    movie.defineSprite(2, 1, inner);
    movie.exportAssets({{2, "Dots"}});
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    sprite_instance* clip = Movie(r);
    // attachMovie: a new clip of the exported sprite, run through its first frame at once.
    character* attached = clip->attach_movie(reel::zu_string("dots"), reel::zu_string("first"), 16384);
    ASSERT_TRUE(attached);
    EXPECT_EQ(std::vector<int>{5}, Ran());
    EXPECT_EQ(attached, clip->get_display_list().get_character_by_name_i(reel::zu_stringi("FIRST")));
    EXPECT_EQ(1, static_cast<sprite_instance*>(attached)->get_display_list().size());
    EXPECT_EQ(nullptr, clip->attach_movie(reel::zu_string("none"), reel::zu_string("x"), 16385));
    EXPECT_EQ(-1, attached->get_id());
    EXPECT_EQ(-1, clip->get_id_at_depth(16384));
    EXPECT_EQ(16385, clip->get_highest_depth());

    // duplicateMovieClip copies the look.
    attached->set_matrix(At(60.0f, 80.0f));
    character* copy = static_cast<sprite_instance*>(attached)->clone_display_object(reel::zu_string("copy"), 16390);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->owns_matrix());
    EXPECT_EQ(80.0f, copy->get_matrix().m_[1][2]);
    // The drawing of an attached clip (id -1) is not copied; a placed or created one's is.
    ASSERT_TRUE(static_cast<sprite_instance*>(attached)->get_canvas());
    character* bare = static_cast<sprite_instance*>(attached)->clone_display_object(reel::zu_string("bare"), 16391);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(static_cast<sprite_instance*>(bare)->get_canvas_instance());
    EXPECT_EQ(nullptr, clip->clone_display_object(reel::zu_string("root copy"), 1));
    EXPECT_TRUE(Log.Contains("can't clone _root"));

    // createEmptyMovieClip: one empty frame, not advanced yet.
    character* empty = clip->add_empty_movieclip(reel::zu_string("empty"), 16400);
    ASSERT_TRUE(empty && empty->is(2));
    EXPECT_FALSE(static_cast<sprite_instance*>(empty)->has_advanced());
    EXPECT_EQ(1, empty->get_frame_count());

    // Loading a definition into a clip's place keeps its look.
    auto bitmap = Box(3, 3);
    character* replaced = static_cast<sprite_instance*>(copy)->replace_me(bitmap->get_character_def());
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced, clip->get_display_list().get_character_at_depth(16390));
    EXPECT_EQ(80.0f, replaced->get_matrix().m_[1][2]);
    EXPECT_STREQ("copy", replaced->get_name().c_str());
    EXPECT_EQ(nullptr, clip->replace_me(bitmap->get_character_def()));
    EXPECT_TRUE(Log.Contains("character can't replace _root"));

    clip->remove_display_object(reel::zu_string("first"));
    EXPECT_EQ(nullptr, clip->get_display_list().get_character_by_name_i(reel::zu_stringi("first")));
}

} // namespace
