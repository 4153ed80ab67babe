/*
 * Holds the arithmetic of skinning, from joint ids to deformed vertices. Ids become pointers to
 * the nodes' transforms, those are multiplied with the bind matrices, and the products are blended
 * per vertex or laid out as texels for a shader. Matrices are column-major, with the translation
 * in elements 12 to 14. Joint order ties the steps together: entry j of the ids, inverse binds,
 * boxes and matrices means the same joint, and the influence records refer to it by that number.
 */
#include "engine/collada/CColladaSkinning.h"

#include "engine/collada/CVectorView.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"

namespace korin {
namespace collada {
namespace detail {

// The cache keeps addresses of the nodes' own matrices, not copies, so later movement is seen
// without a new look-up. The pointers last only as long as the nodes: when the joints below the
// root change, the flag must be set again. An id that is null or not found leaves a null entry,
// which the later steps accept.
void lookUpJoints(scene::ISceneNode* root, const std::vector<const char*>& jointIds, SSkinCache& cache)
{
    if (!(cache.DirtyFlags & ESCD_JOINT_POINTERS))
        return;
    cache.JointTransformations.assign(jointIds.size(), nullptr);
    for (std::size_t j = 0; root && j < jointIds.size(); ++j)
    {
        const scene::ISceneNode* node = jointIds[j] ? root->getSceneNodeFromScopeID(jointIds[j]) : nullptr;
        if (node)
            cache.JointTransformations[j] = &node->getAbsoluteTransformation();
    }
    cache.DirtyFlags &= ~static_cast<std::uint32_t>(ESCD_JOINT_POINTERS);
}

// Computes x × y, taking the bottom row of both as 0 0 0 1 whatever they hold. For a shift of 2
// along X times a shift of 3, element 12 becomes 1 × 3 + 2 = 5.
core::CMatrix4<float> multiplyAffine(const float* x, const float* y)
{
    core::CMatrix4<float> r;
    for (int j = 0; j < 4; ++j)
        for (int a = 0; a < 3; ++a)
        {
            float v = x[a] * y[4 * j] + x[4 + a] * y[4 * j + 1] + x[8 + a] * y[4 * j + 2];
            // Only y's translation column has an implied 1 at the bottom, so only there does x's
            // translation enter.
            if (j == 3)
                v += x[12 + a];
            r[4 * j + a] = v;
        }
    r[3] = r[7] = r[11] = 0.0f;
    r[15] = 1.0f;
    // The elements were set one by one, so the flag is cleared by hand; code that tests it, such
    // as computeJointBoundingBox, would otherwise skip the transform.
    r.setDefinitelyIdentityMatrix(false);
    return r;
}

// Builds joint × inverse bind × bind shape, so a vertex passes through the bind shape first and
// the joint last. The inverse binds must hold 16 floats per joint. The caller keeps
// nullJointLogged, which limits the warning to one however many joints are absent or ticks pass.
void computeSkinningMatrices(const std::vector<const core::CMatrix4<float>*>& joints,
    const float* inverseBindMatrices, const float* bindShapeMatrix,
    std::vector<core::CMatrix4<float>>& out, bool& nullJointLogged)
{
    out.resize(joints.size());
    for (std::size_t j = 0; j < joints.size(); ++j)
    {
        const float* inverseBind = inverseBindMatrices + 16 * j;
        const core::CMatrix4<float>* joint = joints[j];
        if (!joint && !nullJointLogged)
        {
            os::Printer::log("Skin joint not found under its node: the identity is used.", ELL_WARNING);
            nullJointLogged = true;
        }
        core::CMatrix4<float> t;
        // For an absent or identity joint the product is the inverse bind itself, so it is copied.
        // Only the floats of t are used afterwards.
        if (!joint || joint->getDefinitelyIdentityMatrix())
            std::memcpy(t.pointer(), inverseBind, 16 * sizeof(float));
        else
            t = multiplyAffine(joint->pointer(), inverseBind);
        out[j] = multiplyAffine(t.pointer(), bindShapeMatrix);
    }
}

core::aabbox3d<float> computeJointBoundingBox(const std::vector<const core::CMatrix4<float>*>& joints,
    const float* boxes)
{
    // Starts inverted so that the first point added sets both ends; it stays that way when no
    // joint is found.
    core::aabbox3d<float> box(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (std::size_t j = 0; j < joints.size(); ++j)
    {
        const core::CMatrix4<float>* joint = joints[j];
        if (!joint)
            continue;
        if (!boxes)
        {
            // Without boxes, each joint counts only with its origin.
            box.addInternalPoint(joint->getTranslation());
            continue;
        }
        // The boxes lie in the file's bytes, not always on a float's alignment: copied as bytes
        // (a copy through the float pointer itself may assume that alignment).
        float b[6];
        // Six floats per joint, low corner then high: the box of joint 2 starts at byte 48.
        std::memcpy(b, reinterpret_cast<const unsigned char*>(boxes) + 6 * j * sizeof(float), sizeof(b));
        core::vector3d<float> lo(b[0], b[1], b[2]);
        core::vector3d<float> hi(b[3], b[4], b[5]);
        if (!joint->getDefinitelyIdentityMatrix())
        {
            joint->transformVect(lo);
            joint->transformVect(hi);
            // A rotation can swap the corners on an axis. A half turn about Z takes (0,0,0) and
            // (1,2,3) to (0,0,0) and (-1,-2,3), which are put back in order as (-1,-2,0) and
            // (0,0,3).
            core::vector3d<float> mn(std::min(lo.X, hi.X), std::min(lo.Y, hi.Y), std::min(lo.Z, hi.Z));
            core::vector3d<float> mx(std::max(lo.X, hi.X), std::max(lo.Y, hi.Y), std::max(lo.Z, hi.Z));
            lo = mn;
            hi = mx;
        }
        box.addInternalPoint(lo);
        box.addInternalPoint(hi);
    }
    return box;
}

namespace {

void read3(const std::uint8_t* p, float* v)
{
    // Copied as bytes because a vertex stream need not be aligned for floats.
    std::memcpy(v, p, 3 * sizeof(float));
}

void write3(std::uint8_t* p, const float* v)
{
    std::memcpy(p, v, 3 * sizeof(float));
}

} // namespace

namespace {

// The deformation loop, with the normal choice taken out of it.
template <bool WithNormals>
void skinLoop(const SSkinningArrays& a, std::uint32_t count, const core::CMatrix4<float>* matrices,
              std::size_t matrixCount)
{
    const std::uint32_t n = a.WeightsPerVertex;
    // The stride covers all n weights although at most four are used, as a record has four index
    // bytes. With n = 6 a record spans 28 bytes and its last two weights are passed over.
    const std::size_t stride = 4 * (std::size_t(n) + 1);
    const std::uint32_t influences = std::min<std::uint32_t>(n, 4);
    const std::uint8_t* record = a.Influences;
    for (std::uint32_t v = 0; v < count; ++v, record += stride)
    {
        float p[3];
        float nv[3] = {0, 0, 0};
        read3(a.SourcePositions + std::size_t(v) * a.SourcePositionStride, p);
        if constexpr (WithNormals)
            read3(a.SourceNormals + std::size_t(v) * a.SourceNormalStride, nv);
        float weights[4] = {0, 0, 0, 0};
        std::memcpy(weights, record + 4, sizeof(float) * influences);
        float ps[3] = {0, 0, 0};
        float ns[3] = {0, 0, 0};
        for (std::uint32_t k = 0; k < influences; ++k)
        {
            const float w = weights[k];
            // The first zero weight ends the list, so a record must place its used influences
            // first: weights 0.5, 0, 0.5 would apply only the first.
            if (w == 0.0f)
                break;
            const std::uint8_t joint = record[k];
            // A joint number without a matrix is skipped to avoid reading past the array; its
            // weight is not shared out among the others.
            if (joint >= matrixCount)
                continue;
            const float* s = matrices[joint].pointer();
            for (int r = 0; r < 3; ++r)
            {
                // Weights are applied as stored, so they should add up to 1. For x = 1, a joint
                // shifted by 4 with weight 0.25 and an unmoved one with 0.75 give 0.25 × 5 + 0.75
                // × 1 = 2. Normals leave out the translation and are not brought back to unit
                // length.
                ps[r] += w * (s[r] * p[0] + s[4 + r] * p[1] + s[8 + r] * p[2] + s[12 + r]);
                if constexpr (WithNormals)
                    ns[r] += w * (s[r] * nv[0] + s[4 + r] * nv[1] + s[8 + r] * nv[2]);
            }
        }
        write3(a.Positions + std::size_t(v) * a.PositionStride, ps);
        if constexpr (WithNormals)
            write3(a.Normals + std::size_t(v) * a.NormalStride, ns);
    }
}

} // namespace

// The choice is made once per call, which keeps the test for normals out of the per-vertex loop.
void skinVertices(const SSkinningArrays& a, std::uint32_t count, const std::vector<core::CMatrix4<float>>& matrices)
{
    if (a.SourceNormals && a.Normals)
        skinLoop<true>(a, count, matrices.data(), matrices.size());
    else
        skinLoop<false>(a, count, matrices.data(), matrices.size());
}

namespace {

// The stream of `attribute`, null when the set has none.
const video::SVertexStream* streamOf(const video::CVertexStreams& streams, video::E_VERTEX_ATTRIBUTE attribute)
{
    // The set reports an absent attribute by its end pointer, which must not be read as a stream.
    const video::SVertexStream* s = streams.getStream(attribute);
    return s == streams.end() ? nullptr : s;
}

} // namespace

// Deforms vertices first up to but excluding end. An empty range counts as success; a missing
// influence stream, an unexpected stride or a position or influence view that does not open gives
// false before anything is written.
bool skinStreams(const video::CVertexStreams& source, video::CVertexStreams& proxy, std::uint32_t first,
    std::uint32_t end, std::uint8_t weightsPerVertex, const std::vector<core::CMatrix4<float>>& matrices)
{
    if (end <= first)
        return true;
    const std::uint32_t recordBytes = 4u * (weightsPerVertex + 1u);
    const video::SVertexStream* indices = streamOf(proxy, video::EVA_SKIN_INDICES);
    if (!indices || indices->Stride != recordBytes)
        return false;
    CVectorView sourcePositions, positions, influences;
    if (!sourcePositions.open(streamOf(source, video::EVA_POSITION), first, end, false)
        || !positions.open(streamOf(proxy, video::EVA_POSITION), first, end, true)
        || !influences.openBytes(indices, first, end, recordBytes, false))
        return false;
    // Normals only when the source has them and the proxy's received storage.
    CVectorView sourceNormals, normals;
    // Failing to open either normal view does not fail the call: positions are then skinned alone.
    const bool withNormals = sourceNormals.open(streamOf(source, video::EVA_NORMAL), first, end, false)
        && normals.open(streamOf(proxy, video::EVA_NORMAL), first, end, true);
    SSkinningArrays a;
    a.SourcePositions = sourcePositions.Data;
    a.SourcePositionStride = sourcePositions.Stride;
    a.Positions = positions.Data;
    a.PositionStride = positions.Stride;
    if (withNormals)
    {
        a.SourceNormals = sourceNormals.Data;
        a.SourceNormalStride = sourceNormals.Stride;
        a.Normals = normals.Data;
        a.NormalStride = normals.Stride;
    }
    a.Influences = influences.Data;
    a.WeightsPerVertex = weightsPerVertex;
    // The views were opened at first, so the loop counts from zero: a range of 10 to 14 passes 4
    // vertices.
    skinVertices(a, end - first, matrices);
    return true;
}

// The real part is the rotation, the dual part half the product of the translation, as a
// quaternion with W = 0, and the real part. Without rotation, a shift of (2,0,0) gives a dual X of
// 1. Scale and shear have no place in this form, so the matrix should be rigid.
core::dual_quaternion dualQuaternionOf(const core::CMatrix4<float>& m)
{
    core::dual_quaternion q;
    q.Real = core::quaternion(m);
    const float x = q.Real.X, y = q.Real.Y, z = q.Real.Z, w = q.Real.W;
    const float tx = m[12], ty = m[13], tz = m[14];
    q.Dual = core::quaternion(0.5f * (w * tx + z * ty - y * tz), 0.5f * (w * ty - z * tx + x * tz),
                              0.5f * (w * tz + y * tx - x * ty), -0.5f * (x * tx + y * ty + z * tz));
    return q;
}

// One component per influence in use: n = 2 gives (1,1,0,0), and 4 or more gives ones throughout.
core::vector4d<float> weightMaskOf(std::uint32_t n)
{
    return core::vector4d<float>(n > 0 ? 1.0f : 0.0f, n > 1 ? 1.0f : 0.0f, n > 2 ? 1.0f : 0.0f, n > 3 ? 1.0f : 0.0f);
}

// Four texels per joint, and at least one so that the width is never zero. 20 joints need 80
// texels, or 128 when a power of two is required. The 64-bit count keeps the multiplication from
// wrapping, and the width is capped at 0x80000000.
std::uint32_t boneTextureWidth(std::uint32_t joints, bool nonPowerOfTwo)
{
    const std::uint64_t texels = std::max<std::uint64_t>(std::uint64_t(joints) * 4, 1);
    if (nonPowerOfTwo)
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(texels, 0x80000000u));
    std::uint64_t width = 1;
    while (width < texels && width < 0x80000000u)
        width <<= 1;
    return static_cast<std::uint32_t>(width);
}

// Each texel takes one matrix row, so the column-major elements are transposed and the translation
// lands in the fourth components. The Y shift of joint 2 goes to float 32 + 4 + 3 = 39. The caller
// provides 16 floats per matrix; texels beyond that are not touched.
void writeBoneTexels(float* texels, const std::vector<core::CMatrix4<float>>& matrices)
{
    for (std::size_t j = 0; j < matrices.size(); ++j)
    {
        const float* s = matrices[j].pointer();
        for (int r = 0; r < 4; ++r)
        {
            float* texel = texels + 16 * j + 4 * r;
            texel[0] = s[r];
            texel[1] = s[4 + r];
            texel[2] = s[8 + r];
            texel[3] = s[12 + r];
        }
    }
}

} // namespace detail
} // namespace collada
} // namespace korin
