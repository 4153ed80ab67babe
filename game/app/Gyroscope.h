#pragma once
// The rotation sensor. Samples arrive through `moved` from a platform layer that has motion
// sensors; the application steps it once per frame while gyroscopic aiming is on. The HUD
// reads its roll and pitch changes, in radians.

class GyroscopeBase
{
public:
    GyroscopeBase();
    virtual ~GyroscopeBase();

    virtual void moved(float x, float y, float z, float pitch, float roll, float yaw);

    // One frame (the time is not used).
    void update(int time);
    void clear();

    // The change from the previous frame's angle to the current one, the short way round.
    float getDRoll() const;
    float getDPitch() const;
    float getDYaw() const;
    // The smoothed changes computed by the last frame step.
    float getDRollSmoothed() const { return m_smoothedRoll; }
    float getDPitchSmoothed() const { return m_smoothedPitch; }
    float getDYawSmoothed() const { return m_smoothedYaw; }

    // (slot 0 + 3 × slot 1 + 5 × slot 2 + 7 × slot 3) ÷ 16. The weights belong to the slots,
    // not to the age of the entries.
    static float getSmoothValue(const float* four);

    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetZ() const { return m_z; }
    float GetDX() const { return m_dx; }
    float GetDY() const { return m_dy; }
    float GetDZ() const { return m_dz; }

protected:
    float m_x, m_y, m_z;
    float m_dx, m_dy, m_dz;
    float m_previousX, m_previousY, m_previousZ;
    float m_roll, m_previousRoll;
    float m_pitch, m_previousPitch;
    float m_yaw, m_previousYaw;
    float m_smoothedRoll, m_smoothedPitch, m_smoothedYaw;
    float m_rollHistory[4];
    float m_pitchHistory[4];
    float m_yawHistory[4];
    int m_slot;
};

// The variant the application creates.
class GyroscopeIPhone : public GyroscopeBase
{
};
