#pragma once
// Shared by the sound decoders' fuzz targets: a silent log, and the input as a memory stream with
// one decoder over it that hands out cursors and destroys everything at the end of the run.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace fuzz
{

// The decoders log every refusal; a run over hostile input would drown in them.
inline void quietSoundLog()
{
    tamber::SetLogSink([](const char*) {});
}

class SoundInput
{
public:
    // The stream keeps its own copy of the bytes; `decoderParams` go to the decoder's factory.
    SoundInput(const std::uint8_t* data, std::size_t size, tamber::DecoderInterface* (*decoderFactory)(void*),
               void* decoderParams = nullptr)
    {
        tamber::StreamMemoryBufferParams params;
        params.data = const_cast<std::uint8_t*>(data);
        params.size = static_cast<std::int32_t>(size);
        params.copy = true;
        m_stream = tamber::StreamMemoryBufferFactory(&params);
        m_decoder = decoderFactory(decoderParams);
    }

    // Decoder cursors first, then the stream cursors they read through, then the decoder and
    // the stream.
    ~SoundInput()
    {
        for (tamber::DecoderCursorInterface* cursor : m_cursors)
            m_decoder->DestroyCursor(cursor);
        for (tamber::StreamCursorInterface* cursor : m_streamCursors)
            m_stream->DestroyCursor(cursor);
        tamber::TamberDelete(m_decoder);
        tamber::TamberDelete(m_stream);
    }

    SoundInput(const SoundInput&) = delete;
    SoundInput& operator=(const SoundInput&) = delete;

    // A decoder cursor over a new stream cursor; null where the decoder refuses the input.
    tamber::DecoderCursorInterface* OpenCursor()
    {
        tamber::StreamCursorInterface* streamCursor = m_stream->CreateNewCursor();
        tamber::DecoderCursorInterface* cursor = m_decoder->CreateNewCursor(streamCursor);
        m_streamCursors.push_back(streamCursor);
        m_cursors.push_back(cursor);
        return cursor;
    }

private:
    tamber::StreamInterface* m_stream = nullptr;
    tamber::DecoderInterface* m_decoder = nullptr;
    std::vector<tamber::StreamCursorInterface*> m_streamCursors;
    std::vector<tamber::DecoderCursorInterface*> m_cursors;
};

} // namespace fuzz
