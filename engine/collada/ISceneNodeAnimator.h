#pragma once
// An animator that applies animation tracks to the nodes it is bound to.

#include "engine/core/IReferenceCounted.h"
#include "engine/io/IAttributeExchangingObject.h"

namespace korin {
namespace collada {

// One counter however many counted interfaces an animator implements: the base is virtual.
// Counter 1 at construction.
class ISceneNodeAnimator : public virtual io::IAttributeExchangingObject, public IObject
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
