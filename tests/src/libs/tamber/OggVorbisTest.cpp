// The Ogg Vorbis decoder over stream cursors: the track parameters of files made by libvorbis,
// decoding, looping, seeking, the stream functions the library reads through, and corrupt input.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/DecoderStbVorbis.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/TempFolder.h"

using namespace tamber;
using tarn::test::Bytes;
using tarn::test::DecodeSession;
using tarn::test::EncodeOggVorbis;
using tarn::test::TamberLogCapture;
using tarn::test::TestSignal;
using tarn::test::ToSamples;

namespace
{

// Takes the root of the mean square over samples[from, from + count), with interleaved channels
// taken together: 3 and 4 give sqrt(25 / 2), about 3.54. The range must lie inside the vector, and
// count must not be 0, since the mean divides by it.
double Rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count)
{
    // The sum is a double because two squares of -32768 already make 2^31, one more than a 32-bit
    // int holds.
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

} // namespace

TEST(OggVorbis, TheTrackMatchesTheEncodedFile)
{
    struct Case
    {
        int channels;
        int rate;
        std::size_t frames;
    };
    for (const Case& c : {Case{1, 22050, 5000}, Case{2, 44100, 20000}, Case{2, 48000, 1000}})
    {
        const auto signal = TestSignal(c.frames, c.channels);
        const Bytes ogg = EncodeOggVorbis(signal, c.channels, c.rate);
        ASSERT_FALSE(ogg.empty());
        // The same bytes are read once from memory and once from a file, so the expectations below
        // must hold whichever stream feeds the decoder.
        for (auto source : {DecodeSession::Source::Memory, DecodeSession::Source::File})
        {
            DecodeSession session(ogg, DecoderStbVorbisFactory, nullptr, source);
            ASSERT_NE(session.cursor(), nullptr);
            EXPECT_EQ(session.decoder()->GetType(), 2);
            EXPECT_EQ(session.decoder()->GetParam(), nullptr);
            EXPECT_EQ(session.params().channels, c.channels);
            EXPECT_EQ(session.params().sampleRate, c.rate);
            EXPECT_EQ(session.params().bitsPerSample, 16);
            EXPECT_EQ(session.params().numSamples, static_cast<std::int32_t>(c.frames));

            const auto decoded = ToSamples(session.DecodeAll(4096, 1 << 24));
            // This has to stop the test on a mismatch: the level check below indexes the source
            // signal with positions worked out from decoded.size().
            ASSERT_EQ(decoded.size(), c.frames * c.channels);
            // A lossy codec: the tone comes back at about its level.
            const std::size_t middle = decoded.size() / 4;
            // Only the middle half is compared, which keeps the start and end of the sound out of
            // the level. For 20000 stereo frames there are 40000 samples, so it covers 20000 of
            // them from index 10000.
            const double level = Rms(signal, middle, decoded.size() / 2);
            EXPECT_NEAR(Rms(decoded, middle, decoded.size() / 2), level, level * 0.2);
            EXPECT_FALSE(session.cursor()->HasData());
        }
    }
}

// What oggenc makes of samples it is given comes back as long as they were and at about their
// level.
TEST(OggVorbis, ReadsWhatOggencWrites)
{
    if (!tarn::test::haveOutsideTool("oggenc"))
        GTEST_SKIP() << "oggenc is not installed (scripts/deps installs vorbis-tools)";
    // One folder serves both cases: the second overwrites in.raw and out.ogg of the first, whose
    // bytes were already read into its session.
    tarn::test::TempFolder folder{"tarn_oggenc"};
    ASSERT_TRUE(folder.valid());
    struct Case
    {
        int channels;
        int rate;
        std::size_t frames;
    };
    for (const Case& c : {Case{1, 22050, 5000}, Case{2, 44100, 20001}})
    {
        SCOPED_TRACE(c.channels);
        const auto signal = TestSignal(c.frames, c.channels);
        std::string raw;
        // Writes each sample low byte first, whatever the byte order of the host: -2 is 0xFFFE and
        // becomes FE FF.
        for (std::int16_t sample : signal)
            raw += {static_cast<char>(sample & 0xFF), static_cast<char>((sample >> 8) & 0xFF)};
        ASSERT_TRUE(tarn::test::writeFileBytes(folder / "in.raw", raw));
        // Raw input has no header, so the sample size, channel count and rate must all be given as
        // options. The quotes keep a folder path with spaces in one piece.
        ASSERT_TRUE(tarn::test::runOutsideTool("oggenc -Q -r -B 16 -C " + std::to_string(c.channels) + " -R " +
                                               std::to_string(c.rate) + " -o '" + (folder / "out.ogg") + "' '" +
                                               (folder / "in.raw") + "'"));
        DecodeSession session(tarn::test::fileBytes(folder / "out.ogg"), DecoderStbVorbisFactory);
        ASSERT_NE(session.cursor(), nullptr);
        EXPECT_EQ(session.params().channels, c.channels);
        EXPECT_EQ(session.params().sampleRate, c.rate);
        EXPECT_EQ(session.params().numSamples, static_cast<std::int32_t>(c.frames));
        const auto decoded = ToSamples(session.DecodeAll(4096, 1 << 24));
        ASSERT_EQ(decoded.size(), c.frames * static_cast<std::size_t>(c.channels));
        const std::size_t middle = decoded.size() / 4;
        const double level = Rms(signal, middle, decoded.size() / 2);
        EXPECT_NEAR(Rms(decoded, middle, decoded.size() / 2), level, level * 0.2);
    }
}

TEST(OggVorbis, ALoopingCursorReturnsShortAtTheEndThenStartsAgain)
{
    const auto signal = TestSignal(1000, 2);
    DecodeSession reference(EncodeOggVorbis(signal, 2, 44100), DecoderStbVorbisFactory);
    const Bytes firstPass = reference.DecodeAll(4096, 1 << 20);
    // 1000 frames of 2 channels at 2 bytes each are 4000 bytes, just under one request of 4096.
    ASSERT_EQ(firstPass.size(), 4000u);

    DecodeSession session(EncodeOggVorbis(signal, 2, 44100), DecoderStbVorbisFactory);
    session.cursor()->SetLoop(true);
    Bytes out(4096);
    std::int32_t total = 0;
    std::int32_t got = 0;
    // Any return other than a full 4096 ends the loop, and its bytes are added after it. Since the
    // whole pass is only 4000 bytes, the first call is expected to come back short and the body
    // not to run at all.
    while ((got = session.cursor()->Decode(out.data(), 4096)) == 4096)
        total += got;
    total += got;
    EXPECT_EQ(total, 4000) << "the call that reaches frame 1000 returns only the rest";
    // The next call starts again at frame 0.
    got = session.cursor()->Decode(out.data(), 400);
    ASSERT_EQ(got, 400);
    // The reference was decoded without looping from its own encoding of the signal, so equal
    // bytes show that the restart gives the true first 100 frames and not a continuation.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 400), Bytes(firstPass.begin(), firstPass.begin() + 400));
    EXPECT_TRUE(session.cursor()->HasData());
}

TEST(OggVorbis, OnlyFrameZeroCanBeSoughtAndAtAnyTime)
{
    const auto signal = TestSignal(6000, 1);
    DecodeSession session(EncodeOggVorbis(signal, 1, 22050), DecoderStbVorbisFactory);
    DecoderCursorInterface* cursor = session.cursor();
    Bytes first(1000);
    ASSERT_EQ(cursor->Decode(first.data(), 1000), 1000);
    // A second block moves the cursor on to frame 1000, so the rewinds below start from the middle
    // of the sound.
    Bytes later(1000);
    ASSERT_EQ(cursor->Decode(later.data(), 1000), 1000);

    // Every target but 0 is refused, whether it lies inside the 6000 frames (1 and 3000) or past
    // them (6001).
    EXPECT_EQ(cursor->Seek(1), -1);
    EXPECT_EQ(cursor->Seek(3000), -1);
    EXPECT_EQ(cursor->Seek(6001), -1);
    EXPECT_EQ(cursor->Seek(0), 0);
    Bytes again(1000);
    ASSERT_EQ(cursor->Decode(again.data(), 1000), 1000);
    EXPECT_EQ(again, first);
    // Reset must have the same effect as Seek(0): the next block is again the first 500 frames.
    cursor->Reset();
    ASSERT_EQ(cursor->Decode(again.data(), 1000), 1000);
    EXPECT_EQ(again, first);
}

TEST(OggVorbis, ARequestSmallerThanAFrameIsNoEnd)
{
    const auto signal = TestSignal(2000, 2);
    DecodeSession session(EncodeOggVorbis(signal, 2, 44100), DecoderStbVorbisFactory);
    // Looping is switched on because a cursor that took the empty result below for the end of the
    // track would go back to frame 0.
    session.cursor()->SetLoop(true);
    Bytes out(400);
    ASSERT_EQ(session.cursor()->Decode(out.data(), 400), 400);
    // A stereo 16-bit frame takes 4 bytes, so 3 bytes hold no whole frame and the call returns 0
    // in the middle of the track.
    EXPECT_EQ(session.cursor()->Decode(out.data(), 3), 0);
    // The position counts frames: the 400 bytes already decoded are 100 frames. The cast is needed
    // to reach GetPosition on the concrete cursor.
    EXPECT_EQ(static_cast<DecoderStbVorbisCursor*>(session.cursor())->GetPosition(), 100)
        << "a tiny request restarts nothing";
}

TEST(OggVorbis, TheStreamFunctionsReadThroughTheCursor)
{
    Bytes bytes = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    StreamMemoryBufferParams params;
    params.data = bytes.data();
    params.size = 10;
    StreamMemoryBuffer stream(&params);
    StreamCursorInterface* cursor = stream.CreateNewCursor();
    ASSERT_NE(cursor, nullptr);

    // The tamber:: prefix keeps these calls apart from the C functions of the same names; a bare
    // nullptr, as used further down, could match either set.
    EXPECT_EQ(tamber::fgetc(cursor), 10);
    EXPECT_EQ(tamber::ftell(cursor), 1);
    std::uint8_t buffer[8] = {};
    // Two items of 2 bytes take 20, 30, 40 and 50. The result counts items, not bytes, and the
    // cursor is left at offset 5.
    EXPECT_EQ(tamber::fread(buffer, 2, 2, cursor), 2u);
    EXPECT_EQ(buffer[0], 20);
    EXPECT_EQ(tamber::fseek(cursor, 6, SEEK_SET), 0);
    EXPECT_EQ(tamber::fread(buffer, 6, 1, cursor), 0u) << "4 bytes left are read but make no whole item";
    EXPECT_EQ(buffer[0], 70);
    EXPECT_EQ(buffer[3], 100);
    EXPECT_EQ(tamber::fgetc(cursor), -1) << "the library sees the end of the file";
    EXPECT_EQ(tamber::fseek(cursor, 50, SEEK_SET), 0) << "the cursor's failure is not passed on";
    EXPECT_EQ(tamber::fseek(cursor, 0, SEEK_END), 0);
    // Seeking to the end with offset 0 lands on the last byte, 9 of 10, not one past it as in the
    // C library. That is why the fgetc after fclose can still read 100.
    EXPECT_EQ(tamber::ftell(cursor), 9);
    // A zero item size or a zero item count reads nothing and leaves the cursor at offset 9.
    EXPECT_EQ(tamber::fread(buffer, 0, 4, cursor), 0u);
    EXPECT_EQ(tamber::fread(buffer, 4, 0, cursor), 0u);
    EXPECT_EQ(tamber::fclose(cursor), 0);
    EXPECT_EQ(tamber::fgetc(cursor), 100) << "fclose closed nothing";

    EXPECT_EQ(tamber::fgetc(nullptr), -1);
    EXPECT_EQ(tamber::ftell(nullptr), -1);
    EXPECT_EQ(tamber::fseek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(tamber::fread(buffer, 1, 1, nullptr), 0u);
    // The cursor still has to be given back to its stream, because fclose above did not release
    // it.
    stream.DestroyCursor(cursor);
}

TEST(OggVorbis, CorruptStreamsGiveNoTrackAndALogLine)
{
    const Bytes good = EncodeOggVorbis(TestSignal(3000, 1), 1, 22050);
    // The cases below use fixed offsets, a cut at 100 and damage up to byte 79, so the encoded
    // file must be longer than that.
    ASSERT_GT(good.size(), 200u);
    Bytes garbage(4000);
    std::uint32_t random = 99;
    for (std::uint8_t& byte : garbage)
    {
        // A fixed seed and wrapping 32-bit arithmetic give the same garbage on each run. The top
        // byte is used because the low bits of such a generator repeat after short periods.
        random = random * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(random >> 24);
    }
    // The identification packet starts at byte 28, so the damage from byte 40 on begins at its
    // sample rate and runs past its end at 57 into the next page's header. XOR with a nonzero
    // value changes every byte it touches.
    Bytes badHeader = good;
    for (std::size_t i = 40; i < 80; ++i)
        badHeader[i] ^= 0x5A;

    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"random bytes", garbage},
        {"the capture pattern alone", Bytes{'O', 'g', 'g', 'S'}},
        {"cut inside the headers", Bytes(good.begin(), good.begin() + 100)},
        {"a damaged identification header", badHeader},
        {"a WAVE file", tarn::test::PcmWave(TestSignal(100, 1), 1, 22050)},
    };
    for (const Case& c : cases)
    {
        // The capture must exist before the session, as the line is expected from opening the
        // stream.
        TamberLogCapture log;
        DecodeSession session(c.bytes, DecoderStbVorbisFactory);
        DecoderCursorInterface* cursor = session.cursor();
        // A stream that cannot be opened still yields a cursor. Failure shows as an all-zero
        // track, and even Seek(0), which a good track accepts, returns -1.
        ASSERT_NE(cursor, nullptr) << c.what;
        EXPECT_EQ(cursor->GetTrackParams().channels, 0) << c.what;
        EXPECT_EQ(cursor->GetTrackParams().sampleRate, 0) << c.what;
        EXPECT_EQ(cursor->GetTrackParams().numSamples, 0) << c.what;
        std::uint8_t out[256];
        EXPECT_EQ(cursor->Decode(out, 256), 0) << c.what;
        EXPECT_EQ(cursor->Seek(0), -1) << c.what;
        EXPECT_FALSE(cursor->HasData()) << c.what;
        EXPECT_TRUE(log.Contains("Ogg Vorbis")) << c.what;
    }
}

TEST(OggVorbis, AHostileCommentCountIsRefusedBeforeTheLibrarySizesItsList)
{
    const Bytes good = EncodeOggVorbis(TestSignal(3000, 1), 1, 22050);
    // Page 1 holds the 30-byte identification header; page 2 starts the comment header:
    // 27 header bytes, the segment table, then 0x03 "vorbis", the vendor length and the vendor.
    const std::size_t page2 = 27 + 1 + 30;
    ASSERT_EQ(std::string(good.begin() + page2, good.begin() + page2 + 4), "OggS");
    // Byte 26 of a page header is the number of entries in the segment table, one byte each, so
    // the packet data begins that many bytes after the 27 fixed ones.
    const std::size_t body = page2 + 27 + good[page2 + 26];
    ASSERT_EQ(good[body], 3);
    // The length is stored low byte first. The top byte is widened to unsigned before the shift,
    // since a value of 0x80 or more would not fit a signed int.
    const std::uint32_t vendor = good[body + 7] | (good[body + 8] << 8) | (good[body + 9] << 16) |
                                 (static_cast<std::uint32_t>(good[body + 10]) << 24);
    // The count follows 1 type byte, the 6 letters of "vorbis", the 4 length bytes and the vendor
    // text, hence 11 + vendor.
    const std::size_t countAt = body + 11 + vendor;

    // Counts whose 8-byte list wraps in the library's 32-bit size, or that no packet could hold.
    for (std::uint32_t count : {0x20000001u, 0x10000000u, 0x7FFFFFFFu, 0x00100000u})
    {
        // 0x20000001 entries of 8 bytes are 0x100000008, which wraps to 8 in 32 bits. 0x00100000
        // entries need only 8 MiB and do not wrap, but this short file cannot hold that many
        // comments.
        Bytes hostile = good;
        for (int i = 0; i < 4; ++i)
            hostile[countAt + i] = static_cast<std::uint8_t>(count >> (8 * i));
        TamberLogCapture log;
        DecodeSession session(hostile, DecoderStbVorbisFactory);
        EXPECT_EQ(session.params().channels, 0) << count;
        // The wording matters: it shows that the count check refused the file and not some other
        // failure in the headers.
        EXPECT_TRUE(log.Contains("comment header claims")) << count;
        std::uint8_t out[64];
        EXPECT_EQ(session.cursor()->Decode(out, 64), 0);
    }

    // The untouched file still opens: the check reads the headers and puts the cursor back.
    DecodeSession session(good, DecoderStbVorbisFactory);
    EXPECT_EQ(session.params().numSamples, 3000);
    EXPECT_EQ(session.DecodeAll(4096, 1 << 20).size(), 3000u * 2);
}

TEST(OggVorbis, DamagedAudioPacketsDecodeWithoutHarm)
{
    const auto signal = TestSignal(20000, 2);
    const Bytes good = EncodeOggVorbis(signal, 2, 44100);
    for (std::uint32_t seed : {1u, 2u, 3u, 4u})
    {
        Bytes damaged = good;
        std::uint32_t random = seed;
        // Leave the headers (the first pages) alone and damage bytes of the audio pages.
        for (int i = 0; i < 60; ++i)
        {
            random = random * 1664525u + 1013904223u;
            // Keeps the offset in the last two thirds: for a file of 9000 bytes it is 3000 plus 0
            // to 5999, so the last byte can be hit but not passed.
            const std::size_t at = good.size() / 3 + random % (good.size() - good.size() / 3);
            damaged[at] = static_cast<std::uint8_t>(random >> 24);
        }
        DecodeSession session(damaged, DecoderStbVorbisFactory);
        // How much sound survives the damage is not fixed, so no exact length is expected; the
        // decode has to return and stay within the limit.
        const Bytes out = session.DecodeAll(4096, 1 << 24);
        EXPECT_LE(out.size(), 1u << 24);
        // And a truncated file ends early but cleanly.
        DecodeSession cut(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3)),
                          DecoderStbVorbisFactory);
        cut.DecodeAll(4096, 1 << 24);
    }
}

TEST(OggVorbis, AFileCutInsideAnAudioPageDecodesNoFurtherThanItsAnnouncedLength)
{
    const auto signal = TestSignal(30000, 2);
    const Bytes good = EncodeOggVorbis(signal, 2, 44100);
    ASSERT_FALSE(good.empty());
    for (std::size_t cut : {good.size() * 2 / 3, good.size() * 5 / 6, good.size() - 100})
    {
        const Bytes file(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        DecodeSession session(file, DecoderStbVorbisFactory);
        const std::int32_t announced = session.params().numSamples;
        // The cut must leave some sound yet announce fewer than the 30000 encoded frames, or the
        // length checks below would prove nothing.
        ASSERT_GT(announced, 0) << cut;
        ASSERT_LT(announced, 30000) << cut;
        EXPECT_EQ(session.DecodeAll(4096, 1 << 24).size(), static_cast<std::size_t>(announced) * 4) << cut;
        EXPECT_FALSE(session.cursor()->HasData()) << cut;

        // Looping, each pass ends at the announced length too (a short return, then frame 0).
        session.cursor()->Reset();
        session.cursor()->SetLoop(true);
        std::uint8_t buffer[4096];
        // Nothing rewinds the cursor between the passes, so the second one reaches the full count
        // only if the loop itself starts over.
        for (int pass = 0; pass < 2; ++pass)
        {
            std::size_t frames = 0;
            // A pass of under 30000 frames is less than 120000 bytes, at most 30 calls. The limit
            // of 100 only stops a cursor that never returns short.
            for (int call = 0; call < 100; ++call)
            {
                const std::int32_t got = session.cursor()->Decode(buffer, 4096);
                frames += static_cast<std::size_t>(got) / 4;
                if (got < 4096)
                    break;
            }
            EXPECT_EQ(frames, static_cast<std::size_t>(announced)) << cut << " pass " << pass;
        }
    }
}

TEST(OggVorbis, ACursorWithoutStreamHasNoTrack)
{
    DecoderInterface* decoder = DecoderStbVorbisFactory(nullptr);
    // Without a stream the decoder still hands out a cursor, which behaves like one over an
    // unreadable file: no channels, no data, no seeking.
    DecoderCursorInterface* cursor = decoder->CreateNewCursor(nullptr);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetTrackParams().channels, 0);
    std::uint8_t out[16];
    EXPECT_EQ(cursor->Decode(out, 16), 0);
    EXPECT_FALSE(cursor->HasData());
    EXPECT_EQ(cursor->Seek(0), -1);
    decoder->DestroyCursor(cursor);
    // Destroying a null cursor is accepted and does nothing the test has to undo. The decoder goes
    // last, after the cursor it made, and is freed by whoever called the factory.
    decoder->DestroyCursor(nullptr);
    TamberDelete(decoder);
}
