/*
 * Finds where rays and moving ellipsoids meet a selector's triangles, converts between screen
 * pixels and world space, and picks scene nodes under a ray. Both geometry searches go through
 * queryBox, which overwrites one shared scratch array, so its triangles hold only until the next
 * query and one object must not serve two threads at once. An ellipsoid move runs collideWithWorld
 * for the velocity and again for gravity; each step tests the queried triangles, then slides along
 * the contact by calling itself. Screen picking builds a world ray from the camera's frustum and
 * walks the node tree with it.
 */
#include "engine/scene/CSceneCollisionManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/scene/CSceneManager.h"
#include "engine/scene/CTriangleSelector.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ITriangleSelector.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

namespace {

using Vector = core::vector3d<float>;
using Triangle = core::triangle3d<float>;

// The parameter is a copy, so normalizing it in place leaves the caller's vector alone.
Vector normalized(Vector v)
{
    v.normalize();
    return v;
}

// The box of the two points.
core::aabbox3d<float> boxOf(const Vector& a, const Vector& b)
{
    // Starts as the single point a and grows, so the two points may come in any order.
    core::aabbox3d<float> box(a);
    box.addInternalPoint(b);
    return box;
}

// The squared distance from p to the triangle's bounding box: no point of the triangle is
// nearer, so a triangle whose bound is not below the nearest hit cannot beat it.
float lowerBoundDistanceSq(const Triangle& t, const Vector& p)
{
    core::aabbox3d<float> box(t.pointA);
    box.addInternalPoint(t.pointB);
    box.addInternalPoint(t.pointC);
    // Gap between v and the interval lo..hi, zero inside it. For 2..5, v = 1 gives 1, v = 7 gives
    // 2 and v = 3 gives 0.
    const auto axis = [](float v, float lo, float hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0f; };
    const float dx = axis(p.X, box.MinEdge.X, box.MaxEdge.X);
    const float dy = axis(p.Y, box.MinEdge.Y, box.MaxEdge.Y);
    const float dz = axis(p.Z, box.MinEdge.Z, box.MaxEdge.Z);
    return dx * dx + dy * dy + dz * dz;
}

// Unlike v < 0 this is also true for -0.0, which matters to the inside test that relies on it.
bool signBit(float v) { return std::signbit(v); }

} // namespace

CSceneCollisionManager::CSceneCollisionManager(CSceneManager* sceneManager, video::IVideoDriver* driver)
    : SceneManager(sceneManager), Driver(driver)
{
    // This reference is given back in the destructor. The scene manager is kept as a plain
    // pointer, so it has to outlive every call that uses it.
    if (Driver)
        Driver->grab();
}

CSceneCollisionManager::~CSceneCollisionManager()
{
    if (Driver)
        Driver->drop();
}

bool CSceneCollisionManager::getViewportSize(std::int32_t& width, std::int32_t& height) const
{
    // The target is looked up on each call, so results follow whichever one is current at that
    // moment. On failure width and height are left untouched.
    const video::IRenderTarget* target = Driver ? Driver->getCurrentRenderTarget() : nullptr;
    if (!target)
        return false;
    // Only the size counts: the viewport's offset is not applied.
    const core::rect<std::int32_t>& viewport = target->getViewport();
    width = viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X;
    height = viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y;
    return true;
}

// Returns how many entries at the front of ScratchTriangles belong to this query; entries after
// them are leftovers from earlier ones. The selector must not be null.
std::int32_t CSceneCollisionManager::queryBox(ITriangleSelector* selector, const core::aabbox3d<float>& box,
                                              const core::CMatrix4<float>* transform)
{
    // The scratch array grows to what the queries return rather than to the selector's whole
    // list (a level's floor holds thousands of triangles, a query near a point a few dozen): a
    // query that fills it is asked again with room for twice as many, up to every triangle.
    // It never shrinks, so switching between selectors fills no memory again.
    const std::int32_t total = selector->getTriangleCount();
    if (total <= 0)
        return 0;
    constexpr std::size_t first = 256;
    // With 5000 triangles and an empty array the first query has room for 256, then 512, 1024 and
    // so on, capped at 5000. With 100 triangles the room is 100 at once.
    std::size_t room = std::min(std::max(ScratchTriangles.size(), first), static_cast<std::size_t>(total));
    for (;;)
    {
        if (ScratchTriangles.size() < room)
            ScratchTriangles.resize(room);
        std::int32_t count = 0;
        selector->getTriangles(ScratchTriangles.data(), static_cast<std::int32_t>(room), count, box, transform);
        // A completely filled array may mean that triangles were cut off, so that count is
        // accepted only when the room already covers the selector's whole list.
        if (count < static_cast<std::int32_t>(room) || room == static_cast<std::size_t>(total))
            return count;
        room = std::min(2 * room, static_cast<std::size_t>(total));
    }
}

// ---- Ray against geometry ---------------------------------------------------------------------

bool CSceneCollisionManager::getCollisionPoint(const core::line3d<float>& ray, ITriangleSelector* selector,
                                               core::vector3d<float>& outPoint, core::triangle3d<float>& outTriangle)
{
    // The output arguments are written only when a hit is accepted, so they keep their old values
    // when the result is false.
    if (!selector)
        return false;
    const core::aabbox3d<float> box = boxOf(ray.start, ray.end);
    const std::int32_t count = queryBox(selector, box, nullptr);

    // The line test gets a unit direction and knows nothing of the segment's ends; the length
    // checks further down limit the hit to the segment.
    const Vector direction = normalized(ray.getVector());
    const float lengthSq = ray.getLengthSQ();
    float nearest = FLT_MAX;
    bool found = false;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const Triangle& t = ScratchTriangles[static_cast<std::size_t>(i)];
        if (CTriangleSelector::isOutsideBox(box, t))
            continue;
        // Both sides are squared distances. Since nearest starts at FLT_MAX, nothing is skipped
        // here before the first hit.
        if (nearest <= lowerBoundDistanceSq(t, ray.start))
            continue;
        Vector hit;
        if (!t.getIntersectionWithLine(ray.start, direction, hit))
            continue;
        const float fromStart = hit.getDistanceFromSQ(ray.start);
        // A point on the line lies between the ends only if it is closer to each end than the
        // segment is long. For a segment from 0 to 10, a hit at 4 gives 16 and 36, both below 100;
        // a hit at -3 gives 9 but 169 to the far end and is dropped. Hits exactly on an end are
        // dropped too.
        if (fromStart < lengthSq && hit.getDistanceFromSQ(ray.end) < lengthSq && fromStart < nearest)
        {
            nearest = fromStart;
            outPoint = hit;
            outTriangle = t;
            found = true;
        }
    }
    return found;
}

// ---- Ellipsoid collision ----------------------------------------------------------------------

core::vector3d<float> CSceneCollisionManager::getCollisionResultPosition(
    ITriangleSelector* selector, const core::vector3d<float>& position, const core::vector3d<float>& radius,
    const core::vector3d<float>& velocity, core::triangle3d<float>& outTriangle, bool& outFalling, float slidingSpeed,
    const core::vector3d<float>& gravity)
{
    // The radii are divisors later on, so a zero in any axis ends the call here. The position
    // comes back unchanged and outTriangle and outFalling are not written.
    if (!selector || radius.X == 0 || radius.Y == 0 || radius.Z == 0)
        return position;
    return collideEllipsoidWithWorld(selector, position, radius, velocity, slidingSpeed, gravity, outTriangle,
                                     outFalling);
}

core::vector3d<float> CSceneCollisionManager::collideEllipsoidWithWorld(
    ITriangleSelector* selector, const core::vector3d<float>& position, const core::vector3d<float>& radius,
    const core::vector3d<float>& velocity, float slidingSpeed, const core::vector3d<float>& gravity,
    core::triangle3d<float>& outTriangle, bool& outFalling)
{
    if (!selector || radius.X == 0 || radius.Y == 0 || radius.Z == 0)
        return position;

    SCollisionData data;
    data.radius = radius;
    data.worldVelocity = velocity;
    data.worldPosition = position;
    data.velocity = Vector(0, 0, 0);
    data.direction = Vector(0, 0, 0);
    data.basePoint = Vector(0, 0, 0);
    data.hitPoint = Vector(0, 0, 0);
    data.hitTriangle = Triangle(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0));
    data.nearestDistance = FLT_MAX;
    data.hitCount = 0;
    data.slidingSpeed = slidingSpeed;
    data.selector = selector;

    // Division goes axis by axis: position (4, 6, 2) with radius (2, 3, 2) becomes (2, 2, 1). The
    // result stays in ellipsoid space until the return.
    Vector result = collideWithWorld(0, data, position / radius, velocity / radius);
    outFalling = false;

    if (gravity.X != 0 || gravity.Y != 0 || gravity.Z != 0)
    {
        // The gravity pass starts where the first one ended. The world-space start and
        // displacement must be renewed with it, because the triangle query box is built from them,
        // and hitCount must restart so that it speaks for gravity alone.
        data.worldPosition = result * radius;
        data.worldVelocity = gravity;
        data.hitCount = 0;
        result = collideWithWorld(0, data, result, gravity / radius);
        // Falling means that gravity met nothing at all. Without gravity the flag stays false.
        outFalling = data.hitCount == 0;
    }

    // hitCount belongs to the last pass that ran, so with gravity a wall met only by the velocity
    // pass is not reported. The stored triangle is in ellipsoid space and is scaled back here.
    if (data.hitCount != 0)
        outTriangle = Triangle(data.hitTriangle.pointA * radius, data.hitTriangle.pointB * radius,
                               data.hitTriangle.pointC * radius);
    return result * radius;
}

core::vector3d<float> CSceneCollisionManager::collideWithWorld(std::int32_t depth, SCollisionData& data,
                                                               core::vector3d<float> position,
                                                               core::vector3d<float> velocity)
{
    // The sliding speed doubles as the gap kept in front of a contact and as the shortest slide
    // worth following, measured in ellipsoid space.
    const float veryClose = data.slidingSpeed;
    // Depths 0 to 5 do work, so a pass makes at most six steps; this bounds the recursion in
    // corners where each slide meets another triangle.
    if (depth > 5)
        return position;

    // Each step clears the nearest hit but leaves hitCount alone, as that counts over the whole
    // pass.
    data.velocity = velocity;
    data.direction = normalized(velocity);
    data.basePoint = position;
    data.hitFound = false;
    data.nearestDistance = FLT_MAX;

    // The whole movement of the pass, grown by the radii: every step of the pass asks for it.
    core::aabbox3d<float> box = boxOf(data.worldPosition, data.worldPosition + data.worldVelocity);
    box.MinEdge -= data.radius;
    box.MaxEdge += data.radius;

    core::CMatrix4<float> scale(core::EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i)
        scale[static_cast<std::size_t>(i)] = 0;
    // Radii (2, 4, 2) give the factors 0.5, 0.25 and 0.5, the same division that was applied to
    // position and velocity.
    scale[0] = 1.0f / data.radius.X;
    scale[5] = 1.0f / data.radius.Y;
    scale[10] = 1.0f / data.radius.Z;
    scale[15] = 1.0f;
    // The elements were written directly, so the identity flag is cleared to match the scaling now
    // held in the matrix.
    scale.setDefinitelyIdentityMatrix(false);

    // The box stays in world units while the matrix brings the returned triangles into ellipsoid
    // space, where the sphere has radius 1.
    const std::int32_t count = queryBox(data.selector, box, &scale);
    for (std::int32_t i = 0; i < count; ++i)
        testTriangleIntersection(&data, ScratchTriangles[static_cast<std::size_t>(i)]);

    if (!data.hitFound)
        return position + velocity;

    const Vector destination = position + velocity;
    Vector newBase = position;
    // Stops veryClose short of the contact: with a hit at distance 4 and a gap of 0.5 the centre
    // moves 3.5. The hit point is pulled back by the same amount, so centre and hit point keep
    // their relation at contact and the slide normal comes out right. A contact nearer than the
    // gap leaves the centre where it is.
    if (data.nearestDistance >= veryClose)
    {
        const Vector v = normalized(velocity) * (data.nearestDistance - veryClose);
        newBase = data.basePoint + v;
        data.hitPoint -= normalized(v) * veryClose;
    }

    // The slide plane passes through the hit point at right angles to the line from there to the
    // centre. With no gap, a centre at (0, 3, 0) moving (3, -4, 0) onto the floor y = 0 stops at
    // (1.5, 1, 0) and hits (1.5, 0, 0). The destination (3, -1, 0) is projected to (3, 0, 0),
    // which leaves the slide (1.5, 0, 0).
    const Vector slideNormal = normalized(newBase - data.hitPoint);
    const Vector newDestination =
        destination - slideNormal * (slideNormal.dotProduct(destination) - slideNormal.dotProduct(data.hitPoint));
    const Vector newVelocity = newDestination - data.hitPoint;
    // A remaining slide shorter than the gap is dropped, which ends the recursion early.
    if (newVelocity.getLength() < veryClose)
        return newBase;
    return collideWithWorld(depth + 1, data, newBase, newVelocity);
}

// Looks first for a contact with the triangle's inside, and only when there is none for one with
// its corners and edges. Times run from 0 to 1 over the current step. A contact is stored in data
// only if it beats the nearest one so far, so the order of the triangles matters only for ties.
void CSceneCollisionManager::testTriangleIntersection(SCollisionData* data, const core::triangle3d<float>& triangle)
{
    const Vector& p1 = triangle.pointA;
    const Vector& p2 = triangle.pointB;
    const Vector& p3 = triangle.pointC;
    // The winding decides which side stops the sphere: corners (0,0,0), (1,0,0), (0,1,0) give the
    // normal (0,0,-1), so motion towards +z is stopped and motion towards -z passes through.
    const Vector n = normalized((p3 - p1).crossProduct(p2 - p1));

    // Only triangles facing against the motion (or edge-on to it) stop the sphere.
    if (n.dotProduct(data->direction) > 0)
        return;

    // dist is the signed distance of the sphere's centre from the plane, nv its change over the
    // full step.
    const float dist = n.dotProduct(data->basePoint) - n.dotProduct(p1);
    const float nv = n.dotProduct(data->velocity);

    bool found = false;
    float t = 1.0f;
    Vector hit;

    // Moving parallel to the plane, the distance never changes and nv cannot serve as a divisor. A
    // centre a full radius or more away can therefore be ruled out.
    if (std::fabs(nv) <= core::ROUNDING_ERROR_32)
    {
        if (std::fabs(dist) >= 1.0f)
            return;
        // Embedded in the plane: only the corners and edges can be met.
    }
    else
    {
        // The times at which the centre is one radius behind and one radius in front of the plane.
        // With dist 3 and nv -4 they are 1 and 0.5; after the swap the sphere touches the plane
        // from 0.5 to 1.
        float t0 = (-1.0f - dist) / nv;
        float t1 = (1.0f - dist) / nv;
        if (t0 > t1)
            std::swap(t0, t1);
        // The touching interval has to overlap the step, otherwise the triangle is out of reach.
        if (t0 > 1.0f || t1 < 0.0f)
            return;
        // The sphere already cuts the plane at the start, so contact counts from time 0.
        if (t0 < 0.0f)
            t0 = 0.0f;
        if (t0 > 1.0f)
            t0 = 1.0f;

        // The point of the sphere that lies one radius from the centre against the normal, at time
        // t0.
        const Vector q = data->basePoint - n + data->velocity * t0;
        const Vector a = p2 - p1;
        const Vector b = p3 - p1;
        const Vector c = q - p1;
        const float aa = a.dotProduct(a);
        const float ab = a.dotProduct(b);
        const float bb = b.dotProduct(b);
        const float ac = a.dotProduct(c);
        const float bc = b.dotProduct(c);
        // x and y are the weights of q along the two edges from p1, both multiplied by aa * bb -
        // ab * ab to save a division; z is negative when their sum stays below that factor. For
        // edges (4,0,0) and (0,4,0) and q at (1,1,0) from p1, x and y are 64 and z is 128 - 256 =
        // -128, so q is inside.
        const float x = bb * ac - ab * bc;
        const float y = aa * bc - ab * ac;
        const float z = x + y - (aa * bb - ab * ab);
        if (signBit(z) && !signBit(x) && !signBit(y))
        {
            found = true;
            t = t0;
            hit = q;
        }
    }

    if (!found)
    {
        const Vector& velocity = data->velocity;
        const Vector& base = data->basePoint;
        const float vsq = velocity.getLengthSQ();
        float root;

        // Every corner is tried against the nearest contact found so far, so that a nearer
        // corner after a farther one still wins.
        const Vector* corners[3] = {&p1, &p2, &p3};
        for (const Vector* v : corners)
        {
            const float a = vsq;
            // Solves for the time at which the centre is exactly 1 away from the corner. From the
            // origin with velocity (4,0,0) and a corner at (3,0,0), a, b, c are 16, -24, 8 and the
            // roots 0.5 and 1; at 0.5 the centre is at 2 and touches.
            const float b = 2.0f * velocity.dotProduct(base - *v);
            const float c = (*v - base).getLengthSQ() - 1.0f;
            if (getLowestRoot(a, b, c, t, &root))
            {
                t = root;
                found = true;
                hit = *v;
            }
        }

        const Vector* edges[3][2] = {{&p1, &p2}, {&p2, &p3}, {&p3, &p1}};
        for (const auto& edge : edges)
        {
            const Vector& v = *edge[0];
            const Vector e = *edge[1] - v;
            const Vector w = v - base;
            const float ee = e.getLengthSQ();
            const float ev = e.dotProduct(velocity);
            const float ew = e.dotProduct(w);
            // The same equation for the distance to the endless line through the edge, multiplied
            // by ee. Here a is zero or negative, zero when the motion runs along the edge.
            const float a = ev * ev - ee * vsq;
            const float b = ee * 2.0f * velocity.dotProduct(w) - 2.0f * ev * ew;
            const float c = ee * (1.0f - w.getLengthSQ()) + ew * ew;
            if (getLowestRoot(a, b, c, t, &root))
            {
                // Where along the edge the contact lies, 0 at its first corner and 1 at its
                // second. Outside that range the line was met beyond the edge, and t must stay as
                // it was.
                const float f = (ev * root - ew) / ee;
                if (f >= 0.0f && f <= 1.0f)
                {
                    t = root;
                    found = true;
                    hit = v + e * f;
                }
            }
        }
    }

    if (!found)
        return;
    const double vx = data->velocity.X, vy = data->velocity.Y, vz = data->velocity.Z;
    // Times of one step share the same velocity, so comparing distances orders the hits as
    // comparing times would. The caller also needs a length to subtract its gap from.
    const float distance = t * static_cast<float>(std::sqrt(vx * vx + vy * vy + vz * vz));
    if (!data->hitFound || distance < data->nearestDistance)
    {
        data->nearestDistance = distance;
        data->hitPoint = hit;
        data->hitFound = true;
        data->hitTriangle = triangle;
        // Counts each time the nearest hit is replaced, not the triangles touched; callers only
        // ask whether it is zero.
        ++data->hitCount;
    }
}

bool CSceneCollisionManager::getLowestRoot(float a, float b, float c, float maxRoot, float* root)
{
    // A negative value means the distance never comes down to the radius. With a == 0 the
    // divisions below give infinities or NaN, which fail the range checks, so the result is false.
    const float determinant = b * b - 4.0f * a * c;
    if (determinant < 0.0f)
        return false;
    const float s = std::sqrt(determinant);
    float r1 = (-b - s) / (2 * a);
    float r2 = (-b + s) / (2 * a);
    // A negative a, as the edge test passes, turns the order of the two roots around.
    if (r1 > r2)
        std::swap(r1, r2);
    if (r1 > 0 && r1 < maxRoot)
    {
        *root = r1;
        return true;
    }
    if (r2 > 0 && r2 < maxRoot)
    {
        *root = r2;
        return true;
    }
    return false;
}

// ---- Projection -------------------------------------------------------------------------------

core::line3d<float> CSceneCollisionManager::getRayFromScreenCoordinates(core::position2d<std::int32_t> pos,
                                                                       ICameraSceneNode* camera)
{
    core::line3d<float> ray;
    if (!SceneManager)
        return ray;
    if (!camera)
        camera = SceneManager->getActiveCamera();
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!camera || !getViewportSize(width, height) || width == 0 || height == 0)
        return ray;

    const SViewFrustum* frustum = camera->getViewFrustum();
    // The point shared by three frustum planes, or the origin when they do not meet in one point.
    const auto corner = [frustum](int a, int b, int c) {
        Vector p(0, 0, 0);
        if (!frustum->planes[a].getIntersectionWithPlanes(frustum->planes[b], frustum->planes[c], p))
            p = Vector(0, 0, 0);
        return p;
    };
    const Vector farLeftUp =
        corner(SViewFrustum::VF_FAR_PLANE, SViewFrustum::VF_TOP_PLANE, SViewFrustum::VF_LEFT_PLANE);
    const Vector farRightUp =
        corner(SViewFrustum::VF_FAR_PLANE, SViewFrustum::VF_TOP_PLANE, SViewFrustum::VF_RIGHT_PLANE);
    const Vector farLeftDown =
        corner(SViewFrustum::VF_FAR_PLANE, SViewFrustum::VF_BOTTOM_PLANE, SViewFrustum::VF_LEFT_PLANE);

    const Vector leftToRight = farRightUp - farLeftUp;
    const Vector upToDown = farLeftDown - farLeftUp;
    // Fractions of the viewport: in 800 x 600, pixel (400, 150) gives 0.5 and 0.25, half way
    // across and a quarter down the far plane. The zero sizes turned away above would be divisors
    // here.
    const float dx = static_cast<float>(pos.X) / static_cast<float>(width);
    const float dy = static_cast<float>(pos.Y) / static_cast<float>(height);

    ray.end = farLeftUp + leftToRight * dx + upToDown * dy;
    ray.start = frustum->cameraPosition;
    // Without perspective the rays run side by side, so the start moves by the same offset from
    // the centre as the end; at dx = dy = 0.5 it stays at the camera position.
    if (camera->isOrthogonal())
        ray.start = frustum->cameraPosition + leftToRight * (dx - 0.5f) + upToDown * (dy - 0.5f);
    return ray;
}

core::position2d<std::int32_t> CSceneCollisionManager::getScreenCoordinatesFrom3DPosition(core::vector3d<float> pos,
                                                                                           ICameraSceneNode* camera)
{
    const core::position2d<std::int32_t> missing(-1000, -1000);
    if (!SceneManager || !Driver)
        return missing;
    if (!camera)
        camera = SceneManager->getActiveCamera();
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!camera || !getViewportSize(width, height))
        return missing;

    const std::int32_t halfW = width / 2;
    const std::int32_t halfH = height / 2;

    const core::CMatrix4<float> m = camera->getProjectionMatrix() * camera->getViewMatrix();
    float v[4];
    m.transformVect(v, pos);
    // Negative w means the point is behind the camera. It gets its own value, so callers can tell
    // it from the -1000 used when there is no camera or viewport.
    if (v[3] < 0)
        return core::position2d<std::int32_t>(-10000, -10000);
    const float zDiv = v[3] == 0 ? 1.0f : 1.0f / v[3];
    // Adding 0.5 before floor rounds to the nearest pixel, and Y is subtracted because screen rows
    // count downwards. In 800 x 600, x = y = 1 with w = 2 gives 400 + 200 = 600 and 300 - 150 =
    // 150.
    return core::position2d<std::int32_t>(
        halfW + static_cast<std::int32_t>(std::floor(zDiv * (static_cast<float>(halfW) * v[0]) + 0.5f)),
        halfH - static_cast<std::int32_t>(std::floor(static_cast<float>(halfH) * (zDiv * v[1]) + 0.5f)));
}

// ---- Picking ----------------------------------------------------------------------------------

ISceneNode* CSceneCollisionManager::getSceneNodeFromScreenCoordinatesBB(core::position2d<std::int32_t> pos,
                                                                        std::int32_t idMask, bool skipDebugObjects)
{
    const core::line3d<float> ray = getRayFromScreenCoordinates(pos, nullptr);
    // A ray without length has no direction to pick along.
    if (ray.start == ray.end)
        return nullptr;
    return getSceneNodeFromRayBB(ray, idMask, skipDebugObjects, nullptr);
}

ISceneNode* CSceneCollisionManager::getSceneNodeFromRayBB(core::line3d<float> ray, std::int32_t idMask,
                                                          bool skipDebugObjects, ISceneNode* root)
{
    float best = FLT_MAX;
    ISceneNode* node = nullptr;
    // A null root stands for the whole scene. The root itself is never a result, since the search
    // tests children only.
    if (!root && SceneManager)
        root = SceneManager->getRootSceneNode();
    if (root)
        getPickedNodeBB(root, ray, idMask, skipDebugObjects, best, node);
    return node;
}

ISceneNode* CSceneCollisionManager::getSceneNodeFromCameraBB(ICameraSceneNode* camera, std::int32_t idMask,
                                                             bool skipDebugObjects)
{
    if (!camera)
        return nullptr;
    const Vector start = camera->getAbsolutePosition();
    // The ray runs through the camera's target but is as long as the far value, so nodes beyond
    // the target can be picked too.
    const Vector end = start + normalized(camera->getTarget() - start) * camera->getFarValue();
    return getSceneNodeFromRayBB(core::line3d<float>(start, end), idMask, skipDebugObjects, nullptr);
}

// Walks the tree depth first; bestDistance and bestNode are shared by all levels, so a child
// replaces its parent only when it is strictly nearer.
void CSceneCollisionManager::getPickedNodeBB(ISceneNode* root, const core::line3d<float>& ray, std::int32_t idMask,
                                             bool skipDebugObjects, float& bestDistance, ISceneNode*& bestNode)
{
    for (const ISceneNode& constChild : root->getChildren())
    {
        ISceneNode& child = const_cast<ISceneNode&>(constChild);
        // An invisible node hides its whole subtree.
        if (!child.isVisible())
            continue;
        // A mask of 0 accepts any ID, otherwise one common bit is enough: mask 6 accepts ID 3,
        // since 3 & 6 is 2. A node that fails here is only passed over itself; its children are
        // still searched.
        const bool candidate =
            (!skipDebugObjects || !child.isDebugObject()) && (idMask == 0 || (child.getID() & idMask) != 0);
        if (candidate)
        {
            // The ray is taken into the node's own space, where the bounding box is aligned to the
            // axes, instead of turning the box into the world.
            core::CMatrix4<float> toObject(child.getAbsoluteTransformation());
            // A node scaled to nothing, and everything under it, cannot be hit.
            if (!toObject.getDefinitelyIdentityMatrix() && !toObject.makeInverse())
                continue;
            core::line3d<float> objectRay = ray;
            toObject.transformVect(objectRay.start);
            toObject.transformVect(objectRay.end);
            const core::aabbox3d<float>& box = child.getBoundingBox();
            float enter;
            float leave;
            if (box.intersectsWithSegment(objectRay, enter, leave))
            {
                Vector corners[8];
                box.getEdges(corners);
                // A node is ranked by the squared distance from the ray's start to the farthest
                // corner of its box, in the node's own units. At equal scale a small box thus wins
                // over a larger one enclosing it.
                float distance = 0;
                for (const Vector& c : corners)
                {
                    const float d = c.getDistanceFromSQ(objectRay.start);
                    if (d > distance)
                        distance = d;
                }
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    bestNode = &child;
                }
            }
        }
        getPickedNodeBB(&child, ray, idMask, skipDebugObjects, bestDistance, bestNode);
    }
}

} // namespace scene
} // namespace korin
