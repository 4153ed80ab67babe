#pragma once
// Where loaded meshes are kept by the name they were loaded under.

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/IMesh.h"

namespace korin {
namespace scene {

// Counter 1 at construction; released with drop.
class IMeshCache : public virtual IReferenceCounted
{
public:
    // Null when no mesh was added under the name.
    virtual boost::intrusive_ptr<IAnimatedMesh> getMeshByFilename(const char* fileName) = 0;
    virtual void addMesh(const char* fileName, const boost::intrusive_ptr<IAnimatedMesh>& mesh) = 0;
};

} // namespace scene
} // namespace korin
