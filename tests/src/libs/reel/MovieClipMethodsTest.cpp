// The MovieClip methods on running movies: called as natives with their argument blocks (depths,
// frames, hit tests, bounds, point conversion, drag, the drawing canvas, the messages of bad
// calls, wrong and dead clips), and from scripts run by the interpreter (drawing, clip events,
// registered classes, frame scripts), with the host's calls and variables by path.

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/canvas.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/RunningMovieFixture.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"

namespace {

using reel::as_value;
using reel::sprite_instance;
using reel::zu_stringi;
using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;
using tarn::test::SwfMovie;
using tarn::test::SwfTags;

// Runs small generated movies and checks MovieClip methods from two sides: Invoke finds a native
// in the built-in table and calls it on a hand-built argument stack, while other tests assemble
// bytecode that a running movie executes. Stage builds the common movie and sets Root and A, so a
// test has to call it before using either. Outcomes are read from return values, the display list,
// the canvas, the fixture's log and the lines scripts trace; those lines sit in process-wide
// storage that is emptied before each test. Script depths are stored 16384 higher in the display
// list, and stored coordinates are twips, 20 to the pixel, so many expected values are
// conversions.
enum : std::uint8_t
{
    Pop = 0x17,
    GetVariable = 0x1C,
    SetVariable = 0x1D,
    Trace = 0x26,
    Add2 = 0x47,
    GetMember = 0x4E,
    SetMember = 0x4F,
    CallMethod = 0x52,
    Return = 0x3E,
};

// The list is a local static because the trace handler is a plain function with no fixture to
// write to. It is built on first use and outlives each test, hence the clear in SetUp.
std::vector<std::string>& traced()
{
    static std::vector<std::string> lines;
    return lines;
}
// The text is copied into a std::string, so a recorded line does not depend on how long the caller
// keeps its buffer.
void recordTrace(const char* line) { traced().push_back(line); }

// Counts runs of countCall. It is a global because the native function gets only its call record,
// so SetUp has to reset it between tests.
int s_scriptCalls = 0;
void countCall(const reel::fn_call&) { ++s_scriptCalls; }

class MovieClipTest : public tarn::test::RunningMovieFixture
{
protected:
    // Trace lines and the call count outlive a fixture object, so both are reset here; otherwise a
    // test comparing the whole trace list would see lines of the test before it.
    void SetUp() override
    {
        RunningMovieFixture::SetUp();
        reel::standard_method_map_init();
        reel::set_trace_handler(recordTrace);
        traced().clear();
        s_scriptCalls = 0;
    }
    void TearDown() override
    {
        // The handler is taken off before the base class tears the player down, so nothing traced
        // during that shutdown reaches the recorder.
        reel::set_trace_handler(nullptr);
        RunningMovieFixture::TearDown();
    }

    // Three frames labelled "one", "two", "three"; sprite 2 ("Pic", exported) holds a 60 x 60
    // pixel bitmap at its origin; clip "a" of it stands at depth 1 at (100, 0) pixels, and a
    // bitmap at script depth 5 (a character that is no clip).
    reel::smart_ptr<reel::root> Stage()
    {
        SwfMovie movie;
        movie.frameCount = 3;
        Bitmap(1, 60, 60);
        SwfTags pic;
        Place(pic, 1, 1, "pic");
        pic.showFrame();
        pic.end();
        movie.defineSprite(2, 1, pic);
        movie.exportAssets({{2, "Pic"}});
        // 2000 twips are 100 pixels. List depth 1 lies below the script range, so scripts see this
        // clip at 1 - 16384 = -16383.
        Place(movie, 2, 1, "a", 2000, 0);
        // Adding 16384 puts the bitmap where a script would name depth 5. It occupies that depth
        // without being a clip, which the swapDepths and hitTest tests use.
        Place(movie, 1, 16384 + 5, "shape");
        // A frame label belongs to the frame that the next showFrame closes, so each label has to
        // come before its showFrame.
        movie.frameLabel("one");
        movie.showFrame();
        movie.frameLabel("two");
        movie.showFrame();
        movie.frameLabel("three");
        movie.showFrame();
        // The counter gives each Stage call within one test its own movie name: stage1.swf, then
        // stage2.swf.
        auto r = Run(movie, "stage" + std::to_string(++m_count) + ".swf");
        // The movie advances once before Root and A are looked up. A failed Run is passed back as
        // null, and the ASSERT in the calling test reports it.
        if (r)
            r->advance(0.05f, false);
        Root = Movie(r);
        A = Root ? Child(Root, "a") : nullptr;
        return r;
    }
    // Turns a method's answer into a clip, or null when it is no object or an object of another
    // kind. The is(2) test has to come before the cast, which checks nothing itself.
    static sprite_instance* Clip(const as_value& v)
    {
        reel::as_object* o = v.to_object();
        return o && o->is(2) ? static_cast<sprite_instance*>(reel::object_to_character(o)) : nullptr;
    }
    // A new empty clip of the parent, made by the method.
    sprite_instance* NewClip(sprite_instance* parent, const char* name, double depth)
    {
        return Clip(Invoke(parent, "createEmptyMovieClip", {as_value(name), as_value(depth)}));
    }
    // Finds the child as a member of the clip, the way a script would reach it, rather than by
    // searching the display list. A missing name and a member that is no clip both give null.
    static sprite_instance* Child(sprite_instance* clip, const char* name)
    {
        as_value v;
        if (!clip->get_member(zu_stringi(name), &v) || !v.to_object() || !v.to_object()->is(2))
            return nullptr;
        return static_cast<sprite_instance*>(reel::object_to_character(v.to_object()));
    }

    // Calls the MovieClip method with the this object (may be null) and the arguments; the
    // environment's target is `target` when given.
    as_value Invoke(reel::as_object* self, const char* method, const std::vector<as_value>& args,
                    reel::character* target = nullptr)
    {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. An
        // unknown method is reported by name, and the call then answers undefined.
        as_value f;
        EXPECT_TRUE(reel::get_builtin(reel::BUILTIN_MOVIECLIP, zu_stringi(method), &f)) << method;
        reel::as_function* func = f.to_function();
        if (!func)
            return as_value();
        // Each call gets a fresh environment, so no stack value or target is left over from an
        // earlier one. Without a target argument the environment keeps none, which the tests of a
        // missing this object rely on.
        reel::as_environment env(Player.get_ptr());
        if (target)
            env.set_target(target);
        // The arguments are pushed last to first, which leaves the first on top of the stack, at
        // the index handed to fn_call. For (x, y), y is pushed and then x, so arg(0) finds x at
        // the top and arg(1) finds y one slot below.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            env.push(*it);
        as_value result;
        // The this object is passed twice, as a pointer and as a value. For a null self the value
        // wraps a null object.
        const as_value self_value(self);
        (*func)(reel::fn_call(&result, self, &self_value, &env, static_cast<int>(args.size()), env.get_top_index(),
                              method));
        return result;
    }
    // Ignores whether the member was found, so a test that must tell a missing member from a
    // present one has to look it up itself, as the find_own_member checks do.
    static double Member(reel::as_object* o, const char* name)
    {
        as_value v;
        o->get_member(zu_stringi(name), &v);
        return v.to_number();
    }

    // Code that calls object.method(args) and leaves the result on the stack.
    static void CallOn(Avm1Asm& code, const std::string& object, const std::string& method,
                       const std::vector<Avm1Item>& args)
    {
        // Builds the stack the CallMethod opcode expects: arguments with the first on top, then
        // their count, the object and the method name. The arguments are literals only; a call
        // that passes a variable's value has to be assembled by hand.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            code.push({*it});
        // GetVariable swaps the name on top for the object it stands for, so the object lies above
        // the argument count when the method name is pushed. The call leaves one value, which the
        // caller has to pop or trace to keep the stack level.
        code.push({Avm1Item::Int(static_cast<int>(args.size())), Avm1Item::String(object)}).op(GetVariable);
        code.push({Avm1Item::String(method)}).op(CallMethod);
    }

    // The root movie of the last Stage and its clip "a".
    sprite_instance* Root = nullptr;
    // These are plain pointers that keep nothing alive; the tests hold the root returned by Stage
    // in a local for as long as they use them.
    sprite_instance* A = nullptr;
    int m_count = 0;
};

TEST_F(MovieClipTest, DepthsOfTimelineAndScriptClips)
{
    auto r = Stage();
    ASSERT_TRUE(r && A);
    sprite_instance *root = Root, *a = A;
    EXPECT_EQ(-16383, Invoke(a, "getDepth", {}).to_number());

    // Script depths become display-list depths, kept inside the 16-bit range above 0.
    const struct
    {
        // The fraction is cut toward zero: 5.9 gives 5 and -2.5 gives -2. The limits are list
        // depths 1 and 65535, so -20000 stops at 1 - 16384 = -16383 and 1e9 at 65535 - 16384 =
        // 49151. NaN, written 0.0 / 0.0, counts as 0.
        double depth;
        int expected;
    } cases[] = {{0, 0}, {5.9, 5}, {-2.5, -2}, {-20000, -16383}, {1e9, 49151}, {0.0 / 0.0, 0}};
    int n = 0;
    for (const auto& c : cases)
    {
        // Each case gets a parent of its own. The 0 and NaN cases both end at depth 0, so in a
        // shared parent their clips would meet.
        sprite_instance* parent = NewClip(root, ("holder" + std::to_string(n)).c_str(), 100 + n);
        ASSERT_TRUE(parent);
        const as_value made = Invoke(parent, "createEmptyMovieClip", {as_value("c"), as_value(c.depth)});
        ASSERT_TRUE(made.to_object()) << c.depth;
        EXPECT_EQ(c.expected, Invoke(made.to_object(), "getDepth", {}).to_number()) << c.depth;
        ++n;
    }

    // The next highest depth: 0 for no children, one above a child, one above the canvas.
    sprite_instance* empty = NewClip(root, "e", 50);
    ASSERT_TRUE(empty);
    EXPECT_EQ(0, Invoke(empty, "getNextHighestDepth", {}).to_number());
    // One coordinate is too few to draw a line, yet the call makes the canvas. It takes depth 0,
    // the next highest at that moment, so the next answer is 1.
    Invoke(empty, "lineTo", {as_value(1)});
    EXPECT_EQ(1, Invoke(empty, "getNextHighestDepth", {}).to_number());
    // clear removes the canvas, which leaves "k" at 5 as the only child and 6 as the next depth.
    // beginFill then makes a new canvas at 6, and the answer becomes 7.
    Invoke(empty, "clear", {});
    Invoke(empty, "createEmptyMovieClip", {as_value("k"), as_value(5)});
    EXPECT_EQ(6, Invoke(empty, "getNextHighestDepth", {}).to_number());
    Invoke(empty, "beginFill", {});
    EXPECT_EQ(7, Invoke(empty, "getNextHighestDepth", {}).to_number());
    EXPECT_EQ(empty->get_canvas_instance(), reel::object_to_character(
                                                Invoke(empty, "getInstanceAtDepth", {as_value(6)}).to_object()));
    EXPECT_TRUE(Invoke(empty, "getInstanceAtDepth", {}).to_object() == nullptr);
    // A free depth still answers a value of object type, not undefined.
    EXPECT_EQ(as_value::OBJECT, Invoke(empty, "getInstanceAtDepth", {as_value(99)}).get_type());

    // A name that is no string gives the empty name.
    const as_value unnamed = Invoke(root, "createEmptyMovieClip", {as_value(7), as_value(1)});
    ASSERT_TRUE(unnamed.to_object());
    EXPECT_STREQ("", reel::object_to_character(unnamed.to_object())->get_name().c_str());
    // With the depth missing, no clip is made: the answer is undefined and the log gets a message.
    EXPECT_TRUE(Invoke(root, "createEmptyMovieClip", {as_value("x")}).is_undefined());
    EXPECT_TRUE(Log.Contains("createEmptyMovieClip needs 2 args\n"));
}

TEST_F(MovieClipTest, SwapDepthsMovesSwapsAndRefuses)
{
    auto r = Stage();
    ASSERT_TRUE(r && A);
    sprite_instance *root = Root, *a = A;
    sprite_instance* b = NewClip(root, "b", 9);
    ASSERT_TRUE(b);

    // A free depth: the clip moves there.
    Invoke(a, "swapDepths", {as_value(20)});
    EXPECT_EQ(16384 + 20, a->get_depth());
    // A clip at the depth: the two exchange depths and places.
    Invoke(a, "swapDepths", {as_value(9)});
    EXPECT_EQ(16384 + 9, a->get_depth());
    EXPECT_EQ(16384 + 20, b->get_depth());
    // Given a clip instead of a number, the method takes that clip as the partner, so "a" returns
    // to 20 and "b" to 9.
    Invoke(a, "swapDepths", {as_value(b)});
    EXPECT_EQ(16384 + 20, a->get_depth());
    EXPECT_EQ(16384 + 9, b->get_depth());
    // Asks the display list itself, since a clip's own depth field could be right while the list
    // still had the old order.
    EXPECT_EQ(a, root->get_display_list().get_character_at_depth(16384 + 20));

    // A child of "b" has another parent than "a", as the last refusal needs.
    sprite_instance* inner = NewClip(b, "in", 1);
    ASSERT_TRUE(inner);
    const struct
    {
        // The string "9" is refused although "b" stands at depth 9, because strings are not
        // converted to depths here. Depth 5 holds the bitmap "shape", which is no clip, so "a"
        // does not move there either.
        reel::as_object* self;
        std::vector<as_value> args;
        const char* message;
    } refusals[] = {
        {a, {}, "swapDepths needs one arg\n"},
        {a, {as_value(1), as_value(2)}, "swapDepths needs one arg\n"},
        {a, {as_value("9")}, "swapDepths has received invalid arg\n"},
        {a, {as_value()}, "swapDepths has received invalid arg\n"},
        {a, {as_value(0.0 / 0.0)}, "swapDepths has received invalid arg\n"},
        {a, {as_value(5)}, "It is impossible to swap NULL character\n"},
        {root, {as_value(3)}, "can't do _root.swapDepths\n"},
        {a, {as_value(inner)}, "MovieClips should have the same parent\n"},
    };
    for (const auto& c : refusals)
    {
        // Comparing the line count shows that a refusal logs exactly one message, and the depths
        // read afterwards show that it moved neither clip.
        const std::size_t from = Log.Lines().size();
        Invoke(c.self, "swapDepths", c.args);
        ASSERT_EQ(from + 1, Log.Lines().size()) << c.message;
        EXPECT_EQ(c.message, Log.Lines().back().text);
        EXPECT_EQ(16384 + 20, a->get_depth());
        EXPECT_EQ(16384 + 9, b->get_depth());
    }
}

TEST_F(MovieClipTest, FramesByNumberAndLabel)
{
    auto r = Stage();
    ASSERT_TRUE(r);
    sprite_instance* root = Movie(r);
    // The state is set to PLAY first, so that the STOP seen afterwards has to come from
    // gotoAndStop.
    root->set_play_state(reel::character::PLAY);

    // Scripts count frames from 1 and the player from 0, and the fraction is cut: 2.9 becomes
    // frame 2, which is index 1.
    Invoke(root, "gotoAndStop", {as_value(2.9)});
    EXPECT_EQ(1, root->get_current_frame());
    EXPECT_EQ(reel::character::STOP, root->get_play_state());
    Invoke(root, "gotoAndStop", {as_value("three")});
    EXPECT_EQ(2, root->get_current_frame());

    // Neither strings nor numbers: nothing at all, not even a stop.
    root->set_play_state(reel::character::PLAY);
    Invoke(root, "gotoAndStop", {as_value()});
    Invoke(root, "gotoAndStop", {as_value(true)});
    Invoke(root, "gotoAndStop", {as_value(0.0 / 0.0)});
    EXPECT_EQ(2, root->get_current_frame());
    EXPECT_EQ(reel::character::PLAY, root->get_play_state());
    Invoke(root, "gotoAndStop", {});
    EXPECT_TRUE(Log.Contains("error: sprite_goto_and_stop needs one arg\n"));

    // gotoAndPlay plays when the move answers true: a label that exists, a number that moves.
    root->set_play_state(reel::character::STOP);
    // The movie already stands at index 2, which is script frame 3, so there is no move and it
    // stays stopped. The label "three" names the same frame, yet a label that exists is enough to
    // start playing.
    Invoke(root, "gotoAndPlay", {as_value(3)});
    EXPECT_EQ(reel::character::STOP, root->get_play_state());
    Invoke(root, "gotoAndPlay", {as_value("three")});
    EXPECT_EQ(reel::character::PLAY, root->get_play_state());
    root->set_play_state(reel::character::STOP);
    Invoke(root, "gotoAndPlay", {as_value("nowhere")});
    EXPECT_EQ(reel::character::STOP, root->get_play_state());
    // No frame is labelled "1", so the string is read as a number and leads to index 0.
    Invoke(root, "gotoAndPlay", {as_value("1")});
    EXPECT_EQ(0, root->get_current_frame());
    EXPECT_EQ(reel::character::PLAY, root->get_play_state());

    // nextFrame and prevFrame stop at the ends.
    Invoke(root, "prevFrame", {});
    // The movie was already on the first frame, so the index stays, but the call still stops the
    // playing movie.
    EXPECT_EQ(0, root->get_current_frame());
    EXPECT_EQ(reel::character::STOP, root->get_play_state());
    // Starting from index 0, the calls reach 1 and 2, and the third has no further frame and stays
    // at 2.
    Invoke(root, "nextFrame", {});
    Invoke(root, "nextFrame", {});
    Invoke(root, "nextFrame", {});
    EXPECT_EQ(2, root->get_current_frame());
    EXPECT_EQ(reel::character::STOP, root->get_play_state());
    Invoke(root, "play", {});
    EXPECT_EQ(reel::character::PLAY, root->get_play_state());
    Invoke(root, "stop", {});
    EXPECT_EQ(reel::character::STOP, root->get_play_state());
}

TEST_F(MovieClipTest, HitTestsCountOnlyNumbers)
{
    auto r = Stage();
    ASSERT_TRUE(r && A);
    sprite_instance *root = Root, *a = A;
    // "a" covers 100..160 by 0..60 pixels on the stage.
    const struct
    {
        std::vector<as_value> args;
        // The box includes its edges, so (160, 60) hits while x = 99 misses. This also explains
        // the string cases: "130" as x becomes 0, left of the box, but "30" as y becomes 0, which
        // is on the top edge and still hits.
        bool hit;
    } cases[] = {
        {{as_value(130), as_value(30)}, true},
        {{as_value(160), as_value(60)}, true},
        {{as_value(99), as_value(30)}, false},
        // A numeric string counts as 0.
        {{as_value("130"), as_value(30)}, false},
        {{as_value(130), as_value("30")}, true},
        {{as_value(130), as_value(30), as_value(true)}, true},
        // Four arguments: no shape flag, so the box decides.
        {{as_value(130), as_value(30), as_value(true), as_value(1)}, true},
    };
    for (const auto& c : cases)
    {
        const as_value hit = Invoke(a, "hitTest", c.args);
        EXPECT_TRUE(hit.is_bool());
        EXPECT_EQ(c.hit, hit.to_bool()) << c.args[0].to_number() << ", " << c.args[1].to_number();
    }
    // One target: the two boxes on the stage overlap (the bitmap "shape" covers 0..60).
    EXPECT_FALSE(Invoke(a, "hitTest", {as_value("shape")}, root).to_bool());
    // The target may also be a clip itself. The root's box contains that of "a", so the two
    // overlap.
    EXPECT_TRUE(Invoke(a, "hitTest", {as_value(root)}, root).to_bool());
    reel::character* shape = root->get_display_list().get_character_at_depth(16384 + 5);
    ASSERT_TRUE(shape);
    // set_x takes pixels: the bitmap now covers 150..210, which overlaps the 100..160 of "a".
    shape->set_x(150);
    EXPECT_TRUE(Invoke(a, "hitTest", {as_value("shape")}, root).to_bool());

    EXPECT_FALSE(Invoke(a, "hitTest", {}).to_bool());
    EXPECT_TRUE(Log.Contains("hitTest() wrong parameters\n"));
    // A target that cannot be found gives a real false, not undefined, along with the log message.
    const as_value missing = Invoke(a, "hitTest", {as_value("nobody")}, root);
    EXPECT_TRUE(missing.is_bool() && !missing.to_bool());
    EXPECT_TRUE(Log.Contains("hitTest: can't find target\n"));
}

TEST_F(MovieClipTest, BoundsAndPointsUnderAScaledParent)
{
    auto r = Stage();
    ASSERT_TRUE(r && A);
    sprite_instance *root = Root, *a = A;
    // Parent scaled by 2 and moved by (10, 20) pixels; the clip at (100, 0) in it.
    reel::matrix scaled;
    scaled.m_[0][0] = scaled.m_[1][1] = 2.0f;
    // Translations are stored in twips: 200 is 10 pixels and 400 is 20.
    scaled.m_[0][2] = 200.0f;
    scaled.m_[1][2] = 400.0f;
    root->set_matrix(scaled);

    // Collects the four sides in the order xMin, yMin, xMax, yMax. If no object comes back, the
    // list is empty, so the comparison fails without a null pointer being read.
    auto box = [&](const std::vector<as_value>& args) {
        const as_value b = Invoke(a, "getBounds", args);
        EXPECT_TRUE(b.to_object());
        return b.to_object() ? std::vector<double>{Member(b.to_object(), "xMin"), Member(b.to_object(), "yMin"),
                                                   Member(b.to_object(), "xMax"), Member(b.to_object(), "yMax")}
                             : std::vector<double>{};
    };
    const std::vector<double> own{0, 0, 60, 60};
    // With no argument, or with the clip itself, the box is in the clip's own space. Two arguments
    // are handled like none, so the root given second has no effect.
    EXPECT_EQ(own, box({}));
    EXPECT_EQ(own, box({as_value(a)}));
    EXPECT_EQ(own, box({as_value(a), as_value(root)}));
    // In the root's space only the clip's own offset of 100 counts; the root's scale and shift lie
    // outside that space and do not show.
    EXPECT_EQ((std::vector<double>{100, 0, 160, 60}), box({as_value(root)}));

    // localToGlobal reads "x" and "y" as numbers (through a getter here) and writes them back
    // through the object's setters.
    reel::smart_ptr<reel::as_object> point = new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr());
    // The number is given as a string on purpose: the type check after the call shows that x is
    // written back as a number.
    point->set_member(zu_stringi("x"), as_value("10"));
    // Static, because the setter is a lambda without captures and can reach no local. It is
    // cleared in case the test runs again in the same process.
    static std::vector<double> s_written;
    s_written.clear();
    as_value getter, setter, property;
    getter.set_as_c_function([](const reel::fn_call& fn) { fn.m_result->set_double(5); });
    setter.set_as_c_function([](const reel::fn_call& fn) { s_written.push_back(fn.arg(0).to_number()); });
    property.set_as_property(new (swf::MEMHINT_DEFAULT) reel::as_property(getter, setter));
    point->set_member(zu_stringi("y"), property);
    Invoke(a, "localToGlobal", {as_value(point.get_ptr())});
    EXPECT_EQ(as_value::NUMBER, point->find_own_member(zu_stringi("x"))->get_type());
    // The clip adds its offset of 100 first, then the root scales and shifts: (10 + 100) * 2 + 10
    // = 230.
    EXPECT_EQ(230, Member(point.get_ptr(), "x"));
    // y = 5 pixels: 5 * 2 + 20.
    EXPECT_EQ(std::vector<double>{30}, s_written);
    // This also drops the getter and setter of "y", so that the next set_member stores a plain
    // value instead of calling the setter.
    point->get_members().clear();

    point->set_member(zu_stringi("x"), as_value(230));
    point->set_member(zu_stringi("y"), as_value(20));
    Invoke(a, "globalToLocal", {as_value(point.get_ptr())});
    // The way back undoes the root first and then the clip: (230 - 10) / 2 - 100 = 10.
    EXPECT_EQ(10, Member(point.get_ptr(), "x"));
    // Wrong counts and non-objects change nothing.
    Invoke(a, "globalToLocal", {as_value(point.get_ptr()), as_value(1)});
    Invoke(a, "localToGlobal", {as_value("point")});
    EXPECT_EQ(10, Member(point.get_ptr(), "x"));

    // A member the point lacks reads as 0; both are written. The clip's world matrix is scale 2
    // with translation (210, 20) pixels.
    struct Case
    {
        const char* method;
        std::vector<std::pair<const char*, double>> given;
        double x, y;
    };
    // Worked out with a missing member as 0: y = 5 gives x = 0 * 2 + 210 = 210 and y = 5 * 2 + 20
    // = 30, and x = 5 gives 5 * 2 + 210 = 220. The inverse of the point (0, 0) is (0 - 210) / 2 =
    // -105 and (0 - 20) / 2 = -10.
    for (const Case& c : {Case{"localToGlobal", {{"y", 5}}, 210, 30}, Case{"localToGlobal", {{"x", 5}}, 220, 20},
                          Case{"localToGlobal", {}, 210, 20}, Case{"globalToLocal", {}, -105, -10}})
    {
        // The method writes both members even if the point had neither, so the results of the case
        // before have to be cleared for a member to be missing again.
        point->get_members().clear();
        for (const auto& [name, value] : c.given)
            point->set_member(zu_stringi(name), as_value(value));
        Invoke(a, c.method, {as_value(point.get_ptr())});
        EXPECT_EQ(c.x, Member(point.get_ptr(), "x")) << c.method << " of " << c.given.size() << " members";
        EXPECT_EQ(c.y, Member(point.get_ptr(), "y")) << c.method << " of " << c.given.size() << " members";
    }
}

// Every clip records the MovieClip constructor when it is made, whichever way: instanceof
// accepts it as a MovieClip and, through the MovieClip prototype, as an Object, and the
// MovieClip cast answers the clip itself; a plain object is an Object and nothing more.
TEST_F(MovieClipTest, EveryClipIsAMovieClipInstance)
{
    enum : std::uint8_t
    {
        CastOp = 0x2B,
        NewObject = 0x40,
        Equals2 = 0x49,
        InstanceOf = 0x54,
    };
    Avm1Asm code;
    CallOn(code, "this", "createEmptyMovieClip", {Avm1Item::String("c"), Avm1Item::Int(3)});
    code.op(Pop);
    CallOn(code, "this", "attachMovie", {Avm1Item::String("Pic"), Avm1Item::String("p"), Avm1Item::Int(4)});
    code.op(Pop);
    // n = new MovieClip(); o = new Object();
    for (const auto& [variable, made] : {std::pair{"n", "MovieClip"}, std::pair{"o", "Object"}})
        code.push({Avm1Item::String(variable), Avm1Item::Int(0), Avm1Item::String(made)}).op(NewObject).op(SetVariable);
    // The names cover the ways a clip comes about: the root itself, placed by the timeline (a),
    // made empty (c), attached from the library (p) and built with new (n). The plain object o is
    // the counterexample.
    const std::vector<std::string> names{"this", "_root", "a", "c", "p", "n", "o"};
    for (const std::string& name : names)
    {
        // name instanceof MovieClip; name instanceof Object; MovieClip(name) == name
        for (const char* ctor : {"MovieClip", "Object"})
        {
            // InstanceOf takes the constructor from the top of the stack and the object from below
            // it.
            code.push({Avm1Item::String(name)}).op(GetVariable).push({Avm1Item::String(ctor)}).op(GetVariable);
            code.op(InstanceOf).op(Trace);
        }
        // The cast wants the opposite order, with the constructor below and the object on top. Its
        // answer is then compared with the same variable, so "true" means that the cast gave back
        // the very same object.
        code.push({Avm1Item::String("MovieClip")}).op(GetVariable).push({Avm1Item::String(name)}).op(GetVariable);
        code.op(CastOp).push({Avm1Item::String(name)}).op(GetVariable).op(Equals2).op(Trace);
    }
    code.end();
    SwfMovie movie;
    SwfTags pic;
    pic.showFrame();
    pic.end();
    movie.defineSprite(2, 1, pic);
    movie.exportAssets({{2, "Pic"}});
    Place(movie, 2, 1, "a");
    movie.doAction(code.bytes());
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    // Three lines are expected for each name: instance of MovieClip, instance of Object, and the
    // cast. The plain object gives false, true, false, and the clips give true throughout.
    std::vector<std::string> expected;
    for (const std::string& name : names)
        for (const bool asObject : {false, true, false})
            expected.push_back(name == "o" && !asObject ? "false" : "true");
    EXPECT_EQ(expected, traced());
}

TEST_F(MovieClipTest, DrawingMethodsFillTheCanvas)
{
    auto r = Stage();
    ASSERT_TRUE(r);
    sprite_instance* root = Movie(r);
    sprite_instance* c = NewClip(root, "c", 1);
    ASSERT_TRUE(c);
    // Clearing a clip that has never drawn must not create a canvas.
    Invoke(c, "clear", {});
    EXPECT_FALSE(c->get_canvas_instance());

    // Too few coordinates draw nothing, but the canvas is made.
    Invoke(c, "moveTo", {as_value(5)});
    reel::character* first = c->get_canvas_instance();
    ASSERT_TRUE(first);
    Invoke(c, "beginFill", {as_value(0xFF0000), as_value(50)});
    Invoke(c, "moveTo", {as_value(5), as_value(5)});
    Invoke(c, "lineTo", {as_value(10), as_value(5)});
    Invoke(c, "lineTo", {as_value(10), as_value(10)});
    Invoke(c, "endFill", {});
    reel::canvas* drawn = c->get_canvas();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(2, drawn->get_paths().size());
    const reel::path& square = drawn->get_paths()[1];
    // Two lineTo calls give two edges, and endFill adds a third that closes the outline at its
    // start (5, 5). In twips the first edge ends at x = 10 * 20 = 200 and the closing one at y = 5
    // * 20 = 100.
    ASSERT_EQ(3, square.m_edges.size());
    EXPECT_EQ(200.0f, square.m_edges[0].m_ax);
    EXPECT_EQ(100.0f, square.m_edges[2].m_ay);
    // Alpha is given in percent: 50 becomes 127 of 255, with the half cut off.
    const reel::rgba fill = drawn->get_fill_styles()[0].m_color;
    EXPECT_EQ((std::vector<int>{255, 0, 0, 127}), (std::vector<int>{fill.m_r, fill.m_g, fill.m_b, fill.m_a}));

    const struct
    {
        // Alpha outside 0..100 is held at the nearer end, so 255 percent is fully opaque and -5
        // fully clear. A missing alpha means opaque, and a missing colour black.
        std::vector<as_value> args;
        std::vector<int> rgba;
    } fills[] = {
        {{as_value(0xFF0000), as_value(255)}, {255, 0, 0, 255}},
        {{as_value(0x00FF00), as_value(-5)}, {0, 255, 0, 0}},
        {{}, {0, 0, 0, 255}},
        {{as_value(0x123456)}, {0x12, 0x34, 0x56, 255}},
    };
    for (const auto& f : fills)
    {
        Invoke(c, "beginFill", f.args);
        // Each beginFill adds a style to the list, so the last entry belongs to the call just
        // made.
        const reel::rgba got = drawn->get_fill_styles()[drawn->get_fill_styles().size() - 1].m_color;
        EXPECT_EQ(f.rgba, (std::vector<int>{got.m_r, got.m_g, got.m_b, got.m_a}));
    }
    const struct
    {
        // Widths are stored in twips and kept within 0..255 pixels: 300 becomes 255 * 20 = 5100, 2
        // becomes 40 and -1 becomes 0. NaN ends at the upper limit. Colour and alpha follow the
        // same rules as for fills.
        std::vector<as_value> args;
        int width;
        std::vector<int> rgba;
    } lines[] = {
        {{as_value(300)}, 5100, {0, 0, 0, 255}},
        {{as_value(2), as_value(0x0000FF), as_value(50)}, 40, {0, 0, 255, 127}},
        {{as_value(-1), as_value(0xFFFFFF), as_value(200)}, 0, {255, 255, 255, 255}},
        {{as_value(0.0 / 0.0)}, 5100, {0, 0, 0, 255}},
    };
    for (const auto& l : lines)
    {
        Invoke(c, "lineStyle", l.args);
        const reel::line_style& got = drawn->get_line_styles()[drawn->get_line_styles().size() - 1];
        EXPECT_EQ(l.width, got.m_width);
        EXPECT_EQ(l.rgba, (std::vector<int>{got.m_color.m_r, got.m_color.m_g, got.m_color.m_b, got.m_color.m_a}));
        // The current line counts from 1, so being equal to the number of styles it selects the
        // newest one. The value 0 means no line.
        EXPECT_EQ(drawn->get_line_styles().size(), drawn->m_current_line);
    }
    // The count before the call is also the index of the path that lineStyle without arguments is
    // about to start; the curve checks use it that way.
    const int paths = drawn->get_paths().size();
    Invoke(c, "lineStyle", {});
    EXPECT_EQ(0, drawn->m_current_line);
    EXPECT_EQ(paths + 1, drawn->get_paths().size());
    // Three values do not make a curve, so the new path stays without edges. With four, the
    // control point's x is 1 * 20 = 20 twips and the end point's y is 4 * 20 = 80.
    Invoke(c, "curveTo", {as_value(1), as_value(2), as_value(3)});
    EXPECT_EQ(0, drawn->get_paths()[paths].m_edges.size());
    Invoke(c, "curveTo", {as_value(1), as_value(2), as_value(3), as_value(4)});
    EXPECT_EQ(20.0f, drawn->get_paths()[paths].m_edges[0].m_cx);
    EXPECT_EQ(80.0f, drawn->get_paths()[paths].m_edges[0].m_ay);

    // The canvas draws through the render handler like a shape.
    {
        // The inner block ends the recording handler's life right after this one display.
        tarn::test::InstalledRenderHandler installed;
        r->display();
        int fillsDrawn = 0;
        for (const auto& call : installed.handler.calls)
            fillsDrawn += call.op == "fill_style_color";
        EXPECT_GT(fillsDrawn, 0);
    }

    // A duplicate draws the same; clear replaces the canvas, at the next highest depth.
    const as_value dup = Invoke(c, "duplicateMovieClip", {as_value("d"), as_value(2)});
    ASSERT_TRUE(dup.to_object());
    sprite_instance* d = static_cast<sprite_instance*>(reel::object_to_character(dup.to_object()));
    ASSERT_TRUE(d->get_canvas());
    EXPECT_EQ(drawn->get_paths().size(), d->get_canvas()->get_paths().size());
    // The duplicate has a canvas of its own with as many paths, not a shared pointer to the first.
    EXPECT_NE(drawn, d->get_canvas());
    // The child at depth 3 outlives the clear and pushes the next highest depth to 4, so the
    // canvas made by the following lineTo has to appear there.
    Invoke(c, "createEmptyMovieClip", {as_value("k"), as_value(3)});
    Invoke(c, "clear", {});
    EXPECT_FALSE(c->get_canvas_instance());
    EXPECT_EQ((std::vector<int>{16384 + 3}), Depths(c));
    Invoke(c, "lineTo", {as_value(1), as_value(1)});
    ASSERT_TRUE(c->get_canvas_instance());
    EXPECT_EQ(16384 + 4, c->get_canvas_instance()->get_depth());
    // The new canvas starts over with a single path and has none of the earlier drawing.
    EXPECT_EQ(1, c->get_canvas()->get_paths().size());
}

TEST_F(MovieClipTest, ScriptNestingStopsAtTheLimit)
{
    // Each new clip made inside the last: the one that would go past the limit is not made.
    auto r = Stage();
    ASSERT_TRUE(r && Root);
    sprite_instance* last = Root;
    int made = 0;
    while (sprite_instance* next = NewClip(last, "n", 1))
    {
        last = next;
        // Ends the test if the limit never takes hold; without this bound the loop would go on
        // making clips.
        ASSERT_LT(++made, 1000);
    }
    // The root takes up one level itself, so one clip fewer than the limit can be made below it.
    EXPECT_EQ(reel::s_max_nesting - 1, made);
    // The deepest chain allowed must also get through an advance and a display, both of which have
    // to cope with the whole nesting.
    r->advance(0.05f, false);
    r->display();
}

TEST_F(MovieClipTest, CreateDuplicateAttachRemoveAndDrag)
{
    auto r = Stage();
    ASSERT_TRUE(r && A);
    sprite_instance *root = Root, *a = A;
    // Set only on the original, so that finding it on the duplicate shows that the clip's own
    // members are copied.
    a->set_member(zu_stringi("own"), as_value(1));

    reel::smart_ptr<reel::as_object> init = new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr());
    init->set_member(zu_stringi("speed"), as_value(3));
    const as_value dup = Invoke(a, "duplicateMovieClip", {as_value("a2"), as_value(1), as_value(init.get_ptr())});
    ASSERT_TRUE(dup.to_object());
    EXPECT_EQ(3, Member(dup.to_object(), "speed"));
    EXPECT_EQ(1, Member(dup.to_object(), "own"));
    EXPECT_EQ(100, Member(dup.to_object(), "_x"));
    // With a fourth argument the clip is still made, but the members of the init object are not
    // put on it.
    const as_value dup2 =
        Invoke(a, "duplicateMovieClip", {as_value("a3"), as_value(2), as_value(init.get_ptr()), as_value(1)});
    ASSERT_TRUE(dup2.to_object());
    EXPECT_FALSE(dup2.to_object()->find_own_member(zu_stringi("speed")));
    EXPECT_TRUE(Invoke(a, "duplicateMovieClip", {as_value("x")}).is_undefined());
    EXPECT_TRUE(Log.Contains("duplicateMovieClip needs 2 or 3 args\n"));

    const as_value attached = Invoke(root, "attachMovie", {as_value("Pic"), as_value("p"), as_value(4), as_value(init.get_ptr())});
    ASSERT_TRUE(attached.to_object());
    EXPECT_EQ(3, Member(attached.to_object(), "speed"));
    EXPECT_EQ(16384 + 4, reel::object_to_character(attached.to_object())->get_depth());
    // An unknown export name gives a value of object type that holds no object, unlike the
    // undefined that answers a wrong argument count.
    const as_value none = Invoke(root, "attachMovie", {as_value("Nothing"), as_value("n"), as_value(6)});
    EXPECT_EQ(as_value::OBJECT, none.get_type());
    EXPECT_FALSE(none.to_object());
    Invoke(root, "attachMovie", {as_value("Pic"), as_value("n")});
    EXPECT_TRUE(Log.Contains("attachMovie needs 3 or 4 args\n"));

    // The text field is made at the script depth, named, and answered.
    const as_value field =
        Invoke(root, "createTextField", {as_value("t"), as_value(8), as_value(1), as_value(2), as_value(3), as_value(4)});
    ASSERT_TRUE(field.to_object());
    EXPECT_EQ(16384 + 8, reel::object_to_character(field.to_object())->get_depth());
    // Position and size are whole pixels: the fractions are cut off.
    const as_value cut = Invoke(root, "createTextField", {as_value("u"), as_value(9), as_value(10.5), as_value(20.7),
                                                           as_value(30.9), as_value(40.2)});
    ASSERT_TRUE(cut.to_object());
    EXPECT_EQ(10, Member(cut.to_object(), "_x"));
    EXPECT_EQ(20, Member(cut.to_object(), "_y"));
    Invoke(root, "createTextField", {as_value("t")});
    EXPECT_TRUE(Log.Contains("createTextField: the number of arguments must be 6\n"));

    // The placed clip reports 0 bytes; only the root has a size, and here all of it is loaded.
    EXPECT_EQ(0, Invoke(a, "getBytesTotal", {}).to_number());
    EXPECT_GT(Invoke(root, "getBytesTotal", {}).to_number(), 0);
    EXPECT_EQ(Invoke(root, "getBytesTotal", {}).to_number(), Invoke(root, "getBytesLoaded", {}).to_number());

    // Drag: the root drags the clip, constrained with the missing sides at their defaults.
    Invoke(a, "startDrag", {as_value(true), as_value(0), as_value(0)}, a);
    // Held by reference, so the checks after each stopDrag see the current state rather than a
    // copy.
    reel::character::drag_state& drag = r->get_drag_state();
    EXPECT_EQ(a, drag.m_character.get_ptr());
    EXPECT_TRUE(drag.m_lock_centre);
    EXPECT_TRUE(drag.m_constrained);
    // Only left and top were given, both 0. The missing right and bottom become 9999 pixels, which
    // is 199980 twips.
    EXPECT_EQ((std::vector<float>{0, 0, 199980, 199980}), (std::vector<float>{drag.m_x0, drag.m_y0, drag.m_x1, drag.m_y1}));
    // Only the clip being dragged can end the drag: the call on the root changes nothing, and the
    // one on "a" lets go.
    Invoke(root, "stopDrag", {}, a);
    EXPECT_EQ(a, drag.m_character.get_ptr());
    Invoke(a, "stopDrag", {}, a);
    EXPECT_FALSE(drag.m_character.get_ptr());

    // removeMovieClip takes the clip off; the root has no parent to leave.
    reel::smart_ptr<reel::as_object> held = dup.to_object();
    // The smart pointer holds a reference of its own, so the clip outlives its place on the
    // display list and can be used in the checks that follow.
    Invoke(held.get_ptr(), "removeMovieClip", {});
    EXPECT_FALSE(root->get_display_list().get_character_at_depth(16384 + 1));
    Invoke(root, "removeMovieClip", {});
    EXPECT_EQ(Movie(r), root);

    // A removed clip still acts: it answers its depth and takes children of its own; but it
    // swaps depths with no clip of its old parent's list, whose depth order stays.
    const int removedDepth = reel::object_to_character(held.get_ptr())->get_depth();
    EXPECT_EQ(removedDepth - 16384, Invoke(held.get_ptr(), "getDepth", {}).to_number());
    const int sameParent = Log.Count("MovieClips should have the same parent\n");
    // Tries the swap both ways round, with the removed clip first as the caller and then as the
    // argument. Each try logs the refusal once, which makes the two extra messages counted below.
    for (int i = 0; i < 2; ++i)
    {
        if (i == 0)
            Invoke(held.get_ptr(), "swapDepths", {as_value(a)});
        else
            Invoke(a, "swapDepths", {as_value(held.get_ptr())});
        // The script depth of "a" is -16383, so its list depth is still 16384 - 16383 = 1.
        EXPECT_EQ(16384 - 16383, a->get_depth());
        EXPECT_EQ(removedDepth, reel::object_to_character(held.get_ptr())->get_depth());
        EXPECT_EQ(a, root->get_display_list().get_character_at_depth(1));
    }
    EXPECT_EQ(sameParent + 2, Log.Count("MovieClips should have the same parent\n"));
    const as_value child = Invoke(held.get_ptr(), "createEmptyMovieClip", {as_value("z"), as_value(1)});
    ASSERT_TRUE(child.to_object() && child.to_object()->is(2));
    EXPECT_EQ(reel::object_to_character(held.get_ptr()), reel::object_to_character(child.to_object())->get_parent());
    // With neither a clip as this nor a target in the environment, there is nothing to act on and
    // the answer is undefined.
    EXPECT_TRUE(Invoke(nullptr, "getDepth", {}).is_undefined());
    EXPECT_TRUE(Invoke(init.get_ptr(), "getDepth", {}).is_undefined());
    // Without a this object, or with one that is no clip, the environment's target is the clip.
    EXPECT_EQ(-16383, Invoke(nullptr, "getDepth", {}, a).to_number());
    EXPECT_EQ(-16383, Invoke(init.get_ptr(), "getDepth", {}, a).to_number());
}

TEST_F(MovieClipTest, ConstructorFrameScriptsAndArgumentsPastTheCount)
{
    auto r = Stage();
    ASSERT_TRUE(r);
    sprite_instance* root = Movie(r);

    // An argument slot past the count reads undefined.
    reel::as_environment env(Player.get_ptr());
    // One argument on the stack and a count of 1, so arg(1) lies past the end and arg(-1) before
    // the start. Both have to give undefined instead of some other stack slot.
    env.push(as_value(7));
    as_value result;
    const reel::fn_call call(&result, nullptr, &result, &env, 1, env.get_top_index(), "test");
    EXPECT_EQ(7, call.arg(0).to_number());
    EXPECT_TRUE(call.arg(1).is_undefined());
    EXPECT_TRUE(call.arg(-1).is_undefined());

    // The MovieClip constructor: a clip under the root movie, on no display list.
    as_value ctor;
    // The constructor is found under a lower-case name, although scripts write it MovieClip.
    ASSERT_TRUE(reel::get_script_heap(Player.get_ptr())->get_global()->get_member(zu_stringi("movieclip"), &ctor));
    ASSERT_TRUE(ctor.to_function());
    as_value made;
    (*ctor.to_function())(reel::fn_call(&made, nullptr, &made, &env, 0, env.get_top_index(), "MovieClip"));
    ASSERT_TRUE(made.to_object() && made.to_object()->is(2));
    reel::character* clip = reel::object_to_character(made.to_object());
    EXPECT_EQ(root, clip->get_parent());
    EXPECT_EQ(0, clip->get_depth());
    // The lookup by pointer answers a position in the list, and a negative one means the clip is
    // not there.
    EXPECT_LT(root->get_display_list().get_character_by_ptr(clip), 0);

    // addFrameScript: the function runs at the clip's next actions, when the clip is on the frame.
    reel::smart_ptr<reel::as_c_function> script =
        new (swf::MEMHINT_DEFAULT) reel::as_c_function(Player.get_ptr(), countCall);
    // Frames count from 0 here, so the valid ones are 0 to 2. Frame -1, frame 3 and a call without
    // a function all leave nothing pending.
    Invoke(root, "addFrameScript", {as_value(-1), as_value(script.get_ptr())});
    Invoke(root, "addFrameScript", {as_value(3), as_value(script.get_ptr())});
    Invoke(root, "addFrameScript", {as_value(1)});
    EXPECT_FALSE(root->get_pending_frame_script());
    Invoke(root, "addFrameScript", {as_value(root->get_current_frame()), as_value(script.get_ptr())});
    EXPECT_EQ(script.get_ptr(), root->get_pending_frame_script());
    // The pending script is used up when it runs, so the second do_actions leaves the count at 1.
    root->do_actions();
    EXPECT_EQ(1, s_scriptCalls);
    root->do_actions();
    EXPECT_EQ(1, s_scriptCalls);
    // Registered for a frame the movie is not on yet, the function runs only once goto_frame has
    // moved there and the actions are done.
    Invoke(root, "addFrameScript", {as_value(2), as_value(script.get_ptr())});
    root->goto_frame(2);
    root->do_actions();
    EXPECT_EQ(2, s_scriptCalls);

    Invoke(root, "setFPS", {as_value(12)});
    EXPECT_EQ(12.0f, r->get_frame_rate());
    // Any count other than one argument is tested here by two: the rate stays at 12.
    Invoke(root, "setFPS", {as_value(30), as_value(1)});
    EXPECT_EQ(12.0f, r->get_frame_rate());
}

TEST_F(MovieClipTest, ScriptsDrawAndReadDepths)
{
    Avm1Asm code;
    // The results nobody needs are popped after each call, so they do not pile up on the stack.
    // Only the depth and the next highest depth are traced.
    CallOn(code, "this", "createEmptyMovieClip", {Avm1Item::String("c"), Avm1Item::Int(3)});
    code.op(Pop);
    CallOn(code, "c", "getDepth", {});
    code.op(Trace);
    CallOn(code, "c", "beginFill", {Avm1Item::Int(0x00FF00)});
    code.op(Pop);
    CallOn(code, "c", "moveTo", {Avm1Item::Int(5), Avm1Item::Int(5)});
    code.op(Pop);
    CallOn(code, "c", "lineTo", {Avm1Item::Int(10), Avm1Item::Int(5)});
    code.op(Pop);
    CallOn(code, "c", "lineTo", {Avm1Item::Int(10), Avm1Item::Int(10)});
    code.op(Pop);
    CallOn(code, "c", "endFill", {});
    code.op(Pop);
    // The drawing canvas is the clip's only child and sits at depth 0, so this traces "1".
    CallOn(code, "c", "getNextHighestDepth", {});
    code.op(Trace);
    // 2.9 is cut to script frame 2, so the movie ends at index 1. The movie needs its further
    // frames for this move to have a place to go.
    CallOn(code, "this", "gotoAndStop", {Avm1Item::Float(2.9f)});
    code.op(Pop);
    code.end();
    SwfMovie movie;
    movie.frameCount = 3;
    movie.doAction(code.bytes());
    movie.showFrame();
    movie.showFrame();
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    EXPECT_EQ((std::vector<std::string>{"3", "1"}), traced());
    sprite_instance* c = Child(Movie(r), "c");
    ASSERT_TRUE(c && c->get_canvas());
    ASSERT_EQ(2, c->get_canvas()->get_paths().size());
    // Two drawn edges and the closing one from endFill, the same triangle the natives draw when
    // called directly.
    EXPECT_EQ(3, c->get_canvas()->get_paths()[1].m_edges.size());
    EXPECT_EQ(1, Movie(r)->get_current_frame());
}

TEST_F(MovieClipTest, ClipEventsBecomeMembers)
{
    // The handler traces this._name, so each "kid" in the trace shows both that it ran and that
    // its this object was the clip.
    Avm1Asm onLoad;
    onLoad.push({Avm1Item::String("this")}).op(GetVariable).push({Avm1Item::String("_name")}).op(GetMember).op(Trace);
    onLoad.end();
    SwfMovie movie;
    Bitmap(1, 10, 10);
    SwfTags kid;
    Place(kid, 1, 1, "");
    kid.showFrame();
    kid.end();
    movie.defineSprite(2, 1, kid);
    tarn::test::SwfPlace place;
    place.depth = 1;
    place.hasCharacter = true;
    place.characterId = 2;
    place.hasName = true;
    place.name = "kid";
    place.hasClipActions = true;
    // Load (bit 0) and press (bit 10) share one handler; roll over (bit 13) has its own.
    place.clipActions = {tarn::test::SwfClipAction{(1u << 0) | (1u << 10), 0, onLoad.bytes()},
                         tarn::test::SwfClipAction{1u << 13, 0, {0}}};
    movie.placeObject2(place);
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    sprite_instance* kidClip = Child(Movie(r), "kid");
    ASSERT_TRUE(kidClip);
    as_value handler;
    ASSERT_TRUE(kidClip->get_member(zu_stringi("onLoad"), &handler));
    EXPECT_TRUE(handler.is_function());
    EXPECT_TRUE(kidClip->get_member(zu_stringi("onPress"), &handler));
    // The roll over handler is found under this spelling, with the underscore.
    EXPECT_TRUE(kidClip->get_member(zu_stringi("onRoll_Over"), &handler));
    EXPECT_TRUE(kidClip->get_mouse_handler());
    // The load event has already fired during the first advance, which accounts for one line. The
    // press sent below runs the same shared handler and adds the second.
    EXPECT_EQ(std::vector<std::string>{"kid"}, traced());
    reel::event_id press;
    press.m_id = reel::event_id::PRESS;
    EXPECT_TRUE(kidClip->on_event(press));
    EXPECT_EQ((std::vector<std::string>{"kid", "kid"}), traced());
    reel::event_id unload;
    unload.m_id = reel::event_id::UNLOAD;
    // No handler was given for unload, so on_event answers false.
    EXPECT_FALSE(kidClip->on_event(unload));
}

TEST_F(MovieClipTest, RegisteredClassesConstructInstances)
{
    // function Ctor() { this.made = "yes"; trace("ctor"); }  Ctor.prototype.kind = "pic";
    Avm1Asm body;
    // The constructor runs with the new clip as its this object, so "made" ends up as a member of
    // that clip.
    body.push({Avm1Item::String("this")}).op(GetVariable).push({Avm1Item::String("made"), Avm1Item::String("yes")}).op(SetMember);
    body.push({Avm1Item::String("ctor")}).op(Trace);
    Avm1Asm code;
    code.defineFunction("Ctor", {}, body);
    code.push({Avm1Item::String("Ctor")}).op(GetVariable).push({Avm1Item::String("prototype")}).op(GetMember);
    code.push({Avm1Item::String("kind"), Avm1Item::String("pic")}).op(SetMember);
    // registerClass is an Object method: every object, the clip among them, answers it.
    code.push({Avm1Item::String("Ctor")}).op(GetVariable);
    // Assembled by hand because the second argument is the value of a variable, which CallOn
    // cannot pass. The function already lies at the bottom, then come the name as first argument,
    // the count 2 and the object.
    code.push({Avm1Item::String("Pic"), Avm1Item::Int(2), Avm1Item::String("this")}).op(GetVariable);
    code.push({Avm1Item::String("registerClass")}).op(CallMethod).op(Trace);
    code.push({Avm1Item::String("Ctor")}).op(GetVariable);
    // No character is exported as "Missing", so this call answers false and logs the name.
    code.push({Avm1Item::String("Missing"), Avm1Item::Int(2), Avm1Item::String("this")}).op(GetVariable);
    code.push({Avm1Item::String("registerClass")}).op(CallMethod).op(Trace);
    CallOn(code, "this", "attachMovie", {Avm1Item::String("Pic"), Avm1Item::String("p"), Avm1Item::Int(4)});
    code.op(Pop);
    code.push({Avm1Item::String("p")}).op(GetVariable).push({Avm1Item::String("made")}).op(GetMember).op(Trace);
    code.push({Avm1Item::String("p")}).op(GetVariable).push({Avm1Item::String("kind")}).op(GetMember).op(Trace);
    code.end();

    SwfMovie movie;
    Bitmap(1, 10, 10);
    SwfTags pic;
    Place(pic, 1, 1, "");
    pic.showFrame();
    pic.end();
    movie.defineSprite(2, 1, pic);
    movie.exportAssets({{2, "Pic"}});
    movie.doAction(code.bytes());
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    // The order matters: both registerClass answers come first, then "ctor" when attachMovie makes
    // the clip, then the member set by the constructor and the one inherited from its prototype.
    EXPECT_EQ((std::vector<std::string>{"true", "false", "ctor", "yes", "pic"}), traced());
    EXPECT_TRUE(Log.Contains("can't find exported resource 'Missing'"));
    reel::character_def* def = Movie(r)->find_exported_resource(reel::zu_string("Pic"));
    ASSERT_TRUE(def);
    EXPECT_TRUE(def->get_registered_class_constructor());
    // Anything but a function registers nothing.
    def->set_registered_class_constructor(as_value(3));
    // The constructor registered by the script is gone too, since the value that is no function
    // replaced it.
    EXPECT_FALSE(def->get_registered_class_constructor());
}

TEST_F(MovieClipTest, HostCallsAndVariablesByPath)
{
    // function greet(a, b) { return a + b; }  function num() { return 5; }  n = 5;
    Avm1Asm greet;
    greet.push({Avm1Item::String("a")}).op(GetVariable).push({Avm1Item::String("b")}).op(GetVariable).op(Add2).op(Return);
    Avm1Asm num;
    num.push({Avm1Item::Int(5)}).op(Return);
    Avm1Asm code;
    code.defineFunction("greet", {"a", "b"}, greet);
    code.defineFunction("num", {}, num);
    code.push({Avm1Item::String("n"), Avm1Item::Int(5)}).op(SetVariable);
    CallOn(code, "this", "createEmptyMovieClip", {Avm1Item::String("c"), Avm1Item::Int(1)});
    code.op(Pop);
    code.end();
    SwfMovie movie;
    movie.doAction(code.bytes());
    movie.showFrame();
    auto r = Run(movie);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    sprite_instance* root = Movie(r);

    const as_value args[] = {as_value(3), as_value("x")};
    // Adding a number and a string joins them, so 3 and "x" give "3x". It also shows that the
    // array is passed in order, first element first.
    EXPECT_STREQ("3x", root->call_method("greet", args, 2).c_str());
    // The stack size before the call is compared with the one after it, so arguments pushed for
    // the format string must not be left behind.
    const int stack = root->get_environment()->get_stack_size();
    EXPECT_STREQ("3x", root->call_method("greet", "%d, %s", 3, "x"));
    EXPECT_EQ(stack, root->get_environment()->get_stack_size());
    // The function returns the number 5, yet the host gets an empty string. A missing function
    // gives the same, so the caller cannot tell the two apart by the answer.
    EXPECT_STREQ("", root->call_method("num", nullptr, 0).c_str());
    EXPECT_STREQ("", root->call_method("nothing", nullptr, 0).c_str());

    // The path leads through the clip "c" to a variable in it. The same variable can be read by
    // its bare name from the clip, and a wide string reads back as a narrow one.
    root->set_variable("c.v", "hi");
    root->set_variable("c.w", L"wide");
    sprite_instance* c = Child(root, "c");
    ASSERT_TRUE(c);
    EXPECT_STREQ("hi", root->get_variable("c.v"));
    EXPECT_STREQ("wide", c->get_variable("w"));
    // The variable holds the number 5, and as with call results, a number comes back as an empty
    // string.
    EXPECT_STREQ("", root->get_variable("n"));
    root->set_variable(nullptr, "x");
    EXPECT_TRUE(Log.Contains("error: NULL path_to_var passed to set_variable()\n"));
    // The cast picks the narrow-string version of set_variable; a bare nullptr would fit the wide
    // one just as well.
    root->set_variable("v", static_cast<const char*>(nullptr));
    EXPECT_TRUE(Log.Contains("error: NULL passed to set_variable('v', NULL)\n"));

    // Static, because the callbacks are lambdas without captures and can count only in storage
    // that needs none.
    static int s_displayed = 0;
    root->attach_display_callback("c", [](reel::render_state&, void*) { ++s_displayed; }, nullptr);
    EXPECT_TRUE(c->has_display_callback());
    // The path leads to a number, so there is no clip here to take the callback.
    root->attach_display_callback("n", [](reel::render_state&, void*) { ++s_displayed; }, nullptr);
    // Attaching only records the callback; the display calls it.
    EXPECT_EQ(0, s_displayed);
}

} // namespace
