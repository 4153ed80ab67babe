#pragma once
// Meshes: lists of mesh buffers with materials and a bounding box. The scene manager only
// loads, caches and hands them on here; their content comes with the mesh code.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace scene {

// Held through intrusive pointers: counter 0 at construction.
class IMesh : public IReferenceCounted
{
public:
    IMesh() : IReferenceCounted(0) {}
};

// A mesh with frames of animation.
class IAnimatedMesh : public IMesh
{
};

} // namespace scene
} // namespace korin
