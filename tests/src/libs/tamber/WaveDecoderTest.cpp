// The WAVE decoder: the chunk walk, the PCM sub-decoder across several data chunks, seeking,
// looping, and files it must refuse without harm.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/DecoderMSWav.h"
#include "src/libs/tamber/src/TamberMSWavSubDecoderIMAADPCM.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/TempFolder.h"

using namespace tamber;
using tarn::test::Bytes;
using tarn::test::DecodeSession;
using tarn::test::Pcm16Bytes;
using tarn::test::TamberLogCapture;
using tarn::test::WaveFormatSpec;
using tarn::test::WaveWriter;

namespace
{

// Distinct bytes, so that every position of the output can be traced back.
Bytes Pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    // A step of 7 alone would repeat after 256 bytes. The i >> 8 term shifts each further run by
    // one: index 0 gives the seed, index 256 the seed + 1.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

// The playable baseline from which other tests change one or two fields. Block align is the size
// of one frame in bytes: 1 channel * 16 bits / 8 = 2.
WaveFormatSpec Mono16()
{
    WaveFormatSpec format;
    format.channels = 1;
    format.blockAlign = 2;
    format.bitsPerSample = 16;
    format.sampleRate = 22050;
    return format;
}

// Mono 16-bit with two data chunks of 1000 and 400 bytes.
struct TwoChunks
{
    Bytes first = Pattern(1000, 1);
    Bytes second = Pattern(400, 101);
    // Members are initialised in the order of their declaration, so the file has to stay below the
    // two blocks it is built from.
    Bytes file = WaveWriter().Format(Mono16()).Data(first).Data(second).Build();
    Bytes all() const
    {
        Bytes joined = first;
        joined.insert(joined.end(), second.begin(), second.end());
        return joined;
    }
};

// Has no range check: from + count must not exceed the size of the bytes.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

} // namespace

TEST(WaveDecoder, TwoDataChunksPlayAsOneRunOfSamples)
{
    TwoChunks wave;
    for (auto source : {DecodeSession::Source::Memory, DecodeSession::Source::File})
    {
        DecodeSession session(wave.file, DecoderMSWavFactory, nullptr, source);
        ASSERT_NE(session.cursor(), nullptr);
        EXPECT_EQ(session.decoder()->GetType(), 1);
        EXPECT_EQ(session.decoder()->GetParam(), nullptr);
        const TrackParams& params = session.params();
        EXPECT_EQ(params.channels, 1);
        EXPECT_EQ(params.sampleRate, 22050);
        EXPECT_EQ(params.bitsPerSample, 16);
        // Samples are counted over both chunks: (1000 + 400) / 2 = 700.
        EXPECT_EQ(params.numSamples, 700);

        Bytes out(2000);
        // A request larger than what is left returns just the bytes that exist, here 1400 of 2000,
        // in one call across both chunks.
        EXPECT_EQ(session.cursor()->Decode(out.data(), 2000), 1400);
        out.resize(1400);
        EXPECT_EQ(out, wave.all()) << "the second chunk's header bytes are not part of the samples";
        EXPECT_FALSE(session.cursor()->HasData());
        // At the end a non-looping cursor keeps answering 0.
        EXPECT_EQ(session.cursor()->Decode(out.data(), 100), 0);
        EXPECT_EQ(session.cursor()->Decode(out.data(), 100), 0);
    }
}

TEST(WaveDecoder, SmallRequestsCrossTheChunkBorderInOrder)
{
    TwoChunks wave;
    DecodeSession session(wave.file, DecoderMSWavFactory);
    // 6 does not divide 1000: after 166 requests 4 bytes of the first chunk are left, so the next
    // request takes those 4 and 2 from the second chunk. The large limit only guards against a
    // decoder that never ends.
    EXPECT_EQ(session.DecodeAll(6, 1 << 20), wave.all());
}

TEST(WaveDecoder, SeeksLandInTheRightChunk)
{
    TwoChunks wave;
    DecodeSession session(wave.file, DecoderMSWavFactory);
    DecoderCursorInterface* cursor = session.cursor();
    Bytes out(40);

    // Seek counts samples, not bytes: sample 600 is byte 1200, which lies 200 bytes into the
    // second chunk.
    ASSERT_EQ(cursor->Seek(600), 0);
    ASSERT_EQ(cursor->Decode(out.data(), 40), 40);
    EXPECT_EQ(out, Slice(wave.second, 200, 40));

    // Sample 500 is byte 1000, exactly the border. It must resolve to the start of the second
    // chunk and not to an empty rest of the first.
    ASSERT_EQ(cursor->Seek(500), 0);
    ASSERT_EQ(cursor->Decode(out.data(), 40), 40);
    EXPECT_EQ(out, Slice(wave.second, 0, 40));

    // Sample 480 is byte 960, so 40 bytes come from the first chunk and the other 40 from the
    // second.
    ASSERT_EQ(cursor->Seek(480), 0);
    out.resize(80);
    ASSERT_EQ(cursor->Decode(out.data(), 80), 80) << "across the border after a seek";
    Bytes expected = Slice(wave.first, 960, 40);
    Bytes tail = Slice(wave.second, 0, 40);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(out, expected);

    EXPECT_EQ(cursor->Seek(700), 0) << "the very end is a valid place";
    EXPECT_EQ(cursor->Decode(out.data(), 40), 0);
    EXPECT_EQ(cursor->Seek(701), -1);
    // The largest unsigned value must be refused as it stands: doubled to a byte offset in 32 bits
    // it would wrap to 0xFFFFFFFE.
    EXPECT_EQ(cursor->Seek(0xFFFFFFFFu), -1);

    cursor->Reset();
    ASSERT_EQ(cursor->Decode(out.data(), 40), 40);
    // The buffer is still 80 bytes long from the earlier step, and only its first 40 were just
    // written.
    EXPECT_EQ(Slice(out, 0, 40), Slice(wave.first, 0, 40));
}

TEST(WaveDecoder, RequestsAreCutToWholeBlocks)
{
    WaveFormatSpec stereo = Mono16();
    stereo.channels = 2;
    stereo.blockAlign = 4;
    const Bytes samples = Pattern(400, 3);
    DecodeSession session(WaveWriter().Format(stereo).Data(samples).Build(), DecoderMSWavFactory);
    EXPECT_EQ(session.params().numSamples, 100);
    std::uint8_t out[8] = {};
    // Block align is 4, so 7 bytes are cut to one block of 4, and 3 bytes are cut to nothing. A
    // result of 0 can thus also mean that the request was smaller than a block, not that the sound
    // has ended.
    EXPECT_EQ(session.cursor()->Decode(out, 7), 4);
    EXPECT_EQ(session.cursor()->Decode(out, 3), 0);
    EXPECT_EQ(session.cursor()->Decode(out, 0), 0);
    EXPECT_EQ(session.cursor()->Decode(out, -8), 0);
    EXPECT_EQ(session.cursor()->Decode(nullptr, 8), 0);
}

TEST(WaveDecoder, ALoopingCursorFillsAnyRequest)
{
    TwoChunks wave;
    DecodeSession session(wave.file, DecoderMSWavFactory);
    session.cursor()->SetLoop(true);
    Bytes out(5000);
    // 5000 = 3 * 1400 + 800, so a single call has to pass the end and start again three times.
    ASSERT_EQ(session.cursor()->Decode(out.data(), 5000), 5000);
    const Bytes all = wave.all();
    // The modulo maps each output byte to its place in one pass, so a byte lost or repeated at a
    // restart shows up at its exact index.
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], all[i % all.size()]) << "byte " << i;
    EXPECT_TRUE(session.cursor()->HasData());

    // HasData at the very end restarts a looping cursor.
    ASSERT_EQ(session.cursor()->Seek(700), 0);
    EXPECT_TRUE(session.cursor()->HasData());
    Bytes first(4);
    ASSERT_EQ(session.cursor()->Decode(first.data(), 4), 4);
    EXPECT_EQ(first, Slice(all, 0, 4));
}

TEST(WaveDecoder, TheChunkWalkSkipsWhatItDoesNotRead)
{
    // An odd-sized unknown chunk (with its pad byte), a 20-byte format chunk and an 8-byte fact
    // chunk, all before the data.
    WaveFormatSpec format = Mono16();
    // The four extra bytes bring the format chunk from the basic 16 to 20. The walk must step over
    // the size the chunk declares and not over a fixed 16.
    format.extension = {0xAA, 0xBB, 0xCC, 0xDD};
    const Bytes samples = Pattern(200, 9);
    // The sizes 5 and 3 are odd, so those chunks fill 6 and 4 bytes with padding. A walk that
    // forgot the pad byte would read each later chunk id one byte off and never find the data.
    const Bytes file = WaveWriter()
                           .Chunk("LIST", Pattern(5, 0))
                           .Format(format)
                           .Fact(1234, 4)
                           .Chunk("junk", Pattern(3, 0))
                           .Data(samples)
                           .Build();
    DecodeSession session(file, DecoderMSWavFactory);
    ASSERT_NE(session.cursor(), nullptr);
    // The cast holds because the session's decoder comes from DecoderMSWavFactory.
    const WaveChunk& record = static_cast<DecoderMSWav*>(session.decoder())->GetRecord();
    EXPECT_EQ(record.formatSize, 20u);
    EXPECT_EQ(record.format.channels, 1);
    EXPECT_EQ(record.factSize, 8u);
    EXPECT_EQ(record.factSampleCount, 1234u);
    EXPECT_EQ(record.currentDataSize, 200u);
    ASSERT_NE(record.dataChunks, nullptr);
    EXPECT_EQ(record.dataChunks->size, 200);
    // The count comes from the data, 200 / 2 = 100, and not from the 1234 that the fact chunk
    // claims.
    EXPECT_EQ(session.params().numSamples, 100);
    EXPECT_EQ(session.DecodeAll(64, 1 << 20), samples);
}

TEST(WaveDecoder, TheHeadersAreParsedOncePerDecoder)
{
    TwoChunks wave;
    DecodeSession session(wave.file, DecoderMSWavFactory);
    // The session's constructor has already made one cursor, and that is what triggered the parse.
    EXPECT_FALSE(static_cast<DecoderMSWav*>(session.decoder())->IsParsePending());
    // Spoil the stored header: a second cursor that parsed again would refuse the file.
    std::memcpy(session.memory().data(), "XXXX", 4);
    // Works as a test because the memory stream reads the session's own bytes, so the spoiled
    // header is what a new parse would see.
    DecoderCursorInterface* second = session.AddCursor();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetTrackParams().numSamples, 700);
}

TEST(WaveDecoder, CursorsOfOneDecoderReadDifferentChunksIndependently)
{
    TwoChunks wave;
    DecodeSession session(wave.file, DecoderMSWavFactory);
    DecoderCursorInterface* other = session.AddCursor();
    ASSERT_NE(other, nullptr);
    Bytes a(200);
    Bytes b(200);
    // One cursor moves into the second (shorter) chunk while the other still reads the first.
    ASSERT_EQ(session.cursor()->Seek(550), 0);
    ASSERT_EQ(other->Decode(b.data(), 200), 200);
    ASSERT_EQ(session.cursor()->Decode(a.data(), 200), 200);
    EXPECT_EQ(a, Slice(wave.second, 100, 200));
    // The other cursor carries on at byte 200 of the first chunk, where its own last read stopped.
    ASSERT_EQ(other->Decode(b.data(), 200), 200);
    EXPECT_EQ(b, Slice(wave.first, 200, 200));
    // It has read 400 of the 1400 bytes, so 1000 remain, and they cross the border by themselves.
    EXPECT_EQ(session.DecodeAll(100, 1 << 20, other), Slice(wave.all(), 400, 1000));
}

TEST(WaveDecoder, ADataChunkClaimingMoreThanTheFileKeepsItsSizeAndReadsComeBackShort)
{
    TamberLogCapture log;
    const Bytes samples = Pattern(300, 5);
    struct Case
    {
        std::uint32_t declared;
        std::int32_t kept; // a size beyond the 32-bit signed range is kept as the largest one
    };
    // After the first data header the file holds 300 + 8 + 50 = 358 bytes, so 359 is the smallest
    // claim that runs past the end. The last value does not fit a signed 32-bit size and is held
    // at 0x7FFFFFFF.
    for (const Case& c : {Case{359u, 359}, Case{0x7FFFFFFFu, 0x7FFFFFFF}, Case{0xFFFFFFF0u, 0x7FFFFFFF}})
    {
        // The trailing chunk is named data as well: if the walk went on after the oversized one,
        // it would turn up as a second entry in the list.
        const Bytes file =
            WaveWriter().Format(Mono16()).Data(samples, c.declared).Chunk("data", Pattern(50, 0)).Build();
        DecodeSession session(file, DecoderMSWavFactory);
        const WaveChunk& record = static_cast<DecoderMSWav*>(session.decoder())->GetRecord();
        ASSERT_NE(record.dataChunks, nullptr);
        EXPECT_EQ(record.dataChunks->next, nullptr) << "the walk ends at the chunk that runs past the end";
        EXPECT_EQ(record.dataChunks->size, c.kept) << c.declared;
        // The sample count follows the claimed size and not the bytes present: 359 / 2 = 179. It
        // is therefore an upper bound for such files, and a caller has to go by what Decode
        // returns.
        EXPECT_EQ(session.params().numSamples, c.kept / 2) << c.declared;
        // The bytes present are the samples and the trailing chunk, which the claim swallows; the
        // reads stop there, short of the declared size.
        const Bytes present = Slice(file, 44, file.size() - 44);
        // The samples start at byte 44: 12 for the RIFF header, 24 for the format chunk and 8 for
        // the data header. The mask rounds down to whole 2-byte samples; 358 is even and stays,
        // read as 256 + 102.
        EXPECT_EQ(session.DecodeAll(256, 1 << 20), Slice(present, 0, present.size() & ~std::size_t(1))) << c.declared;
        EXPECT_TRUE(log.Contains("runs past the end")) << c.declared;
    }
}

TEST(WaveDecoder, HostileChunkSizesBeforeTheDataEndTheWalk)
{
    TamberLogCapture log;
    // Read as signed 32-bit numbers the last two are negative, and 0xFFFFFFFF plus its pad byte
    // wraps to 0. A walk that added them unchecked could step backwards or stand still, so it has
    // to stop at such a chunk.
    for (std::uint32_t declared : {0x7FFFFFF0u, 0x80000000u, 0xFFFFFFFFu})
    {
        const Bytes file =
            WaveWriter().Format(Mono16()).Chunk("junk", Pattern(16, 0), declared).Data(Pattern(100, 1)).Build();
        DecodeSession session(file, DecoderMSWavFactory);
        ASSERT_NE(session.cursor(), nullptr);
        // The format was read before the walk stopped, so the sound is known to be mono but has no
        // samples. That differs from a refused file, whose channel count is 0.
        EXPECT_EQ(session.params().numSamples, 0) << declared;
        EXPECT_EQ(session.params().channels, 1);
        EXPECT_FALSE(session.cursor()->HasData());
        std::uint8_t out[16];
        EXPECT_EQ(session.cursor()->Decode(out, 16), 0);
        EXPECT_EQ(session.cursor()->Seek(1), -1);
    }
    EXPECT_TRUE(log.Contains("runs past the end"));
}

TEST(WaveDecoder, FilesItCannotPlayGiveNoParameters)
{
    WaveFormatSpec shortFormat = Mono16();
    // Cuts the format chunk to 12 bytes, less than the 16 that the basic fields need.
    shortFormat.truncateTo = 12;
    WaveFormatSpec zeroAlign = Mono16();
    zeroAlign.blockAlign = 0;
    WaveFormatSpec floatFormat = Mono16();
    floatFormat.formatTag = 3;
    WaveFormatSpec noChannels = Mono16();
    noChannels.channels = 0;
    WaveFormatSpec fourBits = Mono16();
    fourBits.bitsPerSample = 4;
    WaveFormatSpec imaNine = Mono16();
    imaNine.formatTag = 17;
    imaNine.channels = 9;
    // 36 bytes for each of the nine channels, so the block size fits the channel count and the
    // count itself is what gets refused.
    imaNine.blockAlign = 36 * 9;
    WaveFormatSpec imaUneven = Mono16();
    imaUneven.formatTag = 17;
    // A mono IMA block has a 4-byte header followed by 4-byte words: 510 - 4 = 506 is not a
    // multiple of 4.
    imaUneven.blockAlign = 510;
    WaveFormatSpec imaTooSmall = Mono16();
    imaTooSmall.formatTag = 17;
    imaTooSmall.channels = 2;
    // Two channels need 4 header bytes each, 8 in all, so a block of 4 cannot even hold the
    // headers.
    imaTooSmall.blockAlign = 4;
    const Bytes data = Pattern(64, 1);
    // A valid file to cut short. Its first 28 bytes end 8 bytes into the 16-byte format body (12 +
    // 8 + 8), and its first 10 end inside the form type.
    const Bytes good = WaveWriter().Format(Mono16()).Data(data).Build();

    struct Case
    {
        const char* what;
        Bytes file;
        // Null demands that nothing at all is logged; a text must appear in one of the lines.
        const char* logged;
    };
    const Case cases[] = {
        {"no RIFF header", WaveWriter().WithoutRiff().Format(Mono16()).Data(data).Build(), "not a RIFF WAVE"},
        {"another form type", WaveWriter().FormType("AVI ").Format(Mono16()).Data(data).Build(), "not a RIFF WAVE"},
        {"no format chunk", WaveWriter().Data(data).Build(), "format chunk"},
        {"a 12-byte format chunk", WaveWriter().Format(shortFormat).Data(data).Build(), "format chunk"},
        {"the file ends inside the format", Bytes(good.begin(), good.begin() + 28), "format chunk"},
        {"block align 0", WaveWriter().Format(zeroAlign).Data(data).Build(), "block align 0"},
        {"format tag 3", WaveWriter().Format(floatFormat).Data(data).Build(), "format tag 3"},
        {"PCM without channels", WaveWriter().Format(noChannels).Data(data).Build(), "cannot be played"},
        {"4-bit PCM", WaveWriter().Format(fourBits).Data(data).Build(), "cannot be played"},
        // The IMA ADPCM decoder refuses a format it cannot play without a word.
        {"IMA ADPCM with 9 channels", WaveWriter().Format(imaNine).Fact(10).Data(data).Build(), nullptr},
        {"IMA ADPCM block align 510", WaveWriter().Format(imaUneven).Fact(10).Data(data).Build(), nullptr},
        {"IMA ADPCM block align below the headers", WaveWriter().Format(imaTooSmall).Fact(1).Data(data).Build(),
         nullptr},
        {"ten bytes", Bytes(good.begin(), good.begin() + 10), "not a RIFF WAVE"},
        {"nothing at all", Bytes{}, ""},
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case keeps one file's message from counting for the next. It is
        // declared before the session, so it also outlives it.
        TamberLogCapture log;
        DecodeSession session(c.file, DecoderMSWavFactory);
        DecoderCursorInterface* cursor = session.cursor();
        // A refused file still yields a cursor. The sign of failure is the zeroed parameters, so a
        // caller must look at the channels before it uses them, for instance as a divisor.
        ASSERT_NE(cursor, nullptr) << c.what;
        const TrackParams& params = cursor->GetTrackParams();
        EXPECT_EQ(params.channels, 0) << c.what;
        EXPECT_EQ(params.sampleRate, 0) << c.what;
        EXPECT_EQ(params.bitsPerSample, 0) << c.what;
        EXPECT_EQ(params.numSamples, 0) << c.what;
        std::uint8_t out[64];
        EXPECT_EQ(cursor->Decode(out, 64), 0) << c.what;
        // Even sample 0 is refused, although in a playable file the very end is accepted as a
        // target.
        EXPECT_EQ(cursor->Seek(0), -1) << c.what;
        EXPECT_FALSE(cursor->HasData()) << c.what;
        // A looping cursor normally answers HasData by starting again. With nothing to play it
        // must still answer false, or a caller that decodes while HasData is true would never
        // stop.
        cursor->SetLoop(true);
        EXPECT_FALSE(cursor->HasData()) << c.what;
        if (!c.logged)
        {
            EXPECT_TRUE(log.Empty()) << c.what << ": " << (log.Empty() ? "" : log.Lines()[0]);
        }
        else if (*c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        }
    }
}

TEST(WaveDecoder, ACursorWithoutStreamLeavesTheParseToTheNextOne)
{
    TwoChunks wave;
    // Built by hand because a decode session connects its cursor to a stream.
    DecoderInterface* decoder = DecoderMSWavFactory(nullptr);
    DecoderCursorInterface* orphan = decoder->CreateNewCursor(nullptr);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->GetTrackParams().channels, 0);
    EXPECT_EQ(orphan->Decode(nullptr, 0), 0);
    // A cursor without a stream must not use up the single parse, or later cursors of this decoder
    // would find no chunks.
    EXPECT_TRUE(static_cast<DecoderMSWav*>(decoder)->IsParsePending());
    // The cursor goes back to its decoder before the decoder is deleted; a null cursor is accepted
    // here too.
    decoder->DestroyCursor(orphan);
    decoder->DestroyCursor(nullptr);
    TamberDelete(decoder);

    // The same decoder kind still parses the file for the first cursor that has a stream.
    DecodeSession session(wave.file, DecoderMSWavFactory);
    EXPECT_EQ(session.params().numSamples, 700);
}

TEST(WaveDecoder, PcmOfAnyWidthAndChannelCountIsServedAsStored)
{
    // The decoder copies PCM samples as the file stores them, whatever their width or channel count;
    // what the mixer cannot play it leaves out (8-bit, 24-bit, more than two channels).
    const struct
    {
        std::uint16_t channels;
        std::uint16_t bits;
        std::uint16_t blockAlign;
        std::int32_t samples;
    } cases[] = {
        {1, 8, 1, 33},
        {1, 24, 3, 11},
        {3, 16, 6, 5},
        {1, 16, 4, 16}, // a block align other than the frame: requests are served in blocks
    };
    for (const auto& c : cases)
    {
        WaveFormatSpec format = Mono16();
        format.channels = c.channels;
        format.bitsPerSample = c.bits;
        format.blockAlign = c.blockAlign;
        // 33 bytes leave a remainder in some rows: 33 / 1 = 33 and 33 / 3 = 11 come out even,
        // while 33 / 6 gives 5 frames and 3 bytes over.
        const Bytes samples = Pattern(33, 0);
        DecodeSession session(WaveWriter().Format(format).Data(samples).Build(), DecoderMSWavFactory);
        EXPECT_EQ(session.params().channels, c.channels) << c.bits;
        EXPECT_EQ(session.params().bitsPerSample, c.bits) << c.bits;
        // The count is based on the frame and not on the block align: in the last row a frame is 2
        // bytes, so 33 / 2 = 16, where the block align of 4 would give 8.
        EXPECT_EQ(session.params().numSamples, c.samples) << c.bits;
        const std::size_t served = static_cast<std::size_t>(c.samples) * c.channels * (c.bits / 8);
        // 12 is a multiple of each block align in the table, so no request is cut down. In the
        // last row the 32 bytes come as 12 + 12 + 8.
        EXPECT_EQ(session.DecodeAll(12, 1 << 20), Slice(samples, 0, served)) << c.bits;
    }
}

TEST(WaveDecoder, ADataChunkCutInsideAFrameIsReadAsWholeFramesSoALoopStaysAligned)
{
    WaveFormatSpec stereo = Mono16();
    stereo.channels = 2;
    stereo.blockAlign = 4;
    // One chunk of stereo 16-bit declared to end 1 byte into its 251st frame.
    const Bytes samples = Pattern(1001, 3);
    {
        DecodeSession session(WaveWriter().Format(stereo).Data(samples).Build(), DecoderMSWavFactory);
        // 1001 / 4 gives 250 whole frames and one byte over.
        ASSERT_EQ(session.params().numSamples, 250);
        session.cursor()->SetLoop(true);
        Bytes out(2600);
        // 2600 = 2 * 1000 + 600, so the read passes the end twice. If the odd byte were played,
        // each further pass would be shifted by one byte, and samples and channels would no longer
        // line up.
        ASSERT_EQ(session.cursor()->Decode(out.data(), 2600), 2600);
        // Every pass starts again at the first frame: the 1000 whole bytes, over and over.
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], samples[i % 1000]) << i;
    }
    // Declared whole (1004 bytes) but cut by the end of the file after 1001: the chunk keeps its
    // 251 frames, and even a looping cursor's read comes back short with the bytes the file holds.
    {
        Bytes cut = WaveWriter().Format(stereo).Data(Pattern(1004, 3)).Build();
        // Removes the last 3 bytes while the chunk's declared size stays 1004, so 1004 / 4 = 251
        // frames are still announced.
        cut.resize(cut.size() - 3);
        DecodeSession session(cut, DecoderMSWavFactory);
        ASSERT_EQ(session.params().numSamples, 251);
        session.cursor()->SetLoop(true);
        Bytes out(2600);
        // The result is no multiple of the block align here: only the request is cut to whole
        // blocks, not what the stream gives back.
        ASSERT_EQ(session.cursor()->Decode(out.data(), 2600), 1001);
        // Pattern depends only on the seed and the index, so the first 1001 bytes of the longer
        // block equal the samples above.
        EXPECT_EQ(Slice(out, 0, 1001), samples);
        // A looping cursor does not start again after such a short read, so even with looping on a
        // caller must be ready for 0.
        EXPECT_EQ(session.cursor()->Decode(out.data(), 2600), 0);
    }

    // Two 3-byte chunks of mono 16-bit hold one whole frame each; the odd bytes are never played.
    const Bytes first = Pattern(3, 0);
    const Bytes second = Pattern(3, 50);
    DecodeSession session(WaveWriter().Format(Mono16()).Data(first).Data(second).Build(), DecoderMSWavFactory);
    // Each chunk is cut to whole frames on its own: 3 / 2 = 1 in each, 2 in total. Adding the
    // sizes first would give 6 / 2 = 3 and a sample glued together from two chunks.
    EXPECT_EQ(session.params().numSamples, 2);
    Bytes out(64);
    ASSERT_EQ(session.cursor()->Decode(out.data(), 64), 4);
    EXPECT_EQ(Slice(out, 0, 4), (Bytes{first[0], first[1], second[0], second[1]}));
    EXPECT_EQ(session.cursor()->Decode(out.data(), 64), 0);
    // Looping may be turned on after the end was reached; the next Decode then starts from the
    // first frame.
    session.cursor()->SetLoop(true);
    ASSERT_EQ(session.cursor()->Decode(out.data(), 64), 64);
    // One pass is 4 bytes, so 64 bytes are 16 passes and the last 4 are again a complete one.
    EXPECT_EQ(Slice(out, 60, 4), (Bytes{first[0], first[1], second[0], second[1]}));
}

// What sox writes of samples it is given comes back sample for sample.
TEST(WaveDecoder, ReadsWhatSoxWrites)
{
    // Without the outside program there is nothing to compare with, so the test is skipped and
    // does not fail.
    if (!tarn::test::haveOutsideTool("sox"))
        GTEST_SKIP() << "sox is not installed (scripts/deps installs it)";
    tarn::test::TempFolder folder{"tarn_sox"};
    ASSERT_TRUE(folder.valid());
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        const std::vector<std::int16_t> signal = tarn::test::TestSignal(5001, channels);
        std::string raw;
        // Each sample is written low byte first, which is what the -L option in the command below
        // announces.
        for (std::int16_t sample : signal)
            raw += {static_cast<char>(sample & 0xFF), static_cast<char>((sample >> 8) & 0xFF)};
        ASSERT_TRUE(tarn::test::writeFileBytes(folder / "in.raw", raw));
        // Raw input has no header, so rate, encoding, width, byte order and channels all have to
        // be given, and they must match how the bytes were written above.
        ASSERT_TRUE(tarn::test::runOutsideTool("sox -t raw -r 22050 -e signed -b 16 -L -c " + std::to_string(channels) +
                                               " '" + (folder / "in.raw") + "' '" + (folder / "out.wav") + "'"));
        DecodeSession session(tarn::test::fileBytes(folder / "out.wav"), DecoderMSWavFactory);
        ASSERT_NE(session.cursor(), nullptr);
        EXPECT_EQ(session.params().channels, channels);
        EXPECT_EQ(session.params().sampleRate, 22050);
        EXPECT_EQ(session.params().bitsPerSample, 16);
        // The count is per channel: 5001 for mono and for stereo alike, though stereo holds twice
        // as many values.
        EXPECT_EQ(session.params().numSamples, 5001);
        // 4096 is a multiple of both frame sizes, 2 and 4, so no request is cut down.
        EXPECT_EQ(tarn::test::ToSamples(session.DecodeAll(4096, 1 << 20)), signal);
    }
}
