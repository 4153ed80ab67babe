/*
 * Keeps the latest motion sample and turns it into angle changes per frame, raw and smoothed.
 * Samples overwrite the current angles through moved; update then calls clear, which stores each
 * change in a ring of four, makes the current angles the new reference and recomputes the smoothed
 * values. The raw changes therefore have to be read before the frame step, the smoothed ones after
 * it.
 */
#include "game/app/Gyroscope.h"

#include "game/app/Application.h"

GyroscopeBase::GyroscopeBase()
    : m_x(0.0f), m_y(0.0f), m_z(0.0f), m_dx(0.0f), m_dy(0.0f), m_dz(0.0f), m_previousX(0.0f), m_previousY(0.0f),
      m_previousZ(0.0f), m_roll(0.0f), m_previousRoll(0.0f), m_pitch(0.0f), m_previousPitch(0.0f), m_yaw(0.0f),
      m_previousYaw(0.0f), m_smoothedRoll(0.0f), m_smoothedPitch(0.0f), m_smoothedYaw(0.0f), m_rollHistory(),
      m_pitchHistory(), m_yawHistory(), m_slot(0)
{
    // This step over zeroed members moves m_slot to 1, so the first frame writes there.
    clear();
}

GyroscopeBase::~GyroscopeBase() {}

void GyroscopeBase::moved(float x, float y, float z, float pitch, float roll, float yaw)
{
    m_dx = x - m_x;
    m_dy = y - m_y;
    m_dz = z - m_z;
    m_previousX = m_x;
    m_previousY = m_y;
    m_previousZ = m_z;
    m_x = x;
    m_y = y;
    m_z = z;
    m_pitch = pitch;
    m_roll = roll;
    m_yaw = yaw;
}

void GyroscopeBase::update(int) { clear(); }

void GyroscopeBase::clear()
{
    m_previousX = m_x;
    m_previousY = m_y;
    m_previousZ = m_z;

    // Must come before the previous angles are overwritten, or each change would be zero.
    m_rollHistory[m_slot] = GetAngleDeltaRad(m_previousRoll, m_roll);
    m_pitchHistory[m_slot] = GetAngleDeltaRad(m_previousPitch, m_pitch);
    m_yawHistory[m_slot] = GetAngleDeltaRad(m_previousYaw, m_yaw);

    m_previousRoll = m_roll;
    m_previousPitch = m_pitch;
    m_previousYaw = m_yaw;

    m_slot = (m_slot + 1) % 4;

    m_smoothedRoll = getSmoothValue(m_rollHistory);
    m_smoothedPitch = getSmoothValue(m_pitchHistory);
    m_smoothedYaw = getSmoothValue(m_yawHistory);
}

float GyroscopeBase::getDRoll() const { return GetAngleDeltaRad(m_previousRoll, m_roll); }

float GyroscopeBase::getDPitch() const { return GetAngleDeltaRad(m_previousPitch, m_pitch); }

float GyroscopeBase::getDYaw() const { return GetAngleDeltaRad(m_previousYaw, m_yaw); }

float GyroscopeBase::getSmoothValue(const float* four)
{
    // The weights add up to 16, so four equal changes of 0.2 give 0.2.
    return (four[0] + 3.0f * four[1] + 5.0f * four[2] + 7.0f * four[3]) / 16.0f;
}
