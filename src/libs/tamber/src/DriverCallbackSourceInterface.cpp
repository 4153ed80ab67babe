/*
 * Plays one source's queue of audio slots into the mixer's 32-bit stereo accumulator. The feeding
 * side asks NeedData and hands over pointers with UploadData; the mixing side calls FillBuffer,
 * which works out the pitch step and the left and right gains, then either copies frames one to
 * one or gathers them in a scratch block and interpolates. Gains, pitches and positions between
 * frames are Q14 fixed point, where 16384 is 1.0. Gain changes are spread over a short ramp, and a
 * queue that runs dry is faded out, to avoid clicks. Init must run before data is queued, since it
 * allocates the slots. The driver rate, callback period, listener and general 3D values are
 * statics shared by all sources.
 */
#include "src/libs/tamber/src/DriverCallbackSourceInterface.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/MemoryHooks.h"
#include "src/libs/tamber/src/DriverCallbackInterface.h"

namespace tamber
{

std::int32_t DriverCallbackSourceInterface::s_driverSampleRate = 48000;
// Seconds in Q14, so 0.02 s is 327. No update period exceeds this start value, so until a driver
// sets a real one a pitch change is reached in a single fill.
std::int32_t DriverCallbackSourceInterface::s_driverCallbackPeriod = 2147483647;
float DriverCallbackSourceInterface::s_dopplerFactor = 1.0f;
float DriverCallbackSourceInterface::s_alteredSpeedOfSound = 343.3f;
std::int32_t DriverCallbackSourceInterface::s_distanceModel = TAMBER_DISTANCE_INVERSE_CLAMPED;
ListenerParameters DriverCallbackSourceInterface::s_listenerParameters = {};

namespace
{

constexpr std::int32_t kOne = DriverCallbackSourceInterface::kOne;

// The highest gain a channel is mixed with (just under 4.0): with it a sample times a gain stays
// inside 32 bits, and attenuation models that grow without bound near the source cannot wrap.
constexpr std::int32_t kMaxChannelGain = 65535;

// The largest 3D factor (distance or cone) taken from floating point.
constexpr float kMaxFactor = 16.0f;

// The mixer takes signed 16-bit samples only (little-endian, as stored).
constexpr int kSampleBytes = 2;

inline std::int16_t LoadSample(const std::uint8_t* bytes)
{
    // Copied bytewise because queued data need not be aligned for 16-bit access; big-endian
    // machines swap the two bytes.
    std::uint16_t value;
    std::memcpy(&value, bytes, sizeof(value));
    if constexpr (std::endian::native == std::endian::big)
        value = static_cast<std::uint16_t>((value >> 8) | (value << 8));
    return static_cast<std::int16_t>(value);
}

inline std::int32_t ClampToInt32(std::int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

inline std::int32_t ClampGain(std::int64_t value)
{
    if (value < 0)
        return 0;
    if (value > kMaxChannelGain)
        return kMaxChannelGain;
    return static_cast<std::int32_t>(value);
}

// A 3D factor to Q14; NaN and negative values count as 0.
inline std::int32_t FactorToQ14(double value)
{
    if (!(value > 0.0))
        return 0;
    // The cap also keeps infinity away from the integer conversion. A factor of 0.5 becomes 8192
    // and the highest, 16, becomes 262144.
    if (value > kMaxFactor)
        value = kMaxFactor;
    return static_cast<std::int32_t>(value * kOne);
}

inline float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline std::int32_t Wrap(std::int32_t offset, std::int64_t bytes)
{
    // Added as unsigned numbers, where overflow is defined: the offset of a long-playing stream
    // goes on from 2147483647 to -2147483648 rather than being undefined.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) + static_cast<std::uint32_t>(bytes));
}

} // namespace

// Gains of one fill: where it ramps from the applied gains to the targets and where it fades out
// at the end of the queue. `frame` counts the frames of the whole fill, across slots.
struct DriverCallbackSourceInterface::Ramp
{
    // For a mono source the entries are the left and right gain. A stereo source uses entry 0 for
    // both channels, and entry 1 is not filled in.
    std::int32_t gain[2];
    std::int32_t slope[2];
    // The frame at which the fade begins; frames + 1, which no frame of the fill reaches, means
    // there is no fade.
    std::int32_t fadeStart;
    std::int32_t fadeLength;
    std::int32_t rampLength;
    // False selects the steady loops, which do no work on the gains per frame.
    bool active;
    std::int32_t frame;
};

DriverCallbackSourceInterface::DriverCallbackSourceInterface(void* format, void* params, std::uint32_t sourceId)
{
    if (format)
        m_format = *static_cast<const TrackParams*>(format);
    // Three slots unless params, read as a pointer to the count, gives another number.
    m_bufferCount = 3;
    if (params)
        std::memcpy(&m_bufferCount, params, sizeof(m_bufferCount));
    m_sourceId = sourceId;
    // Ramps and fades last 3 ms of source-rate frames: 44100 Hz gives 132.
    const float ramp = static_cast<float>(m_format.sampleRate) * 0.003f;
    m_rampFrames = ramp > 0.0f ? static_cast<std::int32_t>(ramp) : 0;
    const std::int64_t frameBytes =
        static_cast<std::int64_t>(m_format.channels) * static_cast<std::int64_t>(m_format.bitsPerSample / 8);
    // 0 marks a frame size that cannot be used. The queue functions test for it, and FillBuffer's
    // format check keeps such a source from reaching the divisions in the mixing code.
    m_frameBytes = frameBytes > 0 && frameBytes <= INT32_MAX ? static_cast<std::int32_t>(frameBytes) : 0;
    m_targetPitch = kOne;
    m_currentPitch = kOne;
    m_step = kOne;
    m_dopplerPitch = kOne;
    m_state = TAMBER_SOURCE_READY;
}

DriverCallbackSourceInterface::~DriverCallbackSourceInterface() { Cleanup(); }

void DriverCallbackSourceInterface::ApplyDefaults()
{
    m_gain = kOne;
    m_targetPitch = kOne;
    m_coneOuterGain = 0.0f;
    m_dopplerPitch = kOne;
    for (int i = 0; i < 3; ++i)
    {
        m_position[i] = 0.0f;
        m_velocity[i] = 0.0f;
        m_direction[i] = 0.0f;
    }
    m_relative = 0;
    m_maxDistance = FLT_MAX;
    m_rolloffFactor = 1.0f;
    m_referenceDistance = 1.0f;
    // With an inner angle of 360 degrees GetDirectionalGain returns 1.0 at once, so a source
    // sounds the same all round until a cone is set.
    m_coneInnerAngle = 360.0f;
    m_coneOuterAngle = 360.0f;
    m_readIndex = 0;
    m_writeIndex = 0;
    m_byteOffset = 0;
}

void DriverCallbackSourceInterface::Init()
{
    ScopedLock lock(m_mutex);
    ApplyDefaults();
    // Source frames per output frame in Q14: 44100 Hz on a 48000 Hz driver gives 15052, equal
    // rates give 16384. It is worked out here, and SetDriverSampleRate alone does not renew it, so
    // the driver rate has to be known before Init.
    if (m_format.sampleRate > 0 && s_driverSampleRate > 0)
        m_baseStep = ClampToInt32(static_cast<std::int64_t>(m_format.sampleRate) * kOne / s_driverSampleRate);
    else
        m_baseStep = 0;

    // Init may run again on the same source. Only the slot array is released; the audio its slots
    // pointed to is not freed here.
    TamberFree(m_buffers);
    m_buffers = nullptr;
    // A source with id 0 gets no slots and so ends up unusable, just as after a failed allocation.
    if (m_sourceId != 0 && m_bufferCount > 0)
        m_buffers =
            static_cast<DriverBuffer*>(TamberAlloc(static_cast<std::uint64_t>(m_bufferCount) * sizeof(DriverBuffer)));
    if (!m_buffers)
    {
        // With a count of 0 and this state, Play, NeedData and UploadData all turn the source
        // down.
        m_bufferCount = 0;
        m_state = TAMBER_SOURCE_UNUSABLE;
        return;
    }
    for (std::int32_t i = 0; i < m_bufferCount; ++i)
        m_buffers[i] = DriverBuffer{nullptr, 0, 0, 0, true};
}

// Releases the slot array but not the audio the slots point to. It takes no lock itself.
void DriverCallbackSourceInterface::Cleanup()
{
    TamberFree(m_buffers);
    m_buffers = nullptr;
    m_bufferCount = 0;
    m_readIndex = 0;
    m_writeIndex = 0;
}

// An index outside the ring, or a missing ring, counts as free, meaning there is nothing to play.
// A free answer therefore does not prove that the slot exists, which is why UploadData also tests
// m_buffers.
bool DriverCallbackSourceInterface::SlotFree(std::int32_t index) const
{
    if (!m_buffers || m_bufferCount <= 0 || index < 0 || index >= m_bufferCount)
        return true;
    return m_buffers[index].free;
}

// Empties the ring by marking the slots free and restarting both indices at 0, so reading and
// writing meet again at the same slot. Stop and Reset call it with the lock held.
void DriverCallbackSourceInterface::FreeAllBuffer()
{
    for (std::int32_t i = 0; m_buffers && i < m_bufferCount; ++i)
        m_buffers[i].free = true;
    m_readIndex = 0;
    m_writeIndex = 0;
}

void DriverCallbackSourceInterface::Play()
{
    ScopedLock lock(m_mutex);
    if (m_state != TAMBER_SOURCE_UNUSABLE)
        m_state = TAMBER_SOURCE_PLAYING;
}

void DriverCallbackSourceInterface::Pause()
{
    ScopedLock lock(m_mutex);
    if (m_state != TAMBER_SOURCE_PLAYING)
        return;
    // The next fill after Play ramps up from silence.
    m_appliedLeft = 0;
    m_appliedRight = 0;
    m_state = TAMBER_SOURCE_PAUSED;
}

void DriverCallbackSourceInterface::Stop()
{
    ScopedLock lock(m_mutex);
    if (m_state == TAMBER_SOURCE_UNUSABLE)
        return;
    m_state = TAMBER_SOURCE_STOPPED;
    FreeAllBuffer();
    // Gains of 0 make the next playback ramp up from silence instead of jumping to its level.
    m_appliedLeft = 0;
    m_appliedRight = 0;
    m_byteOffset = 0;
}

void DriverCallbackSourceInterface::Reset()
{
    ScopedLock lock(m_mutex);
    if (!m_buffers || m_bufferCount <= 0)
        return;
    // A source that became unusable because its scratch block could not grow still has its slots
    // and is ready again after this. One without slots has already returned above.
    m_state = TAMBER_SOURCE_READY;
    FreeAllBuffer();
    m_byteOffset = 0;
}

std::int32_t DriverCallbackSourceInterface::GetState()
{
    ScopedLock lock(m_mutex);
    // A playing source whose read slot is free has run dry and is reported as stopped. m_state
    // itself stays at playing, so newly uploaded data is heard without another Play.
    if (m_state == TAMBER_SOURCE_PLAYING && SlotFree(m_readIndex))
        return TAMBER_SOURCE_STOPPED;
    return m_state;
}

std::int32_t DriverCallbackSourceInterface::GetByteOffset()
{
    ScopedLock lock(m_mutex);
    return m_byteOffset;
}

void DriverCallbackSourceInterface::SetByteOffset(std::int32_t bytes)
{
    ScopedLock lock(m_mutex);
    m_byteOffset = bytes;
}

bool DriverCallbackSourceInterface::NeedData()
{
    ScopedLock lock(m_mutex);
    if (m_state == TAMBER_SOURCE_UNUSABLE || !m_buffers || m_bufferCount <= 0)
        return false;
    // Slots are filled in ring order, so only the write slot matters: while it is busy the ring is
    // full.
    return m_buffers[m_writeIndex].free;
}

void DriverCallbackSourceInterface::UploadData(void* data, std::int32_t bytes)
{
    ScopedLock lock(m_mutex);
    // A busy write slot drops the data: the caller feeds again once NeedData says so.
    if (m_state == TAMBER_SOURCE_UNUSABLE || !data || bytes <= 0 || !SlotFree(m_writeIndex) || !m_buffers)
        return;
    DriverBuffer& slot = m_buffers[m_writeIndex];
    // Only the pointer is kept, so the caller's memory must stay valid and unchanged until the
    // slot has been played or freed.
    slot.data = static_cast<const std::uint8_t*>(data);
    slot.size = bytes;
    slot.fraction = 0;
    slot.position = 0;
    slot.free = false;
    // With three slots the index runs 0, 1, 2, 0, the same order in which the mixing side reads
    // them.
    m_writeIndex = (m_writeIndex + 1) % m_bufferCount;
}

std::int32_t DriverCallbackSourceInterface::GetBufferCount()
{
    ScopedLock lock(m_mutex);
    return m_bufferCount;
}

void DriverCallbackSourceInterface::SetGain(float gain)
{
    ScopedLock lock(m_mutex);
    // Clamps to 0..1, so 0.5 is stored as 8192. The negated comparison below sends NaN to 0
    // together with the negative values.
    if (gain > 1.0f)
        m_gain = kOne;
    else if (!(gain >= 0.0f))
        m_gain = 0;
    else
        m_gain = static_cast<std::int32_t>(gain * kOne);
}

float DriverCallbackSourceInterface::GetGain()
{
    ScopedLock lock(m_mutex);
    return static_cast<float>(m_gain) / kOne;
}

void DriverCallbackSourceInterface::SetPitch(float pitch)
{
    ScopedLock lock(m_mutex);
    // Capped at 2.0, which is 32768. Zero, negative values and NaN become 1, the smallest Q14
    // value, so the source creeps on instead of standing still.
    if (pitch > 2.0f)
        m_targetPitch = 2 * kOne;
    else if (!(pitch > 0.0f))
        m_targetPitch = 1;
    else
        m_targetPitch = static_cast<std::int32_t>(pitch * kOne);

    // There is nothing audible to glide from, so the new pitch applies at once.
    if (m_state != TAMBER_SOURCE_PLAYING)
    {
        m_currentPitch = m_targetPitch;
        return;
    }
    // Glide over about one engine update: the share of it that one mixing callback covers.
    std::int64_t k = kOne;
    if (m_updatePeriod > 0 && s_driverCallbackPeriod < m_updatePeriod)
        k = static_cast<std::int64_t>(s_driverCallbackPeriod) * kOne / m_updatePeriod;
    // A callback of 0.01 s (163) against an update period of 0.04 s (655) gives k = 4077. Going
    // from 16384 to 32768 then takes steps of 4077: four fills reach 32692, and the fifth, with
    // less than a step to go, lands on the target.
    m_pitchStep = ClampToInt32((k * (static_cast<std::int64_t>(m_targetPitch) - m_currentPitch)) >> 14);
}

float DriverCallbackSourceInterface::GetPitch()
{
    ScopedLock lock(m_mutex);
    return static_cast<float>(m_targetPitch) / kOne;
}

void DriverCallbackSourceInterface::Update(float dt)
{
    const double scaled = static_cast<double>(dt) * kOne;
    const std::int32_t period = scaled > 0.0 ? (scaled < INT32_MAX ? static_cast<std::int32_t>(scaled) : INT32_MAX) : 0;
    // Moves an eighth of the way to the newest frame time, so a single long frame hardly disturbs
    // the pitch glide. From 0, an update of 1/60 s (273) gives 34.
    m_updatePeriod += static_cast<std::int32_t>((static_cast<std::int64_t>(period) - m_updatePeriod) >> 3);
}

void DriverCallbackSourceInterface::Set3DParameter(int id, void* value)
{
    ScopedLock lock(m_mutex);
    if (m_sourceId == 0 || !value)
        return;
    const float* floats = static_cast<const float*>(value);
    switch (id)
    {
    case TAMBER_3D_SOURCE_RELATIVE:
        std::memcpy(&m_relative, value, sizeof(m_relative));
        break;
    case TAMBER_3D_SOURCE_MAX_DISTANCE:
        m_maxDistance = floats[0];
        break;
    case TAMBER_3D_SOURCE_REFERENCE_DISTANCE:
        m_referenceDistance = floats[0];
        break;
    case TAMBER_3D_SOURCE_ROLLOFF_FACTOR:
        m_rolloffFactor = floats[0];
        break;
    case TAMBER_3D_SOURCE_CONE_INNER_ANGLE:
        m_coneInnerAngle = floats[0];
        break;
    case TAMBER_3D_SOURCE_CONE_OUTER_ANGLE:
        m_coneOuterAngle = floats[0];
        break;
    case TAMBER_3D_SOURCE_CONE_OUTER_GAIN:
        m_coneOuterGain = floats[0];
        break;
    case TAMBER_3D_SOURCE_POSITION:
        std::memcpy(m_position, floats, sizeof(m_position));
        break;
    case TAMBER_3D_SOURCE_VELOCITY:
        std::memcpy(m_velocity, floats, sizeof(m_velocity));
        break;
    case TAMBER_3D_SOURCE_DIRECTION:
        std::memcpy(m_direction, floats, sizeof(m_direction));
        break;
    default:
        break;
    }
}

void DriverCallbackSourceInterface::SetDriverSampleRate(std::int32_t rate) { s_driverSampleRate = rate; }

void DriverCallbackSourceInterface::SetDriverCallbackPeriod(double seconds)
{
    const double scaled = seconds * kOne;
    s_driverCallbackPeriod = scaled > 0.0 ? (scaled < INT32_MAX ? static_cast<std::int32_t>(scaled) : INT32_MAX) : 0;
}

void DriverCallbackSourceInterface::Set3DParameters(const ListenerParameters& listener,
                                                    const Tamber3DGeneralParameters& general)
{
    s_dopplerFactor = general.dopplerFactor;
    // Folding the Doppler factor into the speed of sound leaves GetDopplerPitch one number to use:
    // a factor of 2 turns 343.3 into 171.65. A factor of 0 would divide by zero, so the plain
    // speed is kept, and GetDopplerPitch then returns 1.0 without using it.
    s_alteredSpeedOfSound =
        general.dopplerFactor > 0.0f ? general.speedOfSound / general.dopplerFactor : general.speedOfSound;
    s_distanceModel = general.distanceModel;
    s_listenerParameters = listener;
}

// ---------------------------------------------------------------------------------------------
// 3D factors

std::int32_t DriverCallbackSourceInterface::GetDistanceGain() const
{
    // The offset from the listener to the source; the position of a relative source already is
    // that offset.
    float offset[3];
    for (int i = 0; i < 3; ++i)
        offset[i] = m_relative ? m_position[i] : m_position[i] - s_listenerParameters.position[i];
    float d = Length(offset);
    const float r = m_referenceDistance;
    const float m = m_maxDistance;
    const float f = m_rolloffFactor;
    const std::int32_t model = s_distanceModel;
    const bool clamped = model == TAMBER_DISTANCE_INVERSE_CLAMPED || model == TAMBER_DISTANCE_LINEAR_CLAMPED ||
                         model == TAMBER_DISTANCE_EXPONENT_CLAMPED;
    // The clamped models hold the distance between reference and maximum. The maximum is applied
    // last, so it wins if it is the smaller of the two.
    if (clamped)
    {
        if (d < r)
            d = r;
        if (d > m)
            d = m;
    }

    float g = 1.0f;
    switch (model)
    {
    case TAMBER_DISTANCE_INVERSE:
    case TAMBER_DISTANCE_INVERSE_CLAMPED:
    {
        // With r = 1, f = 1 and d = 4 the gain is 1 / (1 + 3) = 0.25. A denominator that is not
        // positive would give a negative or infinite gain, so full gain is used.
        const float denominator = r + f * (d - r);
        g = denominator <= 0.0f ? 1.0f : r / denominator;
        break;
    }
    case TAMBER_DISTANCE_LINEAR:
    case TAMBER_DISTANCE_LINEAR_CLAMPED:
        if (m - r <= 0.0f)
            g = 1.0f;
        else
        {
            // With r = 1, m = 11, f = 1 and d = 6 the gain is 1 - 5 / 10 = 0.5. Past the maximum
            // distance the unclamped model would go negative, hence the floor at 0.
            g = 1.0f - f * (d - r) / (m - r);
            if (g < 0.0f)
                g = 0.0f;
        }
        break;
    case TAMBER_DISTANCE_EXPONENT:
    case TAMBER_DISTANCE_EXPONENT_CLAMPED:
        // With r = 1, f = 1 and d = 4 this is 0.25. At distance 0 the power is infinite, and
        // FactorToQ14 brings it down to its cap.
        g = (f <= 0.0f || r <= 0.0f) ? 1.0f : std::pow(d / r, -f);
        break;
    default:
        g = 1.0f;
        break;
    }
    return FactorToQ14(g);
}

std::int32_t DriverCallbackSourceInterface::GetDirectionalGain() const
{
    if (m_coneInnerAngle >= 360.0f || (m_direction[0] == 0.0f && m_direction[1] == 0.0f && m_direction[2] == 0.0f))
        return kOne;
    // The vector from the source to the listener, to be compared with the direction the source
    // faces.
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = m_relative ? -static_cast<double>(m_position[i])
                          : static_cast<double>(s_listenerParameters.position[i]) - m_position[i];
    const double dot = v[0] * m_direction[0] + v[1] * m_direction[1] + v[2] * m_direction[2];
    const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double dd = static_cast<double>(m_direction[0]) * m_direction[0] +
                      static_cast<double>(m_direction[1]) * m_direction[1] +
                      static_cast<double>(m_direction[2]) * m_direction[2];
    // A listener standing at the source has no direction to it: count it as on the axis.
    double angle = 0.0;
    if (vv > 0.0 && dd > 0.0)
    {
        // Squaring loses the sign of the dot product, so this gives the angle to the axis line,
        // from 0 to 90 degrees; a negative dot then mirrors it, as in 60 becoming 120. Rounding
        // may push the cosine just above 1, where acos gives NaN, so it is cut back.
        double cosine = std::sqrt(dot * dot / (vv * dd));
        if (!(cosine <= 1.0))
            cosine = 1.0;
        angle = std::acos(cosine) * 180.0 / M_PI;
        if (dot < 0.0)
            angle = 180.0 - angle;
    }
    // Cone angles are full openings, while the angle is measured from the axis, hence the halves.
    // With inner 60, outer 120, outer gain 0.2 and a listener at 45 degrees, the blend is (15 +
    // 0.2 * 15) / 30 = 0.6.
    const double inner = m_coneInnerAngle / 2.0;
    const double outer = m_coneOuterAngle / 2.0;
    double value;
    if (angle <= inner)
        value = 1.0;
    else if (angle >= outer)
        value = m_coneOuterGain;
    else if (outer - inner > 0.0)
        value = ((outer - angle) + m_coneOuterGain * (angle - inner)) / (outer - inner);
    else
        value = 1.0;
    return FactorToQ14(value);
}

void DriverCallbackSourceInterface::GetStereoPanning(std::int32_t& left, std::int32_t& right) const
{
    // The cosine between the direction to the source and the listener's right: -1 is fully left, 1
    // fully right. It stays 0, the centre, when either vector has no length. For a relative source
    // the x axis is the listener's right.
    float c = 0.0f;
    if (m_relative)
    {
        const float length = Length(m_position);
        c = length > 0.0f ? m_position[0] / length : 0.0f;
    }
    else
    {
        // With the default orientation, looking down -z with +y up, the right vector below comes
        // out as (1, 0, 0).
        const ListenerParameters& l = s_listenerParameters;
        float v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = m_position[i] - l.position[i];
        // The listener's right: at × up.
        const float rightVector[3] = {l.at[1] * l.up[2] - l.at[2] * l.up[1], l.at[2] * l.up[0] - l.at[0] * l.up[2],
                                      l.at[0] * l.up[1] - l.at[1] * l.up[0]};
        const float lv = Length(v);
        const float lr = Length(rightVector);
        c = (lv > 0.0f && lr > 0.0f) ? Dot(v, rightVector) / (lv * lr) : 0.0f;
    }
    // True for values below -1 and also for NaN, which fails both inner comparisons and ends up as
    // 0, the centre.
    if (!(c >= -1.0f))
        c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : 0.0f);
    if (c > 1.0f)
        c = 1.0f;
    // A constant-power pan: the squares of the two gains add up to 1, so loudness holds as a
    // source moves across. In the centre both are 0.7071, stored as 11585.
    const float b = std::sqrt((c + 1.0f) * 0.5f);
    const float rest = 1.0f - b * b;
    const float a = rest > 0.0f ? std::sqrt(rest) : 0.0f;
    left = static_cast<std::int32_t>(a * kOne);
    right = static_cast<std::int32_t>(b * kOne);
}

std::int32_t DriverCallbackSourceInterface::GetDopplerPitch() const
{
    if (!(s_dopplerFactor > 0.0f))
        return kOne;
    float d[3];
    float vl = 0.0f;
    if (m_relative)
    {
        for (int i = 0; i < 3; ++i)
            d[i] = -m_position[i];
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            d[i] = s_listenerParameters.position[i] - m_position[i];
        vl = Dot(d, s_listenerParameters.velocity);
    }
    // The distance to the listener is left multiplied into l, vs and vl alike, as it cancels in
    // the ratio. That saves dividing by it, which would fail at distance 0.
    const float l = Length(d) * s_alteredSpeedOfSound;
    const float vs = Dot(d, m_velocity);
    // The formula breaks down when the source nears the listener at the speed of sound or faster,
    // and when both are at the same spot; the pitch then stays unchanged.
    if (!(l - vs > 0.0f))
        return kOne;
    // A listener moving away faster than sound is treated as moving at its speed, which makes the
    // ratio 0 and so gives the lower limit below.
    if (vl > l)
        vl = l;
    // Equal to (l - vl) / (l - vs). A source approaching a resting listener at a tenth of the
    // speed of sound gives 1 / 0.9 = 1.111, or 18204.
    const float ratio = (vs - vl) / (l - vs) + 1.0f;
    // The result is held between 0.001 and 2.9; 47513 and 16 are those limits in Q14.
    if (ratio > 2.9f)
        return 47513;
    if (ratio < 0.001f)
        return 16;
    // NaN passes both limit tests, as its comparisons are false, and is caught here before the
    // integer conversion.
    if (!(ratio == ratio))
        return kOne;
    return static_cast<std::int32_t>(ratio * kOne);
}

void DriverCallbackSourceInterface::ComputeTargetGains(std::int32_t& left, std::int32_t& right) const
{
    // Only mono sources are placed in space. Other formats keep their own left and right and take
    // just the source gain.
    if (m_format.channels != 1)
    {
        left = right = ClampGain(m_gain);
        return;
    }
    const std::int64_t distance = GetDistanceGain();
    const std::int64_t cone = GetDirectionalGain();
    // Gain 0.5 (8192), distance 0.25 (4096) and cone 1.0 give 2048; panned to the centre, each
    // side gets 1448. The products need 64 bits because the distance and cone factors may each
    // reach 16.0.
    const std::int64_t total = (cone * ((static_cast<std::int64_t>(m_gain) * distance) >> 14)) >> 14;
    std::int32_t panLeft = 0;
    std::int32_t panRight = 0;
    GetStereoPanning(panLeft, panRight);
    left = ClampGain((panLeft * total) >> 14);
    right = ClampGain((panRight * total) >> 14);
}

// ---------------------------------------------------------------------------------------------
// Queue

std::int32_t DriverCallbackSourceInterface::GetNbAvailableSamples(std::int32_t frames)
{
    ScopedLock lock(m_mutex);
    return GetNbAvailableSamplesLocked(frames);
}

// Counts the queued frames from the read slot on, up to `frames`. A smaller result means the queue
// ends within the fill: 300 and 200 frames before a free slot give 500 for a request of 512. The
// result is -1 when the queue is unusable, or when every slot is busy and their sum still falls
// short; BeginRamp plans no fade for it. The caller holds the lock.
std::int32_t DriverCallbackSourceInterface::GetNbAvailableSamplesLocked(std::int32_t frames) const
{
    if (!m_buffers || m_bufferCount <= 0 || m_frameBytes <= 0)
        return -1;
    std::int64_t sum = 0;
    std::int32_t index = m_readIndex;
    for (std::int32_t walked = 0; walked < m_bufferCount; ++walked)
    {
        const DriverBuffer& slot = m_buffers[index];
        if (slot.free)
            return static_cast<std::int32_t>(sum);
        const std::int64_t remaining = static_cast<std::int64_t>(slot.size / m_frameBytes) - slot.position;
        if (remaining > 0)
            sum += remaining;
        if (sum >= frames)
            return frames;
        index = (index + 1) % m_bufferCount;
    }
    return -1;
}

// Takes back queued audio from the newest end so that it can be replaced. The first walk goes
// forward from the read slot to find the boundary, where the stretch the next callbacks need ends.
// The second goes backward from the newest slot, freeing whole slots and trimming the last one it
// touches. The write index follows, so the next upload continues right after what is left.
void DriverCallbackSourceInterface::FreeDisposableData(std::int32_t bytes, std::int32_t& buffersFreed,
                                                       std::int32_t& bytesFreed)
{
    ScopedLock lock(m_mutex);
    buffersFreed = 0;
    bytesFreed = 0;
    if (bytes <= 0 || !m_buffers || m_bufferCount <= 0 || m_frameBytes <= 0)
        return;
    const std::int64_t fb = m_frameBytes;
    auto remainingBytes = [&](const DriverBuffer& slot) -> std::int64_t
    {
        const std::int64_t remaining = static_cast<std::int64_t>(slot.size) - slot.position * fb;
        return remaining > 0 ? remaining : 0;
    };

    // About three callbacks of source data ahead of the read position stay.
    const std::int64_t callbackFrames =
        (((static_cast<std::int64_t>(s_driverCallbackPeriod) + 1) * s_driverSampleRate) >> 14) + 1;
    // At 48000 Hz, a 0.01 s callback (163) gives 481 frames. With a step of 1.0 and 4-byte frames,
    // 3 * 4 * 481 + 12 = 5784 bytes are kept. A higher step uses up source data faster and so
    // keeps more.
    const std::int64_t keep = 3 * fb * ((callbackFrames * m_step) >> 14) + 3 * fb;

    std::int32_t boundary = -1;
    std::int64_t boundaryOffset = 0;
    {
        std::int64_t sum = 0;
        std::int32_t index = m_readIndex;
        for (std::int32_t walked = 0; walked < m_bufferCount; ++walked, index = (index + 1) % m_bufferCount)
        {
            const DriverBuffer& slot = m_buffers[index];
            if (slot.free)
                continue;
            const std::int64_t before = sum;
            sum += remainingBytes(slot);
            if (sum > keep)
            {
                boundary = index;
                // Counted from the start of the slot's data, so the part already played is
                // included. With 5784 bytes to keep, 4096 left in the first slot and an unplayed
                // second slot, the boundary is byte 1688 of the second.
                boundaryOffset = slot.position * fb + keep - before;
                break;
            }
        }
    }

    std::int64_t dropped = 0;
    std::int64_t sum = 0;
    // The slot just before the read slot is the last one in ring order. Walking back from there
    // and skipping free slots meets the newest data first.
    std::int32_t index = (m_readIndex + m_bufferCount - 1) % m_bufferCount;
    for (std::int32_t walked = 0; walked < m_bufferCount; ++walked, index = (index + m_bufferCount - 1) % m_bufferCount)
    {
        DriverBuffer& slot = m_buffers[index];
        if (slot.free)
            continue;
        const std::int32_t next = (index + 1) % m_bufferCount;
        if (index == boundary)
        {
            // Cuts what is still owed from this slot, but not below the boundary. With a slot of
            // 8192 bytes, a boundary of 1688 and 10000 bytes asked for, the size stops at 1688 and
            // 6504 bytes are dropped.
            std::int64_t size = static_cast<std::int64_t>(slot.size) - (bytes - dropped);
            if (size < boundaryOffset)
                size = boundaryOffset;
            if (size < slot.size)
                dropped += slot.size - size;
            if (boundaryOffset == 0)
            {
                slot.free = true;
                ++buffersFreed;
                m_writeIndex = index;
            }
            else
            {
                slot.size = static_cast<std::int32_t>(size);
                m_writeIndex = next;
            }
            break;
        }
        const std::int64_t remaining = remainingBytes(slot);
        sum += remaining;
        if (sum >= bytes)
        {
            // Only the part still missing is cut. For a request of 6000 with two slots of 4096,
            // the newest is freed whole and 1904 bytes are cut here, which leaves 2192 queued.
            const std::int64_t cut = remaining - (sum - bytes);
            slot.size = static_cast<std::int32_t>(slot.size - cut);
            dropped += cut;
            m_writeIndex = next;
            break;
        }
        slot.free = true;
        ++buffersFreed;
        dropped += remaining;
        // The oldest slot freed so far is where the next upload goes, so the ring stays in order
        // even when every queued slot is dropped.
        m_writeIndex = index;
    }
    bytesFreed = ClampToInt32(dropped);
}

// ---------------------------------------------------------------------------------------------
// Mixing

void DriverCallbackSourceInterface::BeginRamp(Ramp& ramp, std::int32_t frames, std::int32_t available,
                                              const std::int32_t* targets, int channels)
{
    // The queue ends within this fill, so the last frames before the end fade out. With 500 frames
    // available of 512 and a ramp of 132, the fade starts at frame 368; with only 100 available it
    // takes all of them.
    if (available >= 0 && available < frames)
    {
        ramp.fadeStart = available - m_rampFrames;
        ramp.fadeLength = m_rampFrames;
        if (ramp.fadeStart < 0)
        {
            ramp.fadeStart = 0;
            ramp.fadeLength = available;
        }
    }
    else
    {
        ramp.fadeStart = frames + 1;
        ramp.fadeLength = 0;
    }
    // The ramp towards the targets stops where the fade starts, as both use the same slope, and it
    // does not run longer than the fill.
    ramp.rampLength = ramp.fadeStart < m_rampFrames ? ramp.fadeStart : (m_rampFrames < frames ? m_rampFrames : frames);
    // A fade needs at least one frame to spread over.
    if (ramp.fadeLength < 1)
        ramp.fadeStart = frames + 1;

    const std::int32_t applied[2] = {m_appliedLeft, m_appliedRight};
    bool sloped = false;
    for (int c = 0; c < channels; ++c)
    {
        // The first fill of a source starts right at its targets, since there is no earlier gain
        // to ramp from.
        if (!m_gainsStarted)
        {
            ramp.gain[c] = targets[c];
            ramp.slope[c] = 0;
        }
        else
        {
            ramp.gain[c] = applied[c];
            // Whole-number steps: 0 to 16384 over 132 frames is 124 per frame. A difference
            // smaller than the ramp length gives a slope of 0, so the gain stays where it is.
            ramp.slope[c] = ramp.rampLength >= 1 ? (targets[c] - applied[c]) / ramp.rampLength : 0;
        }
        sloped = sloped || ramp.slope[c] != 0;
    }
    m_gainsStarted = true;
    ramp.active = sloped || ramp.fadeStart <= frames;
    ramp.frame = 0;
}

void DriverCallbackSourceInterface::EndRamp(const Ramp& ramp, const std::int32_t* targets, int channels)
{
    // After an active ramp the exact target is stored, which makes up for what the division lost:
    // 132 steps of 124 reach only 16368 of 16384. A steady fill stores the gain it was mixed with,
    // so small differences add up until they are large enough for a slope.
    m_appliedLeft = ramp.active ? targets[0] : ramp.gain[0];
    if (channels > 1)
        m_appliedRight = ramp.active ? targets[1] : ramp.gain[1];
}

namespace
{

// The per-frame gain step of a ramping or fading fill.
template <int Gains>
inline void StepGains(std::int32_t* gain, std::int32_t* slope, std::int32_t frame, std::int32_t fadeStart,
                      std::int32_t fadeLength, std::int32_t rampLength)
{
    // At the start of the fade the slope is replaced by a step down: 16384 over 132 frames is -124
    // per frame. Without a fade this frame is not reached, so a fadeLength of 0 does not become a
    // divisor.
    if (frame == fadeStart)
        for (int c = 0; c < Gains; ++c)
            slope[c] = -std::abs(gain[c] / fadeLength);
    if (frame >= fadeStart || frame < rampLength)
        for (int c = 0; c < Gains; ++c)
            gain[c] += slope[c];
}

// Steady gains, the common case: plain loops the compiler vectorises. G is the type the gains
// are multiplied in: 16 bits when they fit, which lets the vector multiply work on 16-bit lanes
// with the same products. Kept out of line: inlined, the compiler would see that both variants
// compute the same and keep only the 32-bit one.
template <class G>
[[gnu::noinline]] void MixSteadyStereo(std::int32_t* mix, const std::uint8_t* source, std::int32_t samples, G gain)
{
    for (std::int32_t i = 0; i < samples; ++i)
        mix[i] += (LoadSample(source + kSampleBytes * i) * gain) >> 14;
}

template <class G>
[[gnu::noinline]] void MixSteadyMono(std::int32_t* mix, const std::uint8_t* source, std::int32_t count, G left, G right)
{
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::int32_t x = LoadSample(source + kSampleBytes * i);
        mix[2 * i] += (x * left) >> 14;
        mix[2 * i + 1] += (x * right) >> 14;
    }
}

// In Q14, 16 bits hold gains up to just under 2.0, so only unusually loud sources need the wide
// variant.
inline bool FitsInt16(std::int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// Adds `count` frames of source data to the stereo accumulator.
template <int Channels>
void MixFrames(std::int32_t* mix, const std::uint8_t* source, std::int32_t count, std::int32_t* gain,
               std::int32_t* slope, bool active, std::int32_t& frame, std::int32_t fadeStart, std::int32_t fadeLength,
               std::int32_t rampLength)
{
    // No ramp and no fade, so the gains hold for the whole stretch. The frame counter still moves
    // on, to stay in step when a fill spans several slots.
    if (!active)
    {
        if constexpr (Channels == 1)
        {
            if (FitsInt16(gain[0]) && FitsInt16(gain[1]))
                MixSteadyMono(mix, source, count, static_cast<std::int16_t>(gain[0]),
                                     static_cast<std::int16_t>(gain[1]));
            else
                MixSteadyMono(mix, source, count, gain[0], gain[1]);
        }
        else
        {
            // Both channels take the one gain: the frames are one run of samples.
            if (FitsInt16(gain[0]))
                MixSteadyStereo(mix, source, 2 * count, static_cast<std::int16_t>(gain[0]));
            else
                MixSteadyStereo(mix, source, 2 * count, gain[0]);
        }
        frame += count;
        return;
    }
    for (std::int32_t i = 0; i < count; ++i, ++frame)
    {
        if constexpr (Channels == 1)
        {
            // The gains step before the sample is scaled, so the first frame of a ramp already
            // carries one step.
            StepGains<2>(gain, slope, frame, fadeStart, fadeLength, rampLength);
            const std::int32_t x = LoadSample(source + kSampleBytes * i);
            mix[2 * i] += (x * gain[0]) >> 14;
            mix[2 * i + 1] += (x * gain[1]) >> 14;
        }
        else
        {
            StepGains<1>(gain, slope, frame, fadeStart, fadeLength, rampLength);
            mix[2 * i] += (LoadSample(source + 2 * kSampleBytes * i) * gain[0]) >> 14;
            mix[2 * i + 1] += (LoadSample(source + 2 * kSampleBytes * i + kSampleBytes) * gain[0]) >> 14;
        }
    }
}

} // namespace

void DriverCallbackSourceInterface::FillBuffer(std::int32_t* mix, std::int32_t frames, MixerScratch& work)
{
    ScopedLock lock(m_mutex);
    // Returning without touching the accumulator is silence, since the mixer has cleared it and
    // sources only add to it.
    if (m_state != TAMBER_SOURCE_PLAYING || SlotFree(m_readIndex) || !mix || frames <= 0)
        return;

    if (m_currentPitch != m_targetPitch)
    {
        const std::int32_t difference = m_targetPitch - m_currentPitch;
        // With less than one step to go the target is taken directly, so the glide does not swing
        // past it.
        if (std::abs(difference) < std::abs(m_pitchStep))
            m_currentPitch = m_targetPitch;
        else
            m_currentPitch += m_pitchStep;
    }

    const bool mono = m_format.channels == 1;
    m_dopplerPitch = mono ? GetDopplerPitch() : kOne;
    // Base rate, pitch and Doppler multiplied in Q14. 44100 Hz on a 48000 Hz driver (15052) at
    // pitch 1.0 with a Doppler pitch of 18204 gives 16724, or about 1.02 source frames per output
    // frame.
    std::int64_t step = (static_cast<std::int64_t>(m_dopplerPitch) *
                         ((static_cast<std::int64_t>(m_currentPitch) * m_baseStep) >> 14)) >>
                        14;
    // A step of 0 would hold the read position in place for good, and FillInterpolated divides by
    // the step.
    if (step == 0)
        step = 1;
    m_step = ClampToInt32(step);

    // Only 16-bit mono and stereo are mixed; any other format (8-bit, more than two channels)
    // contributes nothing and its queue is not consumed.
    if (m_format.bitsPerSample != 16 || (m_format.channels != 1 && m_format.channels != 2))
        return;
    // At exactly 1.0 each output frame is one source frame, so the samples are mixed straight from
    // the slots without scratch memory or interpolation.
    if (m_step == kOne)
    {
        if (mono)
            FillBufferMono16NoInter(mix, frames);
        else
            FillBufferStereo16NoInter(mix, frames);
    }
    else
    {
        if (mono)
            FillBufferMono16(mix, frames, work);
        else
            FillBufferStereo16(mix, frames, work);
    }
}

void DriverCallbackSourceInterface::FillBufferMono16NoInter(std::int32_t* mix, std::int32_t frames)
{
    FillCopy(mix, frames, 1);
}

void DriverCallbackSourceInterface::FillBufferStereo16NoInter(std::int32_t* mix, std::int32_t frames)
{
    FillCopy(mix, frames, 2);
}

void DriverCallbackSourceInterface::FillCopy(std::int32_t* mix, std::int32_t frames, int channels)
{
    DriverBuffer* slot = &m_buffers[m_readIndex];
    // An earlier interpolated fill may have stopped between two frames. Copying needs a whole
    // position, so it moves up to the next frame. If that is the end of the slot, the loop below
    // finds nothing left there and frees it.
    if (slot->fraction != 0)
    {
        ++slot->position;
        slot->fraction = 0;
    }
    const int gains = channels == 1 ? 2 : 1;
    std::int32_t targets[2];
    ComputeTargetGains(targets[0], targets[1]);
    Ramp ramp;
    // The available frames are counted before the loop, which frees slots as it goes; the fade has
    // to be planned while the whole queue can still be seen.
    BeginRamp(ramp, frames, GetNbAvailableSamplesLocked(frames), targets, gains);

    // The ramp runs on across slots: `ramp.frame` counts the frames of the whole fill.
    std::int32_t mixed = 0;
    while (mixed < frames)
    {
        slot = &m_buffers[m_readIndex];
        const std::int32_t slotFrames = slot->size / m_frameBytes;
        const std::int32_t remaining = slotFrames > slot->position ? slotFrames - slot->position : 0;
        // The smaller of what the slot holds and what the fill still needs: with 200 frames left
        // in the slot, a fill of 512 takes 200 here and 312 from the next one.
        const std::int32_t count = remaining < frames - mixed ? remaining : frames - mixed;
        const std::uint8_t* source = slot->data + static_cast<std::int64_t>(slot->position) * m_frameBytes;
        auto mixFrames = channels == 1 ? &MixFrames<1> : &MixFrames<2>;
        mixFrames(mix + 2 * mixed, source, count, ramp.gain, ramp.slope, ramp.active, ramp.frame, ramp.fadeStart,
                  ramp.fadeLength, ramp.rampLength);
        m_byteOffset = Wrap(m_byteOffset, static_cast<std::int64_t>(count) * m_frameBytes);
        mixed += count;
        // The slot is used up. If the next one is free the queue has run dry, and the rest of the
        // accumulator is left as it is.
        if (count == remaining)
        {
            slot->free = true;
            m_readIndex = (m_readIndex + 1) % m_bufferCount;
            if (m_buffers[m_readIndex].free)
                break;
        }
        else
            slot->position += count;
    }
    EndRamp(ramp, targets, gains);
}

// Copies up to `bytes` of queued data into one unbroken block and moves the queue on by `advance`,
// in Q14 frames. The two differ: the copy includes look-ahead frames for interpolation, which stay
// queued for the next fill. Returns the bytes copied, which is less than asked for when the queue
// ends.
std::int32_t DriverCallbackSourceInterface::GetWorkData(std::uint8_t* work, std::int64_t bytes, std::int64_t advance)
{
    if (SlotFree(m_readIndex) || m_frameBytes <= 0)
        return 0;
    const std::int64_t fb = m_frameBytes;
    std::int64_t copied = 0;
    std::int64_t consumed = 0;
    std::int64_t wanted = bytes;
    std::int64_t carry = advance;

    // Adds the advance to the slot's fractional position and returns the old whole position. From
    // frame 10 with fraction 8192, an advance of 24576 (1.5 frames) leads to frame 12 with
    // fraction 0.
    auto applyAdvance = [&](DriverBuffer& slot)
    {
        const std::int64_t before = slot.position;
        const std::int64_t fraction = static_cast<std::int64_t>(slot.fraction) + carry;
        std::int64_t position = before + (fraction >> 14);
        if (position > INT32_MAX)
            position = INT32_MAX;
        slot.position = static_cast<std::int32_t>(position);
        slot.fraction = static_cast<std::int32_t>(fraction & (kOne - 1));
        return before;
    };

    for (;;)
    {
        DriverBuffer& slot = m_buffers[m_readIndex];
        const std::int64_t slotFrames = slot.size / fb;
        // Whole frames only: a trailing partial frame would misalign everything copied after it.
        std::int64_t remaining = (slotFrames - slot.position) * fb;
        if (remaining < 0)
            remaining = 0;
        const std::uint8_t* from = slot.data + slot.position * fb;

        // This slot alone covers the rest of the request, so the remaining advance is applied to
        // it and the gathering ends.
        if (remaining > wanted)
        {
            std::memcpy(work + copied, from, static_cast<std::size_t>(wanted));
            copied += wanted;
            wanted = 0;
            const std::int64_t before = applyAdvance(slot);
            const std::int64_t end = slot.position < slotFrames ? slot.position : slotFrames;
            consumed += (end - before) * fb;
            break;
        }

        if (remaining > 0)
            std::memcpy(work + copied, from, static_cast<std::size_t>(remaining));
        copied += remaining;
        wanted -= remaining;
        const std::int64_t before = applyAdvance(slot);
        const std::int32_t next = (m_readIndex + 1) % m_bufferCount;
        if (slot.position >= slotFrames)
        {
            consumed += (before < slotFrames ? slotFrames - before : 0) * fb;
            slot.free = true;
            // What goes past the end of the slot carries over to the next one. If 100 frames are
            // passed by 3 with a fraction of 4096, the carry is 53248, so the next slot starts its
            // count at 3.25 frames.
            carry = slot.fraction + (static_cast<std::int64_t>(slot.position) - slotFrames) * kOne;
            m_readIndex = next;
            if (m_buffers[m_readIndex].free || wanted <= 0)
                break;
            continue;
        }
        // All the slot's data was copied but the position stays inside it, so the slot remains
        // queued and the next fill reads its last frames again.
        consumed += (slot.position - before) * fb;
        const DriverBuffer& following = m_buffers[next];
        if (!following.free)
        {
            // One frame of the next slot, the neighbour of the last frame here.
            if (wanted > 0 && following.size >= fb)
            {
                std::memcpy(work + copied, following.data, static_cast<std::size_t>(fb));
                copied += fb;
            }
        }
        else
        {
            // The stream ends in this fill.
            slot.free = true;
            m_readIndex = next;
        }
        break;
    }
    // The play position counts what the queue moved on by, not the look-ahead copied with it.
    m_byteOffset = Wrap(m_byteOffset, consumed);
    return static_cast<std::int32_t>(copied);
}

namespace
{

// Linear interpolation at a Q14 position: the upper bits pick the frame, the lower 14 the weight
// of the following one. A fraction of 4096 between 1000 and 2000 gives 1250. It reads one frame
// past the index, so the block must hold that neighbour.
template <int Channels>
inline std::int32_t Interpolate(const std::uint8_t* work, std::int64_t position, int channel)
{
    const std::int64_t index = position >> 14;
    const std::int32_t fraction = static_cast<std::int32_t>(position & (DriverCallbackSourceInterface::kOne - 1));
    const std::int32_t a = LoadSample(work + (index * Channels + channel) * kSampleBytes);
    const std::int32_t b = LoadSample(work + ((index + 1) * Channels + channel) * kSampleBytes);
    return a + ((fraction * (b - a)) >> 14);
}

} // namespace

void DriverCallbackSourceInterface::FillBufferMono16(std::int32_t* mix, std::int32_t frames, MixerScratch& work)
{
    FillInterpolated(mix, frames, 1, work);
}

void DriverCallbackSourceInterface::FillBufferStereo16(std::int32_t* mix, std::int32_t frames, MixerScratch& work)
{
    FillInterpolated(mix, frames, 2, work);
}

namespace
{

// Steady gains, the common case: the gains live in registers (through the pointers they would be
// reloaded after every store to the accumulator) and nothing is tested per frame. The accumulator
// is declared unaliased, so the compiler may keep several frames in flight. Position is the
// type positions are counted in: 32 bits when the block's last position fits, which is the usual
// case and lets the compiler vectorise the index arithmetic; 64 bits for very high pitches.
template <int Channels, class Position>
[[gnu::noinline]] void InterpolateSteady(std::int32_t* __restrict mix, const std::uint8_t* __restrict work,
                                         std::int32_t count, Position start, Position step, std::int32_t left,
                                         std::int32_t right)
{
    constexpr Position mask = DriverCallbackSourceInterface::kOne - 1;
    for (std::int32_t frame = 0; frame < count; ++frame)
    {
        // Worked out from the frame number instead of being added up, so no pass of the loop
        // depends on the one before.
        const Position position = start + frame * step;
        const Position index = position >> 14;
        const std::int32_t fraction = static_cast<std::int32_t>(position & mask);
        const std::uint8_t* at = work + index * Channels * kSampleBytes;
        const std::int32_t a0 = LoadSample(at);
        const std::int32_t b0 = LoadSample(at + Channels * kSampleBytes);
        const std::int32_t x0 = a0 + ((fraction * (b0 - a0)) >> 14);
        if constexpr (Channels == 1)
        {
            mix[2 * frame] += (x0 * left) >> 14;
            mix[2 * frame + 1] += (x0 * right) >> 14;
        }
        else
        {
            // Stereo frames lie as left, right, next left, next right, so the right neighbour is
            // three samples on. Both channels are scaled with `left`, the single gain of a stereo
            // source.
            const std::int32_t a1 = LoadSample(at + kSampleBytes);
            const std::int32_t b1 = LoadSample(at + 3 * kSampleBytes);
            mix[2 * frame] += (x0 * left) >> 14;
            mix[2 * frame + 1] += ((a1 + ((fraction * (b1 - a1)) >> 14)) * left) >> 14;
        }
    }
}

#if defined(__SSE2__)
// The steady 16-bit case with SSE2, which every x86-64 has. Interpolation is written as one
// multiply-add of the sample pair (a, b) with the weights (16384 - f, f): 16384a + f(b - a), whose
// arithmetic shift by 14 is exactly a + ((f(b - a)) >> 14) as the plain loop computes it; every
// term fits in 16 bits and the sum in 32. The interpolated sample lies between a and b, so it
// too fits in 16 bits, and the gain multiply is a multiply-add with (gain, 0). Results are the
// plain loop's, bit for bit; the gains must fit in 16 bits and positions in 32.
inline std::uint32_t InterpolationWeights(std::int32_t position)
{
    // For a fraction of 4096 the low half is 12288 and the high half 4096, the weights of the
    // sample and its neighbour. The largest weight, 16384, still fits in a signed 16-bit half.
    const std::int32_t fraction = position & (kOne - 1);
    return static_cast<std::uint32_t>(kOne - fraction) | (static_cast<std::uint32_t>(fraction) << 16);
}

inline __m128i LoadWord32(const std::uint8_t* at)
{
    // Four bytes are two neighbouring mono samples, the pair (a, b) that the weights apply to. The
    // copy allows any alignment.
    std::int32_t value;
    std::memcpy(&value, at, sizeof(value));
    return _mm_cvtsi32_si128(value);
}

// Adds `(x * gain) >> 14` for four 32-bit x holding 16-bit values; gains are (g, 0) pairs.
inline void AddScaled(std::int32_t* mix, __m128i x, __m128i gains)
{
    const __m128i low16 = _mm_and_si128(x, _mm_set1_epi32(0xFFFF));
    // The multiply-add treats the halves as signed 16-bit numbers and adds the two products; with
    // a gain half of 0 only x * gain is left.
    const __m128i scaled = _mm_srai_epi32(_mm_madd_epi16(low16, gains), 14);
    __m128i* to = reinterpret_cast<__m128i*>(mix);
    _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(to), scaled));
}

// Returns the frames done; the caller finishes the rest with the plain loop.
template <int Channels>
std::int32_t InterpolateSteadySse2(std::int32_t* mix, const std::uint8_t* work, std::int32_t count,
                                   std::int32_t start, std::int32_t step, std::int32_t left, std::int32_t right)
{
    // Each lane has the gain in its low half and 0 in its high half. Lanes alternate left and
    // right, like the accumulator.
    const __m128i gains = _mm_setr_epi32(left & 0xFFFF, right & 0xFFFF, left & 0xFFFF, right & 0xFFFF);
    std::int32_t frame = 0;
    if constexpr (Channels == 2)
    {
        if (count < 2)
            return 0;
        // The weights come from the positions kept in a vector, [p0 p0 p1 p1], rather than
        // worked out in general registers and moved over one by one: the same bits, as
        // InterpolationWeights gives them, for half the instructions of a step. The positions
        // of every frame here fit in 32 bits, so do two steps.
        __m128i positions = _mm_setr_epi32(start, start, start + step, start + step);
        const __m128i advance = _mm_set1_epi32(2 * step);
        const __m128i fractionMask = _mm_set1_epi32(kOne - 1);
        const __m128i one = _mm_set1_epi32(kOne);
        for (; frame + 2 <= count; frame += 2)
        {
            const std::int32_t p0 = start + frame * step;
            const std::int32_t p1 = p0 + step;
            // [La Ra Lb Rb] of each frame, then the pairs regrouped as [La Lb Ra Rb].
            const __m128i f0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(work + (p0 >> 14) * 4));
            const __m128i f1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(work + (p1 >> 14) * 4));
            __m128i pairs = _mm_unpacklo_epi64(f0, f1);
            pairs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pairs, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
            const __m128i fraction = _mm_and_si128(positions, fractionMask);
            const __m128i weights = _mm_or_si128(_mm_sub_epi32(one, fraction), _mm_slli_epi32(fraction, 16));
            positions = _mm_add_epi32(positions, advance);
            AddScaled(mix + 2 * frame, _mm_srai_epi32(_mm_madd_epi16(pairs, weights), 14), gains);
        }
    }
    else
    {
        for (; frame + 4 <= count; frame += 4)
        {
            std::int32_t p[4];
            __m128i pair[4];
            // The four positions may lie any distance apart, so each sample pair is fetched on its
            // own and then joined into one vector.
            for (int k = 0; k < 4; ++k)
            {
                p[k] = start + (frame + k) * step;
                pair[k] = LoadWord32(work + (p[k] >> 14) * 2);
            }
            const __m128i pairs =
                _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair[0], pair[1]), _mm_unpacklo_epi32(pair[2], pair[3]));
            const __m128i weights =
                _mm_setr_epi32(static_cast<int>(InterpolationWeights(p[0])), static_cast<int>(InterpolationWeights(p[1])),
                               static_cast<int>(InterpolationWeights(p[2])), static_cast<int>(InterpolationWeights(p[3])));
            const __m128i x = _mm_srai_epi32(_mm_madd_epi16(pairs, weights), 14);
            // A mono value goes to both sides: the low half gives x0 x0 x1 x1 for two output
            // frames, the high half x2 x2 x3 x3 for the next two.
            AddScaled(mix + 2 * frame, _mm_unpacklo_epi32(x, x), gains);
            AddScaled(mix + 2 * frame + 4, _mm_unpackhi_epi32(x, x), gains);
        }
    }
    // Only full groups are done: a mono count of 7 returns 4 and leaves 3.
    return frame;
}
#endif

template <int Channels>
void InterpolateFrames(std::int32_t* mix, const std::uint8_t* work, std::int32_t count, std::int64_t startFraction,
                       std::int64_t step, std::int32_t* gain, std::int32_t* slope, bool active, std::int32_t fadeStart,
                       std::int32_t fadeLength, std::int32_t rampLength)
{
    constexpr int Gains = Channels == 1 ? 2 : 1;
    if (!active)
    {
        const std::int32_t left = gain[0];
        // For mono this is gain[1]; for stereo it is gain[0] again, because BeginRamp sets only
        // one entry there.
        const std::int32_t right = gain[Gains - 1];
        // Tests that the position just after the last frame fits in 32 bits. From 0 with a step of
        // 2.0 (32768), 65535 frames fit and 65536 do not.
        if (startFraction + step * count <= INT32_MAX)
        {
            std::int32_t done = 0;
#if defined(__SSE2__)
            if (FitsInt16(left) && FitsInt16(right))
                    done = InterpolateSteadySse2<Channels>(mix, work, count, static_cast<std::int32_t>(startFraction),
                                                           static_cast<std::int32_t>(step), left, right);
#endif
            // Finishes what the vector loop left, or does everything if it did not run. The
            // accumulator pointer moves by the finished frames but the work pointer does not, as
            // positions count from the start of the block.
            InterpolateSteady<Channels, std::int32_t>(
                mix + 2 * done, work, count - done, static_cast<std::int32_t>(startFraction + step * done),
                static_cast<std::int32_t>(step), left, right);
        }
        else
            InterpolateSteady<Channels, std::int64_t>(mix, work, count, startFraction, step, left, right);
        return;
    }
    std::int64_t position = startFraction;
    for (std::int32_t frame = 0; frame < count; ++frame, position += step)
    {
        // This path is for changing gains: they step once per output frame, so a ramp lasts the
        // same number of output frames at any pitch.
        StepGains<Gains>(gain, slope, frame, fadeStart, fadeLength, rampLength);
        if constexpr (Channels == 1)
        {
            const std::int32_t x = Interpolate<1>(work, position, 0);
            mix[2 * frame] += (x * gain[0]) >> 14;
            mix[2 * frame + 1] += (x * gain[1]) >> 14;
        }
        else
        {
            mix[2 * frame] += (Interpolate<2>(work, position, 0) * gain[0]) >> 14;
            mix[2 * frame + 1] += (Interpolate<2>(work, position, 1) * gain[0]) >> 14;
        }
    }
}

} // namespace

// Mixes at a step other than 1.0. The source data for the whole fill is first gathered into one
// block, so that interpolation can read across slot borders. Then the number of output frames this
// data covers is worked out, and those frames are mixed with the gain ramp.
void DriverCallbackSourceInterface::FillInterpolated(std::int32_t* mix, std::int32_t frames, int channels,
                                                     MixerScratch& scratch)
{
    const std::int64_t step = m_step;
    const std::int64_t fb = m_frameBytes;
    // For 512 frames at a step of 16724 this is 522 + 3 = 525. The extra frames cover the fraction
    // the block starts at, the rounding down and the neighbour of the last frame.
    const std::int64_t wantedFrames = ((step * frames) >> 14) + 3;
    // Two spare frames past the gathered data: the neighbours that interpolation reads at the end.
    const std::int64_t workBytes = (wantedFrames + 2) * 4;
    // A source that cannot get its scratch memory is put out of use, so later fills skip it; Reset
    // makes it ready again.
    if (workBytes > INT32_MAX || !scratch.Grow(workBytes))
    {
        m_state = TAMBER_SOURCE_UNUSABLE;
        return;
    }
    std::uint8_t* work = static_cast<std::uint8_t*>(scratch.block);
    // Has to be read before GetWorkData, which moves the queue on and replaces the fraction. It
    // says where between the first two gathered frames the output starts.
    const std::int64_t startFraction = m_buffers[m_readIndex].fraction;
    const std::int64_t copied = GetWorkData(work, wantedFrames * fb, step * frames);
    const std::int64_t copiedFrames = copied / fb;
    std::uint8_t* tail = work + copiedFrames * fb;
    // Repeating the last frame lets interpolation at the end hold its level instead of reading
    // stale scratch data. With nothing gathered there is no frame to repeat, so zeros are used.
    for (int spare = 0; spare < 2; ++spare)
    {
        if (copiedFrames > 0)
            std::memcpy(tail + spare * fb, tail - fb, static_cast<std::size_t>(fb));
        else
            std::memset(tail + spare * fb, 0, static_cast<std::size_t>(fb));
    }

    // The output frames that the gathered data lasts for: 300 source frames at a step of 16724
    // give 293. When that falls short of the fill, one more is taken off to allow for the starting
    // fraction, leaving 292.
    std::int64_t available = copiedFrames * kOne / step;
    std::int32_t count = frames;
    if (available < frames)
    {
        available -= 1;
        count = available > 0 ? static_cast<std::int32_t>(available) : 0;
    }

    const int gains = channels == 1 ? 2 : 1;
    std::int32_t targets[2];
    ComputeTargetGains(targets[0], targets[1]);
    Ramp ramp;
    // A count below `frames` tells BeginRamp that the queue ends here, so the fade finishes at the
    // last frame that is mixed.
    BeginRamp(ramp, frames, count < frames ? count : frames, targets, gains);

    // A stereo source at a steady gain of 0 would only add zeros. The mixing is skipped, but the
    // queue has already moved on, so playback keeps its time while muted.
    const bool silent = channels == 2 && !ramp.active && ramp.gain[0] == 0;
    if (!silent)
    {
        auto interpolateFrames = channels == 1 ? &InterpolateFrames<1> : &InterpolateFrames<2>;
        interpolateFrames(mix, work, count, startFraction, step, ramp.gain, ramp.slope, ramp.active, ramp.fadeStart,
                          ramp.fadeLength, ramp.rampLength);
    }
    EndRamp(ramp, targets, gains);
}

} // namespace tamber
