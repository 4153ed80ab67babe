// The byte streams: buffers over memory, files with their packed-copy and archive fallbacks,
// checked writes and whole-file replacement on a full disk, and the copy and peek operations of
// the base.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/FileStream.h"
#include "game/app/ResStream.h"
#include "tests/game/app/data/DataFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/PackedFileWriter.h"

namespace tarn {
namespace test {
namespace {

// Records every write; reads come from a fixed text, at most `chunk` bytes at a time.
class RecordingStream : public Stream
{
public:
    explicit RecordingStream(std::string source = "", int chunk = 1 << 30) : Source(std::move(source)), Chunk(chunk) {}

    using Stream::Read;
    using Stream::Write;
    int Read(void* buffer, int count) override
    {
        int n = std::min({count, Chunk, static_cast<int>(Source.size()) - Position});
        if (n <= 0)
            return 0;
        std::memcpy(buffer, Source.data() + Position, static_cast<std::size_t>(n));
        Position += n;
        return n;
    }
    int Write(const void* buffer, int count) override
    {
        Writes.push_back(count);
        Written.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        return count;
    }
    void Seek(int offset, int origin) override { Position = origin == 0 ? offset : Position + offset; }
    int Tell() override { return Position; }
    int Size() override { return static_cast<int>(Source.size()); }

    std::string Source;
    int Chunk;
    int Position = 0;
    std::vector<int> Writes;
    std::string Written;
};

std::string sampleBytes(std::size_t size)
{
    // Compressible but not trivial: words with a counter.
    std::string out;
    for (std::size_t i = 0; out.size() < size; ++i)
        out += "record " + std::to_string(i * 7919 % 1000) + (i % 3 ? " walk " : " shoot ");
    out.resize(size);
    return out;
}

// ---- BufferStream ----

TEST(BufferStream, SeekOverCallersBufferStaysInside)
{
    unsigned char bytes[16] = {};
    BufferStream stream(1, 16, bytes);
    struct Case
    {
        int start, offset, origin, expected;
    } cases[] = {
        {3, 20, 0, 3},  // past the end: unchanged
        {3, -5, 0, 0},  // before the start: the start
        {3, -4, 2, 12}, // from the end
        {3, 4, 1, 7},   // from the position
        {3, 9, 7, 3},   // unknown origin: unchanged
        {3, 16, 0, 16}, // exactly the end
    };
    for (const Case& c : cases)
    {
        stream.Seek(c.start, 0);
        stream.Seek(c.offset, c.origin);
        EXPECT_EQ(stream.Tell(), c.expected) << c.offset << " from origin " << c.origin;
    }
    EXPECT_EQ(stream.GetCapacity(), 16);
}

TEST(BufferStream, SeekPastEndGrowsOnlyAnOwnedGrowableBuffer)
{
    BufferStream growable(2, 4, nullptr);
    growable.Seek(10, 0);
    EXPECT_EQ(growable.GetCapacity(), 10);
    EXPECT_EQ(growable.Tell(), 4) << "the position goes to the end of the data";
    EXPECT_EQ(growable.Size(), 4);

    BufferStream fixed(1, 4, nullptr);
    fixed.Seek(2, 0);
    fixed.Seek(10, 0);
    EXPECT_EQ(fixed.Tell(), 2);
    EXPECT_EQ(fixed.GetCapacity(), 4);
}

TEST(BufferStream, WritesGrowAnOwnedBufferExactly)
{
    BufferStream stream(1, 4, nullptr);
    stream.Write("wxyz", 4);
    stream.Seek(2, 0);
    EXPECT_EQ(stream.Write("abc", 3), 3);
    EXPECT_EQ(stream.Size(), 5);
    EXPECT_EQ(stream.GetCapacity(), 5);
    EXPECT_EQ(std::memcmp(stream.GetPtr() - 5, "wxabc", 5), 0);
}

TEST(BufferStream, NeverWritesPastACallersBuffer)
{
    unsigned char bytes[20];
    std::memset(bytes, '#', sizeof(bytes));
    BufferStream stream(1, 16, bytes);
    stream.Seek(12, 0);
    EXPECT_EQ(stream.Write("0123456789", 10), 4) << "only what fits is written";
    EXPECT_EQ(std::memcmp(bytes + 12, "0123", 4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 16), 4), "####");
    EXPECT_EQ(stream.Write("x", 1), 0) << "a full buffer takes nothing";

    RecordingStream source(std::string(50, 's'));
    stream.Seek(14, 0);
    EXPECT_EQ(stream.Write(source, 50), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 16), 4), "####");
}

TEST(BufferStream, ReadsWhatRemains)
{
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BufferStream stream(1, 8, bytes);
    stream.Seek(5, 0);
    unsigned char out[10] = {};
    EXPECT_EQ(stream.Read(out, 10), 3);
    EXPECT_EQ(out[2], 8);
    EXPECT_TRUE(stream.IsAtEnd());
    EXPECT_EQ(stream.Read(out, 1), 0);
    EXPECT_EQ(stream.Read(out, -1), 0);
}

TEST(BufferStream, ReadStringTakesALengthByte)
{
    unsigned char bytes[] = {3, 'a', 'b', 'c', 9, 'x'};
    BufferStream stream(1, sizeof(bytes), bytes);
    char* text = nullptr;
    EXPECT_EQ(stream.ReadString(&text), 4);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    delete[] text;
    EXPECT_EQ(stream.Tell(), 4);

    // The next length runs past the data: nothing is read and the position stays.
    EXPECT_EQ(stream.ReadString(&text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(stream.Tell(), 4);

    unsigned char negative[] = {0x80, 'a'};
    BufferStream other(1, sizeof(negative), negative);
    EXPECT_EQ(other.ReadString(&text), 0);
    EXPECT_EQ(text, nullptr);
}

TEST(BufferStream, GetBytesPassesBytesWithoutCopying)
{
    unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    BufferStream stream(1, 6, bytes);
    EXPECT_EQ(stream.GetBytes(4), bytes);
    EXPECT_EQ(stream.GetPtr(), bytes + 4);
    EXPECT_EQ(stream.GetBytes(3), nullptr) << "fewer than asked remain";
    EXPECT_EQ(stream.Tell(), 4);
}

TEST(BufferStream, OwnershipOfBlocks)
{
    // A block handed over is freed by the stream; a block the stream made stays its own even
    // when the caller says it does not own one (no leak under the sanitizer).
    BufferStream handed(1, 8, new unsigned char[8], true);
    EXPECT_TRUE(handed.OwnsBuffer());
    BufferStream made(1, 8, nullptr, false);
    EXPECT_TRUE(made.OwnsBuffer());
    made.Write("abc", 3);
    made.Close();
    EXPECT_EQ(made.Size(), 0);
    EXPECT_EQ(made.GetCapacity(), 1);
    EXPECT_FALSE(made.IsOpen());
    // Reopening over a caller's buffer leaves the owned block freed and the buffer untouched.
    unsigned char bytes[4] = {9, 9, 9, 9};
    handed.Open(1, 4, bytes);
    EXPECT_FALSE(handed.OwnsBuffer());
    handed.Close();
    EXPECT_EQ(bytes[0], 9);
}

TEST(BufferStream, CopyFromAStreamGrowsOnlyByWhatWasRead)
{
    RecordingStream source("12345");
    BufferStream stream(1, 0, nullptr);
    EXPECT_EQ(stream.Write(source, 10), 5);
    EXPECT_EQ(stream.Size(), 5);
    EXPECT_EQ(stream.Tell(), 5);
}

// ---- the base operations ----

TEST(Stream, CopyWritesOnlyWhatItRead)
{
    struct Case
    {
        std::string source;
        int chunk;
        int count;
        std::vector<int> writes;
    } cases[] = {
        {std::string(3000, 'a'), 1 << 30, 3000, {1024, 1024, 952}},
        {"12345", 1 << 30, 10, {5}},      // the source ends early
        {std::string(100, 'b'), 30, 100, {30}}, // a short read ends the copy
        {"", 1 << 30, 10, {}},
    };
    for (const Case& c : cases)
    {
        RecordingStream source(c.source, c.chunk);
        RecordingStream target;
        int total = 0;
        for (int n : c.writes)
            total += n;
        EXPECT_EQ(target.Stream::Write(source, c.count), total);
        EXPECT_EQ(target.Writes, c.writes);
        EXPECT_EQ(target.Written, c.source.substr(0, static_cast<std::size_t>(total)));
    }
}

TEST(Stream, PeekRestoresThePositionAndByteReadsSign)
{
    unsigned char bytes[] = {0x80, 0x7F, 0x41};
    BufferStream stream(1, sizeof(bytes), bytes);
    stream.Seek(1, 0);
    unsigned char two[2] = {};
    EXPECT_EQ(stream.Peek(two, 2), 2);
    EXPECT_EQ(two[1], 0x41);
    EXPECT_EQ(stream.Tell(), 1);
    stream.Seek(0, 0);
    EXPECT_EQ(stream.Read(), -128);
    EXPECT_EQ(stream.Read(), 127);

    BufferStream out(1, 0, nullptr);
    EXPECT_EQ(out.Write('z'), 1);
    EXPECT_EQ(out.Size(), 1);
}

// ---- FileStream ----

TEST(FileStream, Fletcher32)
{
    const std::string path = "data\\Res.array";
    EXPECT_EQ(FileStream::fletcher32(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(FileStream::fletcher32(reinterpret_cast<const unsigned char*>("abc"), 3), 38404390u);
    EXPECT_EQ(FileStream::fletcher32(reinterpret_cast<const unsigned char*>(path.data()), 14), 672728429u);
    // Around the 360-byte blocks the sums are folded at; high bytes are unsigned.
    for (std::size_t size : {359u, 360u, 361u, 720u, 5000u})
    {
        const std::string bytes(size, '\xFF');
        EXPECT_EQ(FileStream::fletcher32(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(size)),
                  fletcher32Of(bytes))
            << size;
    }
    EXPECT_EQ(packedFileName(path), "data\\672728429.obfs");
}

class FileStreamTest : public DataFolderTest
{
};

TEST_F(FileStreamTest, ModesPickTheirStdioMode)
{
    struct Case
    {
        int mode;
        bool opens;
        bool truncates;
        bool writes;
    } cases[] = {
        {0, true, false, false},   {1, true, false, false},  {2, true, false, true},  {3, true, false, true},
        {8, true, false, true},    {10, true, false, true},  {0x20, true, true, true}, {0x30, true, true, true},
        {4, false, false, false},
    };
    for (const Case& c : cases)
    {
        put("file.bin", "0123456789");
        FileStream stream;
        EXPECT_EQ(stream.Open("file.bin", c.mode), c.opens) << c.mode;
        EXPECT_EQ(stream.IsValid(), c.opens);
        EXPECT_FALSE(stream.IsMemory());
        EXPECT_EQ(stream.Size(), c.opens && !c.truncates ? 10 : 0) << c.mode;
        EXPECT_EQ(stream.Write("ab", 2), c.writes ? 2 : 0) << c.mode;
        stream.Close();
        EXPECT_FALSE(stream.IsValid());
    }
    FileStream stream;
    EXPECT_FALSE(stream.Open("missing.bin", 2)) << "r+b does not create";
    EXPECT_TRUE(stream.Open("made.bin", 0x20));
    EXPECT_FALSE(stream.Open("file.bin", 1)) << "an open stream is not reopened";
}

TEST_F(FileStreamTest, ClosedStreamAnswersNothing)
{
    FileStream stream("missing.bin", 1);
    EXPECT_FALSE(stream.IsValid());
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    EXPECT_EQ(stream.Write("a", 1), 0);
    stream.Seek(4, 0);
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_EQ(stream.Size(), 0);
}

TEST_F(FileStreamTest, MemoryModeReadsAllOrNothing)
{
    FileStream stream;
    unsigned char* bytes = new unsigned char[10];
    for (int i = 0; i < 10; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    stream.inpuOutstream(bytes, 10);
    ASSERT_TRUE(stream.IsMemory());
    stream.Seek(8, 0);
    unsigned char out[4] = {};
    EXPECT_EQ(stream.Read(out, 4), 0);
    EXPECT_EQ(stream.Tell(), 8);
    stream.Seek(-2, 2);
    EXPECT_EQ(stream.Tell(), 8);
    EXPECT_EQ(stream.Read(out, 2), 2);
    EXPECT_EQ(out[1], 9);
    // Positions are not clamped, but nothing is read outside the data.
    stream.Seek(-20, 1);
    EXPECT_EQ(stream.Tell(), -10);
    EXPECT_EQ(stream.Read(out, 2), 0);
    stream.Seek(0x7FFFFFF0, 0);
    stream.Seek(0x7FFFFFF0, 1);
    EXPECT_EQ(stream.Read(out, 1), 0);
    EXPECT_EQ(stream.Write("a", 1), 0) << "memory streams are read-only";
}

TEST_F(FileStreamTest, PackedCopyOpensInMemory)
{
    const std::string original = sampleBytes(200000);
    for (bool endMarker : {false, true})
    {
        const std::string path = "data\\Res.array";
        put(packedFileName(path), buildPackedFile(original, endMarker));
        EXPECT_TRUE(FileStream::Exist(path.c_str()));
        FileStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), 1));
        EXPECT_TRUE(stream.IsMemory());
        EXPECT_STREQ(FileStream::s_tempFileName, "data\\672728429.obfs");
        ASSERT_EQ(stream.Size(), static_cast<int>(original.size()));
        std::string read(original.size(), '\0');
        EXPECT_EQ(stream.Read(read.data(), stream.Size()), stream.Size());
        EXPECT_EQ(read, original);

        // Load takes the unpacked block over; Unload frees it (once, under the sanitizer).
        int size = 0;
        void* loaded = FileStream::Load(path.c_str(), &size);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(std::string(static_cast<char*>(loaded), static_cast<std::size_t>(size)), original);
        FileStream::Unload(loaded);
    }
}

// The packed copies' stream is plain raw LZMA: what Python's lzma module writes with the same
// properties (an end marker after the data, as its encoder always writes) opens as the original.
TEST_F(FileStreamTest, PackedCopyOfPythonsLzmaOpens)
{
    if (!tarn::test::haveOutsideTool("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/deps installs it)";
    tarn::test::TempFolder folder{"tarn_lzma"};
    ASSERT_TRUE(folder.valid());
    const std::string original = sampleBytes(200000);
    ASSERT_TRUE(tarn::test::writeFileBytes(folder / "plain", original));
    for (const char* preset : {"0", "9 | lzma.PRESET_EXTREME"})
    {
        SCOPED_TRACE(preset);
        ASSERT_TRUE(tarn::test::runOutsideTool(
            std::string("python3 -c \"import lzma, sys\n"
                        "data = open(sys.argv[1], 'rb').read()\n"
                        "lzma1 = {'id': lzma.FILTER_LZMA1, 'preset': ") +
            preset +
            ", 'lc': 3, 'lp': 0, 'pb': 2, 'dict_size': 8 << 20}\n"
            "packed = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[lzma1])\n"
            "open(sys.argv[2], 'wb').write(len(data).to_bytes(4, 'little') + bytes(4) + packed)\" '" +
            (folder / "plain") + "' '" + (folder / "packed") + "'"));
        const std::vector<std::uint8_t> packed = tarn::test::fileBytes(folder / "packed");
        ASSERT_GT(packed.size(), 8u);
        const std::string path = "data\\Res.array";
        put(packedFileName(path), std::string(packed.begin(), packed.end()));
        FileStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), 1));
        ASSERT_EQ(stream.Size(), static_cast<int>(original.size()));
        std::string read(original.size(), '\0');
        EXPECT_EQ(stream.Read(read.data(), stream.Size()), stream.Size());
        EXPECT_EQ(read, original);
    }
}

TEST_F(FileStreamTest, EmptyPackedFileOpensEmpty)
{
    put(packedFileName("data\\empty.bin"), buildPackedFile(""));
    FileStream stream;
    EXPECT_TRUE(stream.Open("data\\empty.bin", 1));
    EXPECT_TRUE(stream.IsMemory());
    EXPECT_EQ(stream.Size(), 0);
}

TEST_F(FileStreamTest, DamagedPackedCopyFailsTheOpen)
{
    const std::string original = sampleBytes(5000);
    const std::string good = buildPackedFile(original);
    auto withSize = [&](std::uint32_t size)
    {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
        return bytes;
    };
    std::string flipped = good;
    for (std::size_t i = 20; i < flipped.size(); i += 7)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"header shorter than 8 bytes", good.substr(0, 5)},
        {"unpacked size beyond the cap", withSize(0xFFFFFFF0u)},
        {"stream ends before the unpacked size", good.substr(0, good.size() / 2)},
        {"more unpacked bytes claimed than the stream holds",
         withSize(static_cast<std::uint32_t>(original.size() + 100))},
        {"corrupt stream", flipped},
        {"no stream at all", good.substr(0, 8)},
    };
    for (const Case& c : cases)
    {
        put(packedFileName("data\\bad.bin"), c.bytes);
        FileStream stream;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(stream.Open("data\\bad.bin", 1)) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(stream.IsValid()) << c.what;
        EXPECT_NE(out.find("----ERROR: unable to unpack the file data\\bad.bin"), std::string::npos) << c.what;
        int size = 7;
        EXPECT_EQ(FileStream::Load("data\\bad.bin", &size), nullptr) << c.what;
        EXPECT_EQ(size, 0);
    }
}

TEST_F(FileStreamTest, MissingPackedCopyIsLogged)
{
    FileStream stream;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(stream.Open("data\\Res.array", 1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("----ERROR: unable to open the file data\\Res.array (obfuscate name = 672728429)"),
              std::string::npos)
        << out;
    EXPECT_FALSE(FileStream::Exist("data\\Res.array"));
}

TEST_F(FileStreamTest, ReadOnlyStreamFollowsItsPositionAsTheLibraryDoes)
{
    // A read-only stream answers Size and Tell itself; a read-write one asks the C library.
    // Both must agree after every step, past the end and before the start included.
    put("file.bin", "0123456789");
    FileStream own("file.bin", FileStream::k_modeRead);
    FileStream library("file.bin", FileStream::k_modeReadWrite);
    ASSERT_TRUE(own.IsValid() && library.IsValid());
    struct Step
    {
        int read;
        int offset;
        int origin;
    } steps[] = {{3, 0, -1}, {0, 2, 1},  {4, 0, -1}, {5, 0, -1}, {0, -3, 2}, {2, 0, -1},
                 {0, -1, 0}, {0, 4, 0},  {0, 5, 2},  {1, 0, -1}, {0, -20, 1}, {0, 0, 0}};
    char a[16];
    char b[16];
    for (const Step& step : steps)
    {
        if (step.read > 0)
        {
            const int got = own.Read(a, step.read);
            ASSERT_EQ(got, library.Read(b, step.read));
            EXPECT_EQ(std::string(a, static_cast<std::size_t>(got)), std::string(b, static_cast<std::size_t>(got)));
        }
        else
        {
            own.Seek(step.offset, step.origin);
            library.Seek(step.offset, step.origin);
        }
        EXPECT_EQ(own.Tell(), library.Tell()) << step.read << " " << step.offset << " " << step.origin;
        EXPECT_EQ(own.Size(), 10);
    }
    own.Seek(6, 0);
    library.Seek(6, 0);
    EXPECT_EQ(own.Peek(a, 2), library.Peek(b, 2));
    EXPECT_EQ(std::string(a, 2), std::string(b, 2));
    EXPECT_EQ(own.Tell(), library.Tell());
    own.Close();
    EXPECT_EQ(own.Size(), 0);
    EXPECT_EQ(own.Tell(), 0);
}

TEST_F(FileStreamTest, WriteModesNeverFallBack)
{
    put(packedFileName("data\\save.bin"), buildPackedFile("packed"));
    FileStream stream;
    EXPECT_FALSE(stream.Open("data\\save.bin", 2)) << "a read-only copy must not pass for a writable file";
    EXPECT_TRUE(stream.Open("data\\save.bin", 1));
}

// The C library keeps written bytes in its buffer: on a full disk every write may report
// success and only the flush at the close fail. CloseWritten must see both that and a short
// write; a write that reached the disk closes clean.
TEST_F(FileStreamTest, CloseWrittenSaysWhetherEveryByteReachedTheFile)
{
    struct Case
    {
        int bytes;
        rlim_t room;
        bool whole;
    } cases[] = {
        {585, 0, false},      // all in the buffer: only the close's flush fails
        {585, 100, false},    // a part reaches the disk
        {20000, 4096, false}, // past the buffer: the write itself comes short
        {585, 585, true},
        {20000, RLIM_INFINITY, true},
    };
    const std::string bytes(20000, 'w');
    for (const Case& c : cases)
    {
        FileStream stream;
        ASSERT_TRUE(stream.Open("out.bin", FileStream::k_modeCreate));
        bool whole = false;
        {
            FileSizeLimit full(c.room);
            stream.Write(bytes.data(), c.bytes);
            whole = stream.CloseWritten();
        }
        EXPECT_EQ(whole, c.whole) << c.bytes << " bytes, room for " << c.room;
        EXPECT_FALSE(stream.IsValid());
        if (c.whole)
            EXPECT_EQ(readBytes(Folder / "out.bin").size(), static_cast<std::size_t>(c.bytes));
    }
    // A failure is not carried over to the next file of the stream.
    FileStream stream;
    ASSERT_TRUE(stream.Open("out.bin", FileStream::k_modeCreate));
    EXPECT_TRUE(stream.CloseWritten());
}

// Every file the game keeps is replaced through SaveWhole: whatever step fails, the previous
// file stays as it was, nothing is left beside it, and one line names the writer and the cause.
TEST_F(FileStreamTest, SaveWholeNeverReplacesAFileWithALesserOne)
{
    const std::string fresh(585, 'n');
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        rlim_t room;
        const char* cause;
    };
    const Case cases[] = {
        {"full disk", [] {}, 0, "File too large"},
        {"part written", [] {}, 100, "File too large"},
        {"stale temporary folder", [this] { std::filesystem::create_directories(Folder / "keep.bin.tmp/x"); },
         RLIM_INFINITY, "cannot remove the stale"},
        {"no folder", [] {}, RLIM_INFINITY, "cannot create"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string target = std::string(c.name) == "no folder" ? "gone/keep.bin" : "keep.bin";
        put("keep.bin", "the previous file");
        c.arrange();
        testing::internal::CaptureStdout();
        bool saved = true;
        {
            FileSizeLimit full(c.room);
            saved = FileStream::SaveWhole(target.c_str(), fresh.data(), static_cast<int>(fresh.size()), "Writer");
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(saved);
        EXPECT_EQ(readBytes(Folder / "keep.bin"), "the previous file");
        EXPECT_EQ(log.rfind("Writer: ", 0), 0u) << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        EXPECT_NE(log.find("; the previous file is kept\n"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        if (std::string(c.name) != "stale temporary folder")
            EXPECT_FALSE(std::filesystem::exists(Folder / "keep.bin.tmp"));
        std::filesystem::remove_all(Folder / "keep.bin.tmp");
    }

    // A temporary file left by a run killed before its rename is replaced, and the target
    // becomes exactly the new bytes.
    put("keep.bin.tmp", std::string(5000, 'x'));
    EXPECT_TRUE(FileStream::SaveWhole("keep.bin", fresh.data(), static_cast<int>(fresh.size()), "Writer"));
    EXPECT_EQ(readBytes(Folder / "keep.bin"), fresh);
    EXPECT_FALSE(std::filesystem::exists(Folder / "keep.bin.tmp"));
}

// On a read-only folder every step fails alike, the first being the removal of a temporary
// file that is not there: the line says the folder is read-only, not that a stale file could
// not be removed. The folder is made read-only by a bind mount in a mount namespace of a child
// process of its own.
TEST_F(FileStreamTest, SaveWholeOnAReadOnlyFolderSaysSo)
{
    put("data/CheckPoint.bin", "the previous file");
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(output[0]);
        const std::string folder = (Folder / "data");
        const bool namespaced = unshare(CLONE_NEWNS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        if (!namespaced || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            _exit(77);
        dup2(output[1], 1);
        const bool saved = FileStream::SaveWhole("data/CheckPoint.bin", "new", 3, "SaveCheckpoint");
        std::fflush(stdout);
        _exit(saved ? 1 : 0);
    }
    close(output[1]);
    std::string log;
    char buffer[512];
    for (ssize_t got; (got = read(output[0], buffer, sizeof(buffer))) > 0;)
        log.append(buffer, static_cast<std::size_t>(got));
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must fail";
    EXPECT_EQ(log, "SaveCheckpoint: cannot write data/CheckPoint.bin: its folder is read-only (Read-only file "
                   "system); the previous file is kept\n");
    EXPECT_EQ(readBytes(Folder / "data/CheckPoint.bin"), "the previous file");
    EXPECT_FALSE(std::filesystem::exists(Folder / "data/CheckPoint.bin.tmp"));
}

TEST_F(FileStreamTest, LoadCreateAndDelete)
{
    put("level.bin", "level bytes");
    int size = 0;
    void* bytes = FileStream::Load("level.bin", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(bytes), static_cast<std::size_t>(size)), "level bytes");
    FileStream::Unload(bytes);
    size = 5;
    EXPECT_EQ(FileStream::Load("missing.bin", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(FileStream::Load("missing.bin", nullptr), nullptr);
    // An empty file is a file: an empty buffer, not the failure value.
    put("empty.bin", "");
    size = 5;
    void* empty = FileStream::Load("empty.bin", &size);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(size, 0);
    FileStream::Unload(empty);

    FileStream stream;
    EXPECT_TRUE(stream.Create("new.bin"));
    EXPECT_FALSE(stream.IsValid());
    EXPECT_TRUE(FileStream::Exist("new.bin"));
    EXPECT_TRUE(FileStream::Delete("new.bin"));
    EXPECT_FALSE(FileStream::Exist("new.bin"));
    EXPECT_FALSE(FileStream::Delete("new.bin"));
    EXPECT_FALSE(FileStream::Delete(std::string(258, 'n').c_str())) << "longer than the path buffer";
    EXPECT_FALSE(stream.Create("no/such/folder/file.bin"));
}

// The C library opens a folder for reading, and its size reads as the largest offset: a
// folder must fail as a missing file does, and must not be loaded as 2 GiB of zeros.
TEST_F(FileStreamTest, FolderIsNoFile)
{
    std::filesystem::create_directories(Folder / "Constants.bin");
    FileStream stream;
    EXPECT_FALSE(stream.Open("Constants.bin", 1));
    EXPECT_FALSE(stream.IsValid());
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_FALSE(stream.Open("Constants.bin", 2));
    EXPECT_FALSE(FileStream::Exist("Constants.bin"));
    int size = 5;
    EXPECT_EQ(FileStream::Load("Constants.bin", &size), nullptr);
    EXPECT_EQ(size, 0);
    // A folder in the way of a packed copy's path does not hide the copy.
    std::filesystem::create_directories(Folder / "data\\folder.bin");
    put(packedFileName("data\\folder.bin"), buildPackedFile("packed"));
    EXPECT_TRUE(stream.Open("data\\folder.bin", 1));
    EXPECT_TRUE(stream.IsMemory());
}

TEST_F(FileStreamTest, GameDataFilesFallBackToTheArchives)
{
    writePakPair(Folder.path(), "data/structs",
                 {{"level1.room", "room bytes", false, {}}, {"hero.bdae", "mesh bytes", false, {}}});
    ResArrayWriter index;
    index.add("data/structs/level1.room");
    index.add("data/structs/hero.bdae");
    installIndex(index);
    startDevice();

    FileStream stream;
    ASSERT_TRUE(stream.Open("nowhere/level1.room", 1));
    EXPECT_TRUE(stream.IsMemory());
    char read[10] = {};
    EXPECT_EQ(stream.Read(read, 10), 10);
    EXPECT_EQ(std::string(read, 10), "room bytes");

    // The engine reads its own resource files itself.
    FileStream mesh;
    EXPECT_FALSE(mesh.Open("nowhere/hero.bdae", 1));
    // Data files the archives do not hold fail.
    FileStream missing;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(missing.Open("nowhere/other.room", 1));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR: Missing file: other_room !!!!!!! \n"),
              std::string::npos);
}

TEST_F(FileStreamTest, ArchiveFallbackWithoutADevice)
{
    FileStream stream;
    EXPECT_FALSE(stream.Open("nowhere/level1.room", 1));
}

TEST_F(FileStreamTest, ResStreamOpensTheStoredPath)
{
    put("data/3d/a.bdae", "mesh");
    ResArrayWriter index;
    index.add("data/3d/a.bdae");
    index.add("data/3d/gone.bdae");
    installIndex(index);

    ResStream stream(0);
    ASSERT_TRUE(stream.IsValid());
    EXPECT_EQ(stream.Size(), 4);
    for (int id : {1, -1, 3, 100000})
    {
        ResStream missing(id);
        EXPECT_FALSE(missing.IsValid()) << id;
        char byte;
        EXPECT_EQ(missing.Read(&byte, 1), 0);
        EXPECT_EQ(missing.Size(), 0);
        EXPECT_EQ(missing.Tell(), 0);
    }
}

} // namespace
} // namespace test
} // namespace tarn
