/*
 * Passes clip selection on to an optional timeline controller, on which the animator holds one
 * counted reference; with none set, selecting a clip does nothing.
 */
#include "engine/scene/ISceneNodeAnimator.h"

#include "engine/scene/ITimelineController.h"

namespace korin {
namespace scene {

ISceneNodeAnimator::~ISceneNodeAnimator()
{
    if (TimelineCtrl)
        TimelineCtrl->drop();
}

void ISceneNodeAnimator::setAnimationClip(int index)
{
    if (TimelineCtrl)
        TimelineCtrl->setClip(index);
}

void ISceneNodeAnimator::setAnimationClip(const char* name)
{
    if (TimelineCtrl)
        TimelineCtrl->setClip(name);
}

int ISceneNodeAnimator::getAnimationClipIndex(const char* name) const
{
    // A controller also answers −1 for an unknown name, so callers cannot tell the two cases
    // apart.
    return TimelineCtrl ? TimelineCtrl->getClipIndex(name) : -1;
}

void ISceneNodeAnimator::setTimelineCtrl(ITimelineController* controller)
{
    if (controller)
        controller->grab();
    if (TimelineCtrl)
        TimelineCtrl->drop();
    TimelineCtrl = controller;
}

} // namespace scene
} // namespace korin
