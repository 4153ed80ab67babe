#pragma once
// The calls the Ogg Vorbis cursor makes on stb_vorbis, compiled in the program's one build of the
// library (StbVorbisBuild.cpp), where the library reads from a stream cursor and allocates through
// TamberAlloc.

#include <cstdint>

namespace tamber
{

class StreamCursorInterface;

// One library decoder together with every block of memory it was given.
struct StbVorbisDecoder;

struct StbVorbisStreamInfo
{
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
};

// stb_vorbis_open_file on the stream cursor (closing nothing on free, no preallocated memory);
// null with the library's error code when the stream is not Ogg Vorbis.
StbVorbisDecoder* StbVorbisOpen(StreamCursorInterface* stream, int* error);
StbVorbisStreamInfo StbVorbisGetInfo(StbVorbisDecoder* decoder);
std::uint32_t StbVorbisLengthInSamples(StbVorbisDecoder* decoder);
// Frames written.
std::int32_t StbVorbisGetShortInterleaved(StbVorbisDecoder* decoder, std::int32_t channels, short* buffer,
                                          std::int32_t values);
std::int32_t StbVorbisGetFloatInterleaved(StbVorbisDecoder* decoder, std::int32_t channels, float* buffer,
                                          std::int32_t values);
void StbVorbisSeekStart(StbVorbisDecoder* decoder);
// stb_vorbis_close, then whatever memory the library left behind.
void StbVorbisClose(StbVorbisDecoder* decoder);

} // namespace tamber
