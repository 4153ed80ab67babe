// The compressed-movie input: the zlib body of a CWS file read as a plain file.

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/zlib_adapter.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tools/writers/CompressedMovieWriter.h"

namespace {

using tarn::test::ReelAllocatorTest;
using Bytes = std::vector<std::uint8_t>;

// A movie body with compressible runs and noise.
Bytes movieBody(std::size_t extra)
{
    // Builds an uncompressed body with three data tags of extra / 3 bytes each. The result is
    // somewhat longer than extra because of the header and tag fields, so callers compare against
    // body.size().
    tarn::test::SwfBodyLayout layout;
    layout.frameCount = 3;
    // A fixed seed makes each call with the same size return the same bytes.
    std::uint32_t state = 12345;
    for (int t = 0; t < 3; ++t)
    {
        tarn::test::SwfTag tag;
        tag.code = 2;
        for (std::size_t i = 0; i < extra / 3; ++i)
        {
            state = state * 1103515245u + 12345u;
            // In each block of 64 bytes the first 40 repeat a short pattern and the other 24 take
            // the top byte of the generator's state. For example i = 10 gives 3, while i = 45
            // gives noise.
            tag.data.push_back(static_cast<std::uint8_t>((i % 64 < 40) ? i % 7 : state >> 24));
        }
        layout.tags.push_back(tag);
        layout.tags.push_back(tarn::test::SwfTag{});
    }
    return tarn::test::SwfBodyBytes(layout);
}

Bytes uncompressed(const Bytes& cws, std::size_t expected)
{
    // The 16 spare bytes let a stream that is slightly too long come out with its real size, so
    // the comparison with the body fails visibly instead of the buffer running short.
    Bytes out(expected + 16);
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, cws.data() + 8, static_cast<uLong>(cws.size() - 8)), Z_OK);
    out.resize(size);
    return out;
}

// The inflater over a memory file of the whole CWS file, standing after the header.
class Inflated
{
public:
    // The file's bytes must outlive the inflater.
    explicit Inflated(const Bytes& file)
        : m_source(reel::zu_file::memory_buffer, static_cast<int>(file.size()), file.data())
    {
        // The zlib stream begins behind the eight header bytes, so the source has to stand there
        // before the inflater is made.
        m_source.set_position(8);
        m_file = reel::zlib_adapter::make_inflater(&m_source);
    }
    // Runs while m_source still exists, since members are destroyed after this body. After close()
    // the pointer passed here is null, not one already freed.
    ~Inflated() { reel::delete_internal(m_file); }
    reel::zu_file* operator->() { return m_file; }
    reel::zu_file& source() { return m_source; }
    // Ends the inflater early while the source stays open for inspection. The arrow operator must
    // not be used afterwards.
    void close()
    {
        reel::delete_internal(m_file);
        m_file = nullptr;
    }

    // Collects bytes until a read returns 0. A short read does not end the loop. The guard stops a
    // reader that would go on delivering for ever.
    Bytes readAll(int chunk)
    {
        Bytes out;
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk));
        for (int guard = 0; guard < (1 << 24); ++guard)
        {
            const int count = m_file->read_bytes(buffer.data(), chunk);
            if (count == 0)
                break;
            out.insert(out.end(), buffer.begin(), buffer.begin() + count);
        }
        return out;
    }

private:
    reel::zu_file m_source;
    reel::zu_file* m_file;
};

using ReelCompressedInput = ReelAllocatorTest;

TEST_F(ReelCompressedInput, TheWriterMakesACwsHeaderAroundOneZlibStream)
{
    const Bytes body = movieBody(300);
    const Bytes cws = tarn::test::CompressedMovieBytes(body, 9);
    ASSERT_GT(cws.size(), 8u);
    EXPECT_EQ(std::memcmp(cws.data(), "CWS\x09", 4), 0);
    // Assembles the length with its lowest byte first. The top byte is widened to unsigned before
    // the shift, as shifting it by 24 as an int could overflow. The stored length counts the
    // uncompressed body plus the eight header bytes.
    const std::uint32_t length = cws[4] | cws[5] << 8 | cws[6] << 16 | static_cast<std::uint32_t>(cws[7]) << 24;
    EXPECT_EQ(length, body.size() + 8);
    EXPECT_EQ(uncompressed(cws, body.size()), body);
    // The body starts with the rectangle's bit count and ends with an End tag.
    EXPECT_EQ(body[0] >> 3, 16);
    EXPECT_EQ(body[body.size() - 2], 0);
    EXPECT_EQ(body[body.size() - 1], 0);
}

TEST_F(ReelCompressedInput, ReadsTheSameBytesAsUncompressInAnyChunkSize)
{
    const Bytes body = movieBody(200000);
    const Bytes cws = tarn::test::CompressedMovieBytes(body);
    const Bytes expected = uncompressed(cws, body.size());
    // The sizes run from single bytes to a buffer larger than the whole body, with 4096 and 5000
    // on either side of a block boundary. Each size gets a fresh inflater.
    for (int chunk : {1, 7, 4096, 5000, 1 << 20})
    {
        SCOPED_TRACE(chunk);
        Inflated in(cws);
        EXPECT_EQ(in.readAll(chunk), expected);
        EXPECT_TRUE(in->get_eof());
        // The position counts inflated bytes, not bytes taken from the compressed source.
        EXPECT_EQ(in->get_position(), static_cast<int>(expected.size()));
        EXPECT_EQ(in->write_bytes("x", 1), 0);
    }
}

TEST_F(ReelCompressedInput, SeeksForwardAndBackward)
{
    const Bytes body = movieBody(30000);
    const Bytes cws = tarn::test::CompressedMovieBytes(body);
    Inflated in(cws);
    std::uint8_t byte = 0;
    EXPECT_EQ(in->set_position(0), 0);
    EXPECT_EQ(in->set_position(1000), 1000);
    // Seeking to the current position must leave the stream where it is. The byte read next is
    // still number 1000.
    EXPECT_EQ(in->set_position(1000), 1000);
    ASSERT_EQ(in->read_bytes(&byte, 1), 1);
    EXPECT_EQ(byte, body[1000]);
    // One byte back restarts the stream from the start of the body.
    EXPECT_EQ(in->set_position(1000), 1000);
    ASSERT_EQ(in->read_bytes(&byte, 1), 1);
    EXPECT_EQ(byte, body[1000]);
    EXPECT_EQ(in->set_position(20000), 20000);
    ASSERT_EQ(in->read_bytes(&byte, 1), 1);
    EXPECT_EQ(byte, body[20000]);

    // A seek past the end stops at the end and returns the position reached, not the one asked
    // for.
    EXPECT_EQ(in->set_position(10000000), static_cast<int>(body.size()));
    EXPECT_TRUE(in->get_eof());
    EXPECT_EQ(in->read_bytes(&byte, 1), 0);
    EXPECT_EQ(in->set_position(5), 5);
    // Going back clears the end-of-file state set by the long seek.
    EXPECT_FALSE(in->get_eof());
    EXPECT_EQ(in->go_to_end(), static_cast<int>(body.size()));
}

TEST_F(ReelCompressedInput, ACorruptOrTruncatedStreamEndsWithAnErrorNeverWithMoreBytesThanItHolds)
{
    const Bytes body = movieBody(60000);
    const Bytes cws = tarn::test::CompressedMovieBytes(body);

    Bytes badHeader = cws;
    // Byte 8 is the first byte of the zlib stream. Inverting it spoils the stream's header, so
    // nothing can be inflated and each seek reports position 0.
    badHeader[8] ^= 0xFF;
    {
        Inflated in(badHeader);
        std::uint8_t buffer[64];
        EXPECT_EQ(in->read_bytes(buffer, 64), 0);
        EXPECT_EQ(in->set_position(100), 0);
        EXPECT_EQ(in->set_position(0), 0);
        EXPECT_EQ(in->go_to_end(), 0);
    }

    // Cut at several places: what comes is a prefix of the body, then nothing.
    for (std::size_t cut : {std::size_t{9}, std::size_t{12}, cws.size() / 3, cws.size() - 5, cws.size() - 1})
    {
        SCOPED_TRACE(cut);
        const Bytes truncated(cws.begin(), cws.begin() + static_cast<std::ptrdiff_t>(cut));
        Inflated in(truncated);
        const Bytes got = in.readAll(1000);
        ASSERT_LE(got.size(), body.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), body.begin()));
        // Fewer bytes are demanded only for the early cuts. The last four bytes of a zlib stream
        // are its checksum, so cutting a single byte can still let the whole body through.
        if (cut <= cws.size() / 3)
        {
            EXPECT_LT(got.size(), body.size());
        }
        std::uint8_t byte;
        EXPECT_EQ(in->read_bytes(&byte, 1), 0);
        // Running out of input is not a regular end: the stream's own end was not reached, so end
        // of file stays false.
        EXPECT_FALSE(in->get_eof());
    }

    // Damage inside the stream: zlib notices it (a bad code, or the checksum at the end), the
    // reads end and the inflater stays failed: a seek back no longer restarts it.
    for (std::size_t at : {std::size_t{20}, cws.size() / 2, cws.size() - 2})
    {
        SCOPED_TRACE(at);
        Bytes damaged = cws;
        // Changes up to eight bytes, bounded by the vector's end. For the last start point only
        // two bytes remain, and both belong to the checksum, so the damage shows only after the
        // data has been inflated.
        for (std::size_t i = at; i < std::min(at + 8, damaged.size()); ++i)
            damaged[i] ^= 0x5A;
        Inflated in(damaged);
        const int delivered = static_cast<int>(in.readAll(777).size());
        std::uint8_t byte;
        EXPECT_EQ(in->read_bytes(&byte, 1), 0);
        EXPECT_FALSE(in->get_eof());
        // Once the stream has failed, a seek to 0 returns the number of bytes already delivered,
        // because the position stays where the reads ended.
        EXPECT_EQ(in->set_position(0), delivered);
        EXPECT_EQ(in->go_to_end(), delivered);
    }
}

TEST_F(ReelCompressedInput, ClosingLeavesTheSourceAfterTheCompressedData)
{
    const Bytes body = movieBody(9000);
    Bytes file = tarn::test::CompressedMovieBytes(body);
    // Taken before the trailer is appended, so it marks where the compressed data stops and the
    // foreign bytes begin.
    const std::size_t streamEnd = file.size();
    const Bytes trailer = {'T', 'R', 'A', 'I', 'L'};
    file.insert(file.end(), trailer.begin(), trailer.end());

    Inflated in(file);
    EXPECT_EQ(in.readAll(4096).size(), body.size());
    // Closing is the step that puts the source right behind the stream, even if the inflater has
    // read further ahead. The position is therefore checked after it.
    in.close();
    EXPECT_EQ(in.source().get_position(), static_cast<int>(streamEnd));
    char next[5];
    EXPECT_EQ(in.source().read_bytes(next, 5), 5);
    EXPECT_EQ(std::memcmp(next, "TRAIL", 5), 0);
}

} // namespace
