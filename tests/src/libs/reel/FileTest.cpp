// Byte buffers and files: memory, stdio, path and buffered files.

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "tests/src/libs/reel/ReelTestSupport.h"

namespace {

using tarn::test::ReelAllocatorTest;
using ReelFiles = ReelAllocatorTest;

TEST_F(ReelFiles, ByteBuffersGrowInStepsOf256)
{
    // Capacity is rounded up to a multiple of 256 and is never below one full step, even for size
    // 0.
    EXPECT_EQ(reel::membuf::capacity(0), 256);
    EXPECT_EQ(reel::membuf::capacity(256), 256);
    EXPECT_EQ(reel::membuf::capacity(257), 512);

    reel::membuf buffer;
    // Appending nothing succeeds without allocating: the capacity stays 0 and does not jump to the
    // first step of 256.
    EXPECT_TRUE(buffer.append("x", 0));
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(buffer.get_capacity(), 0);
    const std::vector<char> bytes(300, 'b');
    buffer.append(bytes.data(), 300);
    EXPECT_EQ(buffer.size(), 300);
    EXPECT_EQ(buffer.get_capacity(), 512);
    // Appending its own bytes while it grows.
    buffer.append(buffer.data(), 300);
    EXPECT_EQ(buffer.size(), 600);
    EXPECT_EQ(static_cast<const char*>(buffer.data())[599], 'b');
    buffer.shrink();
    // Shrinking fits the size exactly and ignores the steps of 256.
    EXPECT_EQ(buffer.get_capacity(), 600);
    EXPECT_EQ(static_cast<const char*>(buffer.data())[0], 'b');

    // Built from a string, the buffer holds its 3 characters without the terminator; otherwise it
    // would differ from the one built from 3 bytes.
    const reel::membuf text(reel::zu_string("abc"));
    const reel::membuf same("abc", 3);
    const reel::membuf longer("abcd", 4);
    EXPECT_TRUE(text == same);
    // The shared first 3 bytes are not enough: the lengths must agree as well.
    EXPECT_FALSE(text == longer);
    EXPECT_TRUE(text != longer);

    // A read-only view never grows nor frees the caller's bytes; assigned to, it takes storage
    // of its own.
    char caller[4] = {'w', 'x', 'y', 'z'};
    reel::membuf view(reel::membuf::READ_ONLY, caller, 4);
    EXPECT_FALSE(view.append("!", 1));
    EXPECT_EQ(view.size(), 4);
    view = text;
    EXPECT_FALSE(view.is_read_only());
    EXPECT_TRUE(view == text);
    EXPECT_EQ(caller[0], 'w');
}

TEST_F(ReelFiles, MemoryFilesReadWriteAndRefuseToGrowOverCallerBytes)
{
    reel::zu_file file(reel::zu_file::memory_buffer);
    EXPECT_EQ(file.write_bytes("hello world", 11), 11);
    EXPECT_EQ(file.set_position(6), 0);
    // Writes over world and one byte beyond it, so the file grows from 11 to 12 bytes.
    EXPECT_EQ(file.write_bytes("WORLD!", 6), 6);
    EXPECT_EQ(file.get_position(), 12);
    EXPECT_TRUE(file.get_eof());
    // A seek out of range reports an error but still moves, to the nearest valid position: 0 here,
    // and the end at 10 for the view below.
    EXPECT_EQ(file.set_position(-3), reel::ZU_FILE_SEEK_ERROR);
    EXPECT_EQ(file.get_position(), 0);
    char text[16] = {};
    // Asking for more than is left gives a short count, not an error. The array starts zeroed,
    // which supplies the terminator for the comparison.
    EXPECT_EQ(file.read_bytes(text, 16), 12);
    EXPECT_STREQ(text, "hello WORLD!");

    const char caller[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    reel::zu_file view(reel::zu_file::memory_buffer, 10, caller);
    view.set_position(8);
    // Two bytes would still fit at position 8, but the write is refused whole and returns 0 rather
    // than storing a part.
    EXPECT_EQ(view.write_bytes("abcd", 4), 0);
    EXPECT_EQ(view.set_position(11), reel::ZU_FILE_SEEK_ERROR);
    EXPECT_EQ(view.get_position(), 10);
    view.set_position(2);
    char two[2];
    EXPECT_EQ(view.read_bytes(two, 2), 2);
    EXPECT_EQ(two[1], '3');
    EXPECT_EQ(view.close(), 0);
    // After closing, reads return 0 although the caller's array still exists.
    EXPECT_EQ(view.read_bytes(two, 2), 0);
}

TEST_F(ReelFiles, StringsAndCopiesThroughFiles)
{
    reel::zu_file file(reel::zu_file::memory_buffer);
    // Writes the terminator too, 6 bytes in all, whereas printf adds just the 4 characters of
    // 42:x. The digits therefore start at position 6 and the file is 10 bytes long.
    file.write_string("abcde");
    file.printf("%d:%s", 42, "x");
    file.set_position(0);
    char buffer[8];
    // The limit of 4 includes the terminator, so 3 characters are stored; -1 says that the
    // delimiter was not met.
    EXPECT_EQ(file.read_string(buffer, 4, 'x'), -1);
    EXPECT_STREQ(buffer, "abc");
    file.set_position(0);
    // When the delimiter is found, the result is the number of characters before it, and the
    // delimiter itself is not stored.
    EXPECT_EQ(file.read_string(buffer, 8, 'c'), 2);
    EXPECT_STREQ(buffer, "ab");
    // The file ends before the delimiter: what came is terminated.
    file.set_position(8);
    EXPECT_EQ(file.read_string(buffer, 8, '#'), -1);
    EXPECT_STREQ(buffer, ":x");

    reel::membuf all;
    // Copying starts at the current position, so the file is rewound before each full copy.
    file.set_position(0);
    EXPECT_EQ(file.copy_to(&all), 10);
    EXPECT_EQ(all.size(), 10);
    // The octal escape ends after three digits, so the 4 and 2 that follow are ordinary
    // characters.
    EXPECT_EQ(std::memcmp(all.data(), "abcde\00042:x", 10), 0);

    reel::zu_file copy(reel::zu_file::memory_buffer);
    file.set_position(0);
    copy.copy_from(&file);
    EXPECT_EQ(copy.get_position(), 10);
    file.set_position(0);
    reel::zu_file some(reel::zu_file::memory_buffer);
    EXPECT_EQ(some.copy_bytes(&file, 6), 6);
    // The source keeps its position between the two calls, so only 4 of its 10 bytes are left for
    // this one.
    EXPECT_EQ(some.copy_bytes(&file, 100), 4);

    reel::membuf first(nullptr, 0);
    // read_fully goes by the size of the buffer, so the buffer must be sized before the call.
    first.resize(4);
    file.set_position(0);
    EXPECT_EQ(file.read_fully(&first), 4);
    EXPECT_EQ(std::memcmp(first.data(), "abcd", 4), 0);
    // Never more than the buffer holds.
    file.set_position(0);
    EXPECT_EQ(file.read_fully(&first, 100), 4);
}

TEST_F(ReelFiles, PathAndStdioFiles)
{
    {
        reel::zu_file missing("/nonexistent/folder/movie.swf", "rb");
        EXPECT_EQ(missing.get_error(), reel::ZU_FILE_OPEN_ERROR);
        // With nothing opened there is no close function to run, and reading gives 0 bytes.
        EXPECT_EQ(missing.m_close, nullptr);
        char byte;
        EXPECT_EQ(missing.read_bytes(&byte, 1), 0);
    }
    // A writable array, since mkstemp puts the chosen name in place of the X characters. It also
    // creates and opens the file; only the name is needed, so the descriptor is closed at once.
    char path[] = "/tmp/reel_file_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The block ends the writer's life before the file is opened again, so that its bytes have
        // reached the file by then.
        reel::zu_file out(path, "wb");
        ASSERT_EQ(out.get_error(), 0);
        EXPECT_EQ(out.write_bytes("0123456789", 10), 10);
    }
    {
        reel::zu_file in(path, "rb");
        EXPECT_EQ(in.go_to_end(), 0);
        EXPECT_EQ(in.get_position(), 10);
        EXPECT_EQ(in.set_position(3), 0);
        char three[3];
        EXPECT_EQ(in.read_bytes(three, 3), 3);
        EXPECT_EQ(three[0], '3');
        EXPECT_EQ(in.close(), 0);
    }
    FILE* stdio = std::fopen(path, "rb");
    ASSERT_NE(stdio, nullptr);
    {
        // The second argument decides ownership: with false the stream outlives this object, with
        // true, as further down, close also closes the stream.
        reel::zu_file borrowed(stdio, false);
        char all[16];
        // Asking for 16 of 10 bytes runs into the end, which is what makes stdio report it.
        EXPECT_EQ(borrowed.read_bytes(all, 16), 10);
        EXPECT_TRUE(borrowed.get_eof());
    }
    // Not closed with the borrowing file.
    EXPECT_EQ(std::fseek(stdio, 0, SEEK_SET), 0);
    reel::zu_file owning(stdio, true);
    EXPECT_EQ(owning.close(), 0);
    std::remove(path);
}

// A source that counts its reads.
struct CountingSource
{
    std::vector<unsigned char> bytes;
    int position = 0;
    int reads = 0;
};

// Hands out at most what is left and 0 at the end, counting those empty reads too. It relies on
// position not being beyond the end of bytes.
int countingRead(void* buffer, int n, void* data)
{
    CountingSource* source = static_cast<CountingSource*>(data);
    ++source->reads;
    const int count = std::min(n, static_cast<int>(source->bytes.size()) - source->position);
    std::memcpy(buffer, source->bytes.data() + source->position, static_cast<std::size_t>(count));
    source->position += count;
    return count;
}
int countingSeek(int position, void* data)
{
    static_cast<CountingSource*>(data)->position = position;
    return 0;
}
int countingSeekToEnd(void* data)
{
    CountingSource* source = static_cast<CountingSource*>(data);
    source->position = static_cast<int>(source->bytes.size());
    return 0;
}
int countingTell(const void* data) { return static_cast<const CountingSource*>(data)->position; }
// True as soon as the last byte has been handed out, without a failed read first, unlike stdio.
bool countingEof(void* data)
{
    const CountingSource* source = static_cast<const CountingSource*>(data);
    return source->position >= static_cast<int>(source->bytes.size());
}

TEST_F(ReelFiles, BufferedFilesReadThrough4096Bytes)
{
    CountingSource counting;
    for (int i = 0; i < 6000; ++i)
        counting.bytes.push_back(static_cast<unsigned char>(i * 7));
    // The source can read, seek and tell but has no function for writing, so the buffered file
    // cannot write either.
    reel::zu_file source(&counting, countingRead, nullptr, countingSeek, countingSeekToEnd, countingTell,
                         countingEof, nullptr);
    reel::zu_file* buffered = reel::get_buffered_file(&source);
    ASSERT_NE(buffered, nullptr);

    std::vector<unsigned char> out(10000);
    EXPECT_EQ(buffered->read_bytes(out.data(), 10000), 6000);
    // Three reads for 6000 bytes: a full 4096, the remaining 1904, and one that returns 0 and ends
    // the loop.
    EXPECT_EQ(counting.reads, 3);
    EXPECT_EQ(out[5999], static_cast<unsigned char>(5999 * 7));

    buffered->set_position(0);
    EXPECT_EQ(buffered->read_bytes(out.data(), 100), 100);
    // The buffer had moved past the start, so going back to 0 costs one more read; it loads far
    // more than the 100 bytes asked for.
    EXPECT_EQ(counting.reads, 4);
    // Back inside the loaded bytes: no read of the source.
    buffered->set_position(10);
    EXPECT_EQ(buffered->get_position(), 10);
    unsigned char byte = 0;
    EXPECT_EQ(buffered->read_bytes(&byte, 1), 1);
    EXPECT_EQ(byte, static_cast<unsigned char>(70));
    EXPECT_EQ(counting.reads, 4);

    buffered->set_position(5000);
    // Seeking outside the loaded bytes does not read yet; the load waits until a byte is
    // requested.
    EXPECT_EQ(counting.reads, 4);
    EXPECT_EQ(buffered->read_bytes(&byte, 1), 1);
    EXPECT_EQ(counting.reads, 5);
    EXPECT_EQ(byte, static_cast<unsigned char>(5000 * 7));
    // The source is at its end but loaded bytes remain.
    EXPECT_TRUE(source.get_eof());
    EXPECT_FALSE(buffered->get_eof());
    EXPECT_EQ(buffered->write_bytes("x", 1), 0);
    EXPECT_EQ(buffered->go_to_end(), 0);
    EXPECT_EQ(buffered->get_position(), 6000);
    EXPECT_TRUE(buffered->get_eof());

    // The buffered file belongs to the caller, who must delete it, but deleting it does not close
    // the source.
    reel::delete_internal(buffered);
    // The source stays open and the caller's.
    EXPECT_EQ(source.get_position(), 6000);
}

} // namespace
