#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/core/korinInit.h"
#include "tests/support/RecordingLogger.h"

using korin::core::SSharedString;
typedef korin::core::detail::SSharedStringHeapEntry::SData SData;

namespace {

// The heap exists only between the engine's start-up and shut-down; each test runs the
// heap's own step around itself.
class SharedStringTest : public ::testing::Test
{
protected:
    void SetUp() override { korin::core::initSharedStringHeap(true); }
    void TearDown() override { korin::core::initSharedStringHeap(false); }
};

} // namespace

TEST(SharedStringHeap, StepIsRegisteredOnce)
{
    const std::vector<korin::InitStep>& steps = korin::getInitializationSteps();
    EXPECT_EQ(korin::core::registerSharedStringHeapInit(), 0);
    EXPECT_EQ(korin::core::registerSharedStringHeapInit(), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), &korin::core::initSharedStringHeap), 1);
}

TEST_F(SharedStringTest, EqualTextsShareOneCountedEntry)
{
    {
        SSharedString a("diffuseMap");
        SSharedString b(std::string("diffuse").append("Map").c_str());
        ASSERT_NE(a.getData(), nullptr);
        EXPECT_EQ(a.getData(), b.getData());
        EXPECT_EQ(a.getData()->Count, 2);
        EXPECT_EQ(SData::get("diffuseMap", false), a.getData());
        EXPECT_STREQ(a.c_str(), "diffuseMap");

        SSharedString c(a);
        EXPECT_EQ(c.getData()->Count, 3);
        EXPECT_TRUE(c == b);
    }
    EXPECT_EQ(SData::get("diffuseMap", false), nullptr);
}

TEST_F(SharedStringTest, EmptyAndNullTextsHoldNothing)
{
    const char* texts[] = {"", nullptr};
    for (const char* text : texts)
    {
        SSharedString s(text);
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(s.getData(), nullptr);
        EXPECT_STREQ(s.c_str(), "");
        EXPECT_EQ(SData::get(text, true), nullptr);
    }
    SSharedString s("x");
    s = "";
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(SData::get("x", false), nullptr);
}

TEST_F(SharedStringTest, LookupWithoutCreationLeavesHeapUnchanged)
{
    EXPECT_EQ(SData::get("absent", false), nullptr);
    EXPECT_EQ(SData::get("absent", false), nullptr);
    SSharedString s("absent");
    EXPECT_EQ(s.getData()->Count, 1);
}

TEST_F(SharedStringTest, ReassigningTheHeldTextKeepsTheEntry)
{
    SSharedString s("technique");
    const SData* entry = s.getData();
    s = "technique";
    EXPECT_EQ(s.getData(), entry);
    EXPECT_EQ(entry->Count, 1);

    const SSharedString& same = s;
    s = same;
    EXPECT_EQ(s.getData(), entry);
    EXPECT_EQ(entry->Count, 1);
    EXPECT_EQ(SData::get("technique", false), entry);

    SSharedString other("pass");
    s = other;
    EXPECT_EQ(SData::get("technique", false), nullptr);
    EXPECT_EQ(other.getData()->Count, 2);
}

TEST_F(SharedStringTest, HighBytesAreFoundAgain)
{
    const char* texts[] = {"\xE9t\xE9", "\x80", "\xFF\xFE", "a\x9E\x37"};
    std::vector<SSharedString> held;
    for (const char* text : texts)
        held.push_back(SSharedString(text));
    for (std::size_t i = 0; i < held.size(); ++i)
    {
        EXPECT_EQ(SData::get(texts[i], false), held[i].getData()) << i;
        EXPECT_STREQ(held[i].c_str(), texts[i]);
    }
}

TEST_F(SharedStringTest, ManyEntriesSurviveHeapGrowth)
{
    std::vector<SSharedString> held;
    for (int i = 0; i < 2000; ++i)
        held.push_back(SSharedString(("name" + std::to_string(i)).c_str()));
    for (int i = 0; i < 2000; i += 7)
        EXPECT_EQ(SData::get(("name" + std::to_string(i)).c_str(), false), held[i].getData());
    held.erase(held.begin(), held.begin() + 1000);
    EXPECT_EQ(SData::get("name10", false), nullptr);
    EXPECT_NE(SData::get("name1500", false), nullptr);
}

TEST_F(SharedStringTest, OrderingFollowsTheText)
{
    std::map<SSharedString, int> byName;
    byName[SSharedString("beta")] = 2;
    byName[SSharedString("alpha")] = 1;
    byName[SSharedString("gamma")] = 3;
    byName[SSharedString("")] = 0;
    std::vector<std::string> order;
    for (const auto& element : byName)
        order.push_back(element.first.c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"", "alpha", "beta", "gamma"}));
    EXPECT_EQ(byName[SSharedString("beta")], 2);
}

TEST(SharedStringHeap, EndingWithALiveHandleLogsOnce)
{
    tarn::test::ScopedGlobalLogger capture;
    korin::core::initSharedStringHeap(true);
    SSharedString* survivor = new SSharedString("leftover");
    {
        SSharedString gone("temporary");
    }
    korin::core::initSharedStringHeap(false);

    ASSERT_EQ(capture.logger().Lines.size(), 1u);
    EXPECT_EQ(capture.logger().Lines[0].text, "Shared string objects not properly cleaned up");
    EXPECT_EQ(capture.logger().Lines[0].level, korin::ELL_ERROR);

    // A handle that outlives the heap lets go of its record without touching the heap.
    EXPECT_STREQ(survivor->c_str(), "leftover");
    delete survivor;

    // A clean run logs nothing.
    korin::core::initSharedStringHeap(true);
    {
        SSharedString s("clean");
    }
    korin::core::initSharedStringHeap(false);
    EXPECT_EQ(capture.logger().Lines.size(), 1u);
}

TEST(SharedStringHeap, NoEntriesOutsideTheEngineRun)
{
    SSharedString s("before start");
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(SData::get("before start", true), nullptr);
}

TEST(SharedStringHeap, StepRunsFirstAndEndsLast)
{
    const std::vector<korin::InitStep>& steps = korin::getInitializationSteps();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), &korin::core::initSharedStringHeap);
}
