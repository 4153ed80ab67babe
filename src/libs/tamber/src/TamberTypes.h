#pragma once
// Small types of the sound engine that its callers name.

#include <cstdint>

namespace tamber
{

class EmitterHandle;

// The hint that the sound engine's allocator takes and ignores (always 0 here).
enum TamberMemHint : int
{
    TAMBER_MEM_HINT_DEFAULT = 0
};

// A mask of sound groups: bit n stands for group n (the game uses 2 for music and 4 for effects).
enum TamberGroupTypes : std::uint32_t
{
};

// Every group.
constexpr std::uint32_t TAMBER_ALL_GROUPS = 0xFFFFFFFFu;

// Parameters of the mixer as a whole: the kind of a bus routing a routing volume names.
struct TamberDSPGeneralParameter
{
    enum BusRoutingType : std::int32_t
    {
    };
};

// A caller's number attached to an emitter or a data source (the game stores its sound id).
using EmitterHandleUserData = std::uint32_t;
using DataHandleUserData = std::uint32_t;

// How an asynchronous load prepares its data source on the update thread (low 16 bits); the
// loading helpers also test bit 0x10000 (load asynchronously) and bit 0x1 (read into memory).
enum TamberSourceLoadingFlags : std::uint32_t
{
    TAMBER_SOURCE_LOAD_PARAMETERS = 0,
    TAMBER_SOURCE_LOAD_TO_RAM = 1,
    TAMBER_SOURCE_LOAD_TO_RAW = 2,
    TAMBER_SOURCE_LOAD_ASYNC = 0x10000
};

// The state handed to state-change callbacks.
enum EmitterExternState : std::int32_t
{
    TAMBER_EXTERN_STATE_ERROR = 0,
    TAMBER_EXTERN_STATE_PLAYING = 1,
    TAMBER_EXTERN_STATE_PAUSED = 2,
    TAMBER_EXTERN_STATE_STOPPED = 4
};

// Status values of GetStatus.
enum : std::int32_t
{
    TAMBER_STATUS_ERROR = 0,
    TAMBER_STATUS_PLAYING = 1,
    TAMBER_STATUS_PAUSED = 2,
    TAMBER_STATUS_STOPPED = 4,
    TAMBER_STATUS_FADING_IN = 17,
    TAMBER_STATUS_FADING_OUT = 33
};

using EmitterStateChangeCallback = void (*)(EmitterHandle& emitter, void* user, EmitterExternState state);

// An emitter's 3D parameters 0 to 7 (parameter 7 is stored and read back only).
struct Tamber3DEmitterParameters
{
    std::int32_t relative;
    float maxDistance;
    float referenceDistance;
    float rolloffFactor;
    float coneInnerAngle;
    float coneOuterAngle;
    float coneOuterGain;
    float parameter7;
};

// A point or direction in the engine's space (metres).
struct TamberVector3f
{
    float x;
    float y;
    float z;
};

// Counts of the engine's objects.
struct DebugInfo
{
    std::int32_t dataSources;
    std::int32_t emitters;
    std::int32_t playingEmitters;
    std::int32_t reserved;
};

struct DebugChunk_dataSource
{
    std::int64_t id;
    std::int32_t streamType;
    std::int32_t decoderType;
    std::int32_t priorityBankId;
    std::int32_t sampleRate;
    std::int32_t channels;
    std::int32_t bitsPerSample;
    float duration;
    std::uint32_t group;
    std::int32_t refCount;
};

struct DebugChunk_emitter
{
    std::int64_t id;
    std::int64_t dataId;
    TamberVector3f position;
    TamberVector3f velocity;
    TamberVector3f direction;
    std::int32_t requestedState;
    float lastGain;
    float targetGain;
    float lastPitch;
    float pitch;
    bool loop;
    std::int32_t refCount;
    std::int32_t group;
    std::int32_t parameter0;
    float parameters[7];
};

} // namespace tamber
