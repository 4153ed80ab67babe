// The constants table: groups read back by position, reloads, names that do not fit, damaged
// files, and the stop on a lookup outside the table.

#include <gtest/gtest.h>

#include <string>

#include "game/app/Constants.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {
namespace {

// Builds constants tables with the writers, feeds them to LoadConstants and checks what
// g_constants and GetConstant then give. The table is process-wide: a load fills it, a later load
// replaces it, and FreeConstants sets the pointer back to null, which the fixture's teardown also
// does after each test. Bytes in memory go through load, while LoadConstants without arguments
// reads data/Constants.bin in the application folder. Lookups outside the table end the process,
// so they run as death tests.
void load(const std::string& bytes) { LoadConstants(bytes.data(), static_cast<int>(bytes.size())); }

class ConstantsTest : public DataFolderTest
{
};

TEST_F(ConstantsTest, TwoGroupsReadBack)
{
    ConstantsWriter constants;
    constants.group("STATES");
    constants.add("IDLE", 10);
    constants.add("WALK", 11);
    constants.add("RUN", -12);
    constants.group("EMPTY");
    put("data/Constants.bin", constants.finish());
    LoadConstants();
    ASSERT_NE(g_constants, nullptr);
    ASSERT_EQ(g_constants->size(), 2u);
    EXPECT_EQ(GetConstant(0, 0), 10);
    EXPECT_EQ(GetConstant(0, 2), -12);
    // An empty group still takes its position, so it counts in the size above and would not shift
    // a group after it.
    EXPECT_TRUE((*g_constants)[1].empty());
}

using ConstantsDeathTest = ConstantsTest;

TEST_F(ConstantsDeathTest, LookupOutsideTheTableStops)
{
    ConstantsWriter constants;
    constants.group("STATES");
    constants.add("IDLE", 10);
    constants.group("EMPTY");
    load(constants.finish());
    // Each of these statements runs in a child process, so the table here survives for the next
    // one. Group 1 exists but is empty, group 2 lies past the end, -1 lies below the range, and
    // after FreeConstants there is no table at all.
    EXPECT_EXIT(GetConstant(1, 0), ::testing::ExitedWithCode(1),
                "no constant 0 in group 1 of the constants given in memory .*missing or damaged");
    EXPECT_DEATH(GetConstant(2, 0), "no constant 0 in group 2");
    EXPECT_DEATH(GetConstant(0, -1), "no constant -1 in group 0");
    FreeConstants();
    EXPECT_DEATH(GetConstant(0, 0), "no constant 0 in group 0");
}

TEST_F(ConstantsTest, ReloadReplacesTheTable)
{
    ConstantsWriter first;
    // Setting by position fills the gaps: constant 4 makes group 0 five long, and group 2 brings
    // an empty group 1 with it, hence three groups.
    first.set(0, 4, 40);
    first.set(2, 1, 21);
    load(first.finish());
    ASSERT_EQ(g_constants->size(), 3u);

    ConstantsWriter second;
    second.set(0, 1, 7);
    load(second.finish());
    ASSERT_EQ(g_constants->size(), 1u) << "groups beyond the new count are dropped";
    EXPECT_EQ((*g_constants)[0].size(), 2u) << "a shorter group is shortened";
    EXPECT_EQ(GetConstant(0, 0), 0);
    EXPECT_EQ(GetConstant(0, 1), 7);

    FreeConstants();
    EXPECT_EQ(g_constants, nullptr);
    load(first.finish());
    EXPECT_EQ(GetConstant(2, 1), 21);
    EXPECT_EQ(GetConstant(0, 4), 40);
}

TEST_F(ConstantsTest, NamesDoNotInfluenceValues)
{
    ConstantsWriter constants;
    constants.group(std::string(255, 'g'));
    constants.add(std::string(255, 'n'), 1);
    constants.add(std::string(300, 'l'), 2); // longer than the name buffer: skipped by its count
    constants.add("", 3);
    load(constants.finish());
    // Values are found by position alone. If the 300-byte name were not skipped in full, the
    // values 2 and 3 would be read from the wrong bytes.
    EXPECT_EQ(GetConstant(0, 0), 1);
    EXPECT_EQ(GetConstant(0, 1), 2);
    EXPECT_EQ(GetConstant(0, 2), 3);
}

TEST_F(ConstantsTest, DamagedFilesKeepWhatWasRead)
{
    const std::string group0 = RecordWriter().string("G0").int32(2).string("A").int32(5).string("B").int32(6).bytes();
    struct Case
    {
        const char* what;
        std::string bytes;
        // Expected number of constants for each group, so its length is the expected number of
        // groups. With {2, 0}, group 0 came through whole and group 1 was begun but got no
        // complete constant.
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"group count beyond the file", RecordWriter().int32(50).raw(group0).bytes(), {2, 0}},
        {"negative group count", RecordWriter().int32(-2).raw(group0).bytes(), {}},
        {"constant count beyond the file",
         RecordWriter().int32(2).raw(group0).string("G1").int32(1000000).string("C").int32(1).bytes(),
         {2, 1}},
        {"name count past the end", RecordWriter().int32(2).raw(group0).int32(999).raw("G1").bytes(), {2, 0}},
        {"value cut short",
         RecordWriter().int32(2).raw(group0).string("G1").int32(1).string("C").raw("\x01\x02").bytes(),
         {2, 0}},
        {"empty file", std::string(), {}},
    };
    for (const Case& c : cases)
    {
        load(c.bytes);
        ASSERT_NE(g_constants, nullptr);
        ASSERT_EQ(g_constants->size(), c.sizes.size()) << c.what;
        for (std::size_t g = 0; g < c.sizes.size(); ++g)
            EXPECT_EQ((*g_constants)[g].size(), c.sizes[g]) << c.what << " group " << g;
        // Without a group the lookup would end the process.
        if (!c.sizes.empty())
        {
            EXPECT_EQ(GetConstant(0, 1), 6) << c.what;
        }
    }
}

TEST_F(ConstantsDeathTest, MissingFileLeavesAnEmptyTableWhoseLookupsNameTheFile)
{
    LoadConstants();
    ASSERT_NE(g_constants, nullptr);
    EXPECT_TRUE(g_constants->empty());
    EXPECT_EXIT(GetConstant(59, 4), ::testing::ExitedWithCode(1),
                "no constant 4 in group 59 of .*data/Constants.bin \\(0 groups");
}

} // namespace
} // namespace test
} // namespace tarn
