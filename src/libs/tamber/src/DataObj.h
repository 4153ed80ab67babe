#pragma once
// One loaded sound: a stream made by a registered stream factory, a decoder made by a registered
// decoder factory, and the track parameters read from the decoder. Emitters play it, each with a
// cursor of its own. The engine's source pass destroys it once it is released, has failed, or
// has neither handles nor emitters.

#include <atomic>
#include <cstdint>

#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/Handlable.h"
#include "src/libs/tamber/src/TamberArray.h"
#include "src/libs/tamber/src/TamberTypes.h"

namespace tamber
{

class StreamInterface;

// Data-source states.
enum : std::int32_t
{
    TAMBER_DATA_FAILED = -1,
    TAMBER_DATA_READY = 0,
    TAMBER_DATA_LOAD_PENDING = 3,
    TAMBER_DATA_RELEASED = 4
};

class DataObj : public Handlable
{
public:
    // An empty source (no stream, no decoder), ready; the engine's tests and handles use it.
    DataObj() = default;
    // Takes ownership of the stream and the decoder.
    DataObj(std::int64_t id, std::uint32_t group, const TrackParams& params, StreamInterface* stream,
            DecoderInterface* decoder, std::int32_t state, std::uint32_t loadingFlags);
    // Frees the emitter list; a stream and decoder still owned go with it.
    ~DataObj() override;

    // Destroys and frees the decoder, then the stream (the engine does so before the source goes).
    void DestroyMedia();

    // True when a track of these parameters may be loaded: at least one channel and samples of
    // at least one byte; the rate and the length are taken as given. Loading refuses every other
    // track, silently. (Of what loads, the mixer plays 16-bit mono and stereo only.)
    static bool IsPlayable(const TrackParams& params);

    // The state is 0 (ready).
    bool IsReady() const { return m_state.load() == TAMBER_DATA_READY; }
    std::int32_t GetState() const { return m_state.load(); }
    // Seconds: samples ÷ sample rate; 0 when not ready (or without a sample rate).
    float GetDuration();
    std::uint32_t GetGroup() const { return m_group; }
    bool IsGroup(std::uint32_t mask) const;
    DataHandleUserData GetUserData();
    void SetUserData(DataHandleUserData value);
    std::int32_t GetUid();
    void SetUid(std::int32_t uid);
    std::int32_t GetPriorityBankId();
    void SetPriorityBankId(std::int32_t bank);
    TrackParams GetTrackParams();

    // The emitters playing this source, in creation order. Register is false when the list
    // cannot grow.
    bool RegisterEmitter(std::int64_t id);
    void UnregisterEmitter(std::int64_t id);
    // The last registered id, or -1 when none is left.
    std::int64_t GetLastEmitterId();
    std::int32_t GetEmitterCount();

    // (No emitters and no references) or marked to die or failed.
    bool ShouldDie();
    // Marks the source to die and makes it released, so that no new emitter can be made on it.
    void NeedToDie();

    // The pending asynchronous load (update thread; the caller holds read access on the data
    // controller). Nothing unless the state is 3.
    void Update();

    // Set while the data source waits in the engine's release list; guarded by the engine's
    // release-list lock.
    bool IsQueued() const { return m_queued != 0; }
    void SetQueued(bool queued) { m_queued = queued ? 1 : 0; }

    // Kills of this source's emitters that are under way on some thread: counted from the moment
    // an emitter is taken out of its container until its kill no longer touches the source. The
    // source is not destroyed while any is under way.
    void BeginEmitterKill() { m_killsUnderWay.fetch_add(1); }
    void EndEmitterKill() { m_killsUnderWay.fetch_sub(1); }
    std::int32_t GetKillsUnderWay() const { return m_killsUnderWay.load(); }

    // Read without the object lock: they change only while the source cannot have emitters (a
    // pending load), or are destroyed with it.
    StreamInterface* GetStream() const { return m_stream; }
    DecoderInterface* GetDecoder() const { return m_decoder; }

    void GetDebugInfo(DebugChunk_dataSource& chunk);
    void PrintDebug();

private:
    // Each fills the track parameters (and may replace the stream and decoder); false on failure.
    bool LoadParameters();
    bool LoadToRam();
    bool LoadToRaw();

    std::uint32_t m_group = 0;
    std::int32_t m_priorityBankId = 0;
    std::int32_t m_uid = -1;
    TrackParams m_trackParams;
    StreamInterface* m_stream = nullptr;
    DecoderInterface* m_decoder = nullptr;
    TamberArray<std::int64_t> m_emitterIds;
    DataHandleUserData m_userData = 0xFFFFFFFFu;
    std::uint8_t m_queued = 0;
    std::uint8_t m_needToDie = 0;
    // Read across threads without the object lock.
    std::atomic<std::int32_t> m_state{TAMBER_DATA_READY};
    std::uint32_t m_loadingFlags = 0;
    std::atomic<std::int32_t> m_killsUnderWay{0};
};

} // namespace tamber
