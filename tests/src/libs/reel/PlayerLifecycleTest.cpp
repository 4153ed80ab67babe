// The player around a movie's life: cache files read next to the movie when they are switched
// on, the offline pass that plays a movie through with drawing turned off, the report of
// definitions still shared when the player goes, root caching, and the root's forwarders to its
// root movie.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "tests/src/libs/reel/ScriptMovieFixture.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;
using tarn::test::SwfMovie;
using tarn::test::SwfTags;
using Bytes = std::vector<std::uint8_t>;

// AVM1 action codes as they stand in the bytecode. The enum is unscoped over a byte, so the names
// go straight into op() without a cast.
enum : std::uint8_t
{
    Add2 = 0x47,
    GetVariable = 0x1C,
    Return = 0x3E,
    SetVariable = 0x1D,
    Stop = 0x07,
    Trace = 0x26,
};

class PlayerLifecycleTest : public tarn::test::ScriptMovieFixture
{
protected:
    // The cache-file and root-caching switches are set through free functions and outlive a test's
    // player, so both go back to off here. gtest runs TearDown even when a failed ASSERT has left
    // the test body early, so a later test does not start with a switch left on.
    void TearDown() override
    {
        reel::set_use_cache_files(false);
        reel::set_root_caching(false);
        ScriptMovieFixture::TearDown();
    }

    // Bytes of one frame's script. The trace comes before Stop, so a stopping frame still leaves
    // its text in the trace.
    static Bytes TraceFrame(const std::string& text, bool stop)
    {
        Avm1Asm code;
        code.push({Avm1Item::String(text)}).op(Trace);
        if (stop)
            code.op(Stop);
        return code.end().bytes();
    }
};

TEST_F(PlayerLifecycleTest, CacheFilesAreReadWhenSwitchedOnAndBadOnesIgnored)
{
    SwfMovie movie;
    movie.showFrame();
    const Bytes file = movie.file();
    struct Case
    {
        const char* what;
        bool on;
        bool present;
        Bytes cache;
        const char* log;
    };
    // The bytes are three letters, a version byte, then the data. "short" passes both header
    // checks and runs out while the characters are read; "old version" fails at its fourth byte, 5
    // against the required 6.
    const Case cases[] = {
        {"switched off", false, true, {'x'}, ""},
        {"no cache file", true, false, {}, ""},
        {"good cache file", true, true, {'g', 's', 'c', 6, 0xFF, 0xFF}, ""},
        {"wrong letters", true, true, {'g', 'i', 'f', 6}, "cache file does not have the correct format; skipping\n"},
        {"short", true, true, {'g', 's', 'c', 6, 0x01}, "unexpected eof reading cache file (characters); skipping\n"},
        {"old version", true, true, {'g', 's', 'c', 5}, "cached data is version 5, but we require version 6; skipping\n"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new name per case, cached1.swf to cached6.swf, keeps a movie or an open count from an
        // earlier case out of this one.
        const std::string path = "cached" + std::to_string(++n) + ".swf";
        if (c.present)
            AddFile(path + ".gsc", c.cache);
        reel::set_use_cache_files(c.on);
        // Taken before the load, so the comparison below covers this case's errors alone.
        const int errors = Log.Errors();
        reel::movie_def_impl* def = Load(path, file);
        ASSERT_NE(nullptr, def) << "the movie loads from its own bytes";
        EXPECT_EQ(1, def->get_frame_count());
        // An attempt counts as an open: "no cache file" expects 1 although nothing was added,
        // while "switched off" expects 0 although the file is there.
        EXPECT_EQ(c.on ? 1 : 0, Opens(path + ".gsc"));
        if (*c.log)
        {
            // The three expected texts differ, so a line logged by an earlier case cannot satisfy
            // a later one.
            EXPECT_TRUE(Log.Contains(c.log));
        }
        else
        {
            EXPECT_EQ(errors, Log.Errors());
        }
    }
}

// Two movies are loaded and one is also held by the test. At the player's end the held one has two
// references, the library's and kept, and is reported; free.swf has no outside holder, and the
// exact match on the output shows that it is not named.
TEST_F(PlayerLifecycleTest, DefinitionsStillSharedAtTeardownAreReported)
{
    SwfMovie movie;
    movie.showFrame();
    AddFile("kept.swf", movie.file());
    AddFile("free.swf", movie.file());
    // A player of the test's own, apart from the fixture's, so that the test can end it at a
    // chosen moment.
    reel::smart_ptr<reel::player> p = new (swf::MEMHINT_DEFAULT) reel::player(Context);
    reel::smart_ptr<reel::movie_def_impl> kept = p->create_movie("kept.swf");
    ASSERT_TRUE(kept);
    ASSERT_TRUE(p->create_movie("free.swf"));
    char address[40];
    std::snprintf(address, sizeof(address), "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(kept.get_ptr())));
    ::testing::internal::CaptureStdout();
    // Drops the test's reference to the player. This has to happen while stdout is captured, since
    // the report is printed during the teardown.
    p = nullptr;
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ("memory leaks is found out: on exit movie_definition_sub ref_count > 1\nthis = " + std::string(address) +
                  ", ref_count = 2\n",
              out);
    EXPECT_EQ(1, kept->get_ref_count()) << "the library let go of its reference";
}

TEST_F(PlayerLifecycleTest, RootCachingAnswersOneRootUntilThePlayerGoes)
{
    SwfMovie movie;
    movie.showFrame();
    AddFile("cached.swf", movie.file());
    reel::smart_ptr<reel::player> p = new (swf::MEMHINT_DEFAULT) reel::player(Context);
    // A plain pointer: the player's library keeps the definition alive, so def must not be used
    // once p is cleared.
    reel::movie_def_impl* def = p->create_movie("cached.swf");
    ASSERT_NE(def, nullptr);

    // Off, as it starts: every load makes a root and the definition keeps none.
    reel::smart_ptr<reel::root> plain = p->load_file("cached.swf");
    ASSERT_TRUE(plain);
    EXPECT_EQ(def->get_cached_root(), nullptr);
    plain = nullptr;

    reel::set_root_caching(true);
    reel::smart_ptr<reel::root> first = p->load_file("cached.swf");
    reel::smart_ptr<reel::root> second = p->load_file("cached.swf");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get_ptr(), second.get_ptr());
    EXPECT_EQ(def->get_cached_root(), first.get_ptr());
    EXPECT_TRUE(first->get_root_movie());
    // A weak pointer watches the root without holding it. With first and second cleared, it stays
    // set just as long as something else, here the definition, holds the root.
    reel::weak_ptr<reel::root> cached;
    cached = first.get_ptr();
    first = nullptr;
    second = nullptr;
    EXPECT_TRUE(cached.get_ptr()) << "the definition holds the root it answers";

    // Off again: new roots, the kept one stays kept.
    reel::set_root_caching(false);
    reel::smart_ptr<reel::root> third = p->load_file("cached.swf");
    EXPECT_NE(third.get_ptr(), cached.get_ptr());
    EXPECT_EQ(def->get_cached_root(), cached.get_ptr());
    third = nullptr;

    // The root and its definition hold each other; the player's end lets both go.
    ::testing::internal::CaptureStdout();
    p = nullptr;
    // A definition still held by its root would count two references and print the leak text of
    // the test above. Empty output shows that the cycle was broken first.
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_FALSE(cached.get_ptr());
}

TEST_F(PlayerLifecycleTest, ThePlayerSetsTheProcessWideTraces)
{
    // The setters are members of the player but the getters are free functions, hence one pointer
    // to member and one plain pointer per row.
    const struct
    {
        void (reel::player::*set)(bool);
        bool (*get)();
    } traces[] = {{&reel::player::verbose_parse, reel::get_verbose_parse},
                  {&reel::player::verbose_action, reel::get_verbose_action}};
    for (const auto& trace : traces)
    {
        (Player.get_ptr()->*trace.set)(true);
        EXPECT_TRUE(trace.get());
        (Player.get_ptr()->*trace.set)(false);
        EXPECT_FALSE(trace.get());
    }
    Player->action_clear();
}

// Stop in frame 1 would hold ordinary playback there, so "f2" and "f3" in the trace show that the
// pass moves on by itself.
TEST_F(PlayerLifecycleTest, PrecomputePlaysTheMovieThroughWithoutDrawing)
{
    // Frame 1 stops: the pass pushes the movie on to its last frame.
    SwfMovie movie;
    movie.frameCount = 3;
    movie.doAction(TraceFrame("f1", true));
    movie.showFrame();
    movie.doAction(TraceFrame("f2", false));
    movie.showFrame();
    movie.doAction(TraceFrame("f3", false));
    movie.showFrame();
    reel::movie_def_impl* def = Load("pass.swf", movie.file());
    ASSERT_TRUE(def);
    tarn::test::RecordingRenderHandler handler;
    reel::render_handler* saved = reel::s_render_handler;
    // The handler is a local behind a global pointer, so the old one must be back before the test
    // returns. No ASSERT may stand between the swap and the restore, as a failing one would leave
    // the global dangling.
    reel::s_render_handler = &handler;
    reel::precompute_cached_data(def);
    // Checked before the test restores its own saved handler: the pass must put back the one it
    // found.
    EXPECT_EQ(&handler, reel::s_render_handler);
    reel::s_render_handler = saved;
    EXPECT_TRUE(handler.calls.empty()) << "nothing is drawn during the pass";
    EXPECT_EQ((std::vector<std::string>{"f1", "f2", "f3"}), Traced());
    EXPECT_EQ(nullptr, Player->get_root()) << "the pass releases the root it made";

    // A null definition is logged as an error and the call returns.
    reel::precompute_cached_data(nullptr);
    EXPECT_TRUE(Log.Contains("error: precompute_cached_data can't create instance of movie\n"));
}

// user is the pointer handed to attach_display_callback, so it must point to an int that lives as
// long as the callback can run.
void countDisplays(reel::render_state&, void* user) { ++*static_cast<int*>(user); }

TEST_F(PlayerLifecycleTest, TheRootForwardsScriptCallsAndVariablesToItsMovie)
{
    // function greet(a, b) { return a + b; }  a clip "kid" on the root.
    Avm1Asm greet;
    // Each GetVariable replaces the name on the stack with its value. Add2 joins strings, so "x"
    // and "y" give "xy".
    greet.push({Avm1Item::String("a")}).op(GetVariable).push({Avm1Item::String("b")}).op(GetVariable).op(Add2).op(Return);
    Avm1Asm code;
    code.defineFunction("greet", {"a", "b"}, greet);
    code.push({Avm1Item::String("n"), Avm1Item::String("five")}).op(SetVariable).end();
    SwfTags kid;
    kid.showFrame();
    kid.end();
    SwfMovie movie;
    movie.defineSprite(2, 1, kid);
    Place(movie, 2, 1, "kid");
    movie.doAction(code.bytes());
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);

    EXPECT_STREQ("five", r->get_variable("n"));
    r->set_variable("v", "hello");
    EXPECT_STREQ("hello", r->get_variable("v"));
    // Set from wide text, read back as narrow text.
    r->set_variable("w", L"wide");
    EXPECT_STREQ("wide", r->get_variable("w"));
    const reel::as_value args[] = {reel::as_value("x"), reel::as_value("y")};
    EXPECT_EQ(std::string("xy"), r->call_method("greet", args, 2).c_str());
    // The format string is split at the comma into two arguments, "p" and "q"; the separator does
    // not reach the script, so the answer is "pq".
    EXPECT_STREQ("pq", r->call_method("greet", "%s, %s", "p", "q"));
    int displays = 0;
    r->attach_display_callback("kid", countDisplays, &displays);
    // The 0 is a position in the display list, not a depth: kid stands at depth 1 and is the first
    // entry.
    reel::character* child = Movie(r)->get_display_list().get_character(0);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->has_display_callback());
    // Null, although the movie defines its sprite under id 2.
    EXPECT_EQ(nullptr, r->get_character(2));
}

} // namespace
