#pragma once
// The decoding cursor of one playing instance of an interactive-music file. It owns the music
// engine that does the work, hands it the music states that are asked for (one per Decode, oldest
// first), and keeps two snapshots of the engine so that audio decoded but not yet played can be
// rewound and rendered again under a new music state.

#include <cstdint>
#include <deque>

#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/TamberLocks.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

class DecoderNative;
class NativePlaylistsManager;
class NativeSubDecoderState;
class TamberNativeSubDecoder;

class DecoderNativeCursor : public DecoderCursorInterface
{
public:
    DecoderNativeCursor(DecoderInterface* decoder, StreamCursorInterface* stream);
    ~DecoderNativeCursor() override;

    std::int32_t Decode(void* buffer, std::int32_t bytes) override;
    bool HasData() override;
    void Reset() override;
    std::int32_t GetRewindLimit() override;
    void Rewind(std::int32_t bytes) override;
    std::int32_t Seek(std::uint32_t frame) override;
    // Repetition comes from the playlists.
    void SetLoop(bool) override {}
    // Queues the named state; a name the file does not define changes nothing. Any thread.
    void SetInteractiveMusicState(const char* name) override;

    // Reads the file into the decoder's model.
    bool ParseFile();
    // The oldest queued state, removed; -1 when none is queued.
    std::int32_t GetStateIndex();

    // Read-outs for diagnostics and tests.
    std::int32_t GetSnapshotInterval() const { return m_snapshotInterval; }
    std::int32_t GetBytesSinceA() const { return m_bytesSinceA; }
    std::int32_t GetBytesSinceB() const { return m_bytesSinceB; }
    std::int32_t GetBytesSinceStateChange() const { return m_bytesSinceStateChange; }
    const TamberNativeSubDecoder* GetSubDecoder() const { return m_subDecoder; }

private:
    DecoderNative* Model() const;

    NativePlaylistsManager* m_playlists = nullptr;
    std::deque<std::int32_t, TamberAllocator<std::int32_t>> m_pendingStates;
    TamberNativeSubDecoder* m_subDecoder = nullptr;
    std::int32_t m_decodeCount = 0;
    NativeSubDecoderState* m_snapshotA = nullptr;
    NativeSubDecoderState* m_snapshotB = nullptr;
    std::int32_t m_bytesSinceA = 0;
    std::int32_t m_bytesSinceB = 0;
    std::int32_t m_snapshotInterval = 0;
    std::int32_t m_bytesSinceStateChange = 0;
    // The size of the latest Decode request: a rewind replays in steps of it.
    std::int32_t m_lastRequest = 0;
    Mutex m_mutex;
};

} // namespace tamber
