// Date (the getters over a known time in UTC, the refused constructor arguments), TextFormat
// (members from positional arguments) and Selection.setFocus on a running movie's clips.

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_date.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_selection.h"
#include "src/libs/reel/src/as_textformat.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/BuiltinClassFixture.h"
#include "tests/src/libs/reel/ScriptFixture.h"

namespace {

using reel::as_value;
using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;

// Runs the Date, TextFormat and Selection built-ins in two ways: Native calls a native function
// directly with a chosen this value and arguments, while Stage runs assembled bytecode whose trace
// output is then compared line by line. The Date getters answer in local time, so the fixture sets
// the process's time zone to UTC around each test and puts the earlier setting back afterwards.
// That setting is shared by the whole process, which is why SetUp and TearDown must stay a matched
// pair.
class DateTextFormatSelectionTest : public tarn::test::BuiltinClassFixture
{
protected:
    void SetUp() override
    {
        BuiltinClassFixture::SetUp();
        const char* tz = std::getenv("TZ");
        // Kept apart from the text because TZ may be set but empty, which is not the same as
        // unset; TearDown needs to know which to restore.
        m_hadTz = tz != nullptr;
        // The text is copied before setenv runs, since that call may invalidate the pointer getenv
        // returned.
        if (tz)
            m_tz = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; localtime_r, for one, need not do so by itself.
        tzset();
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        BuiltinClassFixture::TearDown();
    }

private:
    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(DateTextFormatSelectionTest, DateGettersInLocalTime)
{
    const struct
    {
        // The input, in seconds since 1970; the trailing underscore on seconds_ keeps the expected
        // getter result apart from it. Months and weekdays count from 0 (January, Sunday) and year
        // counts from 1900, so 2010 is expected as 110.
        std::uint64_t seconds;
        double date, day, fullYear, hours, minutes, month, seconds_, year;
    } cases[] = {
        // Sunday 3 January 2010, 04:05:06.
        {1262491506, 3, 0, 2010, 4, 5, 0, 6, 110},
        // Thursday 1 January 1970, midnight.
        {0, 1, 4, 1970, 0, 0, 0, 0, 70},
        // Monday 31 December 2029, 23:59:59.
        {1893455999, 31, 1, 2029, 23, 59, 11, 59, 129},
    };
    for (const auto& c : cases)
    {
        reel::smart_ptr<reel::as_date> d = new (swf::MEMHINT_DEFAULT) reel::as_date(Player.get_ptr(), c.seconds);
        const as_value self(d.get_ptr());
        EXPECT_EQ(c.date, Native(reel::as_date_getdate, self, {}).to_number()) << c.seconds;
        EXPECT_EQ(c.day, Native(reel::as_date_getday, self, {}).to_number()) << c.seconds;
        EXPECT_EQ(c.fullYear, Native(reel::as_date_getfullyear, self, {}).to_number()) << c.seconds;
        EXPECT_EQ(c.hours, Native(reel::as_date_gethours, self, {}).to_number()) << c.seconds;
        EXPECT_EQ(c.minutes, Native(reel::as_date_getminutes, self, {}).to_number()) << c.seconds;
        EXPECT_EQ(c.month, Native(reel::as_date_getmonth, self, {}).to_number()) << c.seconds;
        EXPECT_EQ(c.seconds_, Native(reel::as_date_getseconds, self, {}).to_number()) << c.seconds;
        EXPECT_EQ(c.year, Native(reel::as_date_getyear, self, {}).to_number()) << c.seconds;
        EXPECT_EQ(0.0, Native(reel::as_date_getmilli, self, {}).to_number());
        // Time is in milliseconds: 1262491506 becomes 1262491506000, which a double holds exactly,
        // so comparing for equality is sound.
        EXPECT_EQ(static_cast<double>(c.seconds) * 1000.0, Native(reel::as_date_gettime, self, {}).to_number());
    }
    // Getters on anything but a Date answer nothing.
    EXPECT_TRUE(Native(reel::as_date_getday, as_value(5), {}).is_undefined());
}

TEST_F(DateTextFormatSelectionTest, ScriptDatesHoldTheCurrentSecond)
{
    // d = new Date(2010, 1, 1); trace(d.getFullYear() - d.getYear()); trace(d.getMilliseconds())
    Avm1Asm code;
    New(code, "d", "Date", {Avm1Item::Int(2010), Avm1Item::Int(1), Avm1Item::Int(1)});
    Call(code, "d", "getFullYear", {});
    // getFullYear's result lies below getYear's on the stack, so the subtraction gives 1900
    // whatever the current year is.
    Call(code, "d", "getYear", {}).op(0x0B /* Subtract */).op(Avm1Asm::Trace);
    Call(code, "d", "getMilliseconds", {}).op(Avm1Asm::Trace);
    // The clock is read on both sides of the run, so the test still passes if a second ticks over
    // while the script executes.
    const std::time_t before = std::time(nullptr);
    auto r = Stage(code);
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"1900", "0"}), Traced());
    EXPECT_TRUE(Log.Contains("Additional parameters are not supported yet\n"));
    const double ms = Native(reel::as_date_gettime, MemberOf(as_value(Movie(r)), "d"), {}).to_number();
    EXPECT_EQ(0.0, std::fmod(ms, 1000.0));
    EXPECT_GE(ms, static_cast<double>(before) * 1000.0);
    EXPECT_LE(ms, static_cast<double>(after) * 1000.0);
}

TEST_F(DateTextFormatSelectionTest, TextFormatMembersFromArguments)
{
    const as_value two = Native(reel::as_global_textformat_ctor, as_value(), {as_value("Arial"), as_value(12)});
    ASSERT_TRUE(two.to_object() && two.to_object()->is(35));
    EXPECT_EQ("Arial", tarn::test::Text(MemberOf(two, "font")));
    EXPECT_TRUE(MemberOf(two, "size").is_number_type());
    EXPECT_EQ(12.0, MemberOf(two, "size").to_number());
    EXPECT_TRUE(MemberOf(two, "color").is_undefined());
    // Arguments that were not passed create no member at all, rather than one holding undefined.
    EXPECT_EQ(0, Native(reel::as_global_textformat_ctor, as_value(), {}).to_object()->get_members().size());

    // Thirteen names; the fourteenth argument and later ones are ignored.
    std::vector<as_value> args;
    // Each value equals its position, so a member's value shows which argument filled it: 9 for
    // the left margin, 12 for leading, while 13 and 14 are dropped.
    for (int i = 0; i < 15; ++i)
        args.push_back(as_value(i));
    const as_value all = Native(reel::as_global_textformat_ctor, as_value(), args);
    EXPECT_EQ(13, all.to_object()->get_members().size());
    EXPECT_EQ(9.0, MemberOf(all, "LEFTMARGIN").to_number());
    EXPECT_EQ(12.0, MemberOf(all, "leading").to_number());

    // Without a live player there is no TextFormat to make.
    EXPECT_TRUE(tarn::test::InvokeNative(nullptr, reel::as_global_textformat_ctor, as_value(), {as_value("Arial")})
                    .is_undefined());
}

TEST_F(DateTextFormatSelectionTest, SetFocusSendsTheEventToCharacters)
{
    // c.onSetFocus = function() { trace("focus " + this._name); }
    Avm1Asm body;
    TraceWith(body, "focus ", "this._name");
    Avm1Asm code;
    Method(code, "c", "onSetFocus", {}, body);
    Call(code, "Selection", "setFocus", {Avm1Item::String("c")}).op(Avm1Asm::Trace);
    Call(code, "Selection", "setFocus", {Avm1Item::String("nothing")}).op(Avm1Asm::Trace);
    // This time the clip itself is the argument, not its name. The call is assembled by hand in
    // stack order: argument, argument count, object, method name.
    Get(code, "c");
    code.push({Avm1Item::Int(1)});
    Get(code, "Selection").push({Avm1Item::String("setFocus")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Trace);
    // Copied to another object, setFocus sends nothing.
    New(code, "o", "Object", {});
    Get(code, "o").push({Avm1Item::String("setFocus")});
    Get(code, "Selection.setFocus").op(Avm1Asm::SetMember);
    Call(code, "o", "setFocus", {Avm1Item::String("c")}).op(Avm1Asm::Trace);
    Call(code, "Selection", "setFocus", {}).op(Avm1Asm::Trace);
    auto r = Stage(code);
    ASSERT_TRUE(r);
    // The handler runs inside setFocus, so "focus c" comes before the traced "true". In order: by
    // name, unknown name (false), by clip, copied method (false), no argument (false).
    EXPECT_EQ((std::vector<std::string>{"focus c", "true", "false", "focus c", "true", "false", "false"}), Traced());
}

} // namespace
