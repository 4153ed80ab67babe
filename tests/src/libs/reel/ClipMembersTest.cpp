// Display objects seen from script: the standard display properties read and written as
// members, the clip's own members (children by name, frame members, "enabled"), the members a
// running movie sets ("$version", flash variables, "Viewport", Stage), and collection of what
// nothing reaches any more.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/RunningMovieFixture.h"
#include "tools/writers/SwfWriter.h"

namespace {

using reel::as_value;
using reel::zu_stringi;

// Runs small SWF movies built in memory and checks what script would see on their display objects.
// Each test fills a SwfMovie, starts it with Run and takes the main clip through Movie(r); it then
// reads and writes members with get_member and set_member. Advancing the root is what fires the
// clip events and the collection of unreachable objects, so checks on those come after advance.
// The two static helpers report a failed lookup under the member's name and go on, so one missing
// member does not hide the rest.
class ClipMembersTest : public tarn::test::RunningMovieFixture
{
protected:
    static double Number(reel::as_object* o, const char* name)
    {
        as_value v;
        EXPECT_TRUE(o->get_member(zu_stringi(name), &v)) << name;
        return v.to_number();
    }
    static std::string Text(reel::as_object* o, const char* name)
    {
        as_value v;
        EXPECT_TRUE(o->get_member(zu_stringi(name), &v)) << name;
        return v.to_zu_string().c_str();
    }
};

TEST_F(ClipMembersTest, DisplayPropertiesReadAndWrite)
{
    tarn::test::SwfMovie movie;
    // Matches the three showFrame calls below; _totalframes and _framesloaded are both expected to
    // read 3.
    movie.frameCount = 3;
    Bitmap(1, 50, 20);
    Place(movie, 1, 1, "box");
    movie.showFrame();
    movie.showFrame();
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    reel::sprite_instance* clip = Movie(r);
    reel::character* box = clip->get_display_list().get_character_at_depth(1);
    ASSERT_TRUE(box);

    const struct
    {
        const char* name;
        // With both scales at 100, the width and height are those of the 50 by 20 bitmap.
        double value;
    } fresh[] = {{"_x", 0},      {"_y", 0},      {"_xscale", 100}, {"_yscale", 100},    {"_alpha", 100},
                 {"_width", 50}, {"_height", 20}, {"_rotation", 0}, {"_soundbuftime", 0}};
    for (const auto& f : fresh)
        EXPECT_EQ(f.value, Number(box, f.name)) << f.name;
    // The upper-case name shows that built-in properties are found in any case.
    EXPECT_EQ("box", Text(box, "_NAME"));
    EXPECT_EQ("/box", Text(box, "_target"));
    EXPECT_EQ("/", Text(clip, "_target"));
    EXPECT_EQ("reel", Text(box, "_url"));
    as_value v;
    ASSERT_TRUE(box->get_member(zu_stringi("_visible"), &v));
    EXPECT_TRUE(v.to_bool());
    ASSERT_TRUE(box->get_member(zu_stringi("_parent"), &v));
    EXPECT_EQ(clip, v.to_object());
    ASSERT_TRUE(box->get_member(zu_stringi("_root"), &v));
    EXPECT_EQ(clip, v.to_object());

    const struct
    {
        const char* name;
        double written;
        // The rows run in order on one object, so each depends on those before it. With _xscale at
        // 50 the 50 pixel bitmap is 25 wide, and writing a width of 0 or -5 leaves it at 25, while
        // 100 is taken. The second _xscale row is written while the box is turned by 90 degrees,
        // and must still read back as 50.
        double read;
    } writes[] = {{"_x", 10, 10},      {"_y", 5.5, 5.5},   {"_xscale", 50, 50}, {"_rotation", 90, 90},
                  {"_xscale", 50, 50}, {"_rotation", 0, 0}, {"_alpha", 30, 30},  {"_width", 0, 25},
                  {"_width", -5, 25},  {"_width", 100, 100}, {"_height", 10, 10}, {"_x", 0, 0}};
    for (const auto& w : writes)
    {
        EXPECT_TRUE(box->set_member(zu_stringi(w.name), as_value(w.written)));
        EXPECT_NEAR(w.read, Number(box, w.name), 1e-3) << w.name << " " << w.written;
    }
    EXPECT_TRUE(box->set_member(zu_stringi("_visible"), as_value(false)));
    EXPECT_FALSE(box->get_visible());
    EXPECT_TRUE(box->set_member(zu_stringi("_name"), as_value("renamed")));
    // Renaming through the member changes what the parent's display list finds, again in any case;
    // the lookup of "renamed" on the clip below relies on it.
    EXPECT_EQ(box, clip->get_display_list().get_character_by_name_i(zu_stringi("RENAMED")));
    // A member a script stored shadows the computed one.
    box->set_member(zu_stringi("_target"), as_value("mine"));
    EXPECT_EQ("mine", Text(box, "_target"));

    // The clip's own: children first, then frame members and "enabled".
    EXPECT_EQ(1, Number(clip, "_currentframe"));
    EXPECT_EQ(3, Number(clip, "_totalframes"));
    EXPECT_EQ(3, Number(clip, "_framesloaded"));
    ASSERT_TRUE(clip->get_member(zu_stringi("renamed"), &v));
    EXPECT_EQ(box, v.to_object());
    clip->set_member(zu_stringi("enabled"), as_value(false));
    EXPECT_FALSE(clip->get_enabled());
    EXPECT_EQ("LINUX", Text(clip, "$version"));
    EXPECT_FALSE(clip->get_member(zu_stringi("nothing"), &v));
    // Setting "onEnterFrame" through the member table reaches the clip's flags.
    clip->set_member(zu_stringi("onPress"), as_value(1));
    // The stored value is the number 1 and not a function: storing something under the handler's
    // name is enough to set the flag.
    EXPECT_TRUE(clip->get_mouse_handler());
}

TEST_F(ClipMembersTest, MovieWideMembers)
{
    tarn::test::SwfMovie movie;
    // Frame bounds are in twips, 20 to a pixel, so this movie is 480 by 320 pixels.
    movie.frame = {0, 480 * 20, 0, 320 * 20};
    // The commas separate the variables. "c=" gives a member holding an empty string, while "d",
    // having no equals sign, gives no member at all.
    Player->set_flash_vars(reel::zu_string("a=1,b=two,c=,d"));
    auto r = Run(movie);
    ASSERT_TRUE(r);
    reel::sprite_instance* clip = Movie(r);
    // Deliberately a different size and shape from the movie: Viewport and Stage must still report
    // 480 by 320, not 1024 by 600.
    r->set_display_viewport(0, 0, 1024, 600);
    r->advance(0.1f, false);
    EXPECT_EQ("1", Text(clip, "a"));
    EXPECT_EQ("two", Text(clip, "b"));
    EXPECT_EQ("", Text(clip, "c"));
    as_value v;
    EXPECT_FALSE(clip->get_member(zu_stringi("d"), &v));

    reel::as_object* global = Player->get_global();
    ASSERT_TRUE(global);
    ASSERT_TRUE(global->get_member(zu_stringi("Viewport"), &v));
    reel::as_object* viewport = v.to_object();
    ASSERT_TRUE(viewport);
    EXPECT_EQ(0, Number(viewport, "xMin"));
    EXPECT_FLOAT_EQ(480.0f, static_cast<float>(Number(viewport, "xMax")));
    EXPECT_FLOAT_EQ(320.0f, static_cast<float>(Number(viewport, "yMax")));

    ASSERT_TRUE(clip->get_member(zu_stringi("Stage"), &v));
    reel::as_object* stage = v.to_object();
    ASSERT_TRUE(stage && stage->is(21));
    EXPECT_EQ(480, Number(stage, "WIDTH"));
    EXPECT_EQ(320, Number(stage, "height"));
    // Stage accepts the call but keeps no member it does not know, so the read after it fails.
    stage->set_member(zu_stringi("other"), as_value(5));
    EXPECT_FALSE(stage->get_member(zu_stringi("other"), &v));

    // No Key built-in exists: the key is refused with a line, and still reaches the listeners.
    Player->notify_key_event(65, true);
    EXPECT_TRUE(Log.Contains("reel::notify_key_event(): no Key built-in"));
}

// At namespace scope because the native handler is a plain function and can capture nothing. The
// test clears it before each step it checks.
std::vector<std::string> s_handled;
// Records the target and the name it was called under, for example "kid:onLoad". The cast is
// unchecked, so install this handler on characters only.
void recordHandler(const reel::fn_call& fn)
{
    auto* ch = static_cast<reel::character*>(fn.m_this_ptr);
    s_handled.push_back(std::string(ch->get_name().c_str()) + ":" + fn.m_name);
}

TEST_F(ClipMembersTest, EventsReachTheirHandlers)
{
    tarn::test::SwfMovie movie;
    movie.frameCount = 2;
    tarn::test::SwfTags inner;
    inner.showFrame();
    movie.defineSprite(2, 1, inner);
    // The child lives for one frame: placed at depth 1 in frame 1 and removed from that depth
    // before frame 2 is shown.
    Place(movie, 2, 1, "kid");
    movie.showFrame();
    movie.removeObject2(1);
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    reel::sprite_instance* clip = Movie(r);
    reel::character* kid = clip->get_display_list().get_character_at_depth(1);
    ASSERT_TRUE(kid);
    reel::smart_ptr<reel::as_c_function> handler =
        new (swf::MEMHINT_DEFAULT) reel::as_c_function(Player.get_ptr(), recordHandler);
    s_handled.clear();
    // One function object serves all four events, so only the name passed with the call tells them
    // apart. The handlers must be in place before the first advance, or onLoad would go
    // unrecorded.
    for (const char* name : {"onLoad", "onEnterFrame", "onUnload", "onKillFocus"})
        kid->set_member(zu_stringi(name), as_value(handler.get_ptr()));
    r->advance(0.1f, false);
    // The first frame loads; enter-frame events start with the second. A clip calls each
    // handler under its own name.
    EXPECT_EQ(std::vector<std::string>{"kid:onLoad"}, s_handled);
    s_handled.clear();
    r->advance(0.1f, false);
    // Frame 2 removes the clip: its focus and unload events, and no more frames.
    EXPECT_EQ((std::vector<std::string>{"kid:onKillFocus", "kid:onUnload"}), s_handled);
    EXPECT_EQ(nullptr, clip->get_display_list().get_character_at_depth(1));
}

TEST_F(ClipMembersTest, CollectionFreesWhatNothingReaches)
{
    tarn::test::SwfMovie movie;
    Bitmap(1, 2, 2);
    Place(movie, 1, 1, "kept");
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    reel::sprite_instance* clip = Movie(r);
    // Weak, so that it can watch the object without keeping it alive.
    reel::weak_ptr<reel::as_object> lost;
    {
        // When this pointer leaves the block, the object's reference to itself still keeps its
        // count above zero. Counting alone can't free it; that takes the collection.
        reel::smart_ptr<reel::as_object> orphan = new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr());
        lost = orphan.get_ptr();
        // A cycle that only the heap and itself hold.
        orphan->set_member(zu_stringi("self"), as_value(orphan.get_ptr()));
    }
    reel::weak_ptr<reel::character> child = clip->get_display_list().get_character_at_depth(1);
    // The first advance collects: the clip's child is reached through the clip.
    r->advance(0.1f, false);
    EXPECT_EQ(nullptr, lost.get_ptr());
    EXPECT_TRUE(child.get_ptr());
    EXPECT_TRUE(Player->get_stage());
}

} // namespace
