#pragma once
// Headerless PCM: the stream holds interleaved frames and nothing else; the format comes from the
// track parameters given when the decoder is made. Over a memory-buffer stream its cursors can
// hand the mixer pointers into the stream's memory instead of copying.

#include <cstdint>

#include "src/libs/tamber/src/DecoderInterface.h"

namespace tamber
{

class DecoderRaw : public DecoderInterface
{
public:
    // Null parameters give all zeros.
    explicit DecoderRaw(const TrackParams* params);

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    void DestroyCursor(DecoderCursorInterface* cursor) override;
    std::int32_t GetType() override { return 0; }
    void* GetParam() override { return &m_params; }

    const TrackParams& GetTrackParams() const { return m_params; }

private:
    TrackParams m_params;
};

// Its position is the stream cursor's position.
class DecoderRawCursor : public DecoderCursorInterface
{
public:
    DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream);

    std::int32_t Decode(void* buffer, std::int32_t bytes) override;
    std::int32_t DecodeRef(void*& buffer, std::int32_t bytes) override;
    bool HasData() override;
    std::int32_t Seek(std::uint32_t frame) override;
    bool AllowBufferReference() override;
};

// Factory registered with the engine: params is a TrackParams* (may be null).
DecoderInterface* DecoderRawFactory(void* params);

} // namespace tamber
