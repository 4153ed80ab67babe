#pragma once
// What the game's camera nodes remember of the projection the game asked for: the field of
// view set through them, answered back as it was given.

class CameraProjectionCorrecter
{
protected:
    static constexpr float k_defaultFOV = 0.8975979f;

    void OnSetFOV(float fov) { m_fov = fov; }
    float GetCorrectedFOV() const { return m_fov; }

private:
    float m_fov = k_defaultFOV;
};
