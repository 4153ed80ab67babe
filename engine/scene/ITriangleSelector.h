#pragma once
// The collision geometry of a node. Nodes only hold and hand on their selector here; the
// triangle queries come with the collision code.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace scene {

// Counter 1 at construction; released with drop.
class ITriangleSelector : public virtual IReferenceCounted
{
};

} // namespace scene
} // namespace korin
