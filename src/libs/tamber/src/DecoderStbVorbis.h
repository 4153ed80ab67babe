#pragma once
// Ogg Vorbis through stb_vorbis. Every cursor opens its own library decoder on its own stream
// cursor: the library reads through the five stream functions below instead of a stdio file.

#include <cstdint>

#include "src/libs/tamber/src/DecoderInterface.h"

namespace tamber
{

class StreamCursorInterface;
struct StbVorbisDecoder;

class DecoderStbVorbis : public DecoderInterface
{
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    void DestroyCursor(DecoderCursorInterface* cursor) override;
    std::int32_t GetType() override { return 2; }
};

class DecoderStbVorbisCursor : public DecoderCursorInterface
{
public:
    // Opens the library decoder; a stream that is not Ogg Vorbis leaves every parameter at 0.
    DecoderStbVorbisCursor(DecoderStbVorbis* decoder, StreamCursorInterface* stream);
    ~DecoderStbVorbisCursor() override;

    // A looping cursor that reaches the end restarts at frame 0 but returns short.
    std::int32_t Decode(void* buffer, std::int32_t bytes) override;
    bool HasData() override;
    // Only a return to frame 0 is supported.
    std::int32_t Seek(std::uint32_t frame) override;

    std::int32_t GetPosition() const { return m_position; }

private:
    // The library's decoder with the memory it owns.
    StbVorbisDecoder* m_handle = nullptr;
    std::int32_t m_position = 0;
};

// Factory registered with the engine (the parameter is ignored).
DecoderInterface* DecoderStbVorbisFactory(void* params);

// The library's input, in place of the stdio functions it is built on.
// One byte as 0..255, or -1 at the end or for a null cursor.
std::int32_t fgetc(StreamCursorInterface* cursor);
// Whole items read; 0 for a null cursor or when size or count is 0.
std::uint32_t fread(void* buffer, std::uint32_t size, std::uint32_t count, StreamCursorInterface* cursor);
// -1 for a null cursor.
std::int32_t ftell(StreamCursorInterface* cursor);
// The cursor's seek with the stream origins; -1 for a null cursor, 0 otherwise.
std::int32_t fseek(StreamCursorInterface* cursor, std::int32_t offset, std::int32_t origin);
// Closes nothing: the engine owns the stream cursor.
std::int32_t fclose(StreamCursorInterface* cursor);

} // namespace tamber
