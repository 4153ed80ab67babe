// The sound engine's Ogg Vorbis decoder: stb_vorbis reading a file from memory through a stream
// cursor, decoding to the end, restarting and looping.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/libs/tamber/src/DecoderStbVorbis.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace
{
void quiet(const char*) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tamber::SetLogSink(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 22))
        return 0;
    tamber::StreamMemoryBufferParams params;
    params.data = const_cast<std::uint8_t*>(data);
    params.size = static_cast<std::int32_t>(size);
    params.copy = true;
    tamber::StreamInterface* stream = tamber::StreamMemoryBufferFactory(&params);
    tamber::DecoderInterface* decoder = tamber::DecoderStbVorbisFactory(nullptr);
    tamber::StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    tamber::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
    if (cursor)
    {
        std::vector<std::uint8_t> buffer(8192);
        for (int i = 0; i < 512 && cursor->Decode(buffer.data(), 8192) > 0; ++i)
        {
        }
        cursor->HasData();
        cursor->Seek(0);
        cursor->SetLoop(true);
        for (int i = 0; i < 16; ++i)
        {
            cursor->Decode(buffer.data(), 3000);
            cursor->HasData();
        }
        cursor->Seek(1);
    }
    decoder->DestroyCursor(cursor);
    stream->DestroyCursor(streamCursor);
    tamber::TamberDelete(decoder);
    tamber::TamberDelete(stream);
    return 0;
}
