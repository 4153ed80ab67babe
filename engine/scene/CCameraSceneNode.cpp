/*
 * Builds a camera's projection, view and frustum, and hands the two matrices to the driver. The
 * projection setters rebuild the projection at once, while a new target or up vector is only
 * stored. onRegisterSceneNode brings all of it together through recalculateMatrices: the view from
 * position, target and up, then the view-projection product and the inverse view, and last the
 * planes and box, which recalculateViewArea takes from that product. A change therefore reaches
 * the product only at the next recalculateMatrices, and render sends the matrices as last
 * computed.
 */
#include "engine/scene/CCameraSceneNode.h"

#include <atomic>
#include <cmath>

#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

namespace {

// The 72-degree default field of view and the 4:3 default aspect, as float bit patterns go.
constexpr float DefaultFovy = 1.2566371f;
constexpr float DefaultAspect = 1.3333334f;

// A camera that sits on its target has a zero view direction, which passes through here unchanged.
void normalizeUnlessZero(core::vector3d<float>& v)
{
    if (v.getLengthSQ() != 0.f)
        v.normalize();
}

} // namespace

core::CMatrix4<float> buildProjectionMatrixPerspectiveFov(float fieldOfView, float aspect, float zNear, float zFar)
{
    // Cotangent of half the vertical angle: 72 degrees gives 1 / tan(36 degrees) = 1.376, and an
    // aspect of 4/3 makes the horizontal scale 1.032. The aspect must not be 0.
    const double h = 1.0 / std::tan(fieldOfView * 0.5);
    core::CMatrix4<float> m(core::EM4CONST_NOTHING);
    float* e = m.pointer();
    for (int i = 0; i < 16; ++i)
        e[i] = 0.f;
    e[0] = static_cast<float>(h / aspect);
    e[5] = static_cast<float>(h);
    // With zNear 1 and zFar 3000 this is 1.00033 and e[14] is -1.00033: z = 1 gives 0, and z =
    // 3000 gives 3000, which the division by w makes 1. The two distances must differ.
    e[10] = zFar / (zFar - zNear);
    e[11] = 1.f;
    e[14] = -zNear * zFar / (zFar - zNear);
    return m;
}

core::CMatrix4<float> buildCameraLookAtMatrix(const core::vector3d<float>& position,
                                              const core::vector3d<float>& target,
                                              const core::vector3d<float>& up)
{
    core::vector3d<float> z = target - position;
    normalizeUnlessZero(z);
    // The operand order fixes the handedness. Looking along +z with up +y gives x = (-1, 0, 0) and
    // y = (0, 1, 0), so the matrix mirrors world space; swapping the operands would flip both x
    // and y.
    core::vector3d<float> x = z.crossProduct(up);
    normalizeUnlessZero(x);
    const core::vector3d<float> y = x.crossProduct(z);

    core::CMatrix4<float> m(core::EM4CONST_NOTHING);
    float* e = m.pointer();
    e[0] = x.X;
    e[4] = x.Y;
    e[8] = x.Z;
    e[1] = y.X;
    e[5] = y.Y;
    e[9] = y.Z;
    e[2] = z.X;
    e[6] = z.Y;
    e[10] = z.Z;
    e[3] = e[7] = e[11] = 0.f;
    // Brings the eye to the view origin: an eye at (0, 0, -10) looking at the world origin gets
    // e[14] = 10, so the target lies 10 units ahead.
    e[12] = -x.dotProduct(position);
    e[13] = -y.dotProduct(position);
    e[14] = -z.dotProduct(position);
    e[15] = 1.f;
    return m;
}

CCameraSceneNode::CCameraSceneNode(std::int32_t id, const core::vector3d<float>& position,
                                   const core::vector3d<float>& target, bool farToInfinity)
    : ICameraSceneNode(id, position), Target(target), UpVector(0, 1, 0), Magnification(0.f), Fovy(DefaultFovy),
      Aspect(DefaultAspect), ZNear(1.f), ZFar(3000.f), FarToInfinity(farToInfinity), InputReceiverEnabled(true)
{
    CCameraSceneNode::recalculateProjectionMatrix();
    setAutomaticCulling(EAC_OFF);
}

void CCameraSceneNode::stampMatrices()
{
    // Shared by every camera: a camera made where a deleted one lived never shows its stamp.
    static std::atomic<std::uint64_t> last{0};
    // fetch_add returns the old value, so the first stamp is 1. Relaxed order is enough for
    // distinct numbers but publishes nothing else to other threads.
    MatricesStamp = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The matrix is taken as given and no field is derived from it: the getters for near, far, aspect
// and field of view keep their old values, and the next setter that rebuilds the projection
// replaces this matrix.
void CCameraSceneNode::setProjectionMatrix(const core::CMatrix4<float>& projection, bool isOrthogonal)
{
    IsOrthogonal = isOrthogonal;
    ViewArea.Matrices[SViewFrustum::ETS_PROJECTION] = projection;
    stampMatrices();
}

// Moving both planes passes through an intermediate matrix. Going from 1-3000 to 5000-9000 near
// first gives a near plane beyond the far one until setFarValue follows; the second rebuild starts
// from the fields, so nothing of it remains.
void CCameraSceneNode::setNearValue(float value)
{
    ZNear = value;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarValue(float value)
{
    ZFar = value;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setAspectRatio(float aspect)
{
    // Holds until the scene manager changes or attributes are read; both replace it with the
    // render target's ratio.
    Aspect = aspect;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFOV(float fovy)
{
    Fovy = fovy;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarToInifinity(bool infinite)
{
    FarToInfinity = infinite;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setMAG(float magnification)
{
    // Matters only to the orthogonal projection, where it is half the visible height.
    Magnification = magnification;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::recalculateProjectionMatrix()
{
    core::CMatrix4<float>& p = ViewArea.Matrices[SViewFrustum::ETS_PROJECTION];
    if (isOrthogonal())
    {
        // Magnification starts at 0 and must be set before this branch runs, as w and h are
        // divisors. With 10 and an aspect of 1.5 the view is 30 wide and 20 high, so x = 15 and y
        // = 10 map to 1.
        const float w = 2.f * Magnification * Aspect;
        const float h = 2.f * Magnification;
        float* e = p.pointer();
        for (int i = 0; i < 16; ++i)
            e[i] = 0.f;
        e[0] = 2.f / w;
        e[5] = 2.f / h;
        e[10] = 1.f / (ZFar - ZNear);
        e[14] = ZNear / (ZNear - ZFar);
        e[15] = 1.f;
    }
    else if (FarToInfinity)
    {
        const double h = 1.0 / std::tan(Fovy * 0.5);
        float* e = p.pointer();
        for (int i = 0; i < 16; ++i)
            e[i] = 0.f;
        e[0] = static_cast<float>(h / Aspect);
        e[5] = static_cast<float>(h);
        // The limit of the finite matrix as the far plane recedes: depth becomes 1 - ZNear / z, so
        // with ZNear 1 a point at z = 4 gets 0.75. ZFar plays no part.
        e[10] = 1.f;
        e[11] = 1.f;
        e[14] = -ZNear;
    }
    else
        p = buildProjectionMatrixPerspectiveFov(Fovy, Aspect, ZNear, ZFar);
    p.setDefinitelyIdentityMatrix(false);
    stampMatrices();
}

void CCameraSceneNode::recalculateMatrices()
{
    const core::vector3d<float> position = getAbsolutePosition();
    // Serves only the parallel test below; the look-at function derives its own axis. Looking
    // straight down with up (0, 1, 0) gives a dot product of -1, so the local up becomes (0.5, 1,
    // 0) while UpVector keeps its value.
    core::vector3d<float> forward = Target - position;
    normalizeUnlessZero(forward);
    core::vector3d<float> up = UpVector;
    normalizeUnlessZero(up);
    // Looking straight along the up vector would leave no side axis.
    if (std::fabs(std::fabs(forward.dotProduct(up)) - 1.f) <= 1e-6f)
        up.X += 0.5f;

    core::CMatrix4<float>* m = ViewArea.Matrices;
    m[SViewFrustum::ETS_VIEW] = buildCameraLookAtMatrix(position, Target, up);
    stampMatrices();
    // The view applies first, then the projection. Both must be current here, because the frustum
    // is read from this product.
    m[SViewFrustum::ETS_VIEW_PROJECTION].setbyproduct_nocheck(m[SViewFrustum::ETS_PROJECTION], m[SViewFrustum::ETS_VIEW]);
    m[SViewFrustum::ETS_VIEW_INVERSE] = m[SViewFrustum::ETS_VIEW];
    // A view matrix that cannot be inverted stays as it is.
    m[SViewFrustum::ETS_VIEW_INVERSE].makeInverse();
    recalculateViewArea();
}

void CCameraSceneNode::recalculateViewArea()
{
    ViewArea.cameraPosition = getAbsolutePosition();

    const core::CMatrix4<float>& vp = ViewArea.Matrices[SViewFrustum::ETS_VIEW_PROJECTION];
    // Collects the four factors that turn a world point (x, y, z, 1) into clip coordinate k:
    // elements k, k + 4, k + 8 and k + 12.
    const auto row = [&vp](int k, float* out) {
        for (int c = 0; c < 4; ++c)
            out[c] = vp[4 * c + k];
    };
    float r0[4], r1[4], r2[4], r3[4];
    row(0, r0);
    row(1, r1);
    row(2, r2);
    row(3, r3);
    // Each plane is a clip condition that holds inside, such as w + x >= 0 for the left one; near
    // is z >= 0 alone, since depth starts at 0. The negative scale turns the normals outwards: for
    // a camera at the origin looking along +z with ZNear 1, the near plane is (0, 0, -1) with D =
    // 1, so z = 5 gives -4, inside.
    const auto set = [this](int plane, float a, float b, float c, float d) {
        core::plane3d<float>& p = ViewArea.planes[plane];
        p.Normal.set(a, b, c);
        p.D = d;
        // A degenerate view-projection (zero rows) gives planes of no number: it has no frustum.
        const float scale = -1.f / p.Normal.getLength();
        p.Normal *= scale;
        p.D *= scale;
    };
    set(SViewFrustum::VF_FAR_PLANE, r3[0] - r2[0], r3[1] - r2[1], r3[2] - r2[2], r3[3] - r2[3]);
    set(SViewFrustum::VF_NEAR_PLANE, r2[0], r2[1], r2[2], r2[3]);
    set(SViewFrustum::VF_LEFT_PLANE, r3[0] + r0[0], r3[1] + r0[1], r3[2] + r0[2], r3[3] + r0[3]);
    set(SViewFrustum::VF_RIGHT_PLANE, r3[0] - r0[0], r3[1] - r0[1], r3[2] - r0[2], r3[3] - r0[3]);
    set(SViewFrustum::VF_BOTTOM_PLANE, r3[0] + r1[0], r3[1] + r1[1], r3[2] + r1[2], r3[3] + r1[3]);
    set(SViewFrustum::VF_TOP_PLANE, r3[0] - r1[0], r3[1] - r1[1], r3[2] - r1[2], r3[3] - r1[3]);

    // The box starts at the eye, so it covers the whole pyramid down to its tip and not just the
    // part beyond the near plane.
    ViewArea.BoundingBox.reset(ViewArea.cameraPosition);
    const core::plane3d<float>* planes = ViewArea.planes;
    const core::plane3d<float>& farPlane = planes[SViewFrustum::VF_FAR_PLANE];
    const int sides[4][2] = {{SViewFrustum::VF_LEFT_PLANE, SViewFrustum::VF_TOP_PLANE},
                             {SViewFrustum::VF_RIGHT_PLANE, SViewFrustum::VF_TOP_PLANE},
                             {SViewFrustum::VF_LEFT_PLANE, SViewFrustum::VF_BOTTOM_PLANE},
                             {SViewFrustum::VF_RIGHT_PLANE, SViewFrustum::VF_BOTTOM_PLANE}};
    for (const auto& side : sides)
    {
        // A corner without an intersection counts as the origin.
        core::vector3d<float> corner(0, 0, 0);
        farPlane.getIntersectionWithPlanes(planes[side[0]], planes[side[1]], corner);
        ViewArea.BoundingBox.addInternalPoint(corner);
    }
}

bool CCameraSceneNode::onRegisterSceneNode()
{
    // The absolute position must be up to date by now, since the view is built from it. Inactive
    // cameras are recomputed too, which keeps their getters current.
    recalculateMatrices();
    if (SceneManager && SceneManager->getActiveCamera() == this)
        SceneManager->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), nullptr, ESNRP_CAMERA,
                                               nullptr, CSceneManager::NodeRenderingLayer);
    return true;
}

void CCameraSceneNode::render(void* renderData)
{
    (void)renderData;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    // CCoronasSceneNode::render reads both transforms back from the driver, so the camera has to
    // be rendered before it.
    driver->setTransform(video::ETS_PROJECTION, ViewArea.Matrices[SViewFrustum::ETS_PROJECTION]);
    driver->setTransform(video::ETS_VIEW, ViewArea.Matrices[SViewFrustum::ETS_VIEW]);
}

bool CCameraSceneNode::onEvent(const SEvent& event)
{
    if (!InputReceiverEnabled)
        return false;
    // The size is read again on each pass, so a list that shrinks during onEvent does not leave
    // the index past its end.
    for (std::size_t i = 0; i < Animators.size(); ++i)
    {
        ISceneNodeAnimator* animator = Animators[i];
        if (animator && animator->isEventReceiverEnabled() && animator->onEvent(event))
            return true;
    }
    return false;
}

void CCameraSceneNode::remove()
{
    // Checked before the base removal, while the node is still in the tree.
    if (SceneManager && SceneManager->getActiveCamera() == this)
        SceneManager->setActiveCamera(nullptr);
    ISceneNode::remove();
}

float CCameraSceneNode::aspectOfRenderTarget() const
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    const video::IRenderTarget* target = driver ? driver->getCurrentRenderTarget() : nullptr;
    // A target of no height is what a driver made without a window size has (the null device of
    // the level tool): its width over 0 would give the camera a projection of no number, and
    // the camera would cull everything in front of it. Such a target keeps the default aspect.
    if (target && target->getSize().Height != 0)
        return static_cast<float>(target->getSize().Width) / static_cast<float>(target->getSize().Height);
    return DefaultAspect;
}

void CCameraSceneNode::onChangedSceneManager()
{
    Aspect = aspectOfRenderTarget();
    recalculateProjectionMatrix();
    recalculateViewArea();
}

void CCameraSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    // The names must match those in deserializeAttributes. The magnification and the infinite-far
    // flag are not written here.
    out->addVector3d("Target", Target);
    out->addVector3d("UpVector", UpVector);
    out->addFloat("Fovy", Fovy);
    out->addFloat("Aspect", Aspect);
    out->addFloat("ZNear", ZNear);
    out->addFloat("ZFar", ZFar);
}

void CCameraSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    Target = in->getVector3d("Target");
    UpVector = in->getVector3d("UpVector");
    Fovy = in->getFloat("Fovy");
    // "Aspect" is written for the record only: the ratio follows the render target.
    Aspect = aspectOfRenderTarget();
    // Both distances are in place before the single rebuild, so no matrix mixes an old one with a
    // new one.
    ZNear = in->getFloat("ZNear");
    ZFar = in->getFloat("ZFar");
    recalculateProjectionMatrix();
    recalculateViewArea();
}

} // namespace scene
} // namespace korin
