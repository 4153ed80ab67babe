// The process buffer heap: a last-in-first-out scratch heap of 64-bit words.
//
// Numbers on this host: every block is one 8-byte header word, the payload rounded
// up to whole 8-byte words, and one 8-byte footer word. So a block of b bytes takes
// 8 × (ceil(b / 8) + 2) bytes of the heap: 0 bytes → 16, 1 → 24, 8 → 24, 13 → 32,
// 16 → 32, 24 → 40, 40 → 56, 64 → 80, 100 → 120. The available memory is
// end − top − 16, so a fresh 0x20000-byte heap reports 0x20000 − 16 and its largest
// single request is 0x20000 − 16 bytes. Every payload starts on an 8-byte boundary.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/korinInit.h"
#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "tests/support/RecordingLogger.h"

using namespace korin::core;

namespace {

constexpr int HeapSize = 0x20000;
constexpr int Word = 8;

// Bytes between begin and top, derived from the heap's own report.
int used() { return getProcessBufferHeapSize() - getProcessBufferHeapAvailableMemory() - 2 * Word; }

std::string dumpLine(const void* payload, int bytes)
{
    char line[64];
    std::snprintf(line, sizeof(line), "0x%08lx: %8d", reinterpret_cast<unsigned long>(payload), bytes);
    return line;
}

class ProcessBufferHeapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(korin::InitializationCount, 0);
        ASSERT_EQ(setProcessBufferHeapSize(0), 0);
        ASSERT_EQ(setProcessBufferHeapSize(HeapSize), 0);
        setProcessBufferHeapExcessEnabled(true);
        // The first payload of a fresh heap sits one word after its first word.
        char* probe = static_cast<char*>(allocProcessBuffer(0));
        ASSERT_NE(probe, nullptr);
        Begin = probe - Word;
        releaseProcessBuffer(probe);
        ASSERT_EQ(used(), 0);
    }
    void TearDown() override
    {
        setProcessBufferHeapExcessEnabled(true);
        EXPECT_EQ(setProcessBufferHeapSize(0), 0) << "a test left blocks in the heap";
    }

    bool inHeap(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return c >= Begin && c < Begin + HeapSize;
    }

    char* Begin = nullptr;
};

// ---- A table of allocation and release sequences ----

enum class Op
{
    Alloc,
    Release,
    ExcessOff
};
enum class Where
{
    Heap,   // placed at the current top of the heap
    Excess, // a general-heap block
    Null
};

struct Step
{
    Op op;
    int slot;
    int bytes;
    Where where;
    int usedAfter; // bytes between begin and top after the step
};

Step A(int slot, int bytes, int usedAfter, Where where = Where::Heap)
{
    return {Op::Alloc, slot, bytes, where, usedAfter};
}
Step R(int slot, int usedAfter) { return {Op::Release, slot, 0, Where::Null, usedAfter}; }
Step ExcessOff(int usedAfter) { return {Op::ExcessOff, 0, 0, Where::Null, usedAfter}; }

struct Sequence
{
    const char* name;
    std::vector<Step> steps;
};

// Test names and failure messages show the sequence by its name.
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

const Sequence Sequences[] = {
    {"OneByteTakesThreeWords", {A(0, 1, 24), R(0, 0)}},
    {"ZeroBytesTakeTwoWordsAndAValidPointer", {A(0, 0, 16), A(1, 0, 32), R(1, 16), R(0, 0)}},
    {"ZeroByteBlocksReleasedBottomFirst", {A(0, 0, 16), A(1, 0, 32), R(0, 32), R(1, 0)}},
    {"TwoBlocksLastInFirstOut", {A(0, 100, 120), A(1, 13, 152), R(1, 120), R(0, 0)}},
    {"TwoBlocksFirstReleasedFirst", {A(0, 100, 120), A(1, 13, 152), R(0, 152), R(1, 0)}},
    // Releasing the middle block leaves top; releasing the third falls past both.
    {"MiddleThenTop", {A(0, 8, 24), A(1, 16, 56), A(2, 24, 96), R(1, 96), R(2, 24), R(0, 0)}},
    // The first and the middle block merge into one free block (merge downwards).
    {"FirstThenMiddleThenTop", {A(0, 8, 24), A(1, 16, 56), A(2, 24, 96), R(0, 96), R(1, 96), R(2, 0)}},
    // The middle block merges with the free first block above the sentinel (merge upwards).
    {"MiddleThenFirstThenTop", {A(0, 8, 24), A(1, 16, 56), A(2, 24, 96), R(1, 96), R(0, 96), R(2, 0)}},
    {"TopThenFirstThenMiddle", {A(0, 8, 24), A(1, 16, 56), A(2, 24, 96), R(2, 56), R(0, 56), R(1, 0)}},
    // Block 2 merges with free neighbours on both sides; top then falls past 4 and the merged 1-3.
    {"MergeOnBothSides",
     {A(0, 8, 24), A(1, 8, 48), A(2, 8, 72), A(3, 8, 96), A(4, 8, 120), R(1, 120), R(3, 120), R(2, 120), R(4, 24),
      R(0, 0)}},
    // A hole is not reused: the next block goes on top; releasing it stops at the block in use.
    {"HoleIsNotReused",
     {A(0, 8, 24), A(1, 8, 48), A(2, 8, 72), R(1, 72), A(3, 8, 96), R(3, 72), R(2, 24), R(0, 0)}},
    {"ReleasedSpaceIsHandedOutAgain", {A(0, 40, 56), R(0, 0), A(1, 40, 56), R(1, 0)}},
    // The largest request fills the heap exactly; anything more, even 0 bytes, needs the excess.
    {"FullHeapWithExcess",
     {A(0, HeapSize - 16, HeapSize), A(1, 1, HeapSize, Where::Excess), A(2, 0, HeapSize, Where::Null),
      R(1, HeapSize), R(0, 0)}},
    {"OneByteTooManyGoesToExcess", {A(0, HeapSize - 15, 0, Where::Excess), A(1, 8, 24), R(0, 24), R(1, 0)}},
    {"ExcessBlockBetweenHeapBlocks",
     {A(0, 64, 80), A(1, HeapSize, 80, Where::Excess), A(2, 64, 160), R(1, 160), R(2, 80), R(0, 0)}},
    {"FullHeapWithoutExcess",
     {ExcessOff(0), A(0, HeapSize - 15, 0, Where::Null), A(1, HeapSize - 16, HeapSize), A(2, 0, HeapSize, Where::Null),
      R(1, 0)}},
    {"NegativeSizesGetNull", {A(0, -1, 0, Where::Null), A(1, INT_MIN, 0, Where::Null), A(2, -9, 0, Where::Null)}},
};

class ProcessBufferSequenceTest : public ProcessBufferHeapTest, public ::testing::WithParamInterface<Sequence>
{
};

TEST_P(ProcessBufferSequenceTest, EndsWhereExpected)
{
    const Sequence& sequence = GetParam();
    constexpr int Slots = 8;
    void* slots[Slots] = {};
    bool inHeapSlot[Slots] = {};
    int stepIndex = 0;
    for (const Step& step : sequence.steps)
    {
        SCOPED_TRACE(::testing::Message() << "step " << stepIndex++);
        const int usedBefore = used();
        switch (step.op)
        {
        case Op::ExcessOff:
            setProcessBufferHeapExcessEnabled(false);
            break;
        case Op::Alloc:
        {
            void* p = allocProcessBuffer(step.bytes);
            slots[step.slot] = p;
            inHeapSlot[step.slot] = false;
            if (step.where == Where::Null)
            {
                EXPECT_EQ(p, nullptr);
                break;
            }
            ASSERT_NE(p, nullptr);
            if (step.where == Where::Heap)
            {
                EXPECT_EQ(static_cast<char*>(p), Begin + usedBefore + Word);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % Word, 0u);
                inHeapSlot[step.slot] = true;
            }
            else
            {
                EXPECT_FALSE(inHeap(p));
                // General-heap blocks come through the hooks, zero-filled.
                const unsigned char* bytes = static_cast<unsigned char*>(p);
                EXPECT_EQ(bytes[0], 0);
                EXPECT_EQ(bytes[step.bytes - 1], 0);
            }
            // All-ones payloads read as negative words: a walk that strays into a
            // payload would take them for free blocks.
            std::memset(p, 0xFF, static_cast<std::size_t>(step.bytes));
            break;
        }
        case Op::Release:
            releaseProcessBuffer(slots[step.slot]);
            slots[step.slot] = nullptr;
            inHeapSlot[step.slot] = false;
            break;
        }
        EXPECT_EQ(used(), step.usedAfter);
        int live = 0;
        for (bool b : inHeapSlot)
            live += b ? 1 : 0;
        EXPECT_EQ(dumpProcessBufferAllocations(nullptr, korin::ELL_INFORMATION), live);
    }
    for (void* p : slots)
        ASSERT_EQ(p, nullptr) << "the sequence must release what it takes";
}

INSTANTIATE_TEST_SUITE_P(Sequences, ProcessBufferSequenceTest, ::testing::ValuesIn(Sequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; });

// ---- Size, availability and resizing ----

TEST_F(ProcessBufferHeapTest, FreshHeapReportsItsSizeLessOneBlockOverhead)
{
    EXPECT_EQ(getProcessBufferHeapSize(), HeapSize);
    EXPECT_EQ(getProcessBufferHeapAvailableMemory(), HeapSize - 16);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Begin) % Word, 0u);
}

TEST_F(ProcessBufferHeapTest, ResizeWithBlocksInUseIsRefusedAndSameSizeKeepsThem)
{
    char* p = static_cast<char*>(allocProcessBuffer(100));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x11, 100);

    EXPECT_EQ(setProcessBufferHeapSize(0x100), 1);
    EXPECT_EQ(setProcessBufferHeapSize(0), 1);
    // HeapSize − 7 rounds up to the same number of words.
    EXPECT_EQ(setProcessBufferHeapSize(HeapSize - 7), 0);
    EXPECT_EQ(getProcessBufferHeapSize(), HeapSize);
    EXPECT_EQ(used(), 120);
    EXPECT_EQ(p[99], 0x11);
    EXPECT_EQ(dumpProcessBufferAllocations(nullptr, korin::ELL_INFORMATION), 1);

    releaseProcessBuffer(p);
    EXPECT_EQ(setProcessBufferHeapSize(0x100), 0);
    EXPECT_EQ(getProcessBufferHeapSize(), 0x100);
    EXPECT_EQ(getProcessBufferHeapAvailableMemory(), 0x100 - 16);
}

TEST_F(ProcessBufferHeapTest, SizeIsRoundedUpToWholeWords)
{
    EXPECT_EQ(setProcessBufferHeapSize(13), 0);
    EXPECT_EQ(getProcessBufferHeapSize(), 16);
    EXPECT_EQ(getProcessBufferHeapAvailableMemory(), 0);
    // The one block it holds has an empty payload.
    void* p = allocProcessBuffer(0);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(getProcessBufferHeapAvailableMemory(), -16);
    releaseProcessBuffer(p);
}

TEST_F(ProcessBufferHeapTest, SizesThatCannotBeHeldAreRefusedAndKeepTheHeap)
{
    EXPECT_EQ(setProcessBufferHeapSize(-1), 2);
    EXPECT_EQ(setProcessBufferHeapSize(INT_MIN), 2);
    // INT_MAX rounds up past what the size report can hold.
    EXPECT_EQ(setProcessBufferHeapSize(INT_MAX), 2);
    EXPECT_EQ(getProcessBufferHeapSize(), HeapSize);
    void* p = allocProcessBuffer(8);
    EXPECT_TRUE(inHeap(p));
    releaseProcessBuffer(p);
}

TEST_F(ProcessBufferHeapTest, WithoutAHeapRequestsGoToTheExcessOrGetNull)
{
    ASSERT_EQ(setProcessBufferHeapSize(0), 0);
    EXPECT_EQ(getProcessBufferHeapSize(), 0);
    EXPECT_EQ(getProcessBufferHeapAvailableMemory(), -16);

    void* p = allocProcessBuffer(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[9], 0);
    EXPECT_EQ(getProcessBufferHeapSize(), 0); // the configured size is 0: no heap is made
    releaseProcessBuffer(p);
    EXPECT_EQ(allocProcessBuffer(0), nullptr);

    setProcessBufferHeapExcessEnabled(false);
    EXPECT_EQ(allocProcessBuffer(10), nullptr);
    releaseProcessBuffer(nullptr);
}

TEST_F(ProcessBufferHeapTest, ReleasingNullDoesNothing)
{
    void* p = allocProcessBuffer(8);
    releaseProcessBuffer(nullptr);
    EXPECT_EQ(used(), 24);
    EXPECT_EQ(dumpProcessBufferAllocations(nullptr, korin::ELL_INFORMATION), 1);
    releaseProcessBuffer(p);
    EXPECT_EQ(used(), 0);
}

// ---- Dump and the exit reports ----

TEST_F(ProcessBufferHeapTest, DumpListsBlocksInUseAndSkipsFreeOnes)
{
    void* a = allocProcessBuffer(0);
    void* b = allocProcessBuffer(100);
    void* c = allocProcessBuffer(20);
    void* d = allocProcessBuffer(1);
    releaseProcessBuffer(b);

    tarn::test::RecordingLogger logger;
    EXPECT_EQ(dumpProcessBufferAllocations(&logger, korin::ELL_WARNING), 3);
    ASSERT_EQ(logger.Lines.size(), 3u);
    EXPECT_EQ(logger.Lines[0].text, dumpLine(a, 0));
    EXPECT_EQ(logger.Lines[1].text, dumpLine(c, 24));
    EXPECT_EQ(logger.Lines[2].text, dumpLine(d, 8));
    for (const auto& line : logger.Lines)
        EXPECT_EQ(line.level, korin::ELL_WARNING);

    releaseProcessBuffer(d);
    releaseProcessBuffer(c);
    releaseProcessBuffer(a);
    EXPECT_EQ(dumpProcessBufferAllocations(nullptr, korin::ELL_ERROR), 0);
}

TEST_F(ProcessBufferHeapTest, StartUpStepMakesTheHeapAndExitStepFreesIt)
{
    ASSERT_EQ(setProcessBufferHeapSize(0), 0);
    tarn::test::ScopedGlobalLogger global;
    ASSERT_TRUE(korin::init());
    EXPECT_EQ(getProcessBufferHeapSize(), ProcessBufferHeapDefaultSize);
    EXPECT_EQ(getProcessBufferHeapAvailableMemory(), ProcessBufferHeapDefaultSize - 16);
    void* p = allocProcessBuffer(64);
    releaseProcessBuffer(p);
    ASSERT_TRUE(korin::exit());
    EXPECT_EQ(getProcessBufferHeapSize(), 0);
    EXPECT_FALSE(global.logger().contains("process buffer heap"));
}

TEST_F(ProcessBufferHeapTest, ExitStepListsBlocksStillInUseAndFreesAnyway)
{
    ASSERT_EQ(setProcessBufferHeapSize(0), 0);
    tarn::test::ScopedGlobalLogger global;
    ASSERT_TRUE(korin::init());
    void* a = allocProcessBuffer(100);
    void* b = allocProcessBuffer(8);
    void* c = allocProcessBuffer(3);
    releaseProcessBuffer(b);
    ASSERT_TRUE(korin::exit());
    EXPECT_EQ(getProcessBufferHeapSize(), 0);

    const auto& lines = global.logger().Lines;
    std::size_t first = 0;
    while (first < lines.size() && lines[first].text.find("process buffer heap") == std::string::npos)
        ++first;
    ASSERT_LE(first + 4, lines.size());
    EXPECT_EQ(lines[first].text, "Freeing process buffer heap would fail due to the following allocated blocks:");
    EXPECT_EQ(lines[first + 1].text, dumpLine(a, 104));
    EXPECT_EQ(lines[first + 2].text, dumpLine(c, 8));
    EXPECT_EQ(lines[first + 3].text, "Freeing anyways (at Korin exit)");
    for (std::size_t i = first; i < first + 4; ++i)
        EXPECT_EQ(lines[i].level, korin::ELL_ERROR);
}

// Writes every line to standard error, where the death test reads it.
class StderrLogger : public tarn::test::RecordingLogger
{
public:
    using tarn::test::RecordingLogger::log;
    void log(const char* text, korin::ELOG_LEVEL level) override
    {
        std::fprintf(stderr, "[%d] %s\n", static_cast<int>(level), text);
    }
};

TEST(ProcessBufferHeapDeathTest, ProcessExitListsBlocksStillInUse)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setProcessBufferHeapSize(0x1000);
            allocProcessBuffer(16);
            korin::os::Printer::Logger = new StderrLogger;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[2\\] Destroying process buffer heap with allocated blocks:\n\\[2\\] 0x[0-9a-f]{8,}:       16\n");
}

// ---- Scratch helpers ----

TEST_F(ProcessBufferHeapTest, ContainerStorageComesFromTheHeapAndGoesBack)
{
    {
        std::vector<int, SProcessBufferAllocator<int>> values;
        for (int i = 0; i < 1000; ++i)
            values.push_back(i * 3);
        EXPECT_TRUE(inHeap(values.data()));
        EXPECT_GT(used(), 0);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(values[static_cast<std::size_t>(i)], i * 3);
    }
    // The old buffers of each growth were freed beneath the last one; the last one
    // takes them all down with it.
    EXPECT_EQ(used(), 0);
    EXPECT_EQ(SProcessBufferAllocator<double>().allocate(std::size_t(INT_MAX)), nullptr);
}

TEST_F(ProcessBufferHeapTest, ScopedArrayReleasesItsBufferAtScopeEnd)
{
    {
        SScopedProcessArray<float> floats(10);
        ASSERT_NE(floats.get(), nullptr);
        EXPECT_TRUE(inHeap(floats.get()));
        EXPECT_EQ(used(), 56);
        floats[9] = 1.5f;
        EXPECT_EQ(floats.get()[9], 1.5f);
        {
            SScopedProcessArray<std::uint64_t> inner(3);
            EXPECT_EQ(used(), 96);
        }
        EXPECT_EQ(used(), 56);
    }
    EXPECT_EQ(used(), 0);

    setProcessBufferHeapExcessEnabled(false);
    SScopedProcessArray<char> tooBig(HeapSize);
    EXPECT_EQ(tooBig.get(), nullptr);
    SScopedProcessArray<double> overflowing(std::size_t(1) << 62);
    EXPECT_EQ(overflowing.get(), nullptr);
}

TEST_F(ProcessBufferHeapTest, ScopedExcessRestoresThePreviousSetting)
{
    setProcessBufferHeapExcessEnabled(false);
    {
        SScopedEnableProcessBufferHeapExcess outer;
        EXPECT_TRUE(isProcessBufferHeapExcessEnabled());
        void* big = allocProcessBuffer(HeapSize);
        EXPECT_NE(big, nullptr);
        releaseProcessBuffer(big);
        {
            SScopedEnableProcessBufferHeapExcess inner;
            setProcessBufferHeapExcessEnabled(false);
        }
        EXPECT_TRUE(isProcessBufferHeapExcessEnabled());
    }
    EXPECT_FALSE(isProcessBufferHeapExcessEnabled());
    EXPECT_EQ(allocProcessBuffer(HeapSize), nullptr);
}

} // namespace
