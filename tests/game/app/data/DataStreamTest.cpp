// Typed values through another stream: the data-record conventions, the bounded string reads
// and the writers.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/MemoryReader.h"
#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {
namespace {

// Reads and writes typed values over bytes in memory and checks both the value and how far the
// position moved, because records are read field after field and one wrong advance spoils those
// behind it. A DataStream adds types and a byte order to a BufferStream, whose position it shares
// and which stays open when it is closed. Reading is one table row: the bytes, the read to make,
// its result as an int and the bytes it consumes. The MemoryReader tests take a little-endian
// DataStream over the same bytes as their measure.
struct Reading
{
    const char* what;
    std::string bytes;
    DataStream::Endian endian;
    std::function<int(DataStream&)> read;
    int expected;
    int advance;
};

TEST(DataStream, ReadsTypedValues)
{
    // The same bytes appear under signed and unsigned reads: FF FF is -1 or 65535, and 80 is -128
    // or 128. The lengths are passed explicitly because a string built from the bare literal would
    // end at its first zero byte. Peeks advance by 0, and so does a read from an empty stream,
    // which gives 0.
    const Reading cases[] = {
        {"short max", std::string("\xFF\x7F", 2), DataStream::LITTLE_ENDIAN_DATA,
         [](DataStream& s) { return s.ReadShort(); }, 32767, 2},
        {"short -1", std::string("\xFF\xFF", 2), DataStream::LITTLE_ENDIAN_DATA,
         [](DataStream& s) { return s.ReadShort(); }, -1, 2},
        {"unsigned short", std::string("\xFF\xFF", 2), DataStream::LITTLE_ENDIAN_DATA,
         [](DataStream& s) { return s.ReadUnsignedShort(); }, 65535, 2},
        {"byte", std::string("\x80", 1), DataStream::LITTLE_ENDIAN_DATA, [](DataStream& s) { return s.ReadByte(); },
         -128, 1},
        {"unsigned byte", std::string("\x80", 1), DataStream::LITTLE_ENDIAN_DATA,
         [](DataStream& s) { return s.ReadUnsignedByte(); }, 128, 1},
        {"peek1", std::string("\x80", 1), DataStream::LITTLE_ENDIAN_DATA, [](DataStream& s) { return s.Peek1(); }, 128,
         0},
        {"peek2", std::string("\x34\x12", 2), DataStream::LITTLE_ENDIAN_DATA, [](DataStream& s) { return s.Peek2(); },
         0x1234, 0},
        {"boolean", std::string("\x02", 1), DataStream::LITTLE_ENDIAN_DATA,
         [](DataStream& s) { return s.ReadBoolean() ? 1 : 0; }, 1, 1},
        {"int", std::string("\x78\x56\x34\x12", 4), DataStream::LITTLE_ENDIAN_DATA,
         [](DataStream& s) { return s.ReadInt(); }, 0x12345678, 4},
        {"big-endian int", std::string("\x00\x00\x00\x01", 4), DataStream::BIG_ENDIAN_DATA,
         [](DataStream& s) { return s.ReadInt(); }, 1, 4},
        {"big-endian short", std::string("\x12\x34", 2), DataStream::BIG_ENDIAN_DATA,
         [](DataStream& s) { return s.ReadShort(); }, 0x1234, 2},
        {"big-endian peek4", std::string("\x00\x00\x01\x00", 4), DataStream::BIG_ENDIAN_DATA,
         [](DataStream& s) { return s.Peek4(); }, 256, 0},
        {"int from nothing", std::string(), DataStream::LITTLE_ENDIAN_DATA, [](DataStream& s) { return s.ReadInt(); },
         0, 0},
    };
    for (const Reading& c : cases)
    {
        // The row is const, so a copy is needed for data() to give a writable pointer.
        std::string bytes = c.bytes;
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, c.endian);
        EXPECT_EQ(c.read(stream), c.expected) << c.what;
        EXPECT_EQ(stream.Tell(), c.advance) << c.what;
    }
}

TEST(DataStream, FloatsAndFixedPoint)
{
    RecordWriter record;
    // Fixed-point numbers are ints scaled by 65536: 98304 / 65536 is 1.5, and -0.25 is stored as
    // -16384. All three values are exact in binary, so they can be compared for equality.
    record.float32(-2.5f).int32(98304).fixed(-0.25);
    std::string bytes = record.bytes();
    BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    EXPECT_EQ(stream.ReadFloat(), -2.5f);
    EXPECT_EQ(stream.ReadInt() / 65536.0f, 1.5f);
    EXPECT_EQ(stream.ReadInt() / 65536.0f, -0.25f);
}

TEST(DataStream, PeekThenRead)
{
    RecordWriter record;
    record.int32(-7).int32(9);
    std::string bytes = record.bytes();
    BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    EXPECT_EQ(stream.Peek4(), -7);
    EXPECT_EQ(stream.ReadInt(), -7);
    EXPECT_EQ(stream.Tell(), 4);
    // Moves back from 4 to 0, so the first value is read a second time.
    stream.Skip(-4);
    EXPECT_EQ(stream.ReadInt(), -7);
}

TEST(DataStream, AllocatedStrings)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* expected;
        // Position after the read. "hello" takes 4 bytes of count and 5 of text, which makes 9,
        // and the int behind it stays unread. A count that is zero, negative or larger than what
        // is left gives null and consumes its own 4 bytes; a count cut to two bytes consumes those
        // two.
        int advance;
    } cases[] = {
        {"text", RecordWriter().string("hello").int32(1).bytes(), "hello", 9},
        {"absent", RecordWriter().int32(0).int32(1).bytes(), nullptr, 4},
        {"negative count", RecordWriter().int32(-3).raw("abc").bytes(), nullptr, 4},
        {"count past the data", RecordWriter().int32(100).raw("abc").bytes(), nullptr, 4},
        {"huge count", RecordWriter().int32(0x7FFFFFFF).raw("abc").bytes(), nullptr, 4},
        {"truncated count", std::string("\x05\x00", 2), nullptr, 2},
    };
    for (const Case& c : cases)
    {
        std::string bytes = c.bytes;
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        char* text = stream.ReadAndAllocateString();
        if (c.expected)
        {
            ASSERT_NE(text, nullptr) << c.what;
            EXPECT_STREQ(text, c.expected);
        }
        else
        {
            EXPECT_EQ(text, nullptr) << c.what;
        }
        // The caller owns the returned array; deleting null does nothing.
        delete[] text;
        EXPECT_EQ(stream.Tell(), c.advance) << c.what;
    }
}

TEST(DataStream, BoundedStringsCutAndSkip)
{
    // A stored string longer than the buffer: size − 1 bytes are kept, the rest skipped, so
    // the next field still reads right.
    std::string bytes =
        RecordWriter().string("abcdefghij").int32(42).utf("klmnopq").int32(43).utf("xy").string("").bytes();
    BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    char small[4];
    // Fills the buffer with non-zero bytes, so a missing terminator would show in the comparison.
    std::memset(small, '#', sizeof(small));
    EXPECT_STREQ(stream.ReadString(small, sizeof(small)), "abc");
    EXPECT_EQ(stream.ReadInt(), 42);
    // UTF strings carry a count of two bytes where plain strings carry four. Three of the seven
    // characters fit beside the terminator; the other four are skipped, which brings the stream to
    // 43.
    EXPECT_STREQ(stream.ReadUTF(small, sizeof(small)), "klm");
    EXPECT_EQ(stream.ReadInt(), 43);
    char large[16];
    EXPECT_STREQ(stream.ReadUTF(large, sizeof(large)), "xy");
    EXPECT_STREQ(stream.ReadString(large, sizeof(large)), "");
    EXPECT_TRUE(stream.IsAtEnd());

    // A negative count reads as an empty string and consumes its 4 bytes alone, so 44 is the next
    // value.
    std::string negative = RecordWriter().int32(-5).int32(44).bytes();
    BufferStream other(1, static_cast<int>(negative.size()), negative.data());
    DataStream second(other, DataStream::LITTLE_ENDIAN_DATA);
    EXPECT_STREQ(second.ReadString(large, sizeof(large)), "");
    EXPECT_EQ(second.ReadInt(), 44);
}

TEST(DataStream, WritesReadBack)
{
    for (DataStream::Endian endian : {DataStream::LITTLE_ENDIAN_DATA, DataStream::BIG_ENDIAN_DATA})
    {
        // Starts with no bytes; the writes below make it grow.
        BufferStream buffer(1, 0, nullptr);
        DataStream out(buffer, endian);
        out.WriteBoolean(true);
        // Only the low byte is stored, so 0x1FF comes back as 0xFF.
        out.WriteByte(0x1FF);
        out.WriteShort(-2);
        out.WriteInt(-123456);
        out.WriteFloat(0.75f);
        out.WriteUTF("abc");
        // The last 5 are a count of two bytes and three characters; no terminator is written.
        EXPECT_EQ(buffer.Size(), 1 + 1 + 2 + 4 + 4 + 5);

        // The writes left the shared position at the end, so reading needs a rewind first.
        buffer.Seek(0, 0);
        DataStream in(buffer, endian);
        EXPECT_TRUE(in.ReadBoolean());
        EXPECT_EQ(in.ReadUnsignedByte(), 0xFF);
        EXPECT_EQ(in.ReadShort(), -2);
        EXPECT_EQ(in.ReadInt(), -123456);
        EXPECT_EQ(in.ReadFloat(), 0.75f);
        char text[8];
        EXPECT_STREQ(in.ReadUTF(text, sizeof(text)), "abc");
    }
    BufferStream buffer(1, 0, nullptr);
    DataStream out(buffer, DataStream::LITTLE_ENDIAN_DATA);
    out.WriteUTF("abc");
    out.WriteInt(0x01020304);
    buffer.Seek(0, 0);
    // Pins the stored layout: count 3 in two bytes, the text, then the int with its low byte
    // first, 9 bytes in all. The literal is split because a, b and c are hex digits and would
    // otherwise be taken into the \x00 escape.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetPtr()), 9), std::string("\x03\x00"
                                                                                    "abc\x04\x03\x02\x01",
                                                                                    9));
}

TEST(DataStream, ClosingLeavesTheSourceOpen)
{
    BufferStream buffer(1, 4, nullptr);
    {
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        stream.Close();
    }
    EXPECT_TRUE(buffer.IsOpen());
    EXPECT_EQ(buffer.Size(), 4);
}

// Bytes in memory read as a little-endian stream over them reads them, value for value and to
// the same position, whole or cut anywhere.
TEST(MemoryReader, ReadsAsADataStreamOverTheSameBytes)
{
    // 15 bytes hold three whole ints and three bytes over, so the cuts fall both between ints and
    // at each place inside one.
    const std::string whole("\x78\x56\x34\x12\xFF\xFF\xFF\xFF\x05\x00\x00\x80\x01\x02\x03", 15);
    for (std::size_t length = 0; length <= whole.size(); ++length)
    {
        std::string bytes = whole.substr(0, length);
        BufferStream buffer(0, static_cast<int>(length), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        MemoryReader reader(bytes.data(), static_cast<int>(length));
        ASSERT_EQ(reader.Size(), stream.Size());
        // Five rounds go past the end even at full length: three whole ints, one with three bytes
        // left, and one with nothing left. The value of a cut int is not written down here; the
        // two readers just have to agree on it.
        for (int i = 0; i < 5; ++i)
        {
            ASSERT_EQ(reader.Peek4(), stream.Peek4()) << length << " " << i;
            ASSERT_EQ(reader.ReadInt(), stream.ReadInt()) << length << " " << i;
            ASSERT_EQ(reader.Tell(), stream.Tell()) << length << " " << i;
            ASSERT_EQ(reader.Left(), stream.Size() - stream.Tell()) << length << " " << i;
        }
    }
    // A negative size counts as no bytes.
    EXPECT_EQ(MemoryReader(whole.data(), -4).Size(), 0);
}

TEST(MemoryReader, AnEntryHoldsTheNextBytesAsFarAsThereAreAny)
{
    const std::string bytes("\x01\x00\x00\x00\x02\x00\x00\x00\x03", 9);
    struct Case
    {
        int count;
        // Bytes the entry should hold. One int of the nine bytes is read first, so 5 are left: a
        // count of 6 or 1 << 30 is cut to 5, and -1 gives 0.
        int taken;
    };
    for (const Case c : {Case{4, 4}, Case{0, 0}, Case{-1, 0}, Case{5, 5}, Case{6, 5}, Case{1 << 30, 5}})
    {
        MemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
        reader.ReadInt();
        MemoryReader entry = reader.Entry(c.count);
        EXPECT_EQ(entry.Size(), c.taken) << c.count;
        // The entry points into the same memory and copies nothing, so the bytes must outlive it.
        // This holds for an empty entry too.
        EXPECT_EQ(entry.Here(), reinterpret_cast<const unsigned char*>(bytes.data()) + 4) << c.count;
        // Taking an entry moves the outer reader behind it, however much of it is read afterwards.
        EXPECT_EQ(reader.Tell(), 4 + c.taken) << c.count;
        EXPECT_EQ(entry.ReadInt(), c.taken > 0 ? 2 : 0) << c.count;
    }
}

} // namespace
} // namespace test
} // namespace tarn
