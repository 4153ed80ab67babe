// Script values: conversions, equality, the flags that travel with assignment, property values
// and the interning of permanent strings.

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/player.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_value;
using tarn::test::RecordedCalls;
using tarn::test::Text;

// The four helpers below build one value of each simple kind, so the case tables read as plain
// literals. Num takes a double, so an integer literal passed to it is still stored through the
// floating-point constructor; a case that needs the int constructor calls as_value directly, as
// the -7 row does.
class ScriptValueTest : public tarn::test::ReelScriptTest
{
protected:
    // The cast picks the constructor that takes an object pointer. A bare nullptr would convert
    // just as well to the text pointers that as_value also accepts.
    as_value Null() { return as_value(static_cast<reel::as_object*>(nullptr)); }
    as_value Str(const char* text) { return as_value(text); }
    as_value Num(double n) { return as_value(n); }
    as_value Bool(bool b) { return as_value(b); }
};

TEST_F(ScriptValueTest, Conversions)
{
    auto object = NewObject();
    struct Case
    {
        const char* what;
        as_value value;
        double number; // NaN: expect NaN
        bool boolean;
        const char* text;
        const char* type;
    };
    const double nan = NAN;
    // The boolean column does not follow the number column. Text is true whenever it is not empty,
    // even "0" and "false", and a NaN number is true while undefined and null are false. Spaces
    // count on one side only: " 12" reads as 12 but "12 " is NaN. The 1/3 row fixes the printed
    // precision at 14 digits.
    const Case cases[] = {
        {"undefined", as_value(), nan, false, "undefined", "undefined"},
        {"null", Null(), nan, false, "null", "null"},
        {"true", Bool(true), 1, true, "true", "boolean"},
        {"false", Bool(false), 0, false, "false", "boolean"},
        {"zero", Num(0), 0, false, "0", "number"},
        {"NaN", Num(nan), nan, true, "NaN", "number"},
        {"0.1", Num(0.1), 0.1, true, "0.1", "number"},
        {"1e20", Num(1e20), 1e20, true, "1e+20", "number"},
        {"third", Num(1.0 / 3.0), 1.0 / 3.0, true, "0.33333333333333", "number"},
        {"integer", as_value(-7), -7, true, "-7", "number"},
        {"text 12", Str("12"), 12, true, "12", "string"},
        {"leading space", Str(" 12"), 12, true, " 12", "string"},
        {"trailing space", Str("12 "), nan, true, "12 ", "string"},
        {"trailing letters", Str("12a"), nan, true, "12a", "string"},
        {"empty text", Str(""), nan, false, "", "string"},
        {"text 0", Str("0"), 0, true, "0", "string"},
        {"text false", Str("false"), nan, true, "false", "string"},
        {"plain object", as_value(object.get_ptr()), nan, true, "[object Object]", "object"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // NaN compares unequal to itself, so rows that expect it need this branch; the equality
        // check in the other branch would fail for them.
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(c.value.to_number()));
        else
            EXPECT_DOUBLE_EQ(c.number, c.value.to_number());
        EXPECT_EQ(c.boolean, c.value.to_bool());
        EXPECT_EQ(c.text, Text(c.value));
        EXPECT_STREQ(c.type, c.value._typeof());
        // Without a buffer only string values give their text.
        EXPECT_EQ(c.value.is_string() ? std::string(c.text) : std::string(), c.value.to_string());
        EXPECT_EQ(c.value.is_string() ? std::string(c.text) : std::string(), c.value.to_zu_string().c_str());
    }
    // One wide character, U+00E9, has to come out as the two UTF-8 bytes C3 A9, so the expected
    // text is three bytes long.
    const as_value wide(L"h\u00e9");
    EXPECT_EQ("h\xc3\xa9", Text(wide));
}

TEST_F(ScriptValueTest, Equality)
{
    auto a = NewObject();
    auto b = NewObject();
    // Both objects get the same member with the same value, so the row that compares them shows
    // that objects are equal by identity and not by content.
    a->set_member("x", Num(1));
    b->set_member("x", Num(1));
    struct Case
    {
        const char* what;
        as_value left;
        as_value right;
        bool equal;
    };
    // The order of the operands matters in mixed rows. With true on the left, 2 counts as true and
    // the two are equal; with 2 on the left, true counts as 1 and they differ. Undefined and null
    // equal each other but neither 0, nor empty text, nor false.
    const Case cases[] = {
        {"undefined == undefined", as_value(), as_value(), true},
        {"undefined == null", as_value(), Null(), true},
        {"null == undefined", Null(), as_value(), true},
        {"null == null", Null(), Null(), true},
        {"undefined == 0", as_value(), Num(0), false},
        {"undefined == empty text", as_value(), Str(""), false},
        {"text 1 == 1", Str("1"), Num(1), true},
        {"1 == text 1", Num(1), Str("1"), true},
        {"true == 2", Bool(true), Num(2), true},
        {"2 == true", Num(2), Bool(true), false},
        {"1 == true", Num(1), Bool(true), true},
        {"true == text 1", Bool(true), Str("1"), true},
        {"false == null", Bool(false), Null(), false},
        {"NaN == NaN", Num(NAN), Num(NAN), false},
        {"a == A", Str("a"), Str("A"), false},
        {"a == a", Str("a"), Str("a"), true},
        {"text 0 == false", Str("0"), Bool(false), true},
        {"two objects alike", as_value(a.get_ptr()), as_value(b.get_ptr()), false},
        {"same object", as_value(a.get_ptr()), as_value(a.get_ptr()), true},
        {"object == undefined", as_value(a.get_ptr()), as_value(), false},
        {"number == object", Num(1), as_value(a.get_ptr()), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.equal, c.left == c.right);
        // Inequality is checked on its own so that both operators stay exact opposites, also for
        // NaN, where == gives false and != must give true.
        EXPECT_EQ(!c.equal, c.left != c.right);
    }
}

TEST_F(ScriptValueTest, FlagsTravelWithAssignment)
{
    as_value hidden = Num(3);
    hidden.set_flags(0x01);
    as_value target = Str("old");
    target.set_flags(0x05);
    // The source's flags replace those of the target instead of being merged: 0x05 overwritten by
    // 0x01 must leave 0x01, while a bitwise or would leave 0x05.
    target = hidden;
    EXPECT_EQ(0x01, target.get_flags());
    EXPECT_EQ(3, target.to_number());

    target.set_flags(0x05);
    // A fresh undefined value carries no flags, so assigning it clears the 0x05 set just before
    // along with the number.
    target = as_value();
    EXPECT_EQ(0, target.get_flags());
    EXPECT_TRUE(target.is_undefined());

    // Setters keep the flags.
    target.set_flags(0x04);
    target.set_string("x");
    EXPECT_EQ(0x04, target.get_flags());
}

TEST_F(ScriptValueTest, StringsOwnedAndPermanent)
{
    // This address is the reference for the rest of the test: comparing pointers, not text, is
    // what shows whether a string was shared or duplicated.
    const reel::zu_string* interned = Player->get_const_string("name");
    as_value permanent;
    permanent.set_zu_string(*interned);
    // The permanence of the string decides the type. A permanent one is referred to in place, so
    // the value, and any copy made from it, gives back the very address that was interned.
    EXPECT_EQ(as_value::CONST_STRING, permanent.get_type());
    EXPECT_EQ(interned, &permanent.to_zu_string());
    as_value shared = permanent;
    EXPECT_EQ(interned, &shared.to_zu_string());

    reel::zu_string plain("name");
    as_value owned;
    // A zu_string built from text is not permanent, so the value becomes a STRING with storage of
    // its own. Copying such a value makes a second string, which is why the addresses below differ
    // while the values still compare equal.
    owned.set_zu_string(plain);
    EXPECT_EQ(as_value::STRING, owned.get_type());
    EXPECT_FALSE(owned.to_zu_string().is_permanent());
    EXPECT_EQ(plain.get_hashi(), owned.to_zu_string().get_hashi());
    as_value copy = owned;
    EXPECT_NE(&owned.to_zu_string(), &copy.to_zu_string());
    EXPECT_EQ(owned, copy);
    // Assigning a value its own string changes nothing.
    owned.set_zu_string(owned.to_zu_string());
    EXPECT_EQ("name", Text(owned));

    // Interning: case matters, and the same text gives the same string.
    EXPECT_EQ(interned, Player->get_const_string("name"));
    EXPECT_NE(interned, Player->get_const_string("NAME"));
    EXPECT_TRUE(interned->is_permanent());
    EXPECT_EQ(reel::get_static_string("x"), reel::get_static_string("x"));
    EXPECT_NE(reel::get_static_string("x"), reel::get_static_string("X"));
}

TEST_F(ScriptValueTest, PropertyValues)
{
    auto object = NewObject();
    // Calls to these natives show up in RecordedCalls, so the length of that list tells how often
    // a property was really read or written.
    auto getter = NewFunction(tarn::test::FortyTwoNative);
    auto setter = NewFunction(tarn::test::RecordingNative);
    reel::smart_ptr<reel::as_property> prop = new (swf::MEMHINT_DEFAULT)
        reel::as_property(as_value(getter.get_ptr()), as_value(setter.get_ptr()));

    as_value unbound;
    // Without a target there is no object to run the getter on, so a copy keeps the property
    // itself and has no target either.
    unbound.set_as_property(prop.get_ptr());
    as_value unbound_copy = unbound;
    EXPECT_TRUE(RecordedCalls().empty()) << "copying an unbound property calls nothing";
    EXPECT_EQ(prop.get_ptr(), unbound_copy.to_property());
    EXPECT_EQ(nullptr, unbound_copy.get_property_target());

    // The copy is taken before the target is set. The other order would read the property during
    // the copy, and bound would hold 42 instead of the property.
    as_value bound = unbound;
    bound.set_property_target(object.get_ptr());
    // Copying a bound property reads it: the getter runs once with the target as its this, and the
    // copy receives the plain number.
    as_value read = bound;
    ASSERT_EQ(1u, RecordedCalls().size());
    EXPECT_EQ(object.get_ptr(), RecordedCalls()[0].self);
    EXPECT_EQ(42, read.to_number());
    EXPECT_EQ(as_value::NUMBER, read.get_type());
    EXPECT_EQ("42", Text(bound));
    EXPECT_TRUE(bound == Num(42));

    // The conversion and comparison above read the property again, so the list is emptied here to
    // leave the setter's call as entry 0.
    RecordedCalls().clear();
    // Writing goes through the setter, called on the bound target with the new value as its single
    // argument; the value keeps its property.
    bound.set_property(Str("written"));
    ASSERT_EQ(1u, RecordedCalls().size());
    EXPECT_EQ(object.get_ptr(), RecordedCalls()[0].self);
    EXPECT_EQ(std::vector<std::string>{"written"}, RecordedCalls()[0].args);

    // An environment pushes a bound property as the getter's result.
    reel::as_environment env(Player.get_ptr());
    env.push(bound);
    EXPECT_EQ(42, env.pop().to_number());

    // A getter that is not a function reads nothing.
    reel::smart_ptr<reel::as_property> empty =
        new (swf::MEMHINT_DEFAULT) reel::as_property(Num(1), as_value());
    as_value none;
    none.set_as_property(empty.get_ptr());
    none.set_property_target(object.get_ptr());
    // The temporary copy performs the read, since copying is what turns a bound property into its
    // result.
    EXPECT_TRUE(as_value(none).is_undefined());
}

TEST_F(ScriptValueTest, MembersOfValues)
{
    auto object = NewObject();
    object->set_member("x", Num(5));
    as_value out;
    // The member was stored as "x" and is found as "X": member lookup ignores case here, unlike
    // string comparison and interning in the tests above.
    EXPECT_TRUE(as_value(object.get_ptr()).get_member("X", &out));
    EXPECT_EQ(5, out.to_number());
    EXPECT_FALSE(Null().get_member("x", &out));
    EXPECT_FALSE(as_value().get_member("x", &out));
    // Every object answers the Object methods.
    EXPECT_TRUE(as_value(object.get_ptr()).get_member("hasOwnProperty", &out));
    EXPECT_TRUE(out.is_function());
    EXPECT_TRUE(out.to_function()->is(5));

    auto ctor = NewFunction(reel::as_global_object_ctor);
    EXPECT_TRUE(as_value(object.get_ptr()).is_instance_of(ctor.get_ptr()));
    // A number is no object, yet it counts as an instance of the Object constructor; undefined and
    // null do not.
    EXPECT_TRUE(Num(1).is_instance_of(ctor.get_ptr()));
    EXPECT_FALSE(as_value().is_instance_of(ctor.get_ptr()));
    EXPECT_FALSE(Null().is_instance_of(ctor.get_ptr()));
}

} // namespace
