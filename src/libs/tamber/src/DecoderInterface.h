#pragma once
// A decoder turns the bytes of one data source into interleaved PCM for the mixer. The engine keeps
// one decoder per data source and asks it for one cursor per playing instance; each cursor reads
// through its own stream cursor, so instances of one sound play independently.

#include <cstdint>

namespace tamber
{

class StreamCursorInterface;
class DecoderCursorInterface;

// All four are 0 when the data cannot be decoded.
struct TrackParams
{
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
    // Of the decoded output.
    std::int32_t bitsPerSample = 0;
    // Length in sample frames (one frame holds one sample of every channel).
    std::int32_t numSamples = 0;
};

class DecoderInterface
{
public:
    DecoderInterface() = default;
    virtual ~DecoderInterface() = default;
    DecoderInterface(const DecoderInterface&) = delete;
    DecoderInterface& operator=(const DecoderInterface&) = delete;

    virtual void Init() {}
    virtual void Shutdown() {}
    // A new cursor at frame 0 over the given stream cursor; null when it cannot be allocated.
    virtual DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) = 0;
    // Destroys a cursor of this decoder; null is ignored.
    virtual void DestroyCursor(DecoderCursorInterface* cursor) = 0;
    // Raw 0, WAVE 1, Ogg Vorbis 2.
    virtual std::int32_t GetType() = 0;
    // The decoder's creation parameters (the raw decoder's TrackParams), or null.
    virtual void* GetParam() { return nullptr; }
};

class DecoderCursorInterface
{
public:
    DecoderCursorInterface(DecoderInterface* decoder, StreamCursorInterface* stream)
        : m_decoder(decoder), m_streamCursor(stream)
    {
    }
    virtual ~DecoderCursorInterface() = default;
    DecoderCursorInterface(const DecoderCursorInterface&) = delete;
    DecoderCursorInterface& operator=(const DecoderCursorInterface&) = delete;

    virtual void Init() {}
    virtual void Shutdown() {}
    // Writes up to bytes of interleaved samples and returns the number written. Fewer than asked
    // (or 0) means the data has ended, unless the cursor loops.
    virtual std::int32_t Decode(void* buffer, std::int32_t bytes) = 0;
    // Decodes into the caller's buffer, or, where AllowBufferReference is true, may point buffer
    // at bytes the cursor holds.
    virtual std::int32_t DecodeRef(void*& buffer, std::int32_t bytes) { return Decode(buffer, bytes); }
    // True while frames remain; a looping cursor at the end restarts first.
    virtual bool HasData() = 0;
    virtual void Reset() { Seek(0); }
    virtual std::int32_t GetRewindLimit() { return 0; }
    virtual void Rewind(std::int32_t) {}
    // The next decoded frame is the given one: 0, or -1 when out of range or not seekable.
    virtual std::int32_t Seek(std::uint32_t frame) = 0;
    virtual void SetLoop(bool loop) { m_loop = loop; }
    virtual StreamCursorInterface* GetStreamCursor() { return m_streamCursor; }
    virtual bool AllowBufferReference() { return false; }
    // Switches an interactive-music cursor to the named music state; other cursors ignore it.
    virtual void SetInteractiveMusicState(const char*) {}

    const TrackParams& GetTrackParams() const { return m_trackParams; }
    DecoderInterface* GetDecoder() const { return m_decoder; }
    bool GetLoop() const { return m_loop; }

protected:
    TrackParams m_trackParams;
    DecoderInterface* m_decoder = nullptr;
    StreamCursorInterface* m_streamCursor = nullptr;
    bool m_loop = false;
};

} // namespace tamber
