/*
 * Orbits a camera around a target point from mouse drags. onEvent records the button states and
 * cursor position; animateNode turns them into a pan, a zoom or a rotation and writes position,
 * target and up vector to the camera. Each drag remembers where it began and is previewed from the
 * stored values, which change when the drag ends. Zooming is decided first because it blocks
 * panning and rotating in the same frame.
 */
#include "engine/scene/CSceneNodeAnimatorCameraMaya.h"

#include <cmath>

#include "engine/gui/ICursorControl.h"
#include "engine/scene/ICameraSceneNode.h"

namespace korin {
namespace scene {

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;

// The corner where the side plane meets the line of the bottom and far planes; the origin when
// two of them are parallel.
core::vector3d<float> farCorner(const core::plane3d<float>& bottom, const core::plane3d<float>& far,
                                const core::plane3d<float>& side)
{
    const core::vector3d<float>& nb = bottom.Normal;
    const core::vector3d<float>& nf = far.Normal;
    const double lb = nb.getLength(), lf = nf.getLength();
    const double dot = nb.dotProduct(nf);
    // Solves n.p + D = 0 for both planes with p = nb * c0 + nf * c1. The lengths serve as squared
    // lengths, which holds for unit normals. A determinant near 0 means parallel planes.
    const double det = lb * lf - dot * dot;
    if (std::fabs(det) < 1e-8)
        return core::vector3d<float>(0, 0, 0);
    const double c0 = (dot * far.D - lf * bottom.D) / det;
    const double c1 = (dot * bottom.D - lb * far.D) / det;
    const core::vector3d<float> point = nb * static_cast<float>(c0) + nf * static_cast<float>(c1);
    const core::vector3d<float> dir = nb.crossProduct(nf);
    const float t2 = side.Normal.dotProduct(dir);
    if (t2 == 0)
        return core::vector3d<float>(0, 0, 0);
    // Slides along the common line of the two planes until the side plane's equation is met as
    // well.
    return point + dir * (-(side.Normal.dotProduct(point) + side.D) / t2);
}

// (a, b) turned by `degrees`.
void turn(float& a, float& b, double degrees)
{
    // Both results need the old a and b, hence the temporaries. For example (1, 0) turned by 90
    // becomes (0, 1).
    const double c = std::cos(degrees * DegToRad), s = std::sin(degrees * DegToRad);
    const double na = a * c - b * s, nb = a * s + b * c;
    a = static_cast<float>(na);
    b = static_cast<float>(nb);
}

// Angle of (a, b) in degrees from 0 up to 360, growing from +a towards -b: (1, -1) gives 45 and
// (1, 1) gives 315. The axes are handled first, since c would be 0 in the division when b is 0;
// (0, 0) gives 0.
double angleOf(double a, double b)
{
    if (b == 0)
        return a < 0 ? 180 : 0;
    if (a == 0)
        return b < 0 ? 90 : 270;
    const double c = b / std::sqrt(a * a + b * b);
    const double t = std::atan(std::sqrt(1 - c * c) / c) * RadToDeg;
    if (a > 0 && b > 0)
        return t + 270;
    if (a > 0 && b < 0)
        return t + 90;
    if (a < 0 && b < 0)
        return 90 - t;
    return 270 - t;
}

} // namespace

CSceneNodeAnimatorCameraMaya::CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl, float rotateSpeed,
                                                           float zoomSpeed, float translateSpeed)
    : CursorControl(cursorControl), ZoomSpeed(zoomSpeed), RotateSpeed(rotateSpeed), TranslateSpeed(translateSpeed)
{
    if (CursorControl)
    {
        // Paired with the drop in the destructor. Reading the position now keeps a first drag from
        // being measured from the default 0.5, 0.5.
        CursorControl->grab();
        MousePos = CursorControl->getRelativePosition();
    }
}

CSceneNodeAnimatorCameraMaya::~CSceneNodeAnimatorCameraMaya()
{
    if (CursorControl)
        CursorControl->drop();
}

// Leaves the drag flags set, so the next animateNode treats an open drag as released and stores
// its result.
void CSceneNodeAnimatorCameraMaya::allKeysUp()
{
    for (bool& key : MouseKeys)
        key = false;
}

bool CSceneNodeAnimatorCameraMaya::onEvent(const SEvent& event)
{
    if (event.EventType != EET_POINTER_INPUT_EVENT)
        return false;
    // Codes 0 to 2 press and 3 to 5 release. Codes 1 and 4 go to index 2, codes 2 and 5 to index
    // 1. Unlisted codes change nothing but still return true.
    switch (static_cast<std::int32_t>(event.PointerInput.Event))
    {
    case 0: MouseKeys[0] = true; break;
    case 1: MouseKeys[2] = true; break;
    case 2: MouseKeys[1] = true; break;
    case 3: MouseKeys[0] = false; break;
    case 4: MouseKeys[2] = false; break;
    case 5: MouseKeys[1] = false; break;
    case 6:
        // Without a cursor control there is no relative position to read: the move is ignored.
        if (CursorControl)
            MousePos = CursorControl->getRelativePosition();
        break;
    case 7:
    case 8: return false;
    default: break;
    }
    return true;
}

// The time is unused: a drag depends on cursor distance, not on frame length.
void CSceneNodeAnimatorCameraMaya::animateNode(ISceneNode* node, std::uint32_t)
{
    if (!node || node->getType() != ESNT_CAMERA)
        return;
    ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(node);
    // Another camera brings its own target as the base for panning. For the same camera OldTarget
    // stays in charge, so a target set from elsewhere is overwritten below.
    if (OldCamera != node)
    {
        OldTarget = camera->getTarget();
        OldCamera = node;
    }
    Target = camera->getTarget();
    const SViewFrustum* frustum = camera->getViewFrustum();

    float rx = RotX, ry = RotY, zoom = CurrentZoom;

    if ((MouseKeys[0] && MouseKeys[2]) || MouseKeys[1])
    {
        if (!Zooming)
        {
            ZoomStart = MousePos;
            Zooming = true;
            zoom = CurrentZoom;
        }
        else
        {
            // Measured from the start of the drag, so nothing adds up from frame to frame. With
            // zoom 70 and speed 200, moving 0.1 to the left gives 90.
            zoom = CurrentZoom + (ZoomStart.X - MousePos.X) * ZoomSpeed;
            if (zoom < 0.1f)
                zoom = 0.1f;
        }
    }
    else
    {
        if (Zooming)
        {
            const float v = CurrentZoom + (ZoomStart.X - MousePos.X) * ZoomSpeed;
            // A negative distance is dropped, and the view returns to the zoom held before the
            // drag.
            if (!(v < 0))
                CurrentZoom = v;
            zoom = CurrentZoom;
        }
        Zooming = false;
    }

    core::vector3d<float> translate = OldTarget;
    const core::vector3d<float> up = camera->getUpVector();
    // Sideways pan axis, at right angles to the up vector and the line of sight. Pos is still the
    // position computed in the previous frame.
    core::vector3d<float> tx = up.crossProduct(Pos - Target);
    tx.normalize();
    core::vector3d<float> leftDown, rightDown;
    if (frustum)
    {
        const core::plane3d<float>* p = frustum->planes;
        leftDown = farCorner(p[SViewFrustum::VF_BOTTOM_PLANE], p[SViewFrustum::VF_FAR_PLANE],
                             p[SViewFrustum::VF_LEFT_PLANE]);
        rightDown = farCorner(p[SViewFrustum::VF_BOTTOM_PLANE], p[SViewFrustum::VF_FAR_PLANE],
                              p[SViewFrustum::VF_RIGHT_PLANE]);
    }
    // Once the camera has tipped over, up.Y is negative; swapping the operands then reverses the
    // vertical pan axis.
    const core::vector3d<float> d = up.Y > 0 ? Pos - Target : Target - Pos;
    core::vector3d<float> ty = d.crossProduct(leftDown - rightDown);
    ty.normalize();
    // Called while translate still equals OldTarget, so the whole drag offset is applied once.
    auto panned = [&]() {
        return translate + tx * ((TranslateStart.X - MousePos.X) * TranslateSpeed) +
               ty * ((TranslateStart.Y - MousePos.Y) * TranslateSpeed);
    };

    if (MouseKeys[2] && !Zooming)
    {
        if (!Translating)
        {
            TranslateStart = MousePos;
            Translating = true;
        }
        else
            translate = panned();
    }
    else
    {
        if (Translating)
        {
            // Stores the final offset; without this the target would jump back on release.
            translate = panned();
            OldTarget = translate;
        }
        Translating = false;
    }

    if (MouseKeys[0] && !Zooming)
    {
        if (!Rotating)
        {
            RotateStart = MousePos;
            Rotating = true;
            rx = RotX;
            ry = RotY;
        }
        else
        {
            // Previews in degrees. At speed -1500, moving 0.1 to the right adds 150 to rx.
            rx = RotX + (RotateStart.X - MousePos.X) * RotateSpeed;
            ry = RotY + (RotateStart.Y - MousePos.Y) * RotateSpeed;
        }
    }
    else
    {
        if (Rotating)
        {
            RotX += (RotateStart.X - MousePos.X) * RotateSpeed;
            RotY += (RotateStart.Y - MousePos.Y) * RotateSpeed;
            rx = RotX;
            ry = RotY;
        }
        Rotating = false;
    }

    Target = translate;
    // The offset starts on the X axis, is tilted by ry, then swung round Y by rx. Zoom 70 with ry
    // 0 and rx 90 gives (0, 0, 70).
    float dx = zoom, dy = 0, dz = 0;
    turn(dx, dy, ry);
    turn(dx, dz, rx);
    Pos = Target + core::vector3d<float>(dx, dy, dz);

    // Gives the up vector the same tilt and swing, keeping it at right angles to the line of
    // sight. Past a tilt of 90 its Y turns negative, which lets the camera pass over the pole.
    float ux = 0, uy = 1, uz = 0;
    turn(ux, uy, -static_cast<double>(ry));
    turn(ux, uz, static_cast<double>(rx) + 180);

    camera->setPosition(Pos);
    camera->setTarget(Target);
    camera->setUpVector(core::vector3d<float>(ux, uy, uz));
}

void CSceneNodeAnimatorCameraMaya::updateAnimationState()
{
    const core::vector3d<float> d = Pos - Target;
    RotX = static_cast<float>(angleOf(d.X, d.Z));
    // Horizontal distance from the target: the X-Z part of d turned back onto the X axis.
    const double p = d.X * std::cos(RotX * DegToRad) - d.Z * std::sin(RotX * DegToRad);
    // The minus sign undoes the reversed sense of angleOf: with d.Y equal to p it yields -315, the
    // same direction as 45.
    RotY = static_cast<float>(-angleOf(p, d.Y));
    CurrentZoom = d.getLength();
}

// Copies the cursor control and speeds; the clone starts with default angles and zoom and no drag.
ISceneNodeAnimator* CSceneNodeAnimatorCameraMaya::createClone()
{
    return new CSceneNodeAnimatorCameraMaya(CursorControl, RotateSpeed, ZoomSpeed, TranslateSpeed);
}

} // namespace scene
} // namespace korin
