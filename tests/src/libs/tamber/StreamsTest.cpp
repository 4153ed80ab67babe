// Stream cursors over memory buffers and files: positions, the end rule, failed seeks, buffer
// references, and streams that have no bytes.

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/FileSystemInterface.h"
#include "src/libs/tamber/src/StreamCFile.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"

using namespace tamber;
using tarn::test::Bytes;
using tarn::test::ScratchFolder;
using tarn::test::WriteBytesToFile;

namespace
{

// Byte i holds i, so a value read back names the position it came from. That is unambiguous up to
// 256 bytes, after which the values repeat.
Bytes Counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

enum class Kind
{
    Memory,
    File
};

// A 100-byte stream (byte i is i) of either kind with one cursor.
class StreamOf100 : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        // The bytes live in a member, not a local, so they outlast SetUp even if the memory stream
        // only points at them.
        bytes = Counting(100);
        if (GetParam() == Kind::Memory)
        {
            StreamMemoryBufferParams params;
            params.data = bytes.data();
            params.size = 100;
            stream = StreamMemoryBufferFactory(&params);
        }
        else
        {
            ASSERT_TRUE(WriteBytesToFile(folder.File("stream.bin"), bytes));
            stream = StreamCFileFactory(const_cast<char*>(folder.File("stream.bin").c_str()));
        }
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(stream->Size(), 100);
        cursor = stream->CreateNewCursor();
        ASSERT_NE(cursor, nullptr);
    }
    void TearDown() override
    {
        // The cursor is handed back through its stream, so it must go while the stream still
        // exists. The file system instance goes last, which leaves the next test a fresh one.
        stream->DestroyCursor(cursor);
        TamberDelete(stream);
        FileSystemInterface::DestroyInstance();
    }

    bool IsFile() const { return GetParam() == Kind::File; }

    ScratchFolder folder;
    Bytes bytes;
    StreamInterface* stream = nullptr;
    StreamCursorInterface* cursor = nullptr;
};

} // namespace

TEST_P(StreamOf100, SeeksFromTheEndCountFromTheLastByte)
{
    // The type numbers are 0 for a memory stream and 1 for a file stream.
    EXPECT_EQ(stream->GetType(), IsFile() ? 1 : 0);
    EXPECT_TRUE(cursor->IsSeekable());
    EXPECT_EQ(cursor->Tell(), 0);
    // An offset from the end is subtracted from the last index, unlike with fseek: the target is
    // 99 - offset, so 0 gives 99, the last byte, and not 100.
    EXPECT_EQ(cursor->Seek(0, TAMBER_STREAM_SEEK_END), 0);
    EXPECT_EQ(cursor->Tell(), 99);
    std::uint8_t byte = 0;
    EXPECT_EQ(cursor->Read(&byte, 1), 1);
    EXPECT_EQ(byte, 99);
    // One past the last byte needs a negative offset: 99 - (-1) = 100.
    EXPECT_EQ(cursor->Seek(-1, TAMBER_STREAM_SEEK_END), 0);
    EXPECT_EQ(cursor->Tell(), 100);
    // From the current position the offset is added in the usual way: 100 + (-10) = 90.
    EXPECT_EQ(cursor->Seek(-10, TAMBER_STREAM_SEEK_CUR), 0);
    EXPECT_EQ(cursor->Tell(), 90);
    EXPECT_EQ(cursor->Seek(7, 9), 0) << "an unknown origin keeps the position";
    EXPECT_EQ(cursor->Tell(), 90);
}

TEST_P(StreamOf100, TheEndIsReportedOneByteEarlierByAFileCursor)
{
    ASSERT_EQ(cursor->Seek(99, TAMBER_STREAM_SEEK_SET), 0);
    // At position 99 one byte is still unread, yet the file cursor already reports the end. A loop
    // that tests EndOfStream before each read would therefore lose the last byte of a file; the
    // count Read returns is the rule that works for both kinds.
    EXPECT_EQ(cursor->EndOfStream(), IsFile());
    ASSERT_EQ(cursor->Seek(100, TAMBER_STREAM_SEEK_SET), 0);
    EXPECT_TRUE(cursor->EndOfStream());
}

TEST_P(StreamOf100, ReadsStopAtTheEnd)
{
    ASSERT_EQ(cursor->Seek(95, TAMBER_STREAM_SEEK_SET), 0);
    std::uint8_t buffer[10] = {};
    // Only bytes 95 to 99 are left, so a request for 10 is answered with 5 and the cursor stops at
    // 100.
    EXPECT_EQ(cursor->Read(buffer, 10), 5);
    EXPECT_EQ(buffer[0], 95);
    EXPECT_EQ(buffer[4], 99);
    EXPECT_EQ(cursor->Tell(), 100);
    // At the end, and for a zero or negative size or a null destination, the answer is 0 and not
    // an error code.
    EXPECT_EQ(cursor->Read(buffer, 10), 0);
    EXPECT_EQ(cursor->Read(buffer, 0), 0);
    EXPECT_EQ(cursor->Read(buffer, -4), 0);
    EXPECT_EQ(cursor->Read(nullptr, 4), 0);
}

TEST_P(StreamOf100, ASeekOutsideTheStreamFails)
{
    ASSERT_EQ(cursor->Seek(40, TAMBER_STREAM_SEEK_SET), 0);
    // The valid positions run from 0 to 100 inclusive, so 101 is the first one refused.
    EXPECT_EQ(cursor->Seek(101, TAMBER_STREAM_SEEK_SET), -1);
    EXPECT_EQ(cursor->Seek(-1, TAMBER_STREAM_SEEK_SET), -1);
    // Both extremes leave the 32-bit range once combined: 99 + 2147483648 from the end, and 40 +
    // 2147483647 from the current position. Wrapped sums could land on a position that looks
    // valid, so both must come back as -1.
    EXPECT_EQ(cursor->Seek(INT32_MIN, TAMBER_STREAM_SEEK_END), -1);
    EXPECT_EQ(cursor->Seek(INT32_MAX, TAMBER_STREAM_SEEK_CUR), -1);
    // A memory cursor keeps its position; a file cursor forgets it and asks its file, which never
    // moved.
    EXPECT_EQ(cursor->Tell(), 40);
    // Reading the byte shows that the data position, and not just the number Tell reports,
    // survived the failed seeks.
    std::uint8_t byte = 0;
    EXPECT_EQ(cursor->Read(&byte, 1), 1);
    EXPECT_EQ(byte, 40);
}

TEST_P(StreamOf100, BufferReferencesComeOnlyFromMemory)
{
    ASSERT_EQ(cursor->Seek(30, TAMBER_STREAM_SEEK_SET), 0);
    std::uint8_t local[8] = {};
    // ReadRef takes the pointer by reference and may redirect it. A caller must go on with the
    // pointer it gets back, because its own array may never have been written.
    std::uint8_t* destination = local;
    EXPECT_EQ(cursor->ReadRef(destination, 8), 8);
    EXPECT_EQ(cursor->AllowBufferReference(), !IsFile());
    if (IsFile())
    {
        EXPECT_EQ(destination, local);
        EXPECT_EQ(local[0], 30);
    }
    else
    {
        // The pointer aims into the stream's own buffer, so it is good only as long as that buffer
        // lives.
        EXPECT_EQ(destination, static_cast<StreamMemoryBuffer*>(stream)->GetBuffer() + 30);
        EXPECT_EQ(local[0], 0) << "nothing is copied";
    }
    // Either way the cursor moves on by the bytes served: 30 + 8 = 38.
    EXPECT_EQ(cursor->Tell(), 38);
}

TEST_P(StreamOf100, CursorsOfOneStreamAreIndependent)
{
    StreamCursorInterface* second = stream->CreateNewCursor();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(cursor->Seek(60, TAMBER_STREAM_SEEK_SET), 0);
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    // The second cursor reads after the first has moved to 60 and still gets byte 0, so the
    // position belongs to the cursor and not to the stream.
    EXPECT_EQ(second->Read(&b, 1), 1);
    EXPECT_EQ(cursor->Read(&a, 1), 1);
    EXPECT_EQ(a, 60);
    EXPECT_EQ(b, 0);
    stream->DestroyCursor(second);
    // Destroying a null cursor is allowed, so a caller may pass on whatever CreateNewCursor
    // returned.
    stream->DestroyCursor(nullptr);
}

// The lambda turns the kind into the test name's suffix. Names must be unique within the suite and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, StreamOf100, ::testing::Values(Kind::Memory, Kind::File),
                         [](const ::testing::TestParamInfo<Kind>& info)
                         { return info.param == Kind::Memory ? std::string("Memory") : std::string("File"); });

TEST(MemoryStream, CopiesOnlyWhenAskedAndOwnsWhatItCopiesOrAdopts)
{
    Bytes source = Counting(16);

    // The fields are data, size, a flag to copy the bytes and a flag to take over the block.
    StreamMemoryBufferParams copy{source.data(), 16, true, false};
    StreamMemoryBuffer copied(&copy);
    EXPECT_NE(copied.GetBuffer(), source.data());
    // Changing the source after construction separates the two cases: the copy still holds the old
    // 0.
    source[0] = 200;
    EXPECT_EQ(copied.GetBuffer()[0], 0);

    StreamMemoryBufferParams borrow{source.data(), 16, false, false};
    StreamMemoryBuffer borrowed(&borrow);
    // A borrowing stream uses the caller's pointer itself, so the source has to outlive it. Here
    // it does, since locals are destroyed in reverse order.
    EXPECT_EQ(borrowed.GetBuffer(), source.data());

    // The adopted block is freed by the stream (a leak would be reported by the sanitizer).
    void* block = TamberAlloc(32);
    // The block comes from TamberAlloc because the stream will free it; after the TamberDelete
    // below it must be neither used nor freed here.
    StreamMemoryBufferParams adopt{block, 32, false, true};
    StreamMemoryBuffer* adopted = TamberNew<StreamMemoryBuffer>(&adopt);
    EXPECT_EQ(adopted->GetBuffer(), block);
    EXPECT_EQ(adopted->Size(), 32);
    TamberDelete(adopted);
}

TEST(MemoryStream, WithoutBytesThereAreNoCursors)
{
    struct Case
    {
        const char* what;
        bool withParams;
        StreamMemoryBufferParams params;
        std::int32_t size; // a stream without bytes answers the size it was given
    };
    static std::uint8_t some[4] = {1, 2, 3, 4};
    const Case cases[] = {
        {"no parameters", false, {}, 0},
        {"a copy of 0 bytes", true, {some, 0, true, false}, 0},
        {"a copy of a negative size", true, {some, -5, true, false}, -5},
        {"a copy of no data", true, {nullptr, 4, true, false}, 4},
        {"borrowed null data", true, {nullptr, 4, false, false}, 4},
    };
    for (const Case& c : cases)
    {
        // The factory takes a non-const pointer, hence the cast. A row without parameters passes
        // null in place of its empty struct.
        StreamInterface* stream =
            StreamMemoryBufferFactory(c.withParams ? const_cast<StreamMemoryBufferParams*>(&c.params) : nullptr);
        ASSERT_NE(stream, nullptr) << c.what;
        // A size above 0 does not prove that there is anything to read: null data with size 4
        // still answers 4. The null cursor is the sign to test for.
        EXPECT_EQ(stream->Size(), c.size) << c.what;
        EXPECT_EQ(stream->CreateNewCursor(), nullptr) << c.what;
        TamberDelete(stream);
    }

    // Borrowed bytes with a negative size: a cursor exists but reads nothing.
    StreamMemoryBufferParams negative{some, -5, false, false};
    StreamMemoryBuffer stream(&negative);
    // Copying and borrowing differ for the same size of -5: the copying stream above answers -5
    // and gives no cursor, while the borrowing one answers 0 and gives one.
    EXPECT_EQ(stream.Size(), 0);
    StreamCursorInterface* cursor = stream.CreateNewCursor();
    ASSERT_NE(cursor, nullptr);
    std::uint8_t buffer[4];
    EXPECT_EQ(cursor->Read(buffer, 4), 0);
    EXPECT_TRUE(cursor->EndOfStream());
    stream.DestroyCursor(cursor);
}

TEST(FileStream, NamesThatOpenNothingGiveAnEmptyStream)
{
    ScratchFolder folder;
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile here.
    for (const char* name : {static_cast<const char*>(nullptr), "", "/no/such/sound.wav"})
    {
        StreamInterface* stream = StreamCFileFactory(const_cast<char*>(name));
        // A name that cannot be opened still yields a stream object, which has to be deleted like
        // any other.
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Size(), 0) << (name ? name : "null");
        EXPECT_EQ(stream->CreateNewCursor(), nullptr);
        TamberDelete(stream);
    }
    FileSystemInterface::DestroyInstance();
}

TEST(FileStream, ACursorWhoseFileIsGoneReadsNothing)
{
    ScratchFolder folder;
    const std::string path = folder.File("gone.bin");
    ASSERT_TRUE(WriteBytesToFile(path, Counting(50)));
    StreamInterface* stream = StreamCFileFactory(const_cast<char*>(path.c_str()));
    // The size is asked while the file still exists. Once it is removed the stream still hands out
    // a cursor, so a non-null cursor does not mean that the file could be opened.
    ASSERT_EQ(stream->Size(), 50);
    std::filesystem::remove(path);

    StreamCursorInterface* cursor = stream->CreateNewCursor();
    ASSERT_NE(cursor, nullptr);
    std::uint8_t buffer[4];
    // Tell answers -1 without a file, so its result must be checked before it is used as an
    // offset.
    EXPECT_EQ(cursor->Tell(), -1);
    EXPECT_EQ(cursor->Read(buffer, 4), 0);
    EXPECT_EQ(cursor->Seek(0, TAMBER_STREAM_SEEK_SET), -1);
    // Reporting the end lets a loop that waits for EndOfStream finish although nothing was ever
    // read.
    EXPECT_TRUE(cursor->EndOfStream());
    stream->DestroyCursor(cursor);
    TamberDelete(stream);
    FileSystemInterface::DestroyInstance();
}
