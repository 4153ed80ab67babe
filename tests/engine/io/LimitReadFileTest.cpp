/*
 * Checks that a window made by createLimitReadFile shows a fixed stretch of another file as a file
 * of its own. The window starts where the underlying file stands at creation, so the seek before
 * that call chooses the first byte. Positions count from the window's start, and reads are cut at
 * its end or at the end of the underlying file. The fixture covers a window in the middle of a
 * memory file; the later tests cover a shared disk file and a window longer than its data.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/io/CLimitReadFile.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/IReadFile.h"
#include "tests/engine/io/AppFolder.h"

using namespace korin::io;
using tarn::test::AppFolder;
using tarn::test::readAll;

namespace {

// The values repeat after 251 bytes, so a read that starts up to 250 bytes off gives different
// content and is noticed.
std::string thousandBytes()
{
    std::string bytes(1000, '\0');
    for (int i = 0; i < 1000; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(i % 251);
    return bytes;
}

} // namespace

// Sets up a 10-byte window over bytes 100 to 109 of a 1000-byte memory file. The memory file
// points into Bytes without owning it, so Bytes must not be resized or replaced while a test runs.
class LimitReadFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Bytes = thousandBytes();
        Archive = new CMemoryReadFile(Bytes.data(), 1000, "archive", false);
        // Must come before the window is made; otherwise the window would begin at byte 0.
        Archive->seek(100);
        Window = createLimitReadFile("member", Archive, 10);
    }
    void TearDown() override
    {
        Window->drop();
        Archive->drop();
    }

    std::string Bytes;
    IReadFile* Archive = nullptr;
    IReadFile* Window = nullptr;
};

TEST_F(LimitReadFileTest, ReadsOnlyItsWindow)
{
    EXPECT_EQ(Window->getSize(), 10);
    EXPECT_EQ(Window->getPos(), 0);
    char buffer[100];
    ASSERT_EQ(Window->read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), Bytes.substr(100, 4));
    EXPECT_EQ(Window->getPos(), 4);
    // Four bytes are used up, so a request for 100 is cut to 10 - 4 = 6, starting at archive byte
    // 104.
    ASSERT_EQ(Window->read(buffer, 100), 6);
    EXPECT_EQ(std::string(buffer, 6), Bytes.substr(104, 6));
    EXPECT_EQ(Window->read(buffer, 100), 0);
    // The archive file itself was never moved.
    EXPECT_EQ(Archive->getPos(), 100);
}

// The two kinds of seek treat the end differently: a relative one is lowered to it and accepted,
// an absolute one beyond it is refused. A refused seek leaves the position alone, as with 3 - 4 =
// -1, which stays at 3.
TEST_F(LimitReadFileTest, SeeksStayInsideTheWindow)
{
    struct Case
    {
        long start;
        long offset;
        bool relative;
        bool accepted;
        long position;
    } cases[] = {
        {0, 20, true, true, 10},  // lowered to the end
        {0, 10, false, true, 10},
        {0, 11, false, false, 0},
        {3, -3, true, true, 0},
        {3, -4, true, false, 3},  // before the window's start
        {3, -1, false, false, 3},
    };
    for (const Case& c : cases)
    {
        // An absolute seek, so each case starts from its own position whatever the previous one
        // left behind.
        ASSERT_TRUE(Window->seek(c.start));
        EXPECT_EQ(Window->seek(c.offset, c.relative), c.accepted) << c.start << " " << c.offset;
        EXPECT_EQ(Window->getPos(), c.position) << c.start << " " << c.offset;
    }
}

TEST_F(LimitReadFileTest, CloneReadsOnIndependently)
{
    char buffer[16];
    ASSERT_EQ(Window->read(buffer, 3), 3);
    IReadFile* copy = Window->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPos(), 3);
    EXPECT_EQ(copy->getSize(), 10);
    EXPECT_STREQ(copy->getFileName(), "member");
    EXPECT_STREQ(copy->getFullPath(), Window->getFullPath());
    // The clone takes over position 3 and reads the remaining 10 - 3 = 7 bytes, from archive byte
    // 103.
    EXPECT_EQ(readAll(copy), Bytes.substr(103, 7));
    EXPECT_EQ(Window->getPos(), 3);
    ASSERT_EQ(Window->read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), Bytes.substr(103, 2));
    copy->drop();
}

TEST_F(LimitReadFileTest, NamesAndFullPath)
{
    EXPECT_STREQ(Window->getFileName(), "member");
    // Without a given path, the full path is that of the underlying file, a slash and the member's
    // name.
    EXPECT_STREQ(Window->getFullPath(), "archive/member");
    CLimitReadFile named(Archive, 5, "member", "given/path");
    EXPECT_STREQ(named.getFullPath(), "given/path");
    // The underlying file is in memory, but the window doesn't pass that on: callers have to read
    // and can't expect a buffer.
    EXPECT_EQ(named.getBuffer(nullptr), nullptr);
    EXPECT_FALSE(named.isAllInMemory());
}

TEST_F(LimitReadFileTest, AsyncReadsAreClampedToTheWindow)
{
    char buffer[32] = {};
    int calls = 0;
    auto callback = [](int, int, IReadFile*, void* user) { ++*static_cast<int*>(user); };
    // From position 6 there are 4 bytes left, so 32 becomes 4. The callback has already run when
    // the call returns, which is why calls can be checked at once.
    EXPECT_TRUE(Window->readAsync(buffer, 32, 6, callback, &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(std::string(buffer, 4), Bytes.substr(106, 4));
    EXPECT_EQ(Window->getPos(), 10);
    // At or past the end nothing is read or called, but the window stands at the asked place,
    // where a plain read finds nothing.
    EXPECT_FALSE(Window->readAsync(buffer, 4, 25, callback, &calls));
    EXPECT_EQ(Window->getPos(), 25);
    EXPECT_EQ(Window->read(buffer, 4), 0);
    // A place before the start is refused without moving the window.
    EXPECT_FALSE(Window->readAsync(buffer, 4, -1, callback, &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Window->getPos(), 25);
    // An absolute seek brings the window back from beyond its end, and reading goes on as normal.
    EXPECT_TRUE(Window->seek(2));
    EXPECT_EQ(Window->read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), Bytes.substr(102, 3));
}

TEST(LimitReadFile, TwoWindowsOverOneDiskFileReadInterleaved)
{
    AppFolder app;
    std::string bytes;
    for (int i = 0; i < 64; ++i)
        bytes.push_back(static_cast<char>('A' + i % 26));
    app.write("archive.bin", bytes);
    IReadFile* archive = createReadFile("archive.bin");
    ASSERT_NE(archive, nullptr);
    archive->seek(5);
    IReadFile* first = createLimitReadFile("first", archive, 12);
    archive->seek(40);
    IReadFile* second = createLimitReadFile("second", archive, 12);
    // The windows must keep the disk file usable by themselves, since the test gives up its own
    // reference before the first read.
    archive->drop();
    EXPECT_EQ(std::string(first->getFullPath()), app.root() + "/archive.bin/first");

    std::string a;
    std::string b;
    char buffer[4];
    // Four rounds of 3 bytes use up both 12-byte windows. Alternating them shows that each read
    // goes to its own place ('F' for the first window, 'O' for the second) and not to where the
    // other one stopped.
    for (int round = 0; round < 4; ++round)
    {
        ASSERT_EQ(first->read(buffer, 3), 3);
        a.append(buffer, 3);
        ASSERT_EQ(second->read(buffer, 3), 3);
        b.append(buffer, 3);
    }
    EXPECT_EQ(a, bytes.substr(5, 12));
    EXPECT_EQ(b, bytes.substr(40, 12));
    EXPECT_EQ(first->read(buffer, 3), 0);
    first->drop();
    second->drop();
}

TEST(LimitReadFile, WindowPastTheEndOfItsFileReadsWhatThereIs)
{
    char block[8] = {'0', '1', '2', '3', '4', '5', '6', '7'};
    CMemoryReadFile file(block, 8, "short", false);
    file.seek(5);
    // The window asks for 10 bytes from offset 5 of an 8-byte file, so 3 exist and the position
    // moves by 3. It must be dropped before the file on the stack goes away.
    IReadFile* window = createLimitReadFile("tail", &file, 10);
    char buffer[16];
    EXPECT_EQ(window->read(buffer, 16), 3);
    EXPECT_EQ(window->getPos(), 3);
    EXPECT_EQ(window->read(buffer, 16), 0);
    window->drop();
    EXPECT_EQ(createLimitReadFile("none", nullptr, 4), nullptr);
}
