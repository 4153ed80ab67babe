// Script objects: members and their attributes, watches, properties on prototypes, paths,
// prototype set-up, the Object methods, and the collection that frees unreachable cycles.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/script_heap.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_object;
using reel::as_value;
using reel::smart_ptr;
using tarn::test::RecordedCalls;
using tarn::test::Text;

// Counts its destructions and the notifications of member assignments.
class CountedObject : public as_object
{
public:
    explicit CountedObject(reel::player* owner) : as_object(owner) {}
    ~CountedObject() override { ++s_destroyed; }
    void notify_set_member(const reel::zu_stringi& name, const as_value& v) override
    {
        (void)v;
        m_notified.push_back(name.c_str());
    }

    // Static, because the count is read after the objects themselves are gone.
    static int s_destroyed;
    std::vector<std::string> m_notified;
};
int CountedObject::s_destroyed = 0;

// Adds counted objects, access to the heap and two readers of an object's members to the script
// fixture.
class ScriptObjectTest : public tarn::test::ReelScriptTest
{
protected:
    void SetUp() override
    {
        ReelScriptTest::SetUp();
        // The counter is shared by the tests of this process, so it starts from zero here.
        CountedObject::s_destroyed = 0;
    }
    smart_ptr<CountedObject> NewCounted() { return new (swf::MEMHINT_DEFAULT) CountedObject(Player.get_ptr()); }
    reel::script_heap* Heap() { return reel::get_script_heap(Player.get_ptr()); }

    // The names a for-in over the object would see.
    std::vector<std::string> Enumerated(as_object* object)
    {
        reel::as_environment env(Player.get_ptr());
        object->enumerate(&env);
        std::vector<std::string> names;
        // enumerate leaves the names on the environment's stack. Popping takes the newest first,
        // so the list runs opposite to the order of pushing; a test with several names should not
        // rely on the order.
        while (env.get_stack_size() > 0)
            names.push_back(Text(env.pop()));
        return names;
    }
    as_value Member(as_object* object, const char* name)
    {
        as_value out;
        // Whether the member was found is dropped here. A test that must tell a missing member
        // from an undefined one calls get_member itself.
        object->get_member(name, &out);
        return out;
    }
};

TEST_F(ScriptObjectTest, MembersIgnoreCaseAndKeepTheirFirstName)
{
    auto object = NewObject();
    object->set_member("Score", as_value(1));
    object->set_member("SCORE", as_value(2));
    EXPECT_EQ(2, Member(object.get_ptr(), "score").to_number());
    EXPECT_EQ(1, object->get_members().size());
    EXPECT_EQ(std::vector<std::string>{"Score"}, Enumerated(object.get_ptr()));
    // The key is the player's interned name.
    const reel::zu_stringi* key = object->get_members().begin()->first.m_string;
    EXPECT_TRUE(key->is_permanent());
    // This compares pointers, not texts: the key must be the very string the player hands out for
    // "Score", in the spelling of the first assignment.
    EXPECT_EQ(static_cast<const reel::zu_string*>(key), Player->get_const_string("Score"));

    as_value missing;
    EXPECT_FALSE(object->get_member("nothing", &missing));
    // A member named like the prototype link is an ordinary member.
    object->set_member("__proto__", as_value(3));
    EXPECT_EQ(nullptr, object->get_proto());
}

TEST_F(ScriptObjectTest, ReadOnlyAndHiddenMembers)
{
    auto object = NewCounted();
    as_value locked(5);
    // The flag is part of the value and goes into the member with it, so it has to be set before
    // set_member.
    locked.set_flags(as_value::READ_ONLY);
    object->set_member("locked", locked);
    as_value hidden(1);
    object->builtin_member("hidden", hidden);
    EXPECT_EQ(as_value::DONT_ENUM, hidden.get_flags()) << "builtin_member marks the caller's value";
    EXPECT_TRUE(Enumerated(object.get_ptr()) == std::vector<std::string>{"locked"});

    auto watcher = NewFunction(tarn::test::RecordingNative);
    ASSERT_TRUE(object->watch("locked", watcher.get_ptr(), as_value()));
    // The assignment that created the member has notified as well, so the list is emptied to leave
    // just the refused write below.
    object->m_notified.clear();
    // The write of 9 is refused: the member keeps its value 5 and its flag, although the incoming
    // value carries none. The watch and the notification still run.
    object->set_member("locked", as_value(9));
    EXPECT_EQ(5, Member(object.get_ptr(), "locked").to_number());
    EXPECT_EQ(as_value::READ_ONLY, object->find_own_member("locked")->get_flags());
    EXPECT_EQ(1u, RecordedCalls().size()) << "the watch runs although nothing is stored";
    EXPECT_EQ(std::vector<std::string>{"locked"}, object->m_notified);

    // Assigning a hidden member a value without flags makes it enumerable again.
    object->set_member("hidden", as_value(2));
    EXPECT_EQ(2u, Enumerated(object.get_ptr()).size());
}

TEST_F(ScriptObjectTest, WatchReceivesNameOldNewAndUser)
{
    auto object = NewObject();
    // A watcher with an answer of its own, 42, which differs from the values assigned below, so a
    // stored answer would show.
    auto watcher = NewFunction(tarn::test::FortyTwoNative);
    as_value result = Call(NewFunction(reel::as_object_watch).get_ptr(), object.get_ptr(),
                           {as_value("level"), as_value(watcher.get_ptr()), as_value("user")});
    EXPECT_TRUE(result.to_bool());

    // The first assignment creates the member, so the watcher sees undefined as the old value; the
    // second finds 1 there. The watch was set for "level" and also answers to "LEVEL".
    object->set_member("LEVEL", as_value(1));
    object->set_member("level", as_value(2));
    ASSERT_EQ(2u, RecordedCalls().size());
    EXPECT_EQ(object.get_ptr(), RecordedCalls()[0].self);
    EXPECT_EQ((std::vector<std::string>{"LEVEL", "undefined", "1", "user"}), RecordedCalls()[0].args) << "the name as assigned";
    EXPECT_EQ((std::vector<std::string>{"level", "1", "2", "user"}), RecordedCalls()[1].args);
    // What the watch answers (42) is not what is stored.
    EXPECT_EQ(2, Member(object.get_ptr(), "level").to_number());

    auto unwatch = NewFunction(reel::as_object_unwatch);
    // The name is matched without regard to case, so "Level" removes the watch. The second call
    // finds nothing left to remove and answers false.
    EXPECT_TRUE(Call(unwatch.get_ptr(), object.get_ptr(), {as_value("Level")}).to_bool());
    EXPECT_FALSE(Call(unwatch.get_ptr(), object.get_ptr(), {as_value("level")}).to_bool());
    object->set_member("level", as_value(3));
    EXPECT_EQ(2u, RecordedCalls().size());

    // Too few arguments, or no function: false.
    auto watch = NewFunction(reel::as_object_watch);
    EXPECT_FALSE(Call(watch.get_ptr(), object.get_ptr(), {as_value("a")}).to_bool());
    EXPECT_FALSE(Call(watch.get_ptr(), object.get_ptr(), {as_value("a"), as_value(1)}).to_bool());

    // A watch does not keep its function alive; once it is gone the watch calls nothing.
    {
        auto temporary = NewFunction(tarn::test::RecordingNative);
        object->watch("gone", temporary.get_ptr(), as_value());
    }
    // Leaving the block drops just the test's reference; the heap has one too. The function goes
    // only when a collection finds it unreachable: set_as_garbage marks first, then clear_garbage
    // frees what was not reached.
    Heap()->set_as_garbage();
    Heap()->clear_garbage();
    object->set_member("gone", as_value(1));
    // The count is still the 2 from before unwatch, so the dead watcher was not called, yet the
    // assignment itself is stored.
    EXPECT_EQ(2u, RecordedCalls().size());
    EXPECT_EQ(1, Member(object.get_ptr(), "gone").to_number());
}

TEST_F(ScriptObjectTest, PropertiesBindToTheObjectAsked)
{
    auto proto = NewObject();
    auto object = NewCounted();
    object->set_proto(proto.get_ptr());
    auto add = NewFunction(reel::as_object_addproperty);
    auto getter = NewFunction(tarn::test::FortyTwoNative);
    auto setter = NewFunction(tarn::test::RecordingNative);

    // A getter alone is not enough: with two arguments the call answers false and leaves no member
    // behind.
    EXPECT_FALSE(Call(add.get_ptr(), proto.get_ptr(), {as_value("size"), as_value(getter.get_ptr())}).to_bool());
    EXPECT_EQ(0, proto->get_members().size());
    EXPECT_TRUE(Call(add.get_ptr(), proto.get_ptr(),
                     {as_value("size"), as_value(getter.get_ptr()), as_value(setter.get_ptr())})
                    .to_bool());
    EXPECT_TRUE(Enumerated(proto.get_ptr()).empty()) << "a property added this way is hidden";

    as_value size;
    // The property lives on the prototype, but the value handed out is bound to the object that
    // was asked. It is still a property at this point; the getter runs when to_number needs a
    // result.
    ASSERT_TRUE(object->get_member("size", &size));
    ASSERT_TRUE(size.is_property());
    EXPECT_EQ(object.get_ptr(), size.get_property_target());
    EXPECT_EQ(42, size.to_number());
    // One call in all: fetching the member and asking for its target did not run the getter. Its
    // this is the object, not the prototype.
    ASSERT_EQ(1u, RecordedCalls().size());
    EXPECT_EQ(object.get_ptr(), RecordedCalls()[0].self);

    // Assigning a member that holds a property runs the setter: no watch, no notification.
    Call(add.get_ptr(), object.get_ptr(), {as_value("own"), as_value(getter.get_ptr()), as_value(setter.get_ptr())});
    auto watcher = NewFunction(tarn::test::RecordingNative);
    object->watch("own", watcher.get_ptr(), as_value());
    // Drops the getter's call from above, so that what follows is counted alone.
    RecordedCalls().clear();
    object->m_notified.clear();
    object->set_member("own", as_value("v"));
    // Setter and watcher both record into the same list, so a watch that ran would make this 2.
    // The single argument "v" also points to the setter, since a watcher receives four.
    ASSERT_EQ(1u, RecordedCalls().size());
    EXPECT_EQ(std::vector<std::string>{"v"}, RecordedCalls()[0].args);
    EXPECT_TRUE(object->m_notified.empty());
    // The setter took the text; the member was not overwritten by it.
    EXPECT_TRUE(object->find_own_member("own")->is_property());
}

TEST_F(ScriptObjectTest, ObjectMethodsComeBeforeOwnMembers)
{
    auto object = NewObject();
    object->set_member("watch", as_value(1));
    as_value watch;
    // The stored 1 is hidden by the built-in method of the same name, so reading gives a function.
    ASSERT_TRUE(object->get_member("watch", &watch));
    EXPECT_TRUE(watch.is_function());
    auto has_own = NewFunction(reel::as_object_hasownproperty);
    // The own-property check looks at stored members, so it finds the "watch" that reading cannot
    // reach. "unwatch" exists just as a built-in method and does not count, and a call without a
    // name answers false.
    EXPECT_TRUE(Call(has_own.get_ptr(), object.get_ptr(), {as_value("WATCH")}).to_bool());
    EXPECT_FALSE(Call(has_own.get_ptr(), object.get_ptr(), {as_value("unwatch")}).to_bool());
    EXPECT_FALSE(Call(has_own.get_ptr(), object.get_ptr(), {}).to_bool());

    // The Object constructor makes a plain object of the caller's player.
    auto ctor = NewFunction(reel::as_global_object_ctor);
    as_value made = Call(ctor.get_ptr(), nullptr, {as_value(1)});
    ASSERT_TRUE(made.to_object());
    EXPECT_EQ(Player.get_ptr(), made.to_object()->get_player());
    // The link is to the very function object that was called; another native function object does
    // not match.
    EXPECT_TRUE(made.to_object()->is_instance_of(ctor.get_ptr()));
    auto other = NewFunction(tarn::test::RecordingNative);
    EXPECT_FALSE(made.to_object()->is_instance_of(other.get_ptr()));
}

TEST_F(ScriptObjectTest, FindTargetPaths)
{
    auto root = NewObject();
    auto a = NewObject();
    auto b = NewObject();
    root->set_member("a", as_value(a.get_ptr()));
    a->set_member("b", as_value(b.get_ptr()));
    // These plain objects get their parent link as an ordinary member named "..", so "b/.." steps
    // from b back to a.
    a->set_member("..", as_value(root.get_ptr()));
    b->set_member("..", as_value(a.get_ptr()));
    b->set_member("n", as_value(3));
    Heap()->set_root_movie(root.get_ptr());

    struct Case
    {
        const char* path;
        as_object* expected;
    };
    // The paths are resolved starting at a, and the empty path is a itself. "b//a/b" reaches b
    // although b has no member "a": after the double slash the rest is taken from the root again.
    // "b.n" gives null because n holds a number, not an object.
    const Case cases[] = {
        {"", a.get_ptr()},          {"b", b.get_ptr()},       {"B", b.get_ptr()},     {"b/", b.get_ptr()},
        {"/", root.get_ptr()},      {"/a", a.get_ptr()},      {"/a/b", b.get_ptr()},  {"/a.b", b.get_ptr()},
        {"b/..", a.get_ptr()},      {"../a", a.get_ptr()},    {"b//a/b", b.get_ptr()}, {"b.n", nullptr},
        {"missing", nullptr},       {"b/missing/x", nullptr}, {"..", root.get_ptr()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, a->find_target(c.path));
    }
    // Given a value, a text is resolved as a path, an object is returned as it is, and a number
    // names no target.
    EXPECT_EQ(b.get_ptr(), a->find_target(as_value("b")));
    EXPECT_EQ(root.get_ptr(), a->find_target(as_value(root.get_ptr())));
    EXPECT_EQ(nullptr, a->find_target(as_value(1)));
    // An absolute path starts at the heap's root movie, so without one even "/" leads nowhere.
    Heap()->set_root_movie(nullptr);
    EXPECT_EQ(nullptr, a->find_target("/"));
}

TEST_F(ScriptObjectTest, CreateProtoCopiesWhatTheObjectLacks)
{
    auto ctor = NewFunction(tarn::test::RecordingNative);
    as_object* proto_of_ctor = ctor->get_prototype();
    proto_of_ctor->set_member("shared", as_value(1));
    proto_of_ctor->set_member("mine", as_value(2));
    auto inner = NewFunction(tarn::test::RecordingNative);
    // A constructor on the prototype itself, to show below where it ends up in the new link.
    proto_of_ctor->set_ctor(as_value(inner.get_ptr()));

    auto object = NewObject();
    object->set_member("mine", as_value(7));
    // create_proto puts a new link object between the two: object gets ctor as its constructor,
    // and the link gets inner, the one the prototype carried. Following the constructors thus
    // reads ctor, then inner.
    as_object* made = object->create_proto(as_value(ctor.get_ptr()));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, object->get_proto());
    EXPECT_EQ(1, Member(object.get_ptr(), "shared").to_number());
    EXPECT_EQ(7, Member(object.get_ptr(), "mine").to_number()) << "the object's own member wins";
    as_value c;
    ASSERT_TRUE(object->get_ctor(&c));
    EXPECT_EQ(ctor.get_ptr(), c.to_object());
    ASSERT_TRUE(made->get_ctor(&c));
    EXPECT_EQ(inner.get_ptr(), c.to_object());
    EXPECT_TRUE(object->is_instance_of(ctor.get_ptr()));

    // A constructor without a "prototype" object only sets the constructor and the new link.
    auto plain = NewObject();
    auto bare = NewObject();
    EXPECT_NE(nullptr, bare->create_proto(as_value(plain.get_ptr())));
    EXPECT_EQ(0, bare->get_members().size());
    EXPECT_FALSE(bare->get_ctor(&c)) << "a plain object is not a function";
}

TEST_F(ScriptObjectTest, ClearRefsCutsTheCycleThroughTheTarget)
{
    auto a = NewCounted();
    auto b = NewCounted();
    a->set_member("next", as_value(b.get_ptr()));
    b->set_member("back", as_value(a.get_ptr()));
    b->set_member("self", as_value(b.get_ptr()));
    as_object::visited_set visited;
    // The walk starts at a, follows "next" to b and clears "back", which refers to a. Both "next"
    // and "self" refer to b and stay; the visited set ends the walk when "self" leads to b again.
    a->clear_refs(&visited, a.get_ptr());
    EXPECT_TRUE(Member(b.get_ptr(), "back").is_undefined());
    EXPECT_EQ(b.get_ptr(), Member(a.get_ptr(), "next").to_object());
    EXPECT_EQ(2, visited.size()) << "each object is visited once";
}

TEST_F(ScriptObjectTest, CollectionFreesUnreachableCycles)
{
    // What the global object holds from the start (the Math object) stays with it.
    Heap()->set_as_garbage();
    Heap()->clear_garbage();
    // Counted after a collection instead of written as a number, so the checks below hold whatever
    // the global object starts with.
    const int resident = Heap()->size();
    {
        // Two cycles of the same shape: a and b are reachable from nowhere after the block, while
        // the second pair hangs from the global object.
        auto a = NewCounted();
        auto b = NewCounted();
        a->set_member("b", as_value(b.get_ptr()));
        b->set_member("a", as_value(a.get_ptr()));
        auto kept = NewCounted();
        auto kept_child = NewCounted();
        kept->set_member("child", as_value(kept_child.get_ptr()));
        kept_child->set_member("parent", as_value(kept.get_ptr()));
        Global()->set_member("kept", as_value(kept.get_ptr()));
    }
    EXPECT_EQ(0, CountedObject::s_destroyed) << "the cycle keeps itself alive";
    Heap()->set_as_garbage();
    Heap()->clear_garbage();
    // Just a and b are gone. Reference counts alone could not free them, as each is held by the
    // other.
    EXPECT_EQ(2, CountedObject::s_destroyed);
    // A bare pointer, so the test adds no reference of its own; it is valid only while the global
    // member holds the object.
    as_object* kept = Member(Global(), "kept").to_object();
    ASSERT_NE(nullptr, kept);
    EXPECT_NE(nullptr, Member(kept, "child").to_object());
    // Reachable objects stay in the heap: the resident ones and the kept pair.
    EXPECT_EQ(resident + 2, Heap()->size());

    // Once unreachable, the kept pair goes at the next collection.
    Global()->set_member("kept", as_value());
    Heap()->set_as_garbage();
    Heap()->clear_garbage();
    EXPECT_EQ(4, CountedObject::s_destroyed);
    EXPECT_EQ(resident, Heap()->size());
}

TEST_F(ScriptObjectTest, LongChainsAreMarkedAndFreedWithoutDeepRecursion)
{
    // Long enough that marking or destroying with one nested call per link would go about 100000
    // calls deep and risk exhausting the stack.
    const int length = 100000;
    Heap()->set_as_garbage();
    Heap()->clear_garbage();
    const int resident = Heap()->size();
    {
        smart_ptr<as_object> head = NewCounted();
        Global()->set_member("list", as_value(head.get_ptr()));
        as_object* tail = head.get_ptr();
        // Starts at 1 because the head is already the first object: 1 + 99999 makes 100000.
        for (int i = 1; i < length; ++i)
        {
            smart_ptr<as_object> next = NewCounted();
            tail->set_member("next", as_value(next.get_ptr()));
            // The bare pointer outlives the smart pointer of this pass, because the previous
            // object's "next" member now holds the new one.
            tail = next.get_ptr();
        }
        // Closes the chain into a ring, so that dropping the global member later does not free it
        // by reference counts; it takes a collection.
        tail->set_member("next", as_value(head.get_ptr()));
    }
    Heap()->set_as_garbage();
    Heap()->clear_garbage();
    // The whole ring is reachable through "list", so marking has to get to its far end: one missed
    // object would be freed and counted here.
    EXPECT_EQ(0, CountedObject::s_destroyed);
    EXPECT_EQ(length + resident, Heap()->size());
    // This was the one way in from the global object, so the next collection has to free the whole
    // ring.
    Global()->set_member("list", as_value());
    Heap()->set_as_garbage();
    Heap()->clear_garbage();
    EXPECT_EQ(length, CountedObject::s_destroyed);
    EXPECT_EQ(resident, Heap()->size());
}

TEST_F(ScriptObjectTest, FunctionPrototypeMemberAndDump)
{
    auto f = NewFunction(tarn::test::RecordingNative);
    EXPECT_STREQ("function", as_value(f.get_ptr())._typeof());
    as_value proto;
    ASSERT_TRUE(f->get_member("PROTOTYPE", &proto));
    EXPECT_EQ(f->get_prototype(), proto.to_object());
    auto replacement = NewObject();
    // The name "prototype" is handled apart: the assignment changes what get_prototype answers and
    // stores no member, hence the 0 members below. A value that is no object, such as 1, leaves
    // the function without a prototype.
    f->set_member("prototype", as_value(replacement.get_ptr()));
    EXPECT_EQ(replacement.get_ptr(), f->get_prototype());
    f->set_member("prototype", as_value(1));
    EXPECT_EQ(nullptr, f->get_prototype());
    EXPECT_EQ(0, f->get_members().size());

    auto object = NewObject();
    object->set_member("text", as_value("hello"));
    object->set_member("f", as_value(f.get_ptr()));
    // The function has let go of this object by now; the test's own smart pointer keeps it alive
    // for use as a prototype.
    object->set_proto(replacement.get_ptr());
    testing::internal::CaptureStdout();
    object->dump();
    // Capturing ends before the checks, so that their own failure messages reach the real output.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("  text: hello\n"));
    // The address differs from run to run, so the match stops right after "0x".
    EXPECT_NE(std::string::npos, out.find("  f: <as_c_function 0x"));
    EXPECT_NE(std::string::npos, out.find("    *** object 0x")) << "the prototype, indented further";
}

} // namespace
