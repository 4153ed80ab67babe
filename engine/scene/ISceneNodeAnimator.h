#pragma once
// Everything that changes scene nodes over time: a node calls its animators from its
// per-frame walk. Clip selection goes to the animator's timeline controller, and an animator
// may react to input (a camera hands its events to its animators).

#include <cstdint>

#include "engine/core/IEventReceiver.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/io/IAttributeExchangingObject.h"

namespace korin {
namespace scene {

class ISceneNode;
class ITimelineController;

// The kind of an animator; the base and every kind without a name of its own answer
// ESNAT_UNKNOWN.
enum E_SCENE_NODE_ANIMATOR_TYPE : std::int32_t
{
    ESNAT_FLY_CIRCLE = 0,
    ESNAT_FLY_STRAIGHT = 1,
    ESNAT_FOLLOW_SPLINE = 2,
    ESNAT_ROTATION = 3,
    ESNAT_TEXTURE = 4,
    ESNAT_DELETION = 5,
    ESNAT_COLLISION_RESPONSE = 6,
    ESNAT_CAMERA_FPS = 7,
    ESNAT_CAMERA_MAYA = 8,
    ESNAT_UNKNOWN = 10
};

// Counter 1 at construction, through the virtual counted base.
class ISceneNodeAnimator : public virtual io::IAttributeExchangingObject, public IEventReceiver, public IObject
{
public:
    ISceneNodeAnimator() = default;
    ISceneNodeAnimator(const ISceneNodeAnimator&) = delete;
    ISceneNodeAnimator& operator=(const ISceneNodeAnimator&) = delete;

    // Releases the timeline controller.
    ~ISceneNodeAnimator() override;

    virtual void animateNode(ISceneNode* node, std::uint32_t timeMs) = 0;
    virtual void updateTime(std::uint32_t timeMs) { (void)timeMs; }
    // A new animator with one reference, or null when the kind cannot be copied.
    virtual ISceneNodeAnimator* createClone() = 0;
    virtual bool isEventReceiverEnabled() const { return false; }
    bool onEvent(const SEvent& event) override
    {
        (void)event;
        return false;
    }
    virtual E_SCENE_NODE_ANIMATOR_TYPE getType() const { return ESNAT_UNKNOWN; }
    virtual void onBind(ISceneNode* node) { (void)node; }
    virtual void onUnbind(ISceneNode* node) { (void)node; }

    // Forwarded to the timeline controller; without one there is no clip to select and the
    // index is −1.
    virtual void setAnimationClip(int index);
    virtual void setAnimationClip(const char* name);
    virtual int getAnimationClipIndex(const char* name) const;

    // Takes a reference on the new controller before releasing the old one, so setting the
    // held controller again keeps it alive.
    virtual void setTimelineCtrl(ITimelineController* controller);
    virtual const ITimelineController* getTimelineCtrl() const { return TimelineCtrl; }
    virtual ITimelineController* getTimelineCtrl() { return TimelineCtrl; }

    virtual float getLength() const { return 0.f; }
    virtual void computeAnimationValues(float time) { (void)time; }
    virtual void applyAnimationValues(float time) { (void)time; }

protected:
    ITimelineController* TimelineCtrl = nullptr;
};

} // namespace scene
} // namespace korin
