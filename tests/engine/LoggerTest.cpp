/*
 * Checks the path of a text through CLogger: the level test first, then the receiver, then
 * standard output unless the receiver absorbs the text. Most tests build a logger on the stack,
 * run their log calls inside captureStdout, and compare the printed text with what LogCapture
 * recorded. The console setting and the TARN_LOG environment variable are shared by the whole
 * process, so the tests that change them put them back for those that follow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/ConsoleLog.h"
#include "engine/CLogger.h"
#include "engine/core/os.h"
#include "tests/support/LogCapture.h"

namespace {

using korin::CLogger;
using korin::ELL_ERROR;
using korin::ELL_INFORMATION;
using korin::ELL_NONE;
using korin::ELL_WARNING;
using korin::ELOG_LEVEL;
using tarn::test::LogCapture;

// Runs the action and returns what it wrote to standard output. Calls must not nest, since gtest
// allows one stdout capture at a time.
std::string captureStdout(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// Addresses in the unmapped first page: reading through them faults at once, so a call that
// formats or converts its arguments cannot pass unnoticed.
const char* const UNREADABLE_TEXT = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(16));
// Neither pointer is null because a null text logs as empty, so null would hide a read that these
// addresses expose.
const wchar_t* const UNREADABLE_WIDE = reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(16));

// Every log form, called with one level and the narrow or wide text "line".
void logEveryForm(CLogger& logger, ELOG_LEVEL level)
{
    logger.log("line", level);
    logger.log(L"line", level);
    logger.log("line", "hint", level);
    logger.log(L"line", L"hint", level);
    logger.logf(level, "line %d", 5);
}

// One line per call in logEveryForm, in call order. A form added there must also be added here, to
// the receiver lists and to the count of five in QuietConsole.
const char* const EVERY_FORM_OUTPUT = "line\nline\nline: hint\nline: hint\nline 5\n";

// A text passes when its level is at or above the logger's, in the order information, warning,
// error, none.
struct LevelCase
{
    ELOG_LEVEL loggerLevel;
    ELOG_LEVEL textLevel;
    bool passes;
};

TEST(Logger, FiltersByLevelBeforeOfferingAndPrinting)
{
    const LevelCase cases[] = {
        {ELL_INFORMATION, ELL_INFORMATION, true}, {ELL_WARNING, ELL_INFORMATION, false},
        {ELL_WARNING, ELL_WARNING, true},         {ELL_WARNING, ELL_ERROR, true},
        {ELL_ERROR, ELL_WARNING, false},          {ELL_NONE, ELL_ERROR, false},
    };
    for (const LevelCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "logger level " << c.loggerLevel << ", text level " << c.textLevel);
        LogCapture receiver;
        // Lets the text go on to standard output after the receiver has seen it, so one call
        // checks both ends.
        receiver.Absorb = false;
        CLogger logger(&receiver);
        logger.setLogLevel(c.loggerLevel);
        EXPECT_EQ(logger.getLogLevel(), c.loggerLevel);

        const std::string out = captureStdout([&] { logEveryForm(logger, c.textLevel); });

        if (c.passes)
        {
            EXPECT_EQ(out, EVERY_FORM_OUTPUT);
            // The receiver gets each text without the newline that the printed copy carries.
            EXPECT_EQ(receiver.texts(), (std::vector<std::string>{"line", "line", "line: hint", "line: hint", "line 5"}));
            for (const LogCapture::Line& line : receiver.Lines)
                EXPECT_EQ(line.level, c.textLevel);
        }
        else
        {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(receiver.Lines.empty());
        }
    }
}

TEST(Logger, StartsAtInformationLevel)
{
    CLogger logger(nullptr);
    EXPECT_EQ(logger.getLogLevel(), ELL_INFORMATION);
    EXPECT_EQ(logger.getReferenceCount(), 1);
}

TEST(Logger, TextBelowTheLevelIsNeitherFormattedNorConverted)
{
    LogCapture receiver;
    CLogger logger(&receiver);
    // ELL_NONE ranks above ELL_ERROR, so even errors are dropped here.
    logger.setLogLevel(ELL_NONE);

    // Each of these would fault if the logger touched its arguments.
    const std::string out = captureStdout([&] {
        logger.log(UNREADABLE_TEXT, ELL_ERROR);
        logger.log(UNREADABLE_TEXT, UNREADABLE_TEXT, ELL_ERROR);
        logger.log(UNREADABLE_WIDE, ELL_ERROR);
        logger.log(UNREADABLE_WIDE, UNREADABLE_WIDE, ELL_ERROR);
        logger.logf(ELL_ERROR, "%s", UNREADABLE_TEXT);
    });

    EXPECT_EQ(out, "");
    EXPECT_TRUE(receiver.Lines.empty());
}

// The full text is 5000 letters plus "|42", 5003 characters. The receiver gets the first 3997, so
// the number is lost there, while standard output shows all 5003 and a newline.
TEST(Logger, LongFormattedTextIsCutForTheReceiverButPrintedWhole)
{
    std::string longText;
    // The repeating alphabet makes a shifted or damaged stretch show up in the comparison, which a
    // run of one letter would not.
    for (int i = 0; i < 5000; ++i)
        longText.push_back(static_cast<char>('a' + i % 26));

    LogCapture receiver;
    receiver.Absorb = false;
    CLogger logger(&receiver);
    // The argument after the long text proves the printed copy is formatted from intact
    // arguments, after the receiver's formatting has walked them once.
    const std::string out = captureStdout([&] { logger.logf(ELL_WARNING, "%s|%d", longText.c_str(), 42); });

    ASSERT_EQ(receiver.Lines.size(), 1u);
    EXPECT_EQ(receiver.Lines[0].text.size(), 3997u);
    EXPECT_EQ(receiver.Lines[0].text, longText.substr(0, 3997));
    EXPECT_EQ(receiver.Lines[0].level, ELL_WARNING);
    EXPECT_EQ(out, longText + "|42\n");
}

// Absorb keeps its default here, which must be on for the printed output to stay empty.
TEST(Logger, AbsorbingReceiverGetsEveryTextAndSilencesOutput)
{
    LogCapture receiver;
    CLogger logger(&receiver);

    const std::string out = captureStdout([&] { logEveryForm(logger, ELL_ERROR); });

    EXPECT_EQ(out, "");
    EXPECT_EQ(receiver.texts(), (std::vector<std::string>{"line", "line", "line: hint", "line: hint", "line 5"}));
}

TEST(Logger, WithoutReceiverPrintsDirectly)
{
    CLogger logger(nullptr);
    const std::string out = captureStdout([&] {
        logger.logf(ELL_INFORMATION, "%s=%d", "x", 5);
        logger.log("plain", ELL_WARNING);
    });
    EXPECT_EQ(out, "x=5\nplain\n");
}

TEST(Logger, ReceiverCanBeReplaced)
{
    LogCapture first;
    LogCapture second;
    CLogger logger(&first);
    // The logger has one receiver at a time: after the switch the first one gets nothing.
    logger.setReceiver(&second);
    EXPECT_EQ(logger.getReceiver(), &second);
    logger.log("to the second", ELL_INFORMATION);
    EXPECT_TRUE(first.Lines.empty());
    EXPECT_EQ(second.count("to the second"), 1);
}

// A plain text must never serve as a format string: %s and %d would read arguments that were not
// passed, and %n would write through one.
TEST(Logger, PercentInPlainTextIsPrintedUnchanged)
{
    LogCapture receiver;
    receiver.Absorb = false;
    CLogger logger(&receiver);
    const std::string out = captureStdout([&] { logger.log("100% done %s %d %n", ELL_INFORMATION); });
    EXPECT_EQ(out, "100% done %s %d %n\n");
    EXPECT_EQ(receiver.count("100% done %s %d %n"), 1);
}

TEST(Logger, TextWithHintIsOneLine)
{
    CLogger logger(nullptr);
    const std::string out = captureStdout([&] {
        // The %d in the hint must come out as typed, because joining text and hint does no
        // formatting.
        logger.log("Could not open file", "data/a%d.bin", ELL_ERROR);
        logger.log(L"Could not open file", L"data/b.bin", ELL_ERROR);
    });
    EXPECT_EQ(out, "Could not open file: data/a%d.bin\nCould not open file: data/b.bin\n");
}

// Each character is cut to its low eight bits: 0x141 becomes 0x41, 'A', and 0x10043 becomes 0x43,
// 'C'. Both 0xE9 and 0x1E9 give the byte 0xE9, so different characters can print alike.
TEST(Logger, WideTextKeepsTheLowByteOfEachCharacter)
{
    LogCapture receiver;
    receiver.Absorb = false;
    CLogger logger(&receiver);
    const wchar_t text[] = {0x141, 0x242, 0x10043, 0xE9, 0x1E9, L'%', 0};
    const std::string expected = "ABC\xE9\xE9%";

    const std::string out = captureStdout([&] { logger.log(text, ELL_INFORMATION); });

    EXPECT_EQ(out, expected + "\n");
    EXPECT_EQ(receiver.count(expected), 1);
}

TEST(Logger, NullTextsLogAsEmpty)
{
    CLogger logger(nullptr);
    const std::string out = captureStdout([&] {
        logger.log(static_cast<const char*>(nullptr), ELL_INFORMATION);
        logger.log(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr), ELL_INFORMATION);
        logger.log(static_cast<const wchar_t*>(nullptr), ELL_INFORMATION);
    });
    // The middle line is an empty text, the ": " separator and an empty hint; the separator stays
    // even when both sides are empty.
    EXPECT_EQ(out, "\n: \n\n");
}

// The console's default: standard output keeps warnings and errors and drops the information
// lines and the printer's traces, while a receiver still gets every passing text.
class QuietConsole : public testing::Test
{
protected:
    void SetUp() override { tarn::console::showDebugLines(false); }
    // Other tests here expect information lines on standard output, so the setting must be on
    // again after each quiet test.
    void TearDown() override { tarn::console::showDebugLines(true); }
};

TEST_F(QuietConsole, InformationReachesTheReceiverButNotStandardOutput)
{
    const struct
    {
        ELOG_LEVEL level;
        const char* printed;
    } cases[] = {{ELL_INFORMATION, ""}, {ELL_WARNING, EVERY_FORM_OUTPUT}, {ELL_ERROR, EVERY_FORM_OUTPUT}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "text level " << c.level);
        LogCapture receiver;
        receiver.Absorb = false;
        CLogger logger(&receiver);
        EXPECT_EQ(captureStdout([&] { logEveryForm(logger, c.level); }), c.printed);
        // Five lines arrive at each level, information included, so the console setting acts after
        // the receiver has been served.
        EXPECT_EQ(receiver.Lines.size(), 5u);

        // Without a receiver the same console rule applies to the direct print.
        CLogger alone(nullptr);
        EXPECT_EQ(captureStdout([&] { logEveryForm(alone, c.level); }), c.printed);
    }
}

TEST_F(QuietConsole, ThePrintersTracesShowOnlyWithTheDebugLines)
{
    EXPECT_EQ(captureStdout([] { korin::os::Printer::print("file index %d", 3); }), "");
    tarn::console::showDebugLines(true);
    EXPECT_EQ(captureStdout([] { korin::os::Printer::print("file index %d", 3); }), "file index 3\n");
}

TEST(ConsoleLevel, TarnLogNamesDebugOrWarning)
{
    const char* const previous = std::getenv("TARN_LOG");
    // Copied before the loop, because setenv and unsetenv may invalidate the pointer from getenv.
    // After that, previous serves only to tell unset from set.
    const std::string kept = previous ? previous : "";
    // Unset and empty both count as known. Otherwise the match is exact: capitals or a trailing
    // space make the value unknown.
    const struct
    {
        const char* value;
        bool known;
    } cases[] = {{nullptr, true}, {"", true}, {"debug", true}, {"warning", true},
                 {"DEBUG", false}, {"info", false}, {"debug ", false}};
    for (const auto& c : cases)
    {
        if (c.value)
            setenv("TARN_LOG", c.value, 1);
        else
            unsetenv("TARN_LOG");
        EXPECT_EQ(tarn::console::levelIsKnown(), c.known) << (c.value ? c.value : "(unset)");
    }
    // A variable that was unset at the start is removed again rather than left as an empty string.
    if (previous)
        setenv("TARN_LOG", kept.c_str(), 1);
    else
        unsetenv("TARN_LOG");
}

} // namespace
