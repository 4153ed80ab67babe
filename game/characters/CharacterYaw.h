// The yaw a soldier takes to face a point, shared by its movement and its scripted turns.
#pragma once

#include <cmath>

#include "engine/core/vector3d.h"

// The yaw that faces `to` from `from` (0 looks along +Z); `current` when both stand on the same
// spot, where no direction exists.
inline float YawToward(const korin::core::vector3d<float>& from, const korin::core::vector3d<float>& to, float current)
{
    const float dx = to.X - from.X;
    const float dz = to.Z - from.Z;
    if (dx == 0.f && dz == 0.f)
        return current;
    return std::atan2(dz, dx) - 3.14159265358979f * 0.5f;
}

// The offset (x, z) turned by the yaw θ, whose heading is (−sin θ, 0, cos θ): a point given in
// an object's frame (+Z ahead) placed in the world's axes.
inline korin::core::vector3d<float> TurnByYaw(const korin::core::vector3d<float>& v, float yaw)
{
    const float c = std::cos(yaw), s = std::sin(yaw);
    return {v.X * c - v.Z * s, v.Y, v.X * s + v.Z * c};
}
