/*
 * Keeps the latest tilt sample, the one before it and the extremes on each axis: moved takes a
 * sample in, and update makes the current sample the previous one.
 */
#include "game/app/Accelerometer.h"

#include <algorithm>

AccelerometerBase::AccelerometerBase()
    : m_x(0.0f), m_y(0.0f), m_z(0.0f), m_previousX(0.0f), m_previousY(0.0f), m_previousZ(0.0f), m_minX(0.0f),
      m_minY(0.0f), m_minZ(0.0f), m_maxX(0.0f), m_maxY(0.0f), m_maxZ(0.0f)
{
}

AccelerometerBase::~AccelerometerBase() {}

void AccelerometerBase::moved(float x, float y, float z)
{
    m_x = x;
    m_y = y;
    m_z = z;
    // The extremes start at 0, so samples of 0.2 and 0.5 leave the minimum at 0.
    m_minX = std::min(m_minX, x);
    m_minY = std::min(m_minY, y);
    m_minZ = std::min(m_minZ, z);
    m_maxX = std::max(m_maxX, x);
    m_maxY = std::max(m_maxY, y);
    m_maxZ = std::max(m_maxZ, z);
    _calcAngles();
}

void AccelerometerBase::update(int) { clear(); }

void AccelerometerBase::clear()
{
    m_previousX = m_x;
    m_previousY = m_y;
    m_previousZ = m_z;
}

// Negated before the base stores it, so the extremes are in the flipped axes too.
void AccelerometerIPhone::moved(float x, float y, float z) { AccelerometerBase::moved(-x, -y, -z); }

AccelerometerWin32::AccelerometerWin32() : m_wide(false) {}

void AccelerometerWin32::setWide(bool wide)
{
    if (wide)
        moved(-0.5f, 0.0f, 0.0f);
    else
        moved(0.0f, -0.5f, 0.0f);
    m_wide = wide;
}

bool AccelerometerWin32::onEvent(const korin::SEvent&) { return false; }
