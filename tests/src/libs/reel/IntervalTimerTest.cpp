// Interval timers: the frame rhythm of the due-time checks on a root advanced by a settable
// clock, both setInterval forms, clearing, the timer and what it holds surviving the player's
// collections until cleared, and calls that make no timer; the frame listeners' walk when
// handlers change or destroy the list.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_timers.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/listener.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/ScriptFixture.h"
#include "tests/src/libs/reel/ScriptMovieFixture.h"
#include "tools/writers/Avm1Writer.h"

namespace {

using reel::as_value;
using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;
using tarn::test::RecordedCalls;

constexpr float FRAME = 0.016f;

// Calls setInterval with the nargs values pushed before, drops the timer and stops the movie.
void callSetIntervalAndStop(Avm1Asm& code, int nargs)
{
    code.push({Avm1Item::Int(nargs), Avm1Item::String("setInterval")}).op(Avm1Asm::CallFunction);
    code.op(Avm1Asm::Pop).op(Avm1Asm::Stop).end();
}

class IntervalTimerTest : public tarn::test::ScriptMovieFixture
{
protected:
    void SetUp() override
    {
        ScriptMovieFixture::SetUp();
        RecordedCalls().clear();
    }
    // Advances the root one 16 ms frame at a time and answers the frames (counted from 1) after
    // which a new trace line had appeared.
    std::vector<int> FramesWithTraces(const reel::smart_ptr<reel::root>& r, int frames)
    {
        std::vector<int> with;
        for (int i = 1; i <= frames; ++i)
        {
            const std::size_t before = Traced().size();
            r->advance(FRAME, false);
            if (Traced().size() != before)
                with.push_back(i);
        }
        return with;
    }
    as_value Native(reel::as_c_function_ptr native, const std::vector<as_value>& args)
    {
        return tarn::test::InvokeNative(Player.get_ptr(), native, as_value(), args);
    }
    reel::smart_ptr<reel::as_c_function> Recorder()
    {
        return new (swf::MEMHINT_DEFAULT) reel::as_c_function(Player.get_ptr(), tarn::test::RecordingNative);
    }
    reel::smart_ptr<reel::as_object> NewObject()
    {
        return new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr());
    }
};

TEST_F(IntervalTimerTest, FiresEverySeventhSixteenMillisecondFrameWithItsParameters)
{
    // function tick(a, b) { trace(a + b); }  setInterval(tick, 100, "a", "b");  stop();
    Avm1Asm tick;
    tick.push({Avm1Item::String("a")}).op(Avm1Asm::GetVariable).push({Avm1Item::String("b")});
    tick.op(Avm1Asm::GetVariable).op(Avm1Asm::Add2).op(Avm1Asm::Trace);
    Avm1Asm code;
    code.defineFunction("tick", {"a", "b"}, tick);
    code.push({Avm1Item::String("b"), Avm1Item::String("a"), Avm1Item::Int(100), Avm1Item::String("tick")})
        .op(Avm1Asm::GetVariable);
    callSetIntervalAndStop(code, 4);
    auto r = RunScript(code.bytes(), FRAME);
    ASSERT_TRUE(r);
    ASSERT_EQ(1, r->get_frame_listeners().size());
    // 200 frames are 3.2 s: the player collects on the way, and nothing holds the timer but the
    // root's list; it keeps its rhythm all the same.
    const std::vector<int> frames = FramesWithTraces(r, 200);
    std::vector<int> expected;
    for (int f = 7; f <= 200; f += 7)
        expected.push_back(f);
    EXPECT_EQ(expected, frames);
    for (const std::string& line : Traced())
        EXPECT_EQ("ab", line);
    EXPECT_EQ(1, r->get_frame_listeners().size());
    EXPECT_EQ(0, Movie(r)->get_environment()->get_stack_size());
}

TEST_F(IntervalTimerTest, ObjectAndMethodNameForm)
{
    // o = {name: "obj"}; o.Tick = function () { trace(this.name); }; setInterval(o, "TICK", 50);
    Avm1Asm body;
    body.push({Avm1Item::String("this")}).op(Avm1Asm::GetVariable).push({Avm1Item::String("name")});
    body.op(Avm1Asm::GetMember).op(Avm1Asm::Trace);
    Avm1Asm code;
    code.push({Avm1Item::String("o"), Avm1Item::String("name"), Avm1Item::String("obj"), Avm1Item::Int(1)})
        .op(Avm1Asm::InitObject)
        .op(Avm1Asm::SetVariable);
    code.push({Avm1Item::String("o")}).op(Avm1Asm::GetVariable).push({Avm1Item::String("Tick")});
    code.defineFunction("", {}, body).op(Avm1Asm::SetMember);
    code.push({Avm1Item::Int(50), Avm1Item::String("TICK"), Avm1Item::String("o")}).op(Avm1Asm::GetVariable);
    callSetIntervalAndStop(code, 3);
    auto r = RunScript(code.bytes(), FRAME);
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<int>{4, 8, 12}), FramesWithTraces(r, 12));
    EXPECT_EQ((std::vector<std::string>{"obj", "obj", "obj"}), Traced());
}

TEST_F(IntervalTimerTest, ClearedTimerStopsAndLeavesWithItsLastHolder)
{
    // n = 0; function tick() { n++; if (n == 3) clearInterval(t); }  t = setInterval(tick, 0);
    Avm1Asm tick;
    tick.push({Avm1Item::String("n"), Avm1Item::String("n")})
        .op(Avm1Asm::GetVariable)
        .op(Avm1Asm::Increment)
        .op(Avm1Asm::SetVariable);
    tick.push({Avm1Item::String("n")})
        .op(Avm1Asm::GetVariable)
        .push({Avm1Item::Int(3)})
        .op(Avm1Asm::Equals2)
        .op(Avm1Asm::Not)
        .ifTrue("done");
    tick.push({Avm1Item::String("t")}).op(Avm1Asm::GetVariable);
    tick.push({Avm1Item::Int(1), Avm1Item::String("clearInterval")}).op(Avm1Asm::CallFunction).op(Avm1Asm::Pop);
    tick.label("done");
    Avm1Asm code;
    code.push({Avm1Item::String("n"), Avm1Item::Int(0)}).op(Avm1Asm::SetVariable);
    code.defineFunction("tick", {}, tick);
    code.push({Avm1Item::String("t"), Avm1Item::Int(0), Avm1Item::String("tick")}).op(Avm1Asm::GetVariable);
    code.push({Avm1Item::Int(2), Avm1Item::String("setInterval")})
        .op(Avm1Asm::CallFunction)
        .op(Avm1Asm::SetVariable)
        .op(Avm1Asm::Stop)
        .end();
    auto r = RunScript(code.bytes(), FRAME);
    ASSERT_TRUE(r);
    as_value t;
    ASSERT_TRUE(Movie(r)->get_member("t", &t));
    ASSERT_NE(nullptr, t.to_object());
    EXPECT_TRUE(t.to_object()->is(37));
    reel::weak_ptr<reel::as_object> timer = t.to_object();
    t.set_undefined();

    // An interval of 0 is due at every advance.
    for (int i = 0; i < 10; ++i)
        r->advance(FRAME, false);
    EXPECT_EQ("3", Member(r, "n"));
    EXPECT_EQ(0, r->get_frame_listeners().size());
    // Clearing again changes nothing; the cleared timer is still a valid object.
    Native(reel::as_global_clearinterval, {as_value(timer.get_ptr())});
    ASSERT_NE(nullptr, timer.get_ptr());

    // Once the script lets go of it, the next collection frees it.
    Movie(r)->set_member("t", as_value());
    for (int i = 0; i < 150; ++i)
        r->advance(FRAME, false);
    EXPECT_EQ(nullptr, timer.get_ptr());
    EXPECT_EQ("3", Member(r, "n"));
}

TEST_F(IntervalTimerTest, CallsThatMakeNoTimer)
{
    auto r = RunScript(Avm1Asm().end().bytes(), FRAME);
    ASSERT_TRUE(r);
    auto f = Recorder();
    auto o = NewObject();
    o->set_member("m", as_value(f.get_ptr()));
    as_value null;
    null.set_as_object(nullptr);
    const std::vector<as_value> calls[] = {
        {as_value(f.get_ptr())},
        {as_value(o.get_ptr()), as_value("missing"), as_value(10)},
        {as_value(o.get_ptr()), as_value("m")},
        {as_value(o.get_ptr()), as_value(7), as_value(10)},
        {null, as_value("m"), as_value(10)},
        {as_value(5), as_value("m"), as_value(10)},
        {},
    };
    for (const auto& args : calls)
    {
        const as_value result = Native(reel::as_global_setinterval, args);
        EXPECT_TRUE(result.is_object());
        EXPECT_EQ(nullptr, result.to_object());
    }
    EXPECT_EQ(0, r->get_frame_listeners().size());

    const as_value timer = Native(reel::as_global_setinterval, {as_value(f.get_ptr()), as_value(10)});
    ASSERT_NE(nullptr, timer.to_object());
    for (const std::vector<as_value>& args :
         std::vector<std::vector<as_value>>{{as_value(5)}, {}, {timer, as_value(1)}, {as_value(o.get_ptr())}})
        Native(reel::as_global_clearinterval, args);
    EXPECT_EQ(1, r->get_frame_listeners().size());
    Native(reel::as_global_clearinterval, {timer});
    EXPECT_EQ(0, r->get_frame_listeners().size());

    // A timer leaves the list it joined, even once the player runs another movie.
    const as_value first = Native(reel::as_global_setinterval, {as_value(f.get_ptr()), as_value(10)});
    auto next = RunScript(Avm1Asm().end().bytes(), FRAME);
    ASSERT_TRUE(next);
    Native(reel::as_global_clearinterval, {first});
    EXPECT_EQ(0, r->get_frame_listeners().size());
}

TEST_F(IntervalTimerTest, ParametersThisAndUnorderedIntervals)
{
    auto r = RunScript(Avm1Asm().end().bytes(), FRAME);
    ASSERT_TRUE(r);
    auto f = Recorder();
    auto o = NewObject();
    o->set_member("m", as_value(f.get_ptr()));
    // A NaN interval never comes due; a negative one always does.
    Native(reel::as_global_setinterval, {as_value(f.get_ptr()), as_value("soon")});
    Native(reel::as_global_setinterval, {as_value(f.get_ptr()), as_value(-5), as_value("p"), as_value(7)});
    Native(reel::as_global_setinterval, {as_value(o.get_ptr()), as_value("M"), as_value(30), as_value("q")});
    r->advance(FRAME, false);
    r->advance(FRAME, false);
    ASSERT_EQ(3u, RecordedCalls().size());
    EXPECT_EQ(nullptr, RecordedCalls()[0].self);
    EXPECT_EQ((std::vector<std::string>{"p", "7"}), RecordedCalls()[0].args);
    EXPECT_EQ(nullptr, RecordedCalls()[1].self);
    EXPECT_EQ(o.get_ptr(), RecordedCalls()[2].self);
    EXPECT_EQ((std::vector<std::string>{"q"}), RecordedCalls()[2].args);
}

// The timer the first call of ClearAndStart clears, and the function of the timer it starts.
as_value s_toClear;
as_value s_toStart;

void ClearAndStart(const reel::fn_call& fn)
{
    tarn::test::RecordingNative(fn);
    if (s_toClear.is_undefined())
        return;
    reel::player* p = fn.m_env->get_player();
    tarn::test::InvokeNative(p, reel::as_global_clearinterval, as_value(), {s_toClear});
    tarn::test::InvokeNative(p, reel::as_global_setinterval, as_value(), {s_toStart, as_value(0), as_value("c")});
    s_toClear.set_undefined();
}

TEST_F(IntervalTimerTest, ChangesDuringAFrameKeepItsSnapshotAndEveryTimersTime)
{
    auto r = RunScript(Avm1Asm().end().bytes(), FRAME);
    ASSERT_TRUE(r);
    auto f = Recorder();
    reel::smart_ptr<reel::as_c_function> clearer =
        new (swf::MEMHINT_DEFAULT) reel::as_c_function(Player.get_ptr(), ClearAndStart);
    // a clears b and starts c (taking b's entry) on its first call; d comes due every third
    // frame, its time gathering also while the list changes under the frame's walk.
    Native(reel::as_global_setinterval, {as_value(clearer.get_ptr()), as_value(0), as_value("a")});
    s_toClear = Native(reel::as_global_setinterval, {as_value(f.get_ptr()), as_value(0), as_value("b")});
    Native(reel::as_global_setinterval, {as_value(f.get_ptr()), as_value(40), as_value("d")});
    s_toStart = as_value(f.get_ptr());
    std::vector<std::string> frames;
    for (int i = 0; i < 4; ++i)
    {
        RecordedCalls().clear();
        r->advance(FRAME, false);
        std::string calls;
        for (const tarn::test::RecordedCall& call : RecordedCalls())
            calls += call.args.empty() ? "?" : call.args[0];
        frames.push_back(calls);
    }
    s_toClear.set_undefined();
    s_toStart.set_undefined();
    EXPECT_EQ((std::vector<std::string>{"ab", "ac", "acd", "ac"}), frames);
}

TEST_F(IntervalTimerTest, WhatATimerHoldsSurvivesCollectionAndCycleCutting)
{
    auto r = RunScript(Avm1Asm().end().bytes(), FRAME);
    ASSERT_TRUE(r);
    auto f = Recorder();
    // A parameter that refers to itself and is reached only through the timer.
    auto param = NewObject();
    param->set_member("self", as_value(param.get_ptr()));
    const as_value timer =
        Native(reel::as_global_setinterval, {as_value(f.get_ptr()), as_value(0), as_value(param.get_ptr())});
    ASSERT_NE(nullptr, timer.to_object());
    for (int i = 0; i < 150; ++i)
        r->advance(FRAME, false);
    as_value self;
    ASSERT_TRUE(param->get_member("self", &self));
    EXPECT_EQ(param.get_ptr(), self.to_object()) << "the collection cut a cycle the timer still needs";

    // Cutting the cycles through the parameter leaves the number 0 in its place.
    reel::as_object::visited_set visited;
    timer.to_object()->clear_refs(&visited, param.get_ptr());
    RecordedCalls().clear();
    r->advance(FRAME, false);
    ASSERT_EQ(1u, RecordedCalls().size());
    EXPECT_EQ((std::vector<std::string>{"0"}), RecordedCalls()[0].args);
    Native(reel::as_global_clearinterval, {timer});
}

// A frame listener that records its advances and may change or destroy the list it is on.
class WalkProbe : public reel::as_object
{
public:
    WalkProbe(reel::player* p, char name, std::string* log) : as_object(p), m_name(name), m_log(log) {}
    void advance(float) override
    {
        *m_log += m_name;
        // A copy runs: the action may replace itself.
        if (const std::function<void()> action = m_action)
            action();
    }
    std::function<void()> m_action;

private:
    char m_name;
    std::string* m_log;
};

TEST_F(IntervalTimerTest, FrameWalkVisitsTheMembersItBeganWithWhateverHandlersDo)
{
    std::string log;
    auto probe = [&](char name) { return reel::smart_ptr<WalkProbe>(new (swf::MEMHINT_DEFAULT) WalkProbe(Player.get_ptr(), name, &log)); };
    reel::smart_ptr<WalkProbe> a = probe('a'), b = probe('b'), c = probe('c'), d = probe('d');

    // A handler removing a later member and adding a new one: the walk still visits the removed
    // member and not the new one; the next walk sees the change.
    reel::listener list;
    list.add(a.get_ptr());
    list.add(b.get_ptr());
    list.add(c.get_ptr());
    a->m_action = [&] {
        list.remove(b.get_ptr());
        list.add(d.get_ptr());
        a->m_action = nullptr;
    };
    list.advance(FRAME);
    EXPECT_EQ("abc", log);
    log.clear();
    list.advance(FRAME);
    EXPECT_EQ("adc", log) << "d takes the entry b left";

    // A handler destroying the list: the walk goes on over what the list held.
    log.clear();
    reel::listener* owned = new reel::listener();
    owned->add(a.get_ptr());
    owned->add(b.get_ptr());
    owned->add(c.get_ptr());
    a->m_action = [&] {
        delete owned;
        a->m_action = nullptr;
    };
    owned->advance(FRAME);
    EXPECT_EQ("abc", log);

    // A walk inside a walk, the inner one changing the list: both keep their own view.
    log.clear();
    reel::listener nested;
    nested.add(a.get_ptr());
    nested.add(b.get_ptr());
    a->m_action = [&] {
        a->m_action = [&] { nested.remove(b.get_ptr()); };
        nested.advance(FRAME);
        a->m_action = nullptr;
    };
    nested.advance(FRAME);
    EXPECT_EQ("aabb", log);
}

} // namespace
