#pragma once
// An engine object that describes itself as an attribute set and can be set up from one
// (scene nodes, animators, the scene manager). The counter comes through a virtual base, so a
// class that implements several counted interfaces still has exactly one.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace io {

class IAttributes;

class IAttributeExchangingObject : public virtual IReferenceCounted
{
public:
    // Writes the object's settings into `out`; an object with nothing to say writes nothing.
    virtual void serializeAttributes(IAttributes* out) const { (void)out; }
    // Takes the object's settings from `in`; an object with nothing to read ignores it.
    virtual void deserializeAttributes(IAttributes* in) { (void)in; }
};

} // namespace io
} // namespace korin
