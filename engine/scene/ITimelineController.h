#pragma once
// The clip timeline that drives an animator's tracks. Animators forward clip selection to it;
// the timelines themselves come with the animation resources.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace scene {

class ITimelineController : public virtual IReferenceCounted
{
public:
    virtual void setClip(int index) = 0;
    virtual void setClip(const char* name) = 0;
    // −1 when no clip has the name.
    virtual int getClipIndex(const char* name) const = 0;
};

} // namespace scene
} // namespace korin
