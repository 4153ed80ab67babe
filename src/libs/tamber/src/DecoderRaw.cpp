/*
 * Serves headerless PCM straight from a stream: nothing is converted, so decoding is a plain read
 * and the stream cursor's position is the playing position. The decoder keeps a copy of the track
 * parameters, and a cursor copies them again when it is made. Decode copies bytes into the
 * caller's memory, while DecodeRef hands out a pointer where the stream allows it. Both send a
 * looping cursor back to byte 0 once the stream has ended.
 */
#include "src/libs/tamber/src/DecoderRaw.h"

#include <climits>

#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

DecoderRaw::DecoderRaw(const TrackParams* params)
{
    if (params)
        m_params = *params;
}

DecoderCursorInterface* DecoderRaw::CreateNewCursor(StreamCursorInterface* stream)
{
    return TamberNew<DecoderRawCursor>(this, stream);
}

void DecoderRaw::DestroyCursor(DecoderCursorInterface* cursor) { TamberDelete(cursor); }

DecoderInterface* DecoderRawFactory(void* params)
{
    return TamberNew<DecoderRaw>(static_cast<const TrackParams*>(params));
}

DecoderRawCursor::DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    if (decoder)
        m_trackParams = decoder->GetTrackParams();
}

std::int32_t DecoderRawCursor::Decode(void* buffer, std::int32_t bytes)
{
    if (!m_streamCursor || !buffer || bytes <= 0)
        return 0;
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t written = 0;
    // A read may bring less than was asked for, so reading goes on until the request is full. A
    // looping cursor restarts inside the loop, so one call can span several passes over a short
    // stream.
    while (written < bytes)
    {
        const std::int32_t read = m_streamCursor->Read(out + written, bytes - written);
        if (read <= 0)
            break;
        written += read;
        if (m_loop && m_streamCursor->EndOfStream() && m_streamCursor->Seek(0, TAMBER_STREAM_SEEK_SET) != 0)
            break;
    }
    return written;
}

std::int32_t DecoderRawCursor::DecodeRef(void*& buffer, std::int32_t bytes)
{
    if (!m_streamCursor || !m_streamCursor->AllowBufferReference())
        return Decode(buffer, bytes);
    std::uint8_t* reference = nullptr;
    // A reference covers one stretch of memory, so there is a single read here: near the end of a
    // loop the call returns short and the next one starts at byte 0.
    const std::int32_t read = m_streamCursor->ReadRef(reference, bytes);
    if (read > 0)
        buffer = reference;
    if (m_loop && m_streamCursor->EndOfStream())
        m_streamCursor->Seek(0, TAMBER_STREAM_SEEK_SET);
    return read > 0 ? read : 0;
}

std::int32_t DecoderRawCursor::Seek(std::uint32_t frame)
{
    if (frame > static_cast<std::uint32_t>(m_trackParams.numSamples))
        return -1;
    if (!m_streamCursor)
        return -1;
    const std::int64_t bytesPerFrame =
        static_cast<std::int64_t>(m_trackParams.channels) * (m_trackParams.bitsPerSample / 8);
    const std::int64_t offset = static_cast<std::int64_t>(frame) * bytesPerFrame;
    // Stream offsets are signed 32-bit. With 4 bytes per frame, frame 600000000 would lie at byte
    // 2400000000 and is refused.
    if (offset < 0 || offset > INT32_MAX)
        return -1;
    m_streamCursor->Seek(static_cast<std::int32_t>(offset), TAMBER_STREAM_SEEK_SET);
    return 0;
}

bool DecoderRawCursor::HasData()
{
    if (!m_streamCursor)
        return false;
    if (m_loop && m_streamCursor->EndOfStream())
        Seek(0);
    return !m_streamCursor->EndOfStream();
}

bool DecoderRawCursor::AllowBufferReference()
{
    return m_streamCursor ? m_streamCursor->AllowBufferReference() : false;
}

} // namespace tamber
