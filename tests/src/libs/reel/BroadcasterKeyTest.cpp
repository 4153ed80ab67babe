// AsBroadcaster and Key: broadcasts from scripts (re-entered broadcasts queued in order with
// their own arguments and the stack left balanced), the "_listeners" list's members, and the Key
// object following the player's key events with its listeners and the messages of bad calls.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_broadcaster.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_key.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/BuiltinClassFixture.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_value;
using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;

// Script text and C++ checks share names here: Broadcaster() stores b, l1 and l2 as variables of
// the main movie, and Object() reads the same names back once Stage() has run the code.
class BroadcasterKeyTest : public tarn::test::BuiltinClassFixture
{
protected:
    // b is a broadcaster; l1 and l2 are its listeners, in that order.
    static Avm1Asm Broadcaster()
    {
        // The result is a prologue. A test appends its own actions to it before staging, or stages
        // it as it is.
        Avm1Asm code;
        New(code, "b", "Object", {});
        // The call is spelled out because Call() takes only literal arguments, and here the
        // argument is the value of the variable b. CallMethod wants the arguments lowest, then
        // their count, the object and the method name on top.
        Get(code, "b");
        code.push({Avm1Item::Int(1)});
        Get(code, "AsBroadcaster").push({Avm1Item::String("initialize")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Pop);
        New(code, "l1", "Object", {});
        New(code, "l2", "Object", {});
        // Delivery follows the order of adding, so swapping these names would change the traces
        // and the list positions that the tests expect.
        for (const char* l : {"l1", "l2"})
        {
            Get(code, l);
            code.push({Avm1Item::Int(1)});
            Get(code, "b").push({Avm1Item::String("addListener")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Pop);
        }
        return code;
    }
    reel::as_object* Object(const reel::smart_ptr<reel::root>& r, const char* name)
    {
        return MemberOf(as_value(Movie(r)), name).to_object();
    }
};

TEST_F(BroadcasterKeyTest, ReenteredBroadcastIsQueuedAndStackStaysBalanced)
{
    Avm1Asm code = Broadcaster();
    // l1.onFirst(x): traces, then broadcasts onSecond("y", "z") on the same broadcaster.
    Avm1Asm first1;
    // The inner broadcast starts while onFirst is still being delivered and l2 has not had it yet.
    // Run at once, it would trace "l1 second yz" ahead of "l2 first x"; the expected order shows
    // that it waits for the outer one to finish.
    TraceWith(first1, "l1 first ", "x");
    Call(first1, "b", "broadcastMessage", {Avm1Item::String("onSecond"), Avm1Item::String("y"), Avm1Item::String("z")})
        .op(Avm1Asm::Pop);
    Method(code, "l1", "onFirst", {"x"}, first1);
    Avm1Asm first2;
    TraceWith(first2, "l2 first ", "x");
    // The name differs in case from the broadcast "onFirst", yet l2 is expected to be called, so
    // listener methods are found without regard to case.
    Method(code, "l2", "ONFIRST", {"x"}, first2);
    for (const char* l : {"l1", "l2"})
    {
        Avm1Asm second;
        // Both parameters are joined to the text: with p "y" and q "z", l1 traces "l1 second yz".
        // Had the queued broadcast picked up the outer call's arguments, "x" would show up here
        // instead.
        second.push({Avm1Item::String(std::string(l) + " second ")});
        Get(second, "p");
        second.op(Avm1Asm::Add2);
        Get(second, "q");
        second.op(Avm1Asm::Add2).op(Avm1Asm::Trace);
        Method(code, l, "onSecond", {"p", "q"}, second);
    }
    // A marker under the call: it is still on top once the call's result is popped.
    code.push({Avm1Item::String("marker")});
    Call(code, "b", "broadcastMessage", {Avm1Item::String("onFirst"), Avm1Item::String("x")}).op(Avm1Asm::Pop);
    // Trace prints whatever is on top of the stack. An argument left behind by the broadcasts
    // would be printed in place of "marker", and a value too many taken off would lose it.
    code.op(Avm1Asm::Trace);
    // A name no listener has is skipped; no argument at all delivers nothing.
    Call(code, "b", "broadcastMessage", {Avm1Item::String("onNothing")}).op(Avm1Asm::Pop);
    code.push({Avm1Item::String("marker2")});
    // With a count of 0 there is not even an event name to take, so the call must still leave
    // exactly one result for Pop, or "marker2" would not be what is traced next.
    Call(code, "b", "broadcastMessage", {}).op(Avm1Asm::Pop);
    code.op(Avm1Asm::Trace);
    auto r = Stage(code);
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"l1 first x", "l2 first x", "l1 second yz", "l2 second yz", "marker",
                                        "marker2"}),
              Traced());
    reel::as_object* list = MemberOf(as_value(Object(r, "b")), "_listeners").to_object();
    // The type test comes before the static_cast to as_listener, which checks nothing itself.
    ASSERT_TRUE(list && list->is(30));
    auto* listeners = static_cast<reel::as_listener*>(list);
    // Once the outermost broadcast has returned, the queue must be drained and the delivering
    // state reset; otherwise a later broadcast would be queued as if it were nested.
    EXPECT_FALSE(listeners->is_delivering());
    EXPECT_EQ(0, listeners->pending_count());
}

TEST_F(BroadcasterKeyTest, ListenersListShowsLiveListenersOnly)
{
    auto r = Stage(Broadcaster());
    ASSERT_TRUE(r);
    reel::as_object* b = Object(r, "b");
    ASSERT_TRUE(b);
    // The list is fetched once and read again after each change below, so its length and positions
    // have to reflect the current listeners.
    const as_value list = MemberOf(as_value(b), "_listeners");
    EXPECT_EQ(2.0, MemberOf(list, "length").to_number());
    EXPECT_EQ(Object(r, "l2"), MemberOf(list, "1").to_object());
    // A name that is not a number reads as the first listener, while position 2, one past the
    // last, gives no object.
    EXPECT_EQ(Object(r, "l1"), MemberOf(list, "foo").to_object());
    EXPECT_EQ(nullptr, MemberOf(list, "2").to_object());
    // No Object methods, no members of its own.
    EXPECT_FALSE(MemberOf(list, "watch").is_function());

    // Both methods are read from b itself, where the script's initialize call made them available,
    // and are then invoked with b as their "this".
    as_value add = MemberOf(as_value(b), "addListener");
    as_value remove = MemberOf(as_value(b), "removeListener");
    ASSERT_TRUE(add.is_function() && remove.is_function());
    // Twice the same object keeps one entry; a listener that dies drops out.
    tarn::test::Invoke(Player.get_ptr(), add.to_function(), as_value(b), {as_value(Object(r, "l1"))});
    {
        // This smart pointer is the only thing meant to keep the object alive. The list must not
        // hold its listeners, so the end of the block destroys the object and the length falls
        // from 3 to 2.
        reel::smart_ptr<reel::as_object> temporary = new (swf::MEMHINT_DEFAULT) reel::as_object(nullptr);
        tarn::test::Invoke(Player.get_ptr(), add.to_function(), as_value(b), {as_value(temporary.get_ptr())});
        // The three are l1, l2 and the temporary; adding l1 again above did not count.
        EXPECT_EQ(3.0, MemberOf(list, "length").to_number());
    }
    EXPECT_EQ(2.0, MemberOf(list, "length").to_number());
    tarn::test::Invoke(Player.get_ptr(), remove.to_function(), as_value(b), {as_value(Object(r, "l1"))});
    // Neither a number nor an empty argument list names a listener, so only the removal of l1
    // shows in the length, which goes from 2 to 1.
    tarn::test::Invoke(Player.get_ptr(), remove.to_function(), as_value(b), {as_value(5)});
    tarn::test::Invoke(Player.get_ptr(), remove.to_function(), as_value(b), {});
    EXPECT_EQ(1.0, MemberOf(list, "length").to_number());
    // Positions close up after a removal: l2 was at 1 and is now at 0.
    EXPECT_EQ(Object(r, "l2"), MemberOf(list, "0").to_object());

    // Enumeration pushes the positions.
    reel::as_environment env(Player.get_ptr());
    // With one listener left, a single value is pushed, its position 0.
    list.to_object()->enumerate(&env);
    ASSERT_EQ(1, env.get_stack_size());
    EXPECT_EQ(0.0, env.top(0).to_number());
}

TEST_F(BroadcasterKeyTest, InitializeNeedsExactlyOneObject)
{
    // An empty script is enough, as the test needs just a player with its globals and calls
    // initialize from C++.
    auto r = Stage(Avm1Asm());
    ASSERT_TRUE(r);
    const as_value init = MemberOf(GlobalMember("AsBroadcaster"), "initialize");
    ASSERT_TRUE(init.is_function());
    reel::smart_ptr<reel::as_object> o = new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr());
    // No argument, two objects, a number and a null object: a wrong count is refused even when the
    // arguments are good, and a right count is refused when the argument is no object.
    const std::vector<std::vector<as_value>> refused = {{}, {as_value(o.get_ptr()), as_value(o.get_ptr())},
                                                         {as_value(5)}, {as_value(static_cast<reel::as_object*>(nullptr))}};
    for (const auto& args : refused)
    {
        tarn::test::Invoke(Player.get_ptr(), init.to_function(), GlobalMember("AsBroadcaster"), args);
        EXPECT_TRUE(MemberOf(as_value(o.get_ptr()), "_listeners").is_undefined()) << args.size();
    }
    tarn::test::Invoke(Player.get_ptr(), init.to_function(), GlobalMember("AsBroadcaster"), {as_value(o.get_ptr())});
    const as_value first = MemberOf(as_value(o.get_ptr()), "_listeners");
    EXPECT_TRUE(first.to_object() && first.to_object()->is(30));
    EXPECT_TRUE(MemberOf(as_value(o.get_ptr()), "broadcastMessage").is_function());
    // Written as ordinary members: a second initialize replaces the list.
    tarn::test::Invoke(Player.get_ptr(), init.to_function(), GlobalMember("AsBroadcaster"), {as_value(o.get_ptr())});
    EXPECT_NE(first.to_object(), MemberOf(as_value(o.get_ptr()), "_listeners").to_object());
    // A broadcaster method called on an object without a list does nothing.
    Native(reel::as_broadcast_sendmessage, as_value(o.get_ptr()), {});
    // Here "this" is a number and has no members to search for a list. Nothing is asserted
    // afterwards; the call only has to return.
    Native(reel::as_broadcast_addlistener, as_value(5), {as_value(o.get_ptr())});
}

// The built-in methods are shared by every player and outlive each. What a movie's script puts
// on one (here createEmptyMovieClip made a broadcaster, an object and a text of the movie's own
// string table) is let go with that movie's player: nothing of a released player stays held.
TEST_F(BroadcasterKeyTest, WhatAScriptGaveABuiltInMethodGoesWithItsPlayer)
{
    Avm1Asm code;
    // The variable resolves to the built-in function object itself, so initialize gives that
    // shared object the broadcaster members.
    Get(code, "createEmptyMovieClip");
    code.push({Avm1Item::Int(1)});
    Get(code, "AsBroadcaster").push({Avm1Item::String("initialize")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Pop);
    Call(code, "createEmptyMovieClip", "addListener", {Avm1Item::String("unused")}).op(Avm1Asm::Pop);
    New(code, "o", "Object", {});
    // SetMember() of the fixture takes a literal value, so the store is written out to pass the
    // object in the variable o.
    Get(code, "createEmptyMovieClip").push({Avm1Item::String("kept")});
    Get(code, "o").op(Avm1Asm::SetMember);
    SetMember(code, "createEmptyMovieClip", "text", Avm1Item::String("a text of this movie"));
    SetMember(code, "createEmptyMovieClip.prototype", "shared", Avm1Item::Int(7));
    auto r = Stage(code);
    ASSERT_TRUE(r);
    as_value native;
    // The built-in table yields the same object the script changed, and the test keeps it past the
    // end of the player to look at it again.
    ASSERT_TRUE(reel::get_builtin(reel::BUILTIN_MOVIECLIP, "createEmptyMovieClip", &native));
    // Weak pointers watch the list and the object without keeping them alive; strong ones would
    // make the checks after the release fail.
    reel::weak_ptr<reel::as_object> list;
    list = MemberOf(native, "_listeners").to_object();
    reel::weak_ptr<reel::as_object> kept;
    kept = MemberOf(native, "kept").to_object();
    // Seen alive first, so that the null pointers below can only mean a release and not a value
    // that never arrived.
    ASSERT_TRUE(list.get_ptr() && list.get_ptr()->is(30));
    ASSERT_EQ(Object(r, "o"), kept.get_ptr());
    EXPECT_EQ("a text of this movie", std::string(MemberOf(native, "text").to_string()));
    EXPECT_EQ(7.0, MemberOf(MemberOf(native, "prototype"), "shared").to_number());

    // The test gives up its references to the movie and then to the player, which lets the player
    // end and triggers the clean-up being checked.
    r = nullptr;
    Player = nullptr;
    EXPECT_EQ(nullptr, list.get_ptr());
    EXPECT_EQ(nullptr, kept.get_ptr());
    EXPECT_FALSE(native.to_object()->has_script_state());
    EXPECT_TRUE(MemberOf(native, "text").is_undefined());
    EXPECT_TRUE(MemberOf(MemberOf(native, "prototype"), "shared").is_undefined());
    // addListener had come from initialize, so it has to go along with the members set by name.
    EXPECT_TRUE(MemberOf(native, "addListener").is_undefined());
}

TEST_F(BroadcasterKeyTest, KeyFollowsThePlayersKeyEvents)
{
    Avm1Asm code;
    New(code, "l", "Object", {});
    Avm1Asm down;
    // getCode leaves the key code on the stack below "down ". The swap puts the text underneath,
    // so that Add2 gives "down 37" and not "37down ".
    Call(down, "Key", "getCode", {});
    down.push({Avm1Item::String("down ")}).op(0x4D /* StackSwap */).op(Avm1Asm::Add2).op(Avm1Asm::Trace);
    Method(code, "l", "onKeyDown", {}, down);
    Avm1Asm up;
    up.push({Avm1Item::String("up")}).op(Avm1Asm::Trace);
    Method(code, "l", "onKeyUp", {}, up);
    Get(code, "l");
    code.push({Avm1Item::Int(1)});
    Get(code, "Key").push({Avm1Item::String("addListener")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Pop);
    // Before the first key event there is no last key, so getAscii is undefined, whereas isDown
    // already answers false.
    Call(code, "Key", "getAscii", {}).op(Avm1Asm::Trace);
    Call(code, "Key", "isDown", {Avm1Item::Int(37)}).op(Avm1Asm::Trace);
    auto r = Stage(code);
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"undefined", "false"}), Traced());
    // Cleared so that the last trace check sees nothing but what the key events caused.
    Traced().clear();

    const as_value key = GlobalMember("Key");
    ASSERT_TRUE(key.to_object() && key.to_object()->is(15));
    auto* k = static_cast<reel::as_key*>(key.to_object());
    Player->notify_key_event(37, true);
    EXPECT_TRUE(Native(reel::key_is_down, key, {as_value(37)}).to_bool());
    // A fractional code is cut to its whole part: 37.9 asks about key 37.
    EXPECT_TRUE(Native(reel::key_is_down, key, {as_value(37.9)}).to_bool());
    EXPECT_FALSE(Native(reel::key_is_toggled, key, {}).to_bool());
    Player->notify_key_event(37, false);
    EXPECT_FALSE(k->is_key_down(37));
    // Releasing a key does not forget it: getCode still gives the last key pressed.
    EXPECT_EQ(37.0, Native(reel::key_get_code, key, {}).to_number());
    Player->notify_key_event(65, true);
    EXPECT_EQ("A", tarn::test::Text(Native(reel::key_get_ascii, key, {})));
    // Codes outside 0 .. 222 change nothing and reach nobody.
    Player->notify_key_event(223, true);
    Player->notify_key_event(-1, true);
    EXPECT_EQ(65, k->get_last_key_pressed());
    EXPECT_FALSE(k->is_key_down(223));
    // Key 65 is never released, so it has no "up" line, and 223 and -1 add none.
    EXPECT_EQ((std::vector<std::string>{"down 37", "up", "down 65"}), Traced());
    // Constants are ordinary members.
    EXPECT_EQ(37.0, MemberOf(key, "LEFT").to_number());
    EXPECT_EQ(46.0, MemberOf(key, "deleteKey").to_number());
}

TEST_F(BroadcasterKeyTest, KeyCallsWithoutArgumentsLogAndChangeNothing)
{
    auto r = Stage(Avm1Asm());
    ASSERT_TRUE(r);
    const as_value key = GlobalMember("Key");
    // A missing argument gives undefined and not false, so it can be told apart from a key that is
    // up.
    EXPECT_TRUE(Native(reel::key_is_down, key, {}).is_undefined());
    Native(reel::key_add_listener, key, {});
    Native(reel::key_add_listener, key, {as_value(5)});
    Native(reel::key_remove_listener, key, {});
    EXPECT_TRUE(Log.Contains("key_is_down needs one argument (the key code)\n"));
    EXPECT_TRUE(Log.Contains("key_add_listener needs one argument (the listener object)\n"));
    EXPECT_TRUE(Log.Contains("key_add_listener passed a NULL object; ignored\n"));
    EXPECT_TRUE(Log.Contains("key_remove_listener needs one argument (the listener object)\n"));
    // None of the calls above, the number 5 included, may have left an entry in the list.
    EXPECT_EQ(0, static_cast<reel::as_key*>(key.to_object())->listener_count());
    // On anything but the Key object the methods answer nothing.
    EXPECT_TRUE(Native(reel::key_get_code, as_value(3), {}).is_undefined());
    // The argument is valid here, so the undefined result comes from the wrong "this" alone.
    EXPECT_TRUE(Native(reel::key_is_down, as_value(3), {as_value(1)}).is_undefined());

    // Without the Key built-in the player says so.
    reel::script_heap* heap = reel::get_script_heap(Player.get_ptr());
    ASSERT_TRUE(heap);
    // Key is an ordinary global that can be overwritten. The player must notice that a number has
    // taken its place and log that, not use it as the Key object. This stays last because the Key
    // object is gone from the globals afterwards.
    heap->get_global()->set_member(reel::zu_stringi("Key"), as_value(4));
    Player->notify_key_event(40, true);
    EXPECT_TRUE(Log.Contains("reel::notify_key_event(): no Key built-in\n"));
}

} // namespace
