/*
 * Declares the animator that resolves a node's movement against a triangle selector and applies
 * gravity to it. Settings can change between frames and take effect at the next animateNode, which
 * also keeps the position and times that the following frame is measured from.
 */
#pragma once

#include "engine/scene/ISceneNodeAnimatorCollisionResponse.h"

namespace korin {
namespace scene {

class CSceneManager;

class CSceneNodeAnimatorCollisionResponse : public ISceneNodeAnimatorCollisionResponse
{
public:
    // The gravity is given per second; it is kept per millisecond squared. The scene manager
    // and the node are not held.
    CSceneNodeAnimatorCollisionResponse(CSceneManager* manager, ITriangleSelector* world, ISceneNode* node,
                                        const core::vector3d<float>& ellipsoidRadius,
                                        const core::vector3d<float>& gravityPerSecond,
                                        const core::vector3d<float>& ellipsoidTranslation, float slidingSpeed);
    ~CSceneNodeAnimatorCollisionResponse() override;

    // Expects times from the same clock as os::Timer, which setNode and setWorld use to restart
    // the timing.
    void animateNode(ISceneNode* node, std::uint32_t timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_COLLISION_RESPONSE; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Result of the latest collision check; setWorld clears it.
    bool isFalling() const override { return Falling; }
    void setEllipsoidRadius(const core::vector3d<float>& radius) override { Radius = radius; }
    core::vector3d<float> getEllipsoidRadius() const override { return Radius; }
    // Takes the stored unit, unlike the constructor: a gravity of -10 given there reads back as
    // -0.01 and must be set here as -0.01.
    void setGravity(const core::vector3d<float>& gravity) override { Gravity = gravity; }
    core::vector3d<float> getGravity() const override { return Gravity; }
    void setEllipsoidTranslation(const core::vector3d<float>& translation) override { Translation = translation; }
    core::vector3d<float> getEllipsoidTranslation() const override { return Translation; }
    void setWorld(ITriangleSelector* world) override;
    // Adds no reference for the caller.
    ITriangleSelector* getWorld() const override { return World; }
    void setSlidingSpeed(float speed) override { SlidingSpeed = speed; }
    float getSlidingSpeed() const override { return SlidingSpeed; }

    // Also called by animateNode when it is handed a different node.
    void setNode(ISceneNode* node);
    bool getAnimateCameraTarget() const { return AnimateCameraTarget; }

private:
    core::vector3d<float> LastPosition;
    core::vector3d<float> Radius;
    core::vector3d<float> Gravity;
    // Offset from the ellipsoid's centre to the node's position.
    core::vector3d<float> Translation;
    // Reference counted; while null, animateNode leaves the node where it is.
    ITriangleSelector* World;
    ISceneNode* Object = nullptr;
    CSceneManager* SceneManager;
    std::uint32_t LastTime = 0;
    // Meaningful while Falling is true.
    std::uint32_t FallingStartTime = 0;
    float SlidingSpeed;
    bool Falling = false;
    // Guards the cast to a camera in animateNode.
    bool IsCamera = false;
    bool AnimateCameraTarget = true;
};

} // namespace scene
} // namespace korin
