#include <gtest/gtest.h>

#include <vector>

#include "engine/core/korinInit.h"

namespace {

std::vector<int>* g_calls = nullptr;
void stepA(bool starting) { g_calls->push_back(starting ? 1 : -1); }
void stepB(bool starting) { g_calls->push_back(starting ? 2 : -2); }

} // namespace

TEST(InitSteps, RunOnceInOrderAndReverseOnLastExit)
{
    std::vector<int> calls;
    g_calls = &calls;
    const int before = static_cast<int>(korin::getInitializationSteps().size());
    EXPECT_EQ(korin::registerInitStep(stepA), before + 1);
    EXPECT_EQ(korin::registerInitStep(stepB), before + 2);
    EXPECT_TRUE(calls.empty());

    EXPECT_TRUE(korin::init());
    EXPECT_FALSE(korin::init());
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_FALSE(korin::exit());
    EXPECT_TRUE(korin::exit());
    EXPECT_EQ(calls, (std::vector<int>{1, 2, -2, -1}));
    g_calls = nullptr;
}
