/*
 * Decodes Ogg Vorbis to interleaved 16-bit samples, with one library decoder per cursor that reads
 * through the stream functions defined here. The constructor opens the library decoder and takes
 * the format and length from it; without a handle Decode yields nothing. Decode, Seek and HasData
 * share m_position, a count of the frames handed out, and the announced length bounds it.
 */
#include "src/libs/tamber/src/DecoderStbVorbis.h"

#include <climits>

#include "src/libs/tamber/src/StbVorbisApi.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

std::int32_t fgetc(StreamCursorInterface* cursor)
{
    if (!cursor)
        return -1;
    std::uint8_t byte = 0;
    return cursor->Read(&byte, 1) == 1 ? byte : -1;
}

std::uint32_t fread(void* buffer, std::uint32_t size, std::uint32_t count, StreamCursorInterface* cursor)
{
    if (!cursor || !buffer || size == 0 || count == 0)
        return 0;
    // The product of two 32-bit counts may not fit in 32 bits, and the cursor's Read takes a
    // signed 32-bit size, so a larger request reads nothing.
    const std::uint64_t total = static_cast<std::uint64_t>(size) * count;
    if (total > INT32_MAX)
        return 0;
    const std::int32_t read = cursor->Read(static_cast<std::uint8_t*>(buffer), static_cast<std::int32_t>(total));
    // Only whole items count: 10 bytes read with a size of 4 give 2.
    return read > 0 ? static_cast<std::uint32_t>(read) / size : 0;
}

std::int32_t ftell(StreamCursorInterface* cursor) { return cursor ? cursor->Tell() : -1; }

std::int32_t fseek(StreamCursorInterface* cursor, std::int32_t offset, std::int32_t origin)
{
    if (!cursor)
        return -1;
    cursor->Seek(offset, origin);
    return 0;
}

std::int32_t fclose(StreamCursorInterface*) { return 0; }

DecoderCursorInterface* DecoderStbVorbis::CreateNewCursor(StreamCursorInterface* stream)
{
    return TamberNew<DecoderStbVorbisCursor>(this, stream);
}

void DecoderStbVorbis::DestroyCursor(DecoderCursorInterface* cursor) { TamberDelete(cursor); }

DecoderInterface* DecoderStbVorbisFactory(void*) { return TamberNew<DecoderStbVorbis>(); }

DecoderStbVorbisCursor::DecoderStbVorbisCursor(DecoderStbVorbis* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    if (!stream)
        return;
    int error = 0;
    m_handle = StbVorbisOpen(stream, &error);
    if (!m_handle)
    {
        Log("Ogg Vorbis: stream cannot be decoded (library error %d)", error);
        return;
    }
    const StbVorbisStreamInfo info = StbVorbisGetInfo(m_handle);
    m_trackParams.channels = info.channels;
    m_trackParams.sampleRate = info.sampleRate;
    m_trackParams.bitsPerSample = 16;
    const std::uint32_t length = StbVorbisLengthInSamples(m_handle);
    // The library's length is unsigned and m_position is signed, so a longer stream is cut to the
    // largest signed value.
    m_trackParams.numSamples = length > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(length);
}

DecoderStbVorbisCursor::~DecoderStbVorbisCursor()
{
    if (m_handle)
        StbVorbisClose(m_handle);
}

std::int32_t DecoderStbVorbisCursor::Decode(void* buffer, std::int32_t bytes)
{
    if (!m_handle || !buffer || bytes <= 0 || m_trackParams.channels <= 0)
        return 0;
    const std::int32_t channels = m_trackParams.channels;
    const std::int32_t bytesPerSample = m_trackParams.bitsPerSample / 8;
    // A request smaller than one frame is no sign of the end and must not restart a loop.
    std::int32_t wanted = bytes / (channels * bytesPerSample);
    if (wanted <= 0)
        return 0;
    // Nothing past the announced length: a file cut inside an audio page would otherwise go on
    // with frames decoded from a page that is not all there.
    const std::int32_t left = m_trackParams.numSamples - m_position;
    if (wanted > left)
        wanted = left > 0 ? left : 0;
    // The library is told the room in single samples (wanted * channels) but answers in frames.
    // For 16-bit stereo, 4096 bytes are 1024 frames, passed as 2048 samples.
    std::int32_t frames = 0;
    if (wanted > 0 && m_trackParams.bitsPerSample == 32)
        frames = StbVorbisGetFloatInterleaved(m_handle, channels, static_cast<float*>(buffer), wanted * channels);
    else if (wanted > 0)
        frames = StbVorbisGetShortInterleaved(m_handle, channels, static_cast<short*>(buffer), wanted * channels);
    if (frames < 0)
        frames = 0;
    if (frames > wanted)
        frames = wanted;
    m_position += frames;
    // Zero frames also restart a loop, as the library may run out before the announced length is
    // reached. The return value still describes the frames written before the restart: 300 stereo
    // frames give 1200 bytes.
    if (m_loop && (frames == 0 || m_position >= m_trackParams.numSamples))
        Seek(0);
    return frames * channels * bytesPerSample;
}

std::int32_t DecoderStbVorbisCursor::Seek(std::uint32_t frame)
{
    if (frame > static_cast<std::uint32_t>(m_trackParams.numSamples) || frame != 0 || !m_handle)
        return -1;
    // The library and m_position go back together; Decode works out what is left from m_position
    // alone.
    StbVorbisSeekStart(m_handle);
    m_position = 0;
    return 0;
}

bool DecoderStbVorbisCursor::HasData()
{
    if (!m_streamCursor)
        return false;
    // The frame count decides, not the end of the stream: the library may have read the last bytes
    // while decoded frames are still to be handed out.
    if (m_position < m_trackParams.numSamples)
        return true;
    if (!m_loop)
        return false;
    Seek(0);
    // Tested again after the restart, so a looping track with a length of 0 reports no data
    // instead of promising some forever.
    return m_position < m_trackParams.numSamples;
}

} // namespace tamber
