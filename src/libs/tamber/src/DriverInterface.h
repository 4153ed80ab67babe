#pragma once
// The engine's view of an output driver and of one voice of it. Every emitter owns exactly one
// driver source and feeds it PCM buffers; the driver mixes its sources and writes the result to
// the device.

#include <cstdint>

namespace tamber
{

// How the driver lays out its output; the software mixer only knows its default, 1.
enum TamberOutputMode : std::int32_t
{
};

// The listener as the driver sees it: position, velocity and orientation (the "at" and "up"
// vectors), general 3D parameters 3 to 5.
struct ListenerParameters
{
    float position[3];
    float velocity[3];
    float at[3];
    float up[3];
};

// General 3D parameters 0 to 2.
struct Tamber3DGeneralParameters
{
    float dopplerFactor;
    float speedOfSound;
    std::int32_t distanceModel;
};

// Identifiers of the driver's general 3D parameters (Set3DParameter).
enum : int
{
    TAMBER_3D_GENERAL_DOPPLER_FACTOR = 0, // float
    TAMBER_3D_GENERAL_SPEED_OF_SOUND = 1, // float
    TAMBER_3D_GENERAL_DISTANCE_MODEL = 2, // int
    TAMBER_3D_LISTENER_POSITION = 3,      // three floats
    TAMBER_3D_LISTENER_VELOCITY = 4,      // three floats
    TAMBER_3D_LISTENER_ORIENTATION = 5    // six floats: at x, y, z, up x, y, z
};

// Identifiers of a source's 3D parameters (Set3DParameter); 7 and others are ignored.
enum : int
{
    TAMBER_3D_SOURCE_RELATIVE = 0,     // int
    TAMBER_3D_SOURCE_MAX_DISTANCE = 1, // float
    TAMBER_3D_SOURCE_REFERENCE_DISTANCE = 2,
    TAMBER_3D_SOURCE_ROLLOFF_FACTOR = 3,
    TAMBER_3D_SOURCE_CONE_INNER_ANGLE = 4, // degrees
    TAMBER_3D_SOURCE_CONE_OUTER_ANGLE = 5, // degrees
    TAMBER_3D_SOURCE_CONE_OUTER_GAIN = 6,
    TAMBER_3D_SOURCE_POSITION = 8, // three floats
    TAMBER_3D_SOURCE_VELOCITY = 9,
    TAMBER_3D_SOURCE_DIRECTION = 10
};

// Distance models (general parameter 2).
enum : std::int32_t
{
    TAMBER_DISTANCE_NONE = 0,
    TAMBER_DISTANCE_INVERSE = 1,
    TAMBER_DISTANCE_INVERSE_CLAMPED = 2,
    TAMBER_DISTANCE_LINEAR = 3,
    TAMBER_DISTANCE_LINEAR_CLAMPED = 4,
    TAMBER_DISTANCE_EXPONENT = 5,
    TAMBER_DISTANCE_EXPONENT_CLAMPED = 6
};

// States a driver source reports.
enum : std::int32_t
{
    TAMBER_SOURCE_UNUSABLE = -1,
    TAMBER_SOURCE_READY = 0,
    TAMBER_SOURCE_PLAYING = 1,
    TAMBER_SOURCE_PAUSED = 2,
    TAMBER_SOURCE_STOPPED = 3
};

class DriverSourceInterface
{
public:
    virtual ~DriverSourceInterface() = default;

    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    // Back to ready: drops every queued buffer and the play position.
    virtual void Reset() = 0;
    virtual std::int32_t GetState() = 0;
    virtual std::int32_t GetByteOffset() = 0;
    virtual void SetByteOffset(std::int32_t bytes) = 0;
    // True when another buffer can be queued.
    virtual bool NeedData() = 0;
    // Queues the bytes by reference: they stay the caller's and must stay valid until the source
    // hands the slot back.
    virtual void UploadData(void* data, std::int32_t bytes) = 0;
    virtual void SetGain(float gain) = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual float GetGain() = 0;
    virtual float GetPitch() = 0;
    virtual void Set3DParameter(int id, void* value) = 0;
    virtual void SetDSPParameter(int, void*) {}
    virtual void Update(float) {}
    virtual bool AllowBufferReference() { return false; }
    // Drops queued, unplayed data from the newest end and reports what went.
    virtual void FreeDisposableData(std::int32_t, std::int32_t&, std::int32_t&) {}
    virtual void PrintDebug() = 0;
    virtual std::int32_t GetBufferCount() = 0;
    virtual void Init() = 0;
    virtual void Cleanup() = 0;
};

class DriverInterface
{
public:
    virtual ~DriverInterface() = default;

    virtual void Init(void* params) = 0;
    virtual void Shutdown() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void RampOut() {}
    virtual void RampIn() {}
    virtual void Update(float) {}
    virtual void Set3DParameter(int id, void* value) = 0;
    virtual void SetDSPParameter(int, void*) {}
    virtual void SetStaticBusRouting(char*) {}
    virtual void SetDynamicBusRouting(char*) {}
    virtual void SetSFXPresetActive(int, bool, float) {}
    virtual void SetOutputMode(TamberOutputMode) {}
    virtual TamberOutputMode GetOutputMode() { return static_cast<TamberOutputMode>(1); }
    virtual void PrintDebug() = 0;
    // `format` points to the data's TrackParams; `params` is null or points to an int32 buffer count.
    virtual DriverSourceInterface* CreateDriverSource(void* format, void* params, int priority) = 0;
    virtual void DestroyDriverSource(DriverSourceInterface* source) = 0;
};

// The platform's output driver, opened and running when it could be set up.
DriverInterface* CreateDriver();

} // namespace tamber
