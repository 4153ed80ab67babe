// The script environment: the value stack, locals and their barriers, the order in which a name
// is looked up, paths, and the cutting of references through an environment.

#include <string>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/script_heap.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_environment;
using reel::as_object;
using reel::as_value;
using reel::with_stack_entry;
using reel::zu_string;
using tarn::test::Text;

class ScriptEnvironmentTest : public tarn::test::ReelScriptTest
{
protected:
    reel::script_heap* Heap() { return reel::get_script_heap(Player.get_ptr()); }
    reel::array<with_stack_entry> NoWith;
};

TEST_F(ScriptEnvironmentTest, LookupOrder)
{
    // Each source holds "x" with its own text; sources are taken away one by one, so every
    // step shows which comes next.
    as_environment env(Player.get_ptr());
    auto with_object = NewObject();
    auto target = NewObject();
    Global()->set_member("x", as_value("global"));
    target->set_member("x", as_value("target"));
    with_object->set_member("x", as_value("with"));
    env.set_target_object(target.get_ptr());
    env.add_local("x", as_value("caller local"));
    env.add_local("", as_value());
    env.add_local("y", as_value("callee local"));
    reel::array<with_stack_entry> with;
    with.push_back(with_stack_entry(nullptr, 10));
    with.push_back(with_stack_entry(with_object.get_ptr(), 20));
    with.push_back(with_stack_entry(NewObject().get_ptr(), 30));

    int with_index = -1;
    EXPECT_EQ("with", Text(env.get_variable("x", with, &with_index)));
    EXPECT_EQ(1, with_index);
    with_index = -1;
    EXPECT_EQ("caller local", Text(env.get_variable("x", NoWith, &with_index))) << "barriers are passed";
    EXPECT_EQ(-1, with_index);
    EXPECT_EQ(-1, env.find_local("x", false)) << "but not by the current frame's own search";
    env.get_locals().resize(0);
    EXPECT_EQ("target", Text(env.get_variable("x", NoWith)));
    EXPECT_EQ("target", Text(env.get_variable("X", NoWith))) << "members ignore case";
    env.set_target_object(nullptr);
    EXPECT_EQ("global", Text(env.get_variable("x", NoWith)));
    EXPECT_TRUE(env.get_variable("nowhere", NoWith).is_undefined());

    // Special names come after the target's members and before the global object's.
    auto root = NewObject();
    auto stage = NewObject();
    Heap()->set_root_movie(root.get_ptr());
    Heap()->set_stage(stage.get_ptr());
    Global()->set_member("_root", as_value("global's"));
    EXPECT_EQ(root.get_ptr(), env.get_variable("_root", NoWith).to_object());
    EXPECT_EQ(root.get_ptr(), env.get_variable("_LEVEL0", NoWith).to_object());
    EXPECT_EQ(Global(), env.get_variable("_global", NoWith).to_object());
    EXPECT_EQ(stage.get_ptr(), env.get_variable("stage", NoWith).to_object());
    env.set_target_object(target.get_ptr());
    target->set_member("_root", as_value("target's"));
    EXPECT_EQ("target's", Text(env.get_variable("_root", NoWith)));
    // "this" is the target only when the target is a display character.
    as_value self = env.get_variable("this", NoWith);
    EXPECT_TRUE(self.is_object());
    EXPECT_EQ(nullptr, self.to_object());
}

TEST_F(ScriptEnvironmentTest, WritingNamesAndLocals)
{
    as_environment env(Player.get_ptr());
    // Without a target a new name becomes a local of the current frame.
    env.set_variable("n", as_value(1), NoWith);
    ASSERT_EQ(0, env.find_local("n", false));
    EXPECT_EQ(nullptr, Global()->find_own_member("n"));

    // A called function reads its caller's local, but set_local makes its own.
    env.add_local("", as_value());
    EXPECT_EQ(1, env.get_variable("n", NoWith).to_number());
    env.set_local("n", as_value(2));
    EXPECT_EQ(2, env.find_local("n", false));
    EXPECT_EQ(1, env.get_locals()[0].m_value.to_number());
    // set_variable changes the newest local of that name, in any frame.
    env.set_variable("n", as_value(3), NoWith);
    EXPECT_EQ(3, env.get_locals()[2].m_value.to_number());
    // declare_local keeps an existing local and adds a missing one.
    env.declare_local("n");
    env.declare_local("m");
    EXPECT_EQ(3, env.get_variable("n", NoWith).to_number());
    EXPECT_TRUE(env.get_variable("m", NoWith).is_undefined());
    EXPECT_EQ(4, env.get_locals().size());
    // Locals are case-sensitive.
    env.set_local("N", as_value(9));
    EXPECT_EQ(3, env.get_variable("n", NoWith).to_number());
    EXPECT_EQ(9, env.get_variable("N", NoWith).to_number());

    // With a target, a name found nowhere else goes to the target.
    auto target = NewObject();
    env.set_target_object(target.get_ptr());
    env.set_variable("fresh", as_value(5), NoWith);
    EXPECT_EQ(-1, env.find_local("fresh", true));
    EXPECT_NE(nullptr, target->find_own_member("FRESH"));
    // A with-object that has the name receives it; one that lacks it is passed over.
    auto with_object = NewObject();
    with_object->set_member("w", as_value(0));
    reel::array<with_stack_entry> with;
    with.push_back(with_stack_entry(with_object.get_ptr(), 0));
    env.set_variable("w", as_value(6), with);
    env.set_variable("v", as_value(7), with);
    EXPECT_EQ(6, with_object->find_own_member("w")->to_number());
    EXPECT_EQ(nullptr, with_object->find_own_member("v"));
    EXPECT_EQ(7, target->find_own_member("v")->to_number());
}

TEST_F(ScriptEnvironmentTest, ParsePath)
{
    struct Case
    {
        const char* text;
        bool split;
        const char* path;
        const char* var;
    };
    const Case cases[] = {
        {"plain", false, "", ""},
        {"a.b", true, "a", "b"},
        {"a.b.c", true, "a.b", "c"},
        {"/:x", true, "/", "x"},
        {"/a/:x", true, "/a", "x"},
        {"a:x", true, "a", "x"},
        {"a:b.c", true, "a", "b.c"},
        {"_root.score", true, "_root", "score"},
        {"a/:x", true, "a", "x"},
        {"../:x", true, "..", "x"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        zu_string path("unchanged"), var("unchanged");
        EXPECT_EQ(c.split, as_environment::parse_path(c.text, &path, &var));
        EXPECT_STREQ(c.split ? c.path : "unchanged", path.c_str());
        EXPECT_STREQ(c.split ? c.var : "unchanged", var.c_str());
    }
    EXPECT_STREQ("/b", as_environment::next_slash_or_dot("a/b"));
    EXPECT_STREQ(".b", as_environment::next_slash_or_dot("a..x.b"));
    EXPECT_EQ(nullptr, as_environment::next_slash_or_dot("a..b"));
}

TEST_F(ScriptEnvironmentTest, PathsReadFromTargetOrGlobalAndWriteOnlyCharacters)
{
    as_environment env(Player.get_ptr());
    auto target = NewObject();
    auto clip = NewObject();
    auto config = NewObject();
    target->set_member("clip", as_value(clip.get_ptr()));
    clip->set_member("score", as_value(10));
    Global()->set_member("config", as_value(config.get_ptr()));
    config->set_member("level", as_value(3));
    env.set_target_object(target.get_ptr());

    EXPECT_EQ(10, env.get_variable("clip.score", NoWith).to_number());
    EXPECT_EQ(10, env.get_variable("clip:SCORE", NoWith).to_number());
    EXPECT_EQ(3, env.get_variable("config.level", NoWith).to_number()) << "resolved through the global object";
    EXPECT_TRUE(env.get_variable("nothing.level", NoWith).is_undefined());
    EXPECT_TRUE(env.get_variable("clip.missing", NoWith).is_undefined());

    // Writing through a path reaches display characters only: neither a plain object nor a path
    // that only the global object resolves is written.
    env.set_variable("config.level", as_value(4), NoWith);
    env.set_variable("clip.score", as_value(11), NoWith);
    env.set_variable("nothing.level", as_value(1), NoWith);
    EXPECT_EQ(3, config->find_own_member("level")->to_number());
    EXPECT_EQ(10, clip->find_own_member("score")->to_number());
    EXPECT_EQ(0, env.get_locals().size());

    // SetTarget with a path to something that is no character leaves the target as it was.
    env.set_target(as_value("clip"), nullptr);
    EXPECT_EQ(target.get_ptr(), env.get_target_object());
    env.set_target(as_value(1), nullptr);
    EXPECT_EQ(target.get_ptr(), env.get_target_object());
    env.set_target(as_value(""), nullptr);
    EXPECT_EQ(nullptr, env.get_target_object()) << "the empty text goes back to the start target";
}

TEST_F(ScriptEnvironmentTest, StackAndClearRefs)
{
    as_environment env(Player.get_ptr());
    auto target = NewObject();
    auto holder = NewObject();
    holder->set_member("t", as_value(target.get_ptr()));
    env.push(as_value(1));
    env.push(as_value(target.get_ptr()));
    env.push(as_value(holder.get_ptr()));
    EXPECT_EQ(2, env.get_top_index());
    EXPECT_EQ(holder.get_ptr(), env.top(0).to_object());
    EXPECT_EQ(1, env.bottom(0).to_number());
    env.add_local("l", as_value(target.get_ptr()));
    env.m_global_register[2] = as_value(target.get_ptr());
    env.m_local_register.push_back(as_value(target.get_ptr()));
    env.set_target_object(target.get_ptr());

    as_object::visited_set visited;
    env.clear_refs(&visited, target.get_ptr());
    EXPECT_EQ(nullptr, env.get_target_object());
    EXPECT_TRUE(env.top(1).is_undefined());
    EXPECT_TRUE(env.get_locals()[0].m_value.is_undefined());
    EXPECT_TRUE(env.m_global_register[2].is_undefined());
    EXPECT_TRUE(env.m_local_register[0].is_undefined());
    EXPECT_TRUE(holder->find_own_member("t")->is_undefined()) << "objects held are asked too";
    EXPECT_EQ(2, target->get_ref_count()) << "only the test and the heap hold it now";

    EXPECT_EQ(holder.get_ptr(), env.pop().to_object());
    env.drop(1);
    EXPECT_EQ(1, env.get_stack_size());
}

} // namespace
