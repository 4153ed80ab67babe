#pragma once
// What the blob shadows read of a level object: its position, the height of its floor and its
// bounding volume.

#include "game/world/ShadowManager.h"

class GameObject;

class GameObjectShadow : public ShadowCaster
{
public:
    explicit GameObjectShadow(const GameObject& object) : m_object(object) {}
    korin::core::vector3d<float> GetPosition() const override;
    bool GetFloorHeight(float& height) const override;
    void GetBoundingVolume(korin::core::aabbox3d<float>& box) const override;

private:
    const GameObject& m_object;
};
