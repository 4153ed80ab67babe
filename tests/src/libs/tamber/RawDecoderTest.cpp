// The raw decoder: headerless PCM over memory and file streams, looping, buffer references and
// seeking by frame.

#include <gtest/gtest.h>

#include "src/libs/tamber/src/DecoderRaw.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"

using namespace tamber;
using tarn::test::Bytes;
using tarn::test::DecodeSession;

namespace
{

Bytes Counting(std::size_t size)
{
    Bytes bytes(size);
    // The product alone would repeat every 256 bytes, and a read that is off by 256 would go
    // unnoticed. The shifted term adds one per block of 256: byte 0 is 0, while byte 256 is 768 +
    // 1 = 769, cut to 1.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 3 + (i >> 8));
    return bytes;
}

// 1000 bytes of mono 16-bit: 500 frames.
TrackParams Mono16of500()
{
    TrackParams params;
    params.channels = 1;
    params.sampleRate = 8000;
    params.bitsPerSample = 16;
    params.numSamples = 500;
    return params;
}

} // namespace

TEST(RawDecoder, TakesItsFormatFromTheParametersItWasMadeWith)
{
    TrackParams params = Mono16of500();
    DecodeSession session(Counting(1000), DecoderRawFactory, &params);
    EXPECT_EQ(session.decoder()->GetType(), 0);
    const TrackParams* stored = static_cast<const TrackParams*>(session.decoder()->GetParam());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->numSamples, 500);
    EXPECT_EQ(session.params().channels, 1);
    EXPECT_EQ(session.params().sampleRate, 8000);
    EXPECT_EQ(session.params().bitsPerSample, 16);
    EXPECT_EQ(session.params().numSamples, 500);
    // 333 is odd, so requests end in the middle of a 16-bit sample, and 1000 bytes come out as
    // three requests of 333 and a last one of a single byte.
    EXPECT_EQ(session.DecodeAll(333, 1 << 20), Counting(1000)) << "bytes, not whole frames, per request";
}

TEST(RawDecoder, ALoopingCursorWrapsAsOftenAsTheRequestNeeds)
{
    TrackParams params = Mono16of500();
    DecodeSession session(Counting(1000), DecoderRawFactory, &params);
    session.cursor()->SetLoop(true);
    Bytes out(2500);
    // One call has to pass the end twice: 1000 + 1000 + 500 bytes. The loop below compares each
    // byte with its position modulo 1000.
    ASSERT_EQ(session.cursor()->Decode(out.data(), 2500), 2500);
    const Bytes once = Counting(1000);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], once[i % 1000]) << i;
}

TEST(RawDecoder, ReferencesPointIntoTheMemoryStream)
{
    TrackParams params = Mono16of500();
    DecodeSession session(Counting(1000), DecoderRawFactory, &params);
    DecoderCursorInterface* cursor = session.cursor();
    EXPECT_TRUE(cursor->AllowBufferReference());
    std::uint8_t* memory = static_cast<StreamMemoryBuffer*>(session.stream())->GetBuffer();

    // Frame 350 at two bytes per frame is byte 700, which leaves 300 of the 1000 bytes for a
    // request of 600.
    ASSERT_EQ(cursor->Seek(350), 0);
    std::uint8_t local[600];
    // DecodeRef takes the pointer by reference. It goes in naming the caller's storage, and over a
    // memory stream it comes back pointing into the stream's own buffer.
    void* buffer = local;
    EXPECT_EQ(cursor->DecodeRef(buffer, 600), 300);
    EXPECT_EQ(buffer, memory + 700);
    EXPECT_TRUE(session.streamCursor()->EndOfStream());
    EXPECT_FALSE(cursor->HasData());

    cursor->SetLoop(true);
    ASSERT_EQ(cursor->Seek(350), 0);
    buffer = local;
    // Even when looping, the result stops at 300 bytes, because a single pointer cannot cover the
    // tail and the start of the data together. The wrap shows in the stream position instead.
    EXPECT_EQ(cursor->DecodeRef(buffer, 600), 300);
    EXPECT_EQ(buffer, memory + 700);
    EXPECT_EQ(session.streamCursor()->Tell(), 0) << "a looping cursor stands at the start again";
}

TEST(RawDecoder, OverAFileStreamReferencesAreCopies)
{
    TrackParams params = Mono16of500();
    DecodeSession session(Counting(1000), DecoderRawFactory, &params, DecodeSession::Source::File);
    ASSERT_NE(session.cursor(), nullptr);
    EXPECT_FALSE(session.cursor()->AllowBufferReference());
    std::uint8_t local[100] = {};
    void* buffer = local;
    ASSERT_EQ(session.cursor()->Seek(10), 0);
    EXPECT_EQ(session.cursor()->DecodeRef(buffer, 100), 100);
    // With a file there is no buffer to point into, so the pointer is unchanged and the bytes land
    // in the caller's array. Frame 10 starts at byte 20, hence the range 20 to 120 below.
    EXPECT_EQ(buffer, local);
    const Bytes all = Counting(1000);
    EXPECT_EQ(Bytes(local, local + 100), Bytes(all.begin() + 20, all.begin() + 120));
}

TEST(RawDecoder, SeeksAreByFrameUpToTheEnd)
{
    TrackParams params = Mono16of500();
    DecodeSession session(Counting(1000), DecoderRawFactory, &params);
    DecoderCursorInterface* cursor = session.cursor();
    // The position just past the last frame, 500, is a valid target and leaves nothing to decode.
    // Frame 501 is refused.
    EXPECT_EQ(cursor->Seek(500), 0);
    EXPECT_EQ(session.streamCursor()->Tell(), 1000);
    EXPECT_FALSE(cursor->HasData());
    std::uint8_t out[8];
    EXPECT_EQ(cursor->Decode(out, 8), 0);
    EXPECT_EQ(cursor->Seek(501), -1);

    cursor->SetLoop(true);
    EXPECT_TRUE(cursor->HasData()) << "a looping cursor restarts at the end";
    // No Decode has been made since looping was turned on, yet the stream is already back at byte
    // 0.
    EXPECT_EQ(session.streamCursor()->Tell(), 0);
    EXPECT_EQ(cursor->Decode(out, 0), 0);
    EXPECT_EQ(cursor->Decode(out, -3), 0);
}

TEST(RawDecoder, WithoutParametersOnlyFrameZeroExists)
{
    DecodeSession session(Counting(64), DecoderRawFactory, nullptr);
    EXPECT_EQ(session.params().channels, 0);
    EXPECT_EQ(session.params().bitsPerSample, 0);
    EXPECT_EQ(session.params().numSamples, 0);
    // The stream holds 64 bytes, but without parameters there is no frame size to turn frame 1
    // into a byte offset.
    EXPECT_EQ(session.cursor()->Seek(1), -1);
    EXPECT_EQ(session.cursor()->Seek(0), 0);

    DecoderInterface* decoder = DecoderRawFactory(nullptr);
    // A cursor made without a stream must still answer each call, with no data. It is given back
    // through the decoder that made it, before that decoder is deleted; destroying a null cursor
    // is allowed.
    DecoderCursorInterface* orphan = decoder->CreateNewCursor(nullptr);
    std::uint8_t out[4];
    EXPECT_EQ(orphan->Decode(out, 4), 0);
    EXPECT_FALSE(orphan->HasData());
    EXPECT_FALSE(orphan->AllowBufferReference());
    decoder->DestroyCursor(orphan);
    decoder->DestroyCursor(nullptr);
    TamberDelete(decoder);
}
