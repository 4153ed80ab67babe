#pragma once
// An animator that applies the animation tracks of resource files to the nodes it is bound to.

#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace collada {

// Counter 1 at construction, through the scene animator's virtual counted base.
class ISceneNodeAnimator : public scene::ISceneNodeAnimator
{
public:
    // Whether track `track` takes part in the animation; every track does unless a kind of
    // animator switches some off.
    virtual bool isTrackEnabled(int track) const
    {
        (void)track;
        return true;
    }

    // Called when everything the animator is bound to goes away: it lets go of all its targets.
    virtual void onUnbindAll() { forceUnbindAll(); }

    // Unbinds the animator from all its targets.
    virtual void forceUnbindAll() = 0;
};

} // namespace collada
} // namespace korin
