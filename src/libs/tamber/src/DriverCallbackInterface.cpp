/*
 * Mixes all sources of a driver into one stereo block of 16-bit samples. FillBuffer takes the
 * driver lock and _FillBuffer does the work: it publishes the listener and general 3D values to
 * the source class, clears a 32-bit accumulator, lets the sources add themselves to it and clamps
 * the sum into the output. The functions with a leading underscore and SetDefaultParameter take no
 * lock themselves. The scratch blocks grow on demand and are kept from mix to mix.
 */
#include "src/libs/tamber/src/DriverCallbackInterface.h"

#include <cstring>

#include "base/MemoryHooks.h"

namespace tamber
{

DriverCallbackInterface::ScratchAllocator DriverCallbackInterface::s_scratchAllocator = nullptr;

DriverCallbackInterface::DriverCallbackInterface() = default;

DriverCallbackInterface::~DriverCallbackInterface()
{
    // Taking the lock lets a mix in progress finish before its scratch blocks and source list go.
    ScopedLock lock(m_mutex);
    m_workBuffer.Free();
    m_mixingBuffer.Free();
    m_sources.Free();
}

void DriverCallbackInterface::Init(void*)
{
    m_workBuffer.Free();
    m_mixingBuffer.Free();
}

void DriverCallbackInterface::Set3DParameter(int id, void* value)
{
    ScopedLock lock(m_mutex);
    _Set3DParameter(id, value);
}

void DriverCallbackInterface::_Set3DParameter(int id, const void* value)
{
    if (!value)
        return;
    const float* floats = static_cast<const float*>(value);
    switch (id)
    {
    case TAMBER_3D_GENERAL_DOPPLER_FACTOR:
        m_dopplerFactor = floats[0];
        break;
    case TAMBER_3D_GENERAL_SPEED_OF_SOUND:
        m_speedOfSound = floats[0];
        break;
    case TAMBER_3D_GENERAL_DISTANCE_MODEL:
        // The distance model is an integer behind the same untyped pointer, so its bytes are
        // copied rather than read as a float.
        std::memcpy(&m_distanceModel, value, sizeof(m_distanceModel));
        break;
    case TAMBER_3D_LISTENER_POSITION:
        std::memcpy(m_listener.position, floats, sizeof(m_listener.position));
        break;
    case TAMBER_3D_LISTENER_VELOCITY:
        std::memcpy(m_listener.velocity, floats, sizeof(m_listener.velocity));
        break;
    case TAMBER_3D_LISTENER_ORIENTATION:
        // Six floats in a row: the viewing direction first, then the up vector.
        std::memcpy(m_listener.at, floats, sizeof(m_listener.at));
        std::memcpy(m_listener.up, floats + 3, sizeof(m_listener.up));
        break;
    default:
        break;
    }
}

void DriverCallbackInterface::SetDefaultParameter()
{
    const float doppler = 1.0f;
    const float speed = 343.3f;
    const std::int32_t model = TAMBER_DISTANCE_INVERSE_CLAMPED;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    _Set3DParameter(TAMBER_3D_GENERAL_DOPPLER_FACTOR, &doppler);
    _Set3DParameter(TAMBER_3D_GENERAL_SPEED_OF_SOUND, &speed);
    _Set3DParameter(TAMBER_3D_GENERAL_DISTANCE_MODEL, &model);
    _Set3DParameter(TAMBER_3D_LISTENER_POSITION, origin);
    _Set3DParameter(TAMBER_3D_LISTENER_VELOCITY, origin);
    _Set3DParameter(TAMBER_3D_LISTENER_ORIENTATION, orientation);
}

void DriverCallbackInterface::FillBuffer(short* out, std::int32_t frames)
{
    ScopedLock lock(m_mutex);
    // A driver that is not running leaves the output block untouched.
    if (m_running)
        _FillBuffer(out, frames);
}

void DriverCallbackInterface::_FillBuffer(short* out, std::int32_t frames)
{
    if (!out || frames <= 0)
        return;

    // The source class keeps these values in statics shared by the sources of all drivers, so they
    // are written anew before each mix.
    Tamber3DGeneralParameters general;
    general.dopplerFactor = m_dopplerFactor;
    general.speedOfSound = m_speedOfSound;
    general.distanceModel = m_distanceModel;
    DriverCallbackSourceInterface::Set3DParameters(m_listener, general);

    const std::int64_t samples = static_cast<std::int64_t>(frames) * 2;
    if (!m_mixingBuffer.Grow(samples * static_cast<std::int64_t>(sizeof(std::int32_t))))
    {
        // Silence rather than whatever the device was last given: a fragment written again
        // would be heard as a repeat.
        std::memset(out, 0, static_cast<std::size_t>(samples) * sizeof(short));
        return;
    }
    std::int32_t* mix = static_cast<std::int32_t*>(m_mixingBuffer.block);
    // Sources add to what is there, so the block has to start at zero.
    std::memset(mix, 0, static_cast<std::size_t>(samples) * sizeof(std::int32_t));

    // The sources are mixed one after another, which lets them share a single work block; its
    // content means nothing between two sources.
    for (DriverCallbackSourceInterface* source : m_sources)
        if (source)
            source->FillBuffer(mix, frames, m_workBuffer);

    // Clamping comes once, after the whole sum: 30000 + 10000 - 15000 gives 25000 unharmed, while
    // a final 40000 becomes 32767.
    for (std::int64_t i = 0; i < samples; ++i)
    {
        const std::int32_t value = mix[i];
        out[i] = static_cast<short>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
    }
}

// MixerScratch::Free hands the blocks to TamberFree, so a replacement allocator must return memory
// that TamberFree accepts.
void DriverCallbackInterface::SetScratchAllocator(ScratchAllocator allocator) { s_scratchAllocator = allocator; }

void* DriverCallbackInterface::AllocScratch(std::size_t bytes)
{
    if (s_scratchAllocator)
        return s_scratchAllocator(bytes);
    return TamberAlloc(bytes);
}

bool MixerScratch::Grow(std::int64_t bytes)
{
    // A request for nothing still gets one byte, so success implies a block that is not null.
    if (bytes <= 0)
        bytes = 1;
    if (block && capacity >= bytes)
        return true;
    // The old content is not carried over. If the new allocation fails, the block is left null
    // with capacity 0 and the next Grow tries again.
    Free();
    block = DriverCallbackInterface::AllocScratch(static_cast<std::size_t>(bytes));
    if (!block)
        return false;
    capacity = bytes;
    return true;
}

void MixerScratch::Free()
{
    TamberFree(block);
    block = nullptr;
    capacity = 0;
}

bool DriverCallbackInterface::IsRunning()
{
    ScopedLock lock(m_mutex);
    return m_running;
}

std::int32_t DriverCallbackInterface::GetSourceCount()
{
    ScopedLock lock(m_mutex);
    return m_sources.Size();
}

} // namespace tamber
