// The player's instance pool, the display-object base with its world transforms, and the generic
// and bitmap characters.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/support/RecordingRenderHandler.h"

namespace {

using tarn::test::RecordedBitmap;

// Builds characters without running a movie: a definition is made on the fixture's player, and its
// instances are strung into parent chains by hand.
class CharacterTest : public tarn::test::ReelMovieTest
{
protected:
    // A bitmap definition of the test player over a w x h bitmap of the recording kind.
    reel::smart_ptr<reel::bitmap_character> Bitmap(int w, int h)
    {
        // The pixel list stays empty because the tests need just the size and the pointer's
        // identity.
        reel::bitmap_info* bi = new (swf::MEMHINT_DEFAULT) RecordedBitmap("rgba", w, h, {});
        return new (swf::MEMHINT_DEFAULT) reel::bitmap_character(Player.get_ptr(), bi);
    }
    // The parent may be null, which makes a top character. A caller that keeps just the raw
    // pointer of the result relies on the player's heap to keep the instance alive.
    reel::smart_ptr<reel::character> Instance(reel::character_def* def, reel::character* parent, int id)
    {
        return def->create_character_instance(parent, id);
    }
};

TEST_F(CharacterTest, NewInstanceFields)
{
    auto def = Bitmap(4, 4);
    reel::smart_ptr<reel::character> ch = Instance(def.get_ptr(), nullptr, 7);
    ASSERT_TRUE(ch);
    // is() also answers yes for the more general kinds, here 1 and 0, while get_kind() gives the
    // single number 3. Kind 2, which sprite clips answer to, must be refused.
    EXPECT_TRUE(ch->is(3) && ch->is(1) && ch->is(0));
    EXPECT_FALSE(ch->is(2));
    EXPECT_EQ(7, ch->get_id());
    EXPECT_EQ(3, ch->get_kind());
    EXPECT_EQ(def.get_ptr(), ch->get_character_def());
    EXPECT_EQ(Player.get_ptr(), ch->get_player());
    EXPECT_TRUE(ch->get_visible());
    EXPECT_FALSE(ch->get_change_flag());
    // Addresses are compared, not values: an instance without its own transforms points at the
    // shared identity objects, and has_custom() stays false until a setter gives it storage.
    EXPECT_EQ(&reel::matrix::identity, &ch->get_matrix());
    EXPECT_EQ(&reel::cxform::identity, &ch->get_cxform());
    EXPECT_EQ(&reel::effect::identity, &ch->get_effect());
    EXPECT_FALSE(ch->has_custom());
    EXPECT_EQ(0, ch->get_depth());
    EXPECT_EQ(0.0f, ch->get_ratio());
    EXPECT_STREQ("", ch->get_name().c_str());
    // The largest unsigned 16-bit number must come back unchanged; storage in a signed 16-bit
    // field would turn it into -1.
    ch->set_depth(65535);
    EXPECT_EQ(65535, ch->get_depth());
    ch->advance(0.1f);
    EXPECT_FALSE(ch->get_change_flag());
}

// A world transform is the parent's world transform combined with the character's own. The
// root-change getters return the topmost character whose change has not yet been taken in by a
// read, or null when the stored result is current.
TEST_F(CharacterTest, WorldTransformsFollowTheParent)
{
    auto def = Bitmap(2, 2);
    reel::smart_ptr<reel::character> parent = Instance(def.get_ptr(), nullptr, 1);
    reel::smart_ptr<reel::character> child = Instance(def.get_ptr(), parent.get_ptr(), 2);
    reel::smart_ptr<reel::character> sibling = Instance(def.get_ptr(), parent.get_ptr(), 3);

    reel::matrix scale;
    scale.m_[0][0] = 2.0f;
    scale.m_[1][1] = 3.0f;
    parent->set_matrix(scale);
    reel::matrix move;
    move.m_[0][2] = 200.0f;
    move.m_[1][2] = -20.0f;
    child->set_matrix(move);
    // Setting a matrix gives this one instance storage of its own. The sibling from the same
    // definition must still point at the shared identity, or one write would move both.
    EXPECT_TRUE(child->has_custom());
    EXPECT_FALSE(sibling->has_custom());
    EXPECT_EQ(&reel::matrix::identity, &sibling->get_matrix());

    // The parent's scale applies to the child's translation: 2 * 200 = 400 across and 3 * -20 =
    // -60 down.
    const reel::matrix& world = child->get_world_matrix();
    EXPECT_FLOAT_EQ(2.0f, world.m_[0][0]);
    EXPECT_FLOAT_EQ(400.0f, world.m_[0][2]);
    EXPECT_FLOAT_EQ(-60.0f, world.m_[1][2]);

    // The parent moves; the child, not flagged itself, reflects it at the next read. Until then
    // the highest changed character on the way up is the parent.
    EXPECT_EQ(nullptr, child->get_world_matrix_root_change());
    reel::matrix moved = scale;
    moved.m_[0][2] = 1000.0f;
    parent->set_matrix(moved);
    // The child is set last, yet the parent must be reported: the topmost change counts, not the
    // latest.
    child->set_matrix(move);
    EXPECT_EQ(parent.get_ptr(), child->get_world_matrix_root_change());
    EXPECT_EQ(parent.get_ptr(), parent->get_world_matrix_root_change());
    // The parent's own offset adds to the scaled one: 1000 + 2 * 200 = 1400. This read also
    // settles the change, so the next query gives null.
    EXPECT_FLOAT_EQ(1400.0f, child->get_world_matrix().m_[0][2]);
    EXPECT_EQ(nullptr, child->get_world_matrix_root_change());

    // A product beyond the float range stores 0.
    reel::matrix huge;
    // Both matrices carry FLT_MAX here, so the product overflows to infinity before it is replaced
    // by 0.
    huge.m_[0][0] = FLT_MAX;
    parent->set_matrix(huge);
    child->set_matrix(huge);
    EXPECT_EQ(0.0f, child->get_world_matrix().m_[0][0]);

    reel::cxform half;
    half.m_[0][0] = 0.5f;
    // Read for its side effect: it brings the color transform up to date, so the null below is a
    // known starting point for the parent's change.
    child->get_world_cxform();
    EXPECT_EQ(nullptr, child->get_world_cxform_root_change());
    parent->set_cxform(half);
    EXPECT_EQ(parent.get_ptr(), child->get_world_cxform_root_change());
    reel::cxform offset;
    // Row 3 is alpha and column 1 the added offset, while column 0 holds the multipliers. The
    // parent halves red alone, so the alpha offset of 10 passes through unscaled.
    offset.m_[3][1] = 10.0f;
    child->set_cxform(offset);
    const reel::cxform& cx = child->get_world_cxform();
    EXPECT_FLOAT_EQ(0.5f, cx.m_[0][0]);
    EXPECT_FLOAT_EQ(10.0f, cx.m_[3][1]);
    // The sibling has no color transform of its own and was not read since the change, but still
    // picks up the parent's 0.5.
    EXPECT_FLOAT_EQ(0.5f, sibling->get_world_cxform().m_[0][0]);
}

TEST_F(CharacterTest, QuestionsGoUpToTheRoot)
{
    // Stands in for a running movie's root: it answers two of the questions itself, so a reply
    // seen at the leaf must have climbed through the plain characters between them.
    struct root_clip : reel::character
    {
        explicit root_clip(reel::player* p) : reel::character(p, nullptr, -1, 2) {}
        reel::character* get_root_movie() override { return this; }
        void get_mouse_state(int* x, int* y, int* buttons) override
        {
            *x = 12;
            *y = 34;
            *buttons = 1;
        }
    };
    auto def = Bitmap(2, 2);
    reel::smart_ptr<reel::character> root = new (swf::MEMHINT_DEFAULT) root_clip(Player.get_ptr());
    reel::smart_ptr<reel::character> mid = Instance(def.get_ptr(), root.get_ptr(), 1);
    reel::smart_ptr<reel::character> leaf = Instance(def.get_ptr(), mid.get_ptr(), 2);
    EXPECT_EQ(root.get_ptr(), leaf->get_root_movie());
    int x = 0, y = 0, buttons = 0;
    leaf->get_mouse_state(&x, &y, &buttons);
    EXPECT_EQ(12, x);
    EXPECT_EQ(34, y);
    EXPECT_EQ(1, buttons);
    // root_clip does not override these two, so the climb ends at a character with no parent and
    // gives null.
    EXPECT_EQ(nullptr, leaf->get_movie_definition());
    EXPECT_EQ(nullptr, leaf->find_exported_resource(reel::zu_string("x")));
    // Cut off from the top, nobody answers.
    mid->set_parent(nullptr);
    EXPECT_EQ(nullptr, leaf->get_root_movie());
    // A value that the root does not write, so that a stray write to x would show.
    x = -1;
    leaf->get_mouse_state(&x, &y, &buttons);
    EXPECT_EQ(-1, x) << "without a root the outputs stay untouched";
}

// The display-list and script operations that a movie clip implements exist on every character;
// the base answers null and changes nothing.
TEST_F(CharacterTest, TheBaseOperationsOfClipsDoNothing)
{
    auto def = Bitmap(2, 2);
    reel::smart_ptr<reel::character> parent = Instance(def.get_ptr(), nullptr, 1);
    reel::smart_ptr<reel::character> ch = Instance(def.get_ptr(), parent.get_ptr(), 2);
    reel::character* base = parent.get_ptr();
    EXPECT_EQ(nullptr, base->replace_me(def.get_ptr()));
    // The cast selects the overload that takes a movie definition; a bare nullptr would not say
    // which one is meant.
    EXPECT_EQ(nullptr, base->replace_me(static_cast<reel::movie_definition_sub*>(nullptr)));
    EXPECT_EQ(nullptr, base->clone_display_object(reel::zu_string("copy"), 3));
    reel::array<reel::action_buffer*> none;
    base->do_actions(none);
    base->stop_drag();
    base->call_frame_actions(reel::as_value(1));
    base->call_frame_actions(reel::as_value("1"));
    // The argument is a real child of this parent, so the checks below would notice if the base
    // did detach it.
    base->remove_display_object(ch.get_ptr());
    base->remove_display_object(reel::zu_string("x"));
    base->replace_display_object(ch.get_ptr(), reel::zu_string("x"), 1, nullptr, nullptr, nullptr, 0.0f, 0);
    EXPECT_EQ(parent.get_ptr(), ch->get_parent());
    EXPECT_EQ(0, ch->get_depth());
    EXPECT_FALSE(parent->has_custom());
}

TEST_F(CharacterTest, DeadParentIsReleased)
{
    auto def = Bitmap(2, 2);
    // Declared outside the block so that the child outlives its parent.
    reel::smart_ptr<reel::character> child;
    {
        // Of no player, so that no script heap keeps it.
        reel::smart_ptr<reel::character> parent =
            new (swf::MEMHINT_DEFAULT) reel::generic_character(nullptr, def.get_ptr(), nullptr, 1);
        child = new (swf::MEMHINT_DEFAULT) reel::generic_character(Player.get_ptr(), def.get_ptr(),
                                                                   parent.get_ptr(), 2);
        EXPECT_EQ(parent.get_ptr(), child->get_parent());
    }
    // The child does not own its parent. Once the block's smart pointer is gone, the link reads as
    // null instead of dangling, and the world matrix falls back to the child's own identity.
    EXPECT_EQ(nullptr, child->get_parent());
    EXPECT_FLOAT_EQ(1.0f, child->get_world_matrix().m_[0][0]);
}

// Generic instances reported as unused go into a pool of the player, and the next creation takes
// the one put in last, whichever bitmap definition asks for it.
TEST_F(CharacterTest, PoolReusesTheLastInstance)
{
    auto def = Bitmap(2, 2);
    auto other = Bitmap(3, 3);
    // The global and Stage objects are there from the start.
    const int base = Player->get_heap_size();
    // The temporary smart pointer dies at the end of this statement; the player's heap still holds
    // the instance, so the raw pointer remains usable.
    reel::character* first = Instance(def.get_ptr(), nullptr, 1).get_ptr();
    reel::character* second = Instance(def.get_ptr(), nullptr, 2).get_ptr();
    EXPECT_EQ(base + 2, Player->get_heap_size());

    reel::matrix m;
    m.m_[0][2] = 5.0f;
    second->set_matrix(m);
    second->set_name(reel::zu_string("kept"));
    second->set_depth(9);
    second->set_ratio(0.5f);
    reel::weak_ptr<reel::character> before = second;
    reel::smart_ptr<reel::character> parent = Instance(def.get_ptr(), nullptr, 5);
    Player->notify_unused_instance(first);
    // Goes in after first and must therefore come out before it.
    Player->notify_unused_instance(second);
    EXPECT_EQ(nullptr, before.get_ptr()) << "a weak pointer taken before reads as gone";
    EXPECT_EQ(2, Player->get_pooled_generic_count());
    // Pooling drops the definition at once, so an idle instance does not hold on to it.
    EXPECT_EQ(nullptr, second->get_character_def());

    reel::character* reused = other->create_character_instance(parent.get_ptr(), 42);
    EXPECT_EQ(second, reused);
    EXPECT_EQ(42, reused->get_id());
    EXPECT_EQ(parent.get_ptr(), reused->get_parent());
    EXPECT_EQ(other.get_ptr(), reused->get_character_def());
    // Reuse resets depth, ratio and transforms but leaves the name and the custom storage. So
    // has_custom() is true here although the matrix points at the shared identity again, and code
    // must not take one as proof of the other.
    EXPECT_EQ(0, reused->get_depth());
    EXPECT_EQ(0.0f, reused->get_ratio());
    EXPECT_STREQ("kept", reused->get_name().c_str());
    EXPECT_TRUE(reused->has_custom());
    EXPECT_EQ(&reel::matrix::identity, &reused->get_matrix());
    // Still in the heap, so not entered twice.
    EXPECT_EQ(base + 3, Player->get_heap_size());
    EXPECT_EQ(1, Player->get_pooled_generic_count());

    // A character of another kind is only cut off from its weak pointers.
    struct button : reel::character
    {
        explicit button(reel::player* p) : reel::character(p, nullptr, 1, 1) {}
    };
    reel::smart_ptr<reel::character> b = new (swf::MEMHINT_DEFAULT) button(Player.get_ptr());
    Player->notify_unused_instance(b.get_ptr());
    EXPECT_EQ(1, Player->get_pooled_generic_count());
}

TEST_F(CharacterTest, BitmapCharacterBoundsAndHits)
{
    auto def = Bitmap(64, 32);
    EXPECT_TRUE(def->is(33) && def->is(10));
    reel::rect r;
    def->get_bound(&r);
    EXPECT_EQ(0.0f, r.m_x_min);
    // Bounds are in twips, 20 to a pixel: 64 * 20 = 1280 and 32 * 20 = 640. The far edges count as
    // inside.
    EXPECT_EQ(1280.0f, r.m_x_max);
    EXPECT_EQ(640.0f, r.m_y_max);
    EXPECT_TRUE(def->point_test_local(1280.0f, 640.0f));
    EXPECT_FALSE(def->point_test_local(1280.5f, 0.0f));

    reel::smart_ptr<reel::character> ch = Instance(def.get_ptr(), nullptr, 1);
    reel::matrix m;
    m.m_[0][2] = 100.0f;
    ch->set_matrix(m);
    EXPECT_TRUE(ch->hit_test(100.0f, 0.0f));
    // The hit point is in the parent's space: 99 less the offset of 100 is -1, just left of the
    // bitmap.
    EXPECT_FALSE(ch->hit_test(99.0f, 0.0f));
    ch->set_visible(false);
    // Picking ignores visibility at this level. The point maps to 1380 - 100 = 1280 and 640, the
    // far corner that still counts.
    EXPECT_EQ(ch.get_ptr(), ch->get_topmost_mouse_entity(1380.0f, 640.0f));
    EXPECT_FLOAT_EQ(1280.0f, ch->get_width());
    EXPECT_FLOAT_EQ(640.0f, ch->get_height());

    // A 10.9-pixel-wide bitmap placed by its own rectangle.
    reel::rect narrow(0.0f, 218.0f, 0.0f, 0.0f);
    reel::smart_ptr<reel::bitmap_character> thin =
        new (swf::MEMHINT_DEFAULT) reel::bitmap_character(Player.get_ptr(), nullptr, &narrow);
    reel::smart_ptr<reel::character> thin_ch = Instance(thin.get_ptr(), nullptr, 2);
    EXPECT_FLOAT_EQ(218.0f, thin_ch->get_width());
    EXPECT_EQ(0.0f, thin_ch->get_height());

    // The placeholder bitmap is 0 x 0: hit only at its origin.
    reel::smart_ptr<reel::bitmap_character> empty = new (swf::MEMHINT_DEFAULT)
        reel::bitmap_character(Player.get_ptr(), reel::render::create_bitmap_info_empty());
    EXPECT_TRUE(empty->point_test_local(0.0f, 0.0f));
    EXPECT_FALSE(empty->point_test_local(0.1f, 0.0f));
}

TEST_F(CharacterTest, BitmapDrawsThroughTheHandler)
{
    auto def = Bitmap(2, 2);
    reel::smart_ptr<reel::character> ch = Instance(def.get_ptr(), nullptr, 1);
    ch->display();  // no handler: nothing happens
    tarn::test::InstalledRenderHandler installed;
    reel::cxform red;
    red.m_[0][0] = 0.5f;
    ch->set_cxform(red);
    reel::matrix m;
    m.m_[1][2] = 60.0f;
    ch->set_matrix(m);
    // Static because a lambda that captures nothing can still reach it; it is zeroed separately
    // since it survives a repeated run of the test.
    static int calls = 0;
    calls = 0;
    ch->set_display_callback([](reel::render_state& s, void* user) {
        ++calls;
        EXPECT_EQ(user, s.m_character);
        EXPECT_FLOAT_EQ(60.0f, s.m_world_matrix.m_[1][2]);
    }, ch.get_ptr());
    ch->display();
    const auto& log = installed.handler.calls;
    // The bitmap is drawn first, and the callback then runs between the begin and end calls.
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("draw_bitmap", log[0].op);
    EXPECT_EQ(def->get_bitmap_info(), log[0].bitmap);
    // Half of 255 is 127.5, which is cut to 127 rather than rounded up.
    EXPECT_EQ(127, log[0].color.m_r);
    EXPECT_EQ(255, log[0].color.m_g);
    EXPECT_EQ(255, log[0].color.m_a);
    EXPECT_FLOAT_EQ(60.0f, log[0].matrix.m_[1][2]);
    EXPECT_EQ(40.0f, log[0].coords.m_x_max);
    EXPECT_EQ(1.0f, log[0].uv.m_x_max);
    EXPECT_EQ(1.0f, log[0].uv.m_y_max);
    EXPECT_EQ("begin_display_callback", log[1].op);
    EXPECT_EQ("end_display_callback", log[2].op);
    EXPECT_EQ(1, calls);
}

TEST_F(CharacterTest, ProcessWideRegistrations)
{
    EXPECT_STREQ("LINUX", reel::get_reel_version());
    auto first = [](reel::character*, const char*, const char*) {};
    auto second = [](reel::character*, const char*, const char*) {};
    reel::register_fscommand_callback(first);
    reel::register_fscommand_callback(second);
    EXPECT_EQ(static_cast<reel::fscommand_callback>(second), reel::get_fscommand_callback());
    // The callback is shared by the whole process, so it is cleared for the tests that follow.
    reel::register_fscommand_callback(nullptr);
    EXPECT_FALSE(reel::get_use_cache_files());
    reel::get_shared_libs();
    reel::clear_shared_libs();

    // Players join their context in order; destroying the first keeps the others' order.
    reel::smart_ptr<reel::player> b = new (swf::MEMHINT_DEFAULT) reel::player(Context);
    reel::smart_ptr<reel::player> c = new (swf::MEMHINT_DEFAULT) reel::player(Context);
    ASSERT_EQ(3, Context->get_players().size());
    // Drops the fixture's own player, the first of the three; the other two move down one place.
    Player = nullptr;
    ASSERT_EQ(2, Context->get_players().size());
    EXPECT_EQ(b.get_ptr(), Context->get_players()[0]);
    EXPECT_EQ(c.get_ptr(), Context->get_players()[1]);
}

} // namespace

namespace {

TEST_F(CharacterTest, ScriptProperties)
{
    auto def = Bitmap(50, 20);
    reel::smart_ptr<reel::character> ch = Instance(def.get_ptr(), nullptr, 1);
    reel::smart_ptr<reel::character> sibling = Instance(def.get_ptr(), nullptr, 1);
    EXPECT_EQ(0.0, ch->get_x());
    EXPECT_EQ(100.0, ch->get_xscale());
    EXPECT_EQ(100.0, ch->get_alpha());
    EXPECT_EQ(0.0, ch->get_rotation_degrees());
    ch->set_x(10.0);
    EXPECT_EQ(200.0f, ch->get_matrix().m_[0][2]);
    EXPECT_TRUE(ch->has_custom());
    EXPECT_EQ(&reel::matrix::identity, &sibling->get_matrix());
    // Non-finite positions and alpha store 0.
    ch->set_y(std::nan(""));
    EXPECT_EQ(0.0, ch->get_y());
    ch->set_alpha(50.0);
    EXPECT_FLOAT_EQ(0.5f, ch->get_cxform().m_[3][0]);
    ch->set_alpha(INFINITY);
    EXPECT_EQ(0.0, ch->get_alpha());
    // Scales keep the rotation, and the rotation keeps the scales.
    ch->set_rotation_degrees(90.0);
    // With a quarter turn the scale sits in the off-diagonal elements, so the setter has to work
    // along the rotated axis instead of overwriting m_[0][0].
    ch->set_xscale(50.0);
    EXPECT_NEAR(90.0, ch->get_rotation_degrees(), 1e-3);
    EXPECT_NEAR(50.0, ch->get_xscale(), 1e-3);
    ch->set_rotation_degrees(0.0);
    EXPECT_NEAR(50.0, ch->get_xscale(), 1e-3);
    EXPECT_NEAR(100.0, ch->get_yscale(), 1e-3);
    // A non-finite scale draws nothing: the scale stores 0.
    ch->set_yscale(std::nan(""));
    EXPECT_EQ(0.0, ch->get_yscale());
    // Restores the height to 20 pixels, so that writing 10 below gives a scale of 50.
    ch->set_yscale(100.0);

    // Width (50 pixels at half scale): writes not above 0 are ignored; 100 quadruples the scale.
    EXPECT_EQ(25, ch->get_width_pixels());
    for (double ignored : {0.0, -5.0, std::nan("")})
    {
        ch->set_width_pixels(ignored);
        EXPECT_EQ(25, ch->get_width_pixels()) << ignored;
    }
    ch->set_width_pixels(100.0);
    EXPECT_NEAR(200.0, ch->get_xscale(), 1e-3);
    EXPECT_EQ(100, ch->get_width_pixels());
    ch->set_height_pixels(10.0);
    EXPECT_NEAR(50.0, ch->get_yscale(), 1e-3);
    ch->set_xscale(100.0);
    // Stored as a scale of 21.8 percent of 50 pixels; reading back cuts 10.9 to 10.
    ch->set_width_pixels(10.9);
    EXPECT_EQ(10, ch->get_width_pixels());
}

TEST_F(CharacterTest, TargetPathsAndLocalPointer)
{
    auto def = Bitmap(4, 4);
    reel::smart_ptr<reel::character> top = Instance(def.get_ptr(), nullptr, 1);
    reel::smart_ptr<reel::character> a = Instance(def.get_ptr(), top.get_ptr(), 1);
    reel::smart_ptr<reel::character> b = Instance(def.get_ptr(), a.get_ptr(), 1);
    a->set_name(reel::zu_string("a"));
    reel::zu_string path;
    top->get_target_path(&path);
    EXPECT_STREQ("/", path.c_str());
    a->get_target_path(&path);
    EXPECT_STREQ("/a", path.c_str());
    b->get_target_path(&path);
    EXPECT_STREQ("/a/noname", path.c_str());
    // The parent's path is what its "_target" reads, a script member of that name included.
    a->set_member(reel::zu_stringi("_target"), reel::as_value("/elsewhere"));
    b->get_target_path(&path);
    EXPECT_STREQ("/elsewhere/noname", path.c_str());
    // Without a running movie nobody answers the pointer: it reads as the origin.
    a->set_x(5.0);
    // The origin is taken into b's space: a sits 5 pixels to the right, so 0 - 5 = -5, while y has
    // no offset.
    EXPECT_FLOAT_EQ(-5.0f, b->get_xmouse());
    EXPECT_FLOAT_EQ(0.0f, b->get_ymouse());
}

} // namespace
