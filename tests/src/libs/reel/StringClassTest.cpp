// The methods of string values and the global "String": UTF-8 character positions (byte offsets
// for the search starts and "length"), clamping of every position, results left undefined, the
// split cases, and methods reached through a value that is not a string.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_array.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_string.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/cast_to.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_value;
using tarn::test::Invoke;
using tarn::test::Text;

// Five characters in six bytes: the accented letter is character 1 and fills bytes 1 and 2. From
// there on a character position is one less than its byte offset, which is how the rows tell the
// two kinds of index apart.
const char* const kHello = "h\xC3\xA9llo";
const char* const kAccent = "\xC3\xA9";

class StringClassTest : public tarn::test::ReelScriptTest
{
protected:
    // The texts of the elements of an array result.
    static std::vector<std::string> Elements(const as_value& v)
    {
        std::vector<std::string> out;
        reel::as_array* a = reel::cast_to<reel::as_array>(v.to_object());
        // A result that is no array gets a text of its own. An empty list would make it pass for
        // the empty array that some split rows expect.
        if (!a)
            return {"(no array)"};
        for (int i = 0; i < a->size(); ++i)
            out.push_back(Text(a->get_values()[i]));
        return out;
    }
};

TEST_F(StringClassTest, MethodsTable)
{
    const as_value undefined;
    // In kHello, slice(1, -2) counts the end back from 5 characters, so it stops before character
    // 3 and gives characters 1 and 2. substring also takes a start and an end, while the second
    // argument of substr is a count.
    const struct
    {
        const char* subject;
        // Similar methods treat odd positions differently. substring(2, 0) swaps its ends and
        // gives "ab", but slice(2, 1) does not and gives an empty text. A start of -2 counts from
        // the end in slice, giving "bc", and is held at 0 in substr, giving "abc".
        const char* method;
        // An empty list is a call without arguments, which is not the same as passing undefined.
        // indexOf() finds nothing, charCodeAt() reads character 0, and indexOf(5) behaves as a
        // search for the empty text, found at 0. fromCharCode skips -5 and NaN and goes on with
        // the next code.
        std::vector<as_value> args;
        // Results are compared as texts, so the number 2 and the string "2" look alike here. A row
        // does not prove the type of what was returned.
        std::string result;
    } rows[] = {
        {kHello, "charAt", {as_value(1)}, kAccent},
        {kHello, "substring", {as_value(1), as_value(2)}, kAccent},
        {kHello, "substr", {as_value(1), as_value(1)}, kAccent},
        {kHello, "slice", {as_value(1), as_value(-2)}, std::string(kAccent) + "l"},
        {kHello, "charCodeAt", {as_value(1)}, "233"},
        {kHello, "indexOf", {as_value("l")}, "2"},
        // The start counts bytes: byte 3 is the first l, still the third character.
        {kHello, "indexOf", {as_value("l"), as_value(3)}, "2"},
        {kHello, "lastIndexOf", {as_value("l")}, "3"},
        {kHello, "toUpperCase", {}, "H\xC3\xA9LLO"},
        {"HeLLo", "toLowerCase", {}, "hello"},
        {"abcabc", "lastIndexOf", {as_value("b")}, "4"},
        // The start counts bytes and the scan runs forward from it: the last occurrence that
        // begins at or after the start.
        {"abcabc", "lastIndexOf", {as_value("b"), as_value(2)}, "4"},
        {"abcabc", "lastIndexOf", {as_value("b"), as_value(4)}, "4"},
        {"abcabc", "lastIndexOf", {as_value("b"), as_value(0)}, "4"},
        {"abcabc", "lastIndexOf", {as_value("x")}, "-1"},
        {"abcabc", "lastIndexOf", {as_value("b"), as_value(5)}, "-1"},
        {"abcabc", "lastIndexOf", {as_value("bc"), as_value(99)}, "-1"},
        {"aaaa", "lastIndexOf", {as_value("aa"), as_value(1)}, "2"},
        {kHello, "lastIndexOf", {as_value("l"), as_value(4)}, "3"},
        // Starts outside the text are held inside it; an empty search stops at the end.
        {"abc", "indexOf", {as_value("c"), as_value(-7)}, "2"},
        {"abc", "indexOf", {as_value("c"), as_value(99)}, "-1"},
        {"abc", "indexOf", {as_value(""), as_value(99)}, "3"},
        {"abc", "lastIndexOf", {as_value("")}, "3"},
        {"abc", "lastIndexOf", {as_value(""), as_value(-5)}, "3"},
        {"abc", "indexOf", {}, "-1"},
        {"abc", "indexOf", {as_value(5)}, "0"},
        {"abc", "substring", {as_value(2), as_value(0)}, "ab"},
        {"abc", "substring", {as_value(-1)}, "abc"},
        {"abc", "substring", {}, "abc"},
        {"abc", "slice", {as_value(-2)}, "bc"},
        {"abc", "slice", {as_value(2), as_value(1)}, ""},
        {"abc", "substr", {as_value(-2)}, "abc"},
        {"abc", "substr", {as_value(1), as_value(1)}, "b"},
        {"abc", "substr", {as_value(3)}, "undefined"},
        {"abc", "substr", {}, "undefined"},
        {"abc", "charCodeAt", {as_value(3)}, "NaN"},
        {"abc", "charCodeAt", {}, "97"},
        {"abc", "charAt", {as_value(3)}, "undefined"},
        {"abc", "charAt", {as_value(-1)}, "undefined"},
        {"abc", "concat", {as_value(1), as_value(true)}, "abc1true"},
        {"abc", "concat", {undefined}, "abcundefined"},
        {"abc", "toString", {}, "abc"},
        {"", "fromCharCode", {as_value(72), as_value(105)}, "Hi"},
        {"", "fromCharCode", {as_value(72), as_value(-5), as_value(NAN), as_value(233)}, "H" + std::string(kAccent)},
        {"", "fromCharCode", {}, ""},
    };
    for (const auto& row : rows)
    {
        // The trace leaves out the arguments. Where a subject and method occur in several rows,
        // use the expected text in the failure message to find the row.
        SCOPED_TRACE(std::string(row.subject) + "." + row.method);
        EXPECT_EQ(row.result, Text(CallMethod(as_value(row.subject), row.method, row.args)));
    }
}

TEST_F(StringClassTest, SplitCases)
{
    const struct
    {
        const char* subject;
        // The second argument limits the number of pieces: 2 keeps the first two, 0 or a negative
        // value gives none. With an empty subject its mere presence matters: split(",") gives no
        // pieces, split(",", 5) gives one empty piece.
        std::vector<as_value> args;
        // Empty pieces are kept at the start and between separators, but one after a final
        // separator is dropped: ",a" gives "" and "a", while "a,b," gives only "a" and "b". For
        // "\xA9x\xA9" each stray byte counts as a character, so it can match the separator there.
        std::vector<std::string> pieces;
    } rows[] = {
        {"a b", {as_value(" ")}, {"a", "b"}},
        {"abc", {}, {"a", "b", "c"}},
        {"abc", {as_value("")}, {"a", "b", "c"}},
        {kHello, {as_value("")}, {"h", kAccent, "l", "l", "o"}},
        {kHello, {as_value(""), as_value(2)}, {"h", kAccent}},
        {"a,b,c", {as_value(","), as_value(2)}, {"a", "b"}},
        {"a,b,", {as_value(",")}, {"a", "b"}},
        {"a,,b", {as_value(",")}, {"a", "", "b"}},
        {",a", {as_value(",")}, {"", "a"}},
        {"a::b::c", {as_value("::")}, {"a", "b", "c"}},
        {"abc", {as_value(",")}, {"abc"}},
        {"", {as_value(",")}, {}},
        {"", {as_value(","), as_value(5)}, {""}},
        {"a,b", {as_value(","), as_value(0)}, {}},
        {"a,b", {as_value(","), as_value(-1)}, {}},
        {kHello, {as_value("l")}, {"h" + std::string(kAccent), "", "o"}},
        {"a\xC3\xA9" "b\xC3\xA9" "c", {as_value(kAccent)}, {"a", "b", "c"}},
        // Separators are looked for at character starts only: never inside a character.
        {kAccent, {as_value("\xA9")}, {kAccent}},
        {"\xA9x\xA9", {as_value("\xA9")}, {"", "x"}},
        // A separator that is not a string is the empty text.
        {"ab", {as_value(1)}, {"a", "b"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.subject);
        // Rows with no pieces still require a real array, because Elements answers "(no array)"
        // for anything else.
        EXPECT_EQ(row.pieces, Elements(CallMethod(as_value(row.subject), "split", row.args)));
    }
}

TEST_F(StringClassTest, NonStringThisWorksOnTheEmptyText)
{
    reel::as_value upper;
    // The function is taken from a string and then invoked with another this value. The number 42
    // is not converted to "42": the method works on an empty text.
    ASSERT_TRUE(as_value("a").get_member(reel::zu_string("toUpperCase"), &upper));
    EXPECT_EQ("", Text(Invoke(Player.get_ptr(), upper.to_function(), as_value(42), {})));
    EXPECT_EQ("", Text(Invoke(Player.get_ptr(), upper.to_function(), as_value(NewObject().get_ptr()), {})));
    reel::as_value split;
    ASSERT_TRUE(as_value("a").get_member(reel::zu_string("split"), &split));
    // An undefined this gives the same empty array as "".split(",").
    EXPECT_EQ(std::vector<std::string>{}, Elements(Invoke(Player.get_ptr(), split.to_function(), as_value(), {as_value(",")})));

    // "length" is a property with a getter and no setter.
    reel::as_value length;
    // The name is written in capitals to show that the lookup ignores case. get_member hands back
    // the property itself, not the number, so the getter has to be run through get_property with a
    // chosen this value.
    ASSERT_TRUE(as_value("abc").get_member(reel::zu_string("LENGTH"), &length));
    ASSERT_TRUE(length.is_property());
    EXPECT_NE(nullptr, length.to_property()->get_getter());
    EXPECT_EQ(nullptr, length.to_property()->get_setter());
    reel::as_value n;
    length.get_property(as_value(kHello), &n);
    // Six is the byte count of kHello, which has five characters.
    EXPECT_EQ("6", Text(n));
    length.get_property(as_value(3), &n);
    // n still holds 6 from the call before, so this also shows that the getter wrote a new result
    // for a this value that is no string.
    EXPECT_EQ("0", Text(n));
}

TEST_F(StringClassTest, GlobalStringFunction)
{
    reel::as_value ctor;
    ASSERT_TRUE(Global()->get_member("String", &ctor));
    reel::as_function* f = ctor.to_function();
    ASSERT_NE(nullptr, f);
    const as_value empty = Call(f, nullptr, {});
    // The type is checked separately because the text comparison below cannot tell an empty string
    // from another value that prints as nothing.
    EXPECT_TRUE(empty.is_string());
    EXPECT_EQ("", Text(empty));
    // Just one argument is converted. With two the result is the empty text, not "1".
    EXPECT_EQ("", Text(Call(f, nullptr, {as_value(1), as_value(2)})));
    EXPECT_EQ("12", Text(Call(f, nullptr, {as_value(12)})));
    // An undefined that is passed counts as an argument and is converted, unlike the call without
    // arguments above.
    EXPECT_EQ("undefined", Text(Call(f, nullptr, {as_value()})));
    // The value is a plain string, not an object made by the constructor, and still counts as an
    // instance of it.
    EXPECT_TRUE(as_value("x").is_instance_of(f));
    EXPECT_FALSE(as_value(1).is_instance_of(f));
    // Each primitive answers its own kind's constructor.
    reel::as_value number, boolean;
    ASSERT_TRUE(Global()->get_member("Number", &number));
    ASSERT_TRUE(Global()->get_member("Boolean", &boolean));
    EXPECT_TRUE(as_value(1).is_instance_of(number.to_function()));
    EXPECT_TRUE(as_value(true).is_instance_of(boolean.to_function()));
    EXPECT_FALSE(as_value("1").is_instance_of(number.to_function()));
    EXPECT_FALSE(as_value(1).is_instance_of(boolean.to_function()));

    double d = 0;
    int i = 0;
    // A leading space is accepted, a trailing one makes the conversion fail, and so does an empty
    // text.
    EXPECT_TRUE(reel::string_to_number(&d, " 12"));
    EXPECT_EQ(12.0, d);
    EXPECT_FALSE(reel::string_to_number(&d, "12 "));
    EXPECT_FALSE(reel::string_to_number(&d, ""));
    // The integer form stores the 12 it parsed before the point and still returns false. A caller
    // has to test the return value, since the output may have changed on failure.
    EXPECT_FALSE(reel::string_to_number(&i, "12.5"));
    EXPECT_EQ(12, i);
}

} // namespace
