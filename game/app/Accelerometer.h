#pragma once
// The tilt sensor. Samples arrive through `moved` from a platform layer that has motion
// sensors; the application steps it once per frame. Nothing reads it.

#include "engine/core/IEventReceiver.h"

class AccelerometerBase
{
public:
    AccelerometerBase();
    virtual ~AccelerometerBase();

    // Stores the sample as the current one and widens the per-axis extremes with it.
    virtual void moved(float x, float y, float z);

    // One frame (the time is not used): the current sample becomes the previous one.
    void update(int time);
    void clear();

    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetZ() const { return m_z; }
    float GetPreviousX() const { return m_previousX; }
    float GetPreviousY() const { return m_previousY; }
    float GetPreviousZ() const { return m_previousZ; }

protected:
    // Angles are not derived from the samples.
    void _calcAngles() {}

    float m_x, m_y, m_z;
    float m_previousX, m_previousY, m_previousZ;
    float m_minX, m_minY, m_minZ;
    float m_maxX, m_maxY, m_maxZ;
};

// The variant the application creates: the sensor's axes point the other way.
class AccelerometerIPhone : public AccelerometerBase
{
public:
    void moved(float x, float y, float z) override;
};

// A desktop variant that fakes a held tablet. The application does not create it.
class AccelerometerWin32 : public AccelerometerBase, public korin::IEventReceiver
{
public:
    AccelerometerWin32();

    // Feeds the sample of a tablet held wide (−0.5, 0, 0) or tall (0, −0.5, 0).
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    bool onEvent(const korin::SEvent& event) override;

private:
    bool m_wide;
};
