/*
 * Checks the files that live in memory. CMemoryReadFile reads a block that it either borrows or
 * owns, and its clones share the block while keeping their own positions. CMemoryWriteFile grows
 * its buffer through writes and seeks, tracking position, length and capacity separately. Both
 * sets of edge cases are driven by tables, and asynchronous reads report through recordAsync into
 * an AsyncCall passed as the user pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"

using namespace korin::io;

namespace {

// The -1 values are no count or flag that these reads report, so a callback that didn't run shows
// up in the checks.
struct AsyncCall
{
    int count = -1;
    int endFlag = -1;
    IReadFile* file = nullptr;
    void* user = nullptr;
    int calls = 0;
};

// The user pointer must be an AsyncCall, because it is cast without a check. The calls field is
// counted up rather than set, so a callback that runs twice is noticed.
void recordAsync(int count, int endFlag, IReadFile* file, void* user)
{
    AsyncCall* call = static_cast<AsyncCall*>(user);
    call->count = count;
    call->endFlag = endFlag;
    call->file = file;
    call->user = user;
    ++call->calls;
}

} // namespace

TEST(MemoryReadFile, ReadsClampToWhatIsLeft)
{
    char block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CMemoryReadFile file(block, 10, "block", false);
    ASSERT_TRUE(file.seek(8));
    char out[5] = {};
    // Only 10 - 8 = 2 bytes are left, so the request for 5 is cut and the position stops at the
    // size.
    EXPECT_EQ(file.read(out, 5), 2);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(file.getPos(), 10);
    EXPECT_EQ(file.read(out, 5), 0);
    EXPECT_TRUE(file.isAllInMemory());
    EXPECT_STREQ(file.getFileName(), "block");
    EXPECT_STREQ(file.getFullPath(), "block");
}

TEST(MemoryReadFile, SeeksStayWithinTheBlock)
{
    char block[10] = {};
    // Valid positions run from 0 to the size, both included: 4 + 6 = 10 is accepted, 4 + 7 = 11 is
    // refused. Unlike a limited window, a relative seek beyond the end is not lowered, and a
    // refused seek leaves the position as it was.
    struct Case
    {
        long start;
        long offset;
        bool relative;
        bool accepted;
        long position;
    } cases[] = {
        {0, 10, false, true, 10},  // exactly the size
        {0, 11, false, false, 0},  // one beyond
        {2, -3, true, false, 2},   // before the start
        {2, -2, true, true, 0},
        {4, 6, true, true, 10},
        {4, 7, true, false, 4},
        {3, -1, false, false, 3},
        {5, 0x7FFFFFFFFFFFFFFFL, true, false, 5}, // no overflow into a valid position
    };
    for (const Case& c : cases)
    {
        CMemoryReadFile file(block, 10, "block", false);
        ASSERT_TRUE(file.seek(c.start));
        EXPECT_EQ(file.seek(c.offset, c.relative), c.accepted) << c.start << " " << c.offset;
        EXPECT_EQ(file.getPos(), c.position) << c.start << " " << c.offset;
    }
}

TEST(MemoryReadFile, OwnedBlockLivesAsLongAsAnyClone)
{
    // The true flag passes ownership on, so the test must not delete the block itself.
    char* block = new char[6];
    std::memcpy(block, "shared", 6);
    IReadFile* source = createMemoryReadFile(block, 6, "owned", true);
    ASSERT_NE(source, nullptr);
    char out[8] = {};
    // Moves the source before cloning, to show that the clone takes over the position and not just
    // the block.
    ASSERT_EQ(source->read(out, 2), 2);

    IReadFile* copy = source->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPos(), 2);
    EXPECT_STREQ(copy->getFileName(), "owned");
    source->drop();

    // The block is still there after its first holder went (AddressSanitizer watches the read).
    EXPECT_EQ(copy->read(out, 8), 4);
    EXPECT_EQ(std::string(out, 4), "ared");
    copy->drop();
}

TEST(MemoryReadFile, ClonesMoveIndependently)
{
    char block[4] = {'a', 'b', 'c', 'd'};
    CMemoryReadFile file(block, 4, "b", false);
    IReadFile* copy = file.clone();
    char c = 0;
    ASSERT_EQ(copy->read(&c, 1), 1);
    EXPECT_EQ(copy->getPos(), 1);
    EXPECT_EQ(file.getPos(), 0);
    copy->drop();
}

TEST(MemoryReadFile, BufferAndPositionInPlace)
{
    char block[4] = {'a', 'b', 'c', 'd'};
    CMemoryReadFile file(block, 4, "b", false);
    file.seek(3);
    // The position argument may be null. The pointer given back is the start of the block, not the
    // current place, so callers add the position themselves.
    EXPECT_EQ(file.getBuffer(nullptr), block);
    long position = -1;
    EXPECT_EQ(file.getBuffer(&position), block);
    EXPECT_EQ(position, 3);
}

TEST(MemoryReadFile, DefaultFileIsEmptyUntilSet)
{
    CMemoryReadFile file;
    EXPECT_FALSE(file.isValid());
    char out[4] = {};
    EXPECT_EQ(file.read(out, 4), 0);
    EXPECT_EQ(file.getSize(), 0);

    char block[3] = {'x', 'y', 'z'};
    file.set(block, 3, "set");
    EXPECT_TRUE(file.isValid());
    EXPECT_EQ(file.read(out, 4), 3);
    EXPECT_STREQ(file.getFileName(), "set");
    // The earlier read left the file at its end; setting a block again must rewind it to 0.
    file.set(block, 3, "again");
    EXPECT_EQ(file.getPos(), 0);
}

TEST(MemoryReadFile, AsyncReadsCallBackOnce)
{
    char block[4] = {'a', 'b', 'c', 'd'};
    CMemoryReadFile file(block, 4, "b", false);
    char out[4] = {};
    AsyncCall call;
    // Reading 3 bytes from position 1 ends exactly at the size, 4, and still reports end flag 0.
    // The flag becomes 1 in the next read, which finds nothing.
    EXPECT_TRUE(file.readAsync(out, 3, 1, recordAsync, &call));
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.count, 3);
    EXPECT_EQ(call.endFlag, 0);
    EXPECT_EQ(call.file, &file);
    EXPECT_EQ(std::string(out, 3), "bcd");

    AsyncCall end;
    // This overload reads from the current position. At the end it still returns true and calls
    // back with count 0, whereas a limited window returns false and makes no call.
    EXPECT_TRUE(file.readAsync(out, 3, recordAsync, &end));
    EXPECT_EQ(end.count, 0);
    EXPECT_EQ(end.endFlag, 1);

    // A refused position reads on from where the file stands.
    AsyncCall refused;
    file.seek(1);
    EXPECT_TRUE(file.readAsync(out, 1, 99, recordAsync, &refused));
    EXPECT_EQ(refused.count, 1);
    EXPECT_EQ(out[0], 'b');
}

TEST(MemoryReadFile, FileSystemRefusesNullMemory)
{
    CFileSystem fs;
    // The size of 4 doesn't matter: a null block gives no file at all.
    EXPECT_EQ(fs.createMemoryReadFile(nullptr, 4, "none", false), nullptr);
    char block[2] = {'o', 'k'};
    IReadFile* file = fs.createMemoryReadFile(block, 2, "ok", false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSize(), 2);
    file->drop();
}

TEST(MemoryWriteFile, GrowsAndSeeksAsSequencesSay)
{
    // One step: write `bytes` bytes of `fill`, or seek by `offset`.
    struct Step
    {
        char op; // 'w' write, 'r' relative seek, 'a' absolute seek
        // The number of bytes for 'w', the offset for the two seeks, where fill is not used.
        long value;
        char fill;
    };
    struct Case
    {
        const char* name;
        unsigned capacity;
        std::vector<Step> steps;
        long position;
        std::string content;
        // The buffers that start at 0 end with twice the length that made them grow: 10 bytes give
        // 20. A seek to 5 needs 5 + 1 = 6 bytes and gives 12, and the write into that last byte
        // fits without growing. A change to the growth rule has to be followed here.
        std::size_t capacityAfter;
    } cases[] = {
        {"ten bytes from nothing", 0, {{'w', 10, 'a'}}, 10, std::string(10, 'a'), 20},
        {"rewrite inside keeps the length", 0,
         {{'w', 10, 'a'}, {'r', -10, 0}, {'w', 4, 'b'}}, 4, "bbbbaaaaaa", 20},
        {"relative seek past the end adds one zero beyond", 0, {{'r', 5, 0}}, 5, std::string(6, '\0'), 12},
        {"a write into that byte keeps the length", 0,
         {{'r', 5, 0}, {'w', 1, 'x'}}, 6, std::string(5, '\0') + "x", 12},
        {"relative seek below 0 stops at 0", 0,
         {{'w', 3, 'a'}, {'r', -10, 0}, {'w', 1, 'b'}}, 1, "baa", 6},
        {"initial capacity is kept while it suffices", 16, {{'w', 16, 'c'}}, 16, std::string(16, 'c'), 16},
        {"absolute seek moves the position", 0,
         {{'w', 4, 'a'}, {'a', 1, 0}, {'w', 1, 'b'}}, 2, "abaa", 8},
        {"absolute seek past the end lengthens like a relative one", 0,
         {{'a', 3, 0}, {'w', 1, 'z'}}, 4, std::string(3, '\0') + "z", 8},
    };
    for (const Case& c : cases)
    {
        CMemoryWriteFile file(c.capacity);
        for (const Step& step : c.steps)
        {
            if (step.op == 'w')
            {
                const std::string bytes(static_cast<std::size_t>(step.value), step.fill);
                EXPECT_EQ(file.write(bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size()) << c.name;
            }
            else
                EXPECT_TRUE(file.seek(step.value, step.op == 'r')) << c.name;
        }
        EXPECT_EQ(file.getPos(), c.position) << c.name;
        // Stops here on a wrong length, before the content is compared. Length and position differ
        // on purpose: after rewriting 4 of 10 bytes the position is 4 and the length stays 10.
        ASSERT_EQ(file.getBufferSize(), c.content.size()) << c.name;
        EXPECT_EQ(std::string(static_cast<const char*>(file.getBuffer()), file.getBufferSize()), c.content)
            << c.name;
        EXPECT_EQ(file.getBufferCapacity(), c.capacityAfter) << c.name;
    }
}

TEST(MemoryWriteFile, NamesAndRefusals)
{
    CMemoryWriteFile file(0);
    EXPECT_STREQ(file.getFileName(), "<memory>");
    EXPECT_STREQ(file.getFullPath(), "<memory>");
    // With capacity 0 and nothing written there is no buffer yet, so callers must expect null
    // together with size 0.
    EXPECT_EQ(file.getBuffer(), nullptr);
    EXPECT_EQ(file.getBufferSize(), 0u);
    // An absolute seek below 0 is refused, while a relative one is accepted and stops at 0, as the
    // table above shows.
    EXPECT_FALSE(file.seek(-1, false));
    // A position the block can never reach is refused instead of wrapping its size.
    EXPECT_FALSE(file.seek(0x7FFFFFFFFFFFFFF0L, true));
    EXPECT_EQ(file.getPos(), 0);
    EXPECT_EQ(file.getBufferSize(), 0u);
}
