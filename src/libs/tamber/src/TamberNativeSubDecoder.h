#pragma once
// The engine of interactive music: it plays the segments of a music file one after another as the
// playlists choose them, follows a new music state at the point its transition rule names (at once,
// at a cue, at the exit cue), with lead-ins, tails and fades, and mixes up to three sounding
// segments into 16-bit output. How segment data is read depends on the coding: the PCM and IMA
// ADPCM subclasses supply that.

#include <cstdint>

#include "src/libs/tamber/src/AdpcmDecoder.h"
#include "src/libs/tamber/src/DecoderNative.h"

namespace tamber
{

class StreamCursorInterface;

// Slot lives.
constexpr std::int32_t kLifeCut = 0;
constexpr std::int32_t kLifeEnded = 1;
constexpr std::int32_t kLifeFree = 2;
constexpr std::int32_t kLifePlaying = 3;
constexpr std::int32_t kLifePlayingOut = 4;
// Slot roles.
constexpr std::int32_t kRoleCurrent = 1;
constexpr std::int32_t kRoleOld = 2;
constexpr std::int32_t kRoleDying = 3;
// Fade volume 1.0.
constexpr std::int32_t kFullVolume = 0x40000000;

struct SegmentState
{
    std::int32_t segment = -1;
    std::int32_t role = 0;
    std::int32_t bytePosition = 0;
    std::int32_t frame = 0;
    std::int32_t loopStart = 0;
    std::int32_t endFrame = 0;
    std::int32_t loopsInitial = 1;
    std::int32_t loopsLeft = 1;
    std::int32_t postExit = 0;
    std::int32_t life = kLifeFree;
    std::int32_t fadeDelay = 0;
    std::int32_t fadeLength = 0;
    std::int32_t fadeRemaining = 0;
    std::int32_t fadeStep = 0;
    std::int32_t volume = 0;
    std::int32_t decodingBuffer = -1;
    std::uint8_t resync = 0;
};

// Everything of the music engine that a snapshot keeps, from the states to the has-data flag.
struct NativeMusicPosition
{
    std::int32_t previousState = -1, currentState = -1, requestedState = -1;
    std::int32_t previousPlaylist = -1, currentPlaylist = -1, requestedPlaylist = -1;
    std::uint8_t resetFlag = 1;
    PlaylistElement previousElement, currentElement, nextElement;
    std::int32_t previousRule = -1, rule = -1;
    std::int32_t activeSegments = 0;
    SegmentState dying, old, current;
    std::int32_t switchFrame = -1;
    std::int32_t switchOffset = 0;
    std::uint8_t hasData = 1;
};

// A snapshot of a music engine, with its own copy of the playlists.
class NativeSubDecoderState : public NativeMusicPosition
{
public:
    explicit NativeSubDecoderState(const NativePlaylistsManager& playlists);
    virtual ~NativeSubDecoderState();
    NativeSubDecoderState(const NativeSubDecoderState&) = delete;
    NativeSubDecoderState& operator=(const NativeSubDecoderState&) = delete;

    // Null when the copy could not be made.
    NativePlaylistsManager* playlists = nullptr;
};

class NativeSubDecoderPCMState : public NativeSubDecoderState
{
public:
    using NativeSubDecoderState::NativeSubDecoderState;
};

class NativeSubDecoderIMAADPCMState : public NativeSubDecoderState
{
public:
    using NativeSubDecoderState::NativeSubDecoderState;
    std::int32_t inUse[3] = {};
};

class TamberNativeSubDecoder : protected NativeMusicPosition
{
public:
    TamberNativeSubDecoder(StreamCursorInterface* stream, const DecoderNative& model, NativePlaylistsManager* playlists);
    virtual ~TamberNativeSubDecoder() = default;
    TamberNativeSubDecoder(const TamberNativeSubDecoder&) = delete;
    TamberNativeSubDecoder& operator=(const TamberNativeSubDecoder&) = delete;

    bool HasData() const { return hasData != 0; }
    // Not supported: returns 0 and changes nothing.
    virtual std::int32_t Seek(std::uint32_t) { return 0; }
    virtual void Reset();

    TrackParams GetTrackParams() const;
    // A music-state request.
    void SetState(std::int32_t state);
    std::int32_t Decode(void* buffer, std::int32_t bytes);
    // Advances exactly as Decode would, producing no sample.
    virtual std::int32_t EmulateDecode(std::int32_t bytes);
    // Copies the position out to or in from a snapshot of this coding's kind.
    virtual void GetState(NativeSubDecoderState* state) const;
    virtual void SetState(const NativeSubDecoderState* state);
    // A new snapshot of this coding's kind; null without memory.
    virtual NativeSubDecoderState* CreateState(const NativePlaylistsManager& playlists) const;

    // Frees the mixing buffer that all music engines share; the engine calls it when it goes.
    static void Clean();

    // Read-outs for diagnostics and tests.
    const SegmentState& GetCurrentSlot() const { return current; }
    const SegmentState& GetOldSlot() const { return old; }
    const SegmentState& GetDyingSlot() const { return dying; }
    std::int32_t GetActiveSegments() const { return activeSegments; }
    std::int32_t GetCurrentState() const { return currentState; }
    std::int32_t GetSwitchFrame() const { return switchFrame; }
    const NativeFormat& GetFormat() const { return m_format; }

protected:
    virtual std::int32_t DecodeCurrentSegmentWithOffset(void* buffer, std::int32_t bytes) = 0;
    virtual std::int32_t DecodeSegment(void* buffer, std::int32_t bytes, SegmentState* slot) = 0;
    virtual std::int32_t GetBytePositionFromSampleOffset(std::uint32_t frame) = 0;
    virtual std::int32_t GetDecodingBuffer() { return -1; }
    virtual void ReleaseDecodingBuffer(std::int32_t) {}
    // A negative frame means the slot's loop start.
    virtual void Seek(std::int32_t frame, SegmentState* slot) = 0;
    virtual void SetDecodingBufferToSegmentPosition(SegmentState*) {}
    virtual std::int32_t EmulateDecodeCurrentSegmentWithOffset(std::int32_t bytes) = 0;
    virtual std::int32_t EmulateDecodeSegment(std::int32_t bytes, SegmentState* slot) = 0;
    // As DecodeSegment and DecodeCurrentSegmentWithOffset, with samples pointing at what was
    // decoded: the buffer, or, where the coding and the stream allow, the request's bytes in the
    // stream's own memory, nothing copied. Read-only, and valid until the stream is next read.
    virtual std::int32_t DecodeSegmentShared(void* buffer, std::int32_t bytes, SegmentState* slot,
                                             const std::int16_t*& samples)
    {
        samples = static_cast<const std::int16_t*>(buffer);
        return DecodeSegment(buffer, bytes, slot);
    }
    virtual std::int32_t DecodeCurrentSegmentShared(void* buffer, std::int32_t bytes, const std::int16_t*& samples)
    {
        samples = static_cast<const std::int16_t*>(buffer);
        return DecodeCurrentSegmentWithOffset(buffer, bytes);
    }

    bool IsImaAdpcm() const { return m_format.formatTag == kNativeFormatImaAdpcm; }
    std::int32_t FrameBytes() const { return m_format.channels * 2; }
    const CueList& Cues(std::int32_t segment) const;
    std::int32_t LastFrame(std::int32_t segment) const;
    const AudioSegmentRecord* Segment(std::int32_t segment) const;
    std::int32_t Frames(float seconds) const;
    // Positions the stream at a byte of a slot's segment; false when it cannot.
    bool PositionStream(const SegmentState& slot, std::int32_t bytePosition);
    // The pass-end rule, when a read has moved the slot past its end frame; false when the read
    // must stop.
    bool PassEnd(SegmentState* slot);
    // Gives up the decoding buffer of a segment that a move drops.
    void DropSlot(SegmentState& slot);

    StreamCursorInterface* m_stream = nullptr;
    NativeFormat m_format;
    std::int32_t m_dataOffset = 0;
    const DecoderNative& m_model;
    NativePlaylistsManager* m_playlists = nullptr;
    // True while a pass only emulates decoding.
    bool m_emulating = false;

private:
    void InterpretTransitionRule(std::int32_t ruleIndex);
    void UpdateSegmentsStates();
    void ApplyTransitionRule(const TransitionRule& rule);
    std::int32_t GetNextDyingSegmentLifeState() const;
    void SwapOldAndCurrentSegments();
    bool IsExtraSegmentNeeded(const TransitionRule* rule) const;
    void UpdateDyingSegmentState(const TransitionRule* rule);
    void UpdateOldSegmentState(const TransitionRule* rule);
    void UpdateCurrentSegmentState(const TransitionRule* rule, bool extra, bool currentMoved);
    std::int32_t MixMultipleSegments(void* buffer, std::int32_t bytes);
    void MixSegmentInBuffer(const std::int16_t* samples, std::int32_t bytes, SegmentState* slot);
    // Whether the slot adds its samples at full volume over all it decoded: no delay, no fade
    // under way and none that has ended it.
    static bool AtFullVolume(const SegmentState& slot);
    // Whether a fade that has just run out, with remainingBefore frames left before the mix, was
    // a fade-out of an outgoing segment that began at volume 0.
    static bool FadedOutFromSilence(const SegmentState& slot, std::int32_t remainingBefore);
    std::int32_t EmulateMixMultipleSegments(std::int32_t bytes);
    void EmulateMixSegmentInBuffer(std::int32_t bytes, SegmentState* slot);
    std::int32_t DecodeOrEmulate(void* buffer, std::int32_t bytes);
    void StopSegment(SegmentState* slot);
    TransitionParams Transition(std::int32_t from, std::int32_t to) const;
    std::int32_t StatePlaylist(std::int32_t state) const;

    static std::int32_t* s_mixBuffer;
    static std::int32_t s_mixCapacity;
    // Where the dying, old and current segments decode while they are mixed, each request's
    // samples.
    static std::int16_t* s_segmentBuffers[3];
};

class TamberNativeSubDecoderPCM : public TamberNativeSubDecoder
{
public:
    using TamberNativeSubDecoder::TamberNativeSubDecoder;

    using TamberNativeSubDecoder::Seek;

protected:
    std::int32_t DecodeCurrentSegmentWithOffset(void* buffer, std::int32_t bytes) override;
    std::int32_t DecodeSegment(void* buffer, std::int32_t bytes, SegmentState* slot) override;
    std::int32_t GetBytePositionFromSampleOffset(std::uint32_t frame) override;
    void Seek(std::int32_t frame, SegmentState* slot) override;
    std::int32_t EmulateDecodeCurrentSegmentWithOffset(std::int32_t bytes) override;
    std::int32_t EmulateDecodeSegment(std::int32_t bytes, SegmentState* slot) override;
    std::int32_t DecodeSegmentShared(void* buffer, std::int32_t bytes, SegmentState* slot,
                                     const std::int16_t*& samples) override;
    std::int32_t DecodeCurrentSegmentShared(void* buffer, std::int32_t bytes, const std::int16_t*& samples) override;

private:
    // With shared, a request read whole in one piece from a stream that lends its memory points
    // *shared at those bytes instead of copying them into buffer.
    std::int32_t ReadLoop(std::uint8_t* buffer, std::int32_t bytes, SegmentState* slot,
                          const std::uint8_t** shared = nullptr);
};

class TamberNativeSubDecoderIMAADPCM : public TamberNativeSubDecoder
{
public:
    TamberNativeSubDecoderIMAADPCM(StreamCursorInterface* stream, const DecoderNative& model,
                                   NativePlaylistsManager* playlists);
    ~TamberNativeSubDecoderIMAADPCM() override;

    void Reset() override;
    void GetState(NativeSubDecoderState* state) const override;
    void SetState(const NativeSubDecoderState* state) override;
    using TamberNativeSubDecoder::SetState;
    NativeSubDecoderState* CreateState(const NativePlaylistsManager& playlists) const override;
    using TamberNativeSubDecoder::Seek;
    std::int32_t EmulateDecode(std::int32_t bytes) override;
    std::int32_t GetFramesPerBlock() const { return m_framesPerBlock; }

protected:
    std::int32_t DecodeCurrentSegmentWithOffset(void* buffer, std::int32_t bytes) override;
    std::int32_t DecodeSegment(void* buffer, std::int32_t bytes, SegmentState* slot) override;
    std::int32_t GetBytePositionFromSampleOffset(std::uint32_t frame) override;
    std::int32_t GetDecodingBuffer() override;
    void ReleaseDecodingBuffer(std::int32_t index) override;
    void Seek(std::int32_t frame, SegmentState* slot) override;
    void SetDecodingBufferToSegmentPosition(SegmentState* slot) override;
    std::int32_t EmulateDecodeCurrentSegmentWithOffset(std::int32_t bytes) override;
    std::int32_t EmulateDecodeSegment(std::int32_t bytes, SegmentState* slot) override;

private:
    std::int32_t DecodeBlock(std::int16_t* destination, SegmentState* slot);
    std::int32_t EmulateDecodeBlock(SegmentState* slot);
    void EmulateSetDecodingBufferToSegmentPosition(SegmentState* slot);
    std::int32_t BlockLoop(std::int16_t* output, std::int32_t frames, SegmentState* slot);
    void MarkSoundingSlotsForResync();

    std::int32_t m_framesPerBlock = 0;
    std::int16_t** m_decodingBuffers = nullptr;
    std::int32_t m_decodedFrames[3] = {};
    std::int32_t m_readOffsets[3] = {};
    std::int32_t m_inUse[3] = {};
    std::uint8_t* m_blockBuffer = nullptr;
    AdpcmState m_channelStates[8];
};

} // namespace tamber
