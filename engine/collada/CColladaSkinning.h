#pragma once
// The arithmetic every skin technique shares, over plain arrays so that it does not depend on
// where the skin's data lives: the skinning matrices (joint × inverse bind × bind shape), the
// bounding box of a skin's joints and the CPU deformation of positions and normals.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/core/dual_quaternion.h"
#include "engine/core/matrix4.h"
#include "engine/core/vector4d.h"
#include "engine/video/ITexture.h"

namespace korin {
namespace scene {
class ISceneNode;
}
namespace video {
class CVertexStreams;
}
} // namespace korin

namespace korin {
namespace collada {

// Out-of-date bits of a skin's cache.
enum E_SKIN_CACHE_DIRTY : std::uint32_t
{
    ESCD_SKINNING_MATRICES = 0x1,
    ESCD_DUAL_QUATERNIONS = 0x2,
    ESCD_BONE_TEXTURE = 0x4,
    ESCD_BOUNDING_BOX = 0x8,
    ESCD_JOINT_POINTERS = 0x10000
};

// What a skin's techniques compute at most once per animation tick, shared by all of them.
struct SSkinCache
{
    std::uint32_t DirtyFlags = 0xFFFFFFFFu;
    // Per joint: joint × inverse bind × bind shape.
    std::vector<core::CMatrix4<float>> SkinningMatrices;
    // Per joint the address of its node's absolute transformation; null when not found.
    std::vector<const core::CMatrix4<float>*> JointTransformations;
    // Per joint the skinning matrix as a dual quaternion, for the quaternion technique.
    std::vector<core::dual_quaternion> DualQuaternions;
    // One row of four texels per joint, for the texture technique; the skin's own.
    boost::intrusive_ptr<video::ITexture> BoneTexture;
    // A missing joint is logged once per skin.
    bool NullJointLogged = false;
};

namespace detail {

// Finds each joint's node by scope id under `root` and stores the address of its absolute
// transformation (null when there is none), only when the joint pointers are dirty; clears
// that bit.
void lookUpJoints(scene::ISceneNode* root, const std::vector<const char*>& jointIds, SSkinCache& cache);

// Affine product X × Y (Y applied first); the result has no identity mark.
core::CMatrix4<float> multiplyAffine(const float* x, const float* y);

// One skinning matrix per joint: joint × inverse bind (16 floats per joint) × bind shape. A
// joint carrying the identity mark contributes its inverse bind matrix alone. A missing joint
// (null) is taken as the identity; `nullJointLogged` keeps the log line to one per skin.
void computeSkinningMatrices(const std::vector<const core::CMatrix4<float>*>& joints,
    const float* inverseBindMatrices, const float* bindShapeMatrix,
    std::vector<core::CMatrix4<float>>& out, bool& nullJointLogged);

// World-space box of the joints: their translations when there are no joint boxes
// (`boxes` null), else the two stored corners of each joint's box (six floats: minimum,
// maximum) moved by the joint. Every joint counts, however many there are; missing joints are
// skipped.
core::aabbox3d<float> computeJointBoundingBox(const std::vector<const core::CMatrix4<float>*>& joints,
    const float* boxes);

// Where the deformation reads and writes. Positions and normals are three floats per vertex at
// the given byte strides; normals are deformed only when both normal pointers are set.
struct SSkinningArrays
{
    const std::uint8_t* SourcePositions = nullptr;
    std::uint32_t SourcePositionStride = 12;
    const std::uint8_t* SourceNormals = nullptr;
    std::uint32_t SourceNormalStride = 12;
    std::uint8_t* Positions = nullptr;
    std::uint32_t PositionStride = 12;
    std::uint8_t* Normals = nullptr;
    std::uint32_t NormalStride = 12;
    // Per vertex four joint-index bytes then `WeightsPerVertex` floats.
    const std::uint8_t* Influences = nullptr;
    std::uint8_t WeightsPerVertex = 0;
};

// Deforms `count` vertices: each is the sum of weight × (skinning matrix applied to the source
// point) over its influences, stopping at the first zero weight (a first weight of zero puts
// the vertex at the origin). Weights are not renormalised. At most four influences are read
// (the record holds four joint indexes); a joint index at or above the matrix count is skipped.
void skinVertices(const SSkinningArrays& arrays, std::uint32_t count,
    const std::vector<core::CMatrix4<float>>& matrices);

// Deforms vertices [first, end) of the source's Position (and Normal) streams into the
// proxy's, reading the influences through the proxy's SkinIndices stream. Normals are deformed
// only when the source's Normal stream and the proxy's both have storage. False, with nothing
// written, when a needed stream has no buffer or cannot be mapped, or is not three floats.
bool skinStreams(const video::CVertexStreams& source, video::CVertexStreams& proxy, std::uint32_t first,
    std::uint32_t end, std::uint8_t weightsPerVertex, const std::vector<core::CMatrix4<float>>& matrices);

// The rigid transformation of an affine matrix as a dual quaternion: the rotation of its 3 × 3
// part (normalised unless its length is exactly 1) and half its translation times it.
core::dual_quaternion dualQuaternionOf(const core::CMatrix4<float>& m);

// Component k is 1 when a vertex has more than k weights, else 0.
core::vector4d<float> weightMaskOf(std::uint32_t weightsPerVertex);

// Texels of the bone texture for `joints` joints (four each): rounded up to a power of two
// unless the driver takes other sizes; at least 1.
std::uint32_t boneTextureWidth(std::uint32_t joints, bool nonPowerOfTwo);

// Writes the rows of each matrix as four RGBA float texels, joint after joint.
void writeBoneTexels(float* texels, const std::vector<core::CMatrix4<float>>& matrices);

} // namespace detail
} // namespace collada
} // namespace korin
