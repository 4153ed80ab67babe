#include <gtest/gtest.h>

#include <vector>

#include "engine/core/korinInit.h"

namespace {

// Steps stay registered for the life of the process, so they record only while a
// test has a call list installed, and each test reads back only its own steps.
std::vector<int>* g_calls = nullptr;
template <int Id>
void step(bool starting)
{
    if (g_calls)
        g_calls->push_back(starting ? Id : -Id);
}

struct ScopedCalls
{
    std::vector<int> all;
    ScopedCalls() { g_calls = &all; }
    ~ScopedCalls() { g_calls = nullptr; }
    // The calls of the steps numbered first ... last, in order.
    std::vector<int> of(int first, int last) const
    {
        std::vector<int> out;
        for (int value : all)
        {
            const int id = value < 0 ? -value : value;
            if (id >= first && id <= last)
                out.push_back(value);
        }
        return out;
    }
};

} // namespace

TEST(InitSteps, RunOnceInOrderAndReverseOnLastExit)
{
    ASSERT_EQ(korin::InitializationCount, 0);
    ScopedCalls calls;
    const int before = static_cast<int>(korin::getInitializationSteps().size());
    EXPECT_EQ(korin::registerInitStep(step<1>), before + 1);
    EXPECT_EQ(korin::registerInitStep(step<2>), before + 2);
    EXPECT_TRUE(calls.all.empty());

    EXPECT_TRUE(korin::init());
    EXPECT_FALSE(korin::init());
    EXPECT_EQ(calls.of(1, 2), (std::vector<int>{1, 2}));
    EXPECT_FALSE(korin::exit());
    EXPECT_EQ(calls.of(1, 2), (std::vector<int>{1, 2}));
    EXPECT_TRUE(korin::exit());
    EXPECT_EQ(calls.of(1, 2), (std::vector<int>{1, 2, -2, -1}));
    EXPECT_EQ(korin::InitializationCount, 0);
}

TEST(InitSteps, StepRegisteredWhileRunningWaitsForTheNextStartUp)
{
    ASSERT_EQ(korin::InitializationCount, 0);
    ScopedCalls calls;
    korin::registerInitStep(step<11>);

    ASSERT_TRUE(korin::init());
    EXPECT_EQ(calls.of(11, 12), (std::vector<int>{11}));
    korin::registerInitStep(step<12>);
    EXPECT_EQ(calls.of(11, 12), (std::vector<int>{11}));

    // The shut-down runs every registered step, the late one first.
    ASSERT_TRUE(korin::exit());
    EXPECT_EQ(calls.of(11, 12), (std::vector<int>{11, -12, -11}));

    calls.all.clear();
    ASSERT_TRUE(korin::init());
    EXPECT_EQ(calls.of(11, 12), (std::vector<int>{11, 12}));
    ASSERT_TRUE(korin::exit());
    EXPECT_EQ(calls.of(11, 12), (std::vector<int>{11, 12, -12, -11}));
}

TEST(InitSteps, ExitWithoutInitChangesNothing)
{
    ASSERT_EQ(korin::InitializationCount, 0);
    ScopedCalls calls;
    korin::registerInitStep(step<21>);

    EXPECT_FALSE(korin::exit());
    EXPECT_EQ(korin::InitializationCount, 0);
    EXPECT_TRUE(calls.all.empty());

    // The next start-up still runs the steps.
    EXPECT_TRUE(korin::init());
    EXPECT_EQ(calls.of(21, 21), (std::vector<int>{21}));
    EXPECT_TRUE(korin::exit());
    EXPECT_EQ(korin::InitializationCount, 0);
}
