// Screen projection of world points and the queues of debug shapes of the game's scene manager.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "engine/core/matrix4.h"
#include "engine/core/position2d.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/world/CustomSceneManager.h"

using korin::core::vector2d;
using korin::core::vector3d;

namespace {

// floor(0.5 + v): the nearest whole number, halves rounded up.
float roundHalfUp(float v)
{
    // The cast truncates toward zero, which moves a negative sum up, so that result is taken down
    // by one: -2.7 gives up = -2.2 and whole = -2, and -3 is returned. -2.5 gives exactly -2 and
    // stays there. The sum has to fit a 64-bit integer.
    const float up = v + 0.5f;
    const float whole = static_cast<float>(static_cast<std::int64_t>(up));
    return whole > up ? whole - 1.0f : whole;
}

// Truncates toward zero instead of rounding: 10.9 lands on pixel 10 and -0.5 on pixel 0.
korin::core::position2d<std::int32_t> pixel(float x, float y)
{
    return korin::core::position2d<std::int32_t>(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

// Bit for bit, as a copy compares with what it was copied from.
[[gnu::always_inline]] inline bool sameBits(const korin::core::CMatrix4<float>& a, const korin::core::CMatrix4<float>& b)
{
    // Compared as integers, a NaN equals its own copy and does not force a new product at every
    // call, while 0.0 and -0.0 count as different and merely cost one rebuild.
    std::uint32_t x[16], y[16];
    std::memcpy(x, a.pointer(), sizeof x);
    std::memcpy(y, b.pointer(), sizeof y);
    std::uint32_t differ = 0;
    for (int i = 0; i < 16; ++i)
        differ |= x[i] ^ y[i];
    return differ == 0;
}

} // namespace

// The product's fast road is GetCameraViewProjection (inline in the header): a camera that
// stamps its matrices is trusted while its stamp is the one the product was made with (stamps
// are never reused, so neither another camera nor one made where a deleted one lived shows
// it). Here the matrices of any other camera are compared at every call, read through the
// references its accessors answer (its own members), taken once per camera: a camera at
// another address or of another class is asked again.
const korin::core::CMatrix4<float>* CustomSceneManager::refreshViewProjection(
    const korin::scene::ICameraSceneNode& camera, std::uint64_t stamp) const
{
    SProjectionCache& cache = m_projectionCache;
    // Through a reference to a polymorphic class typeid answers the object's real class, so a
    // different kind of camera built at the same address is noticed.
    const std::type_info& type = typeid(camera);
    if (cache.camera != &camera || cache.cameraType != &type)
    {
        cache.camera = &camera;
        cache.cameraType = &type;
        cache.liveProjection = &camera.getProjectionMatrix();
        cache.liveView = &camera.getViewMatrix();
    }
    if (!sameBits(*cache.liveProjection, cache.projection) || !sameBits(*cache.liveView, cache.view))
    {
        // The copies are taken first and the product is made from them, so the three cached
        // matrices belong together and the next comparison tells whether the product still holds.
        cache.projection = *cache.liveProjection;
        cache.view = *cache.liveView;
        cache.product = cache.projection * cache.view;
    }
    // Stamp 0 stands for a camera without stamps; k_noStamp is stored in its place so that the
    // fast road does not take the product for current. The pointer returned leads into the cache,
    // whose contents change with a later refresh.
    cache.stamp = stamp != 0 ? stamp : SProjectionCache::k_noStamp;
    return &cache.product;
}

// Fills clip with x, y, z and w as they are before the division by w, and leaves it untouched when
// there is no product. The copy has the size of ClipVector, so that type must not outgrow four
// floats.
[[gnu::always_inline]] inline bool CustomSceneManager::clipOf(const vector3d<float>& point, float clip[4]) const
{
    const korin::core::CMatrix4<float>* product = GetCameraViewProjection();
    if (!product)
        return false;
    const ClipVector v = clipOfPoint(*product, point);
    std::memcpy(clip, &v, sizeof v);
    return true;
}

// The driver's viewport stays right while the viewport stamp stays. Without a driver the answer
// (empty) never changes, so it follows the stamp too.
const CustomSceneManager::SViewportCache& CustomSceneManager::refreshViewport() const
{
    SViewportCache& cache = m_viewportCache;
    cache.driver = CurrentDriver;
    cache.stamp = korin::video::IRenderTarget::getViewportStamp();
    cache.viewport = CurrentDriver ? CurrentDriver->getCurrentViewport() : korin::core::rect<std::int32_t>();
    // Halved as integers before the conversion: a width of 1025 gives 512.0, the same whole half
    // that GetScreenPosition works out from the corners.
    cache.halfWidth = static_cast<float>(cache.viewport.getWidth() / 2);
    cache.halfHeight = static_cast<float>(cache.viewport.getHeight() / 2);
    return cache;
}

// Answers in pixels counted from the viewport's own upper left corner, as that corner is never
// added. A point beyond the viewport's edges still returns true with coordinates outside it; on
// false, out keeps its old value.
bool CustomSceneManager::GetScreenPosition(const vector3d<float>& point, vector2d<float>& out)
{
    float clip[4];
    // The order matters: clip[3] is read only after clipOf has filled it. A negative w means the
    // point lies behind the camera, where the division would mirror it onto the screen.
    if (!CurrentDriver || !clipOf(point, clip) || clip[3] < 0)
        return false;
    // A w of exactly zero would divide by zero, so the point is then taken undivided.
    const float f = clip[3] == 0 ? 1.0f : 1.0f / clip[3];
    const korin::core::rect<std::int32_t>& viewport = GetCurrentViewport();
    const int w = (viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X) / 2;
    const int h = (viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y) / 2;
    // For an 800 by 600 viewport and clip (1, 1, z, 2), f is 0.5: X = 400 + 200 = 600 and Y = 300
    // - 150 = 150. Y is subtracted because clip space grows upward and the screen downward.
    out.X = static_cast<float>(w) + roundHalfUp(static_cast<float>(w) * clip[0] * f);
    out.Y = static_cast<float>(h) - roundHalfUp(static_cast<float>(h) * clip[1] * f);
    return true;
}

void CustomSceneManager::queueDebug(std::vector<SDebugListItem>& queue, const SDebugListItem& item)
{
    // The null driver never draws, so nothing flushes its queues: there they are capped instead
    // of growing all run. A drawing frame keeps every shape.
    const korin::video::IVideoDriver* driver = getVideoDriver();
    // A missing driver counts as unflushed too. At the cap new shapes are dropped and those queued
    // first stay.
    const bool flushed = driver && driver->getDriverType() != korin::video::EDT_NULL_DRIVER;
    if (flushed || queue.size() < k_maxDebugItems)
        queue.push_back(item);
}

// Draws the point as a cross of two lines, each 10 units long, along X and Y. It therefore takes
// two places in the 3D queue.
void CustomSceneManager::RenderDebug(const vector3d<float>& point, korin::video::SColor colour)
{
    RenderDebug(korin::core::line3d<float>(point - vector3d<float>(5, 0, 0), point + vector3d<float>(5, 0, 0)), colour);
    RenderDebug(korin::core::line3d<float>(point - vector3d<float>(0, 5, 0), point + vector3d<float>(0, 5, 0)), colour);
}

void CustomSceneManager::RenderDebug(const korin::core::aabbox3d<float>& box, korin::video::SColor colour)
{
    SDebugListItem item = {};
    item.kind = SDebugListItem::k_box;
    // Minimum corner in 0 to 2, maximum in 3 to 5: FlushRenderDebug hands the six to the box
    // constructor in this same order.
    const float area[6] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z, box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    for (int i = 0; i < 6; ++i)
        item.area[i] = area[i];
    item.colour = colour;
    queueDebug(m_debug3D, item);
}

void CustomSceneManager::RenderDebug(const rect3df& rectangle, korin::video::SColor colour)
{
    SDebugListItem item = {};
    item.kind = SDebugListItem::k_rectangle;
    const float area[6] = {rectangle.minX, rectangle.minY, rectangle.minZ,
                           rectangle.maxX, rectangle.maxY, rectangle.maxZ};
    for (int i = 0; i < 6; ++i)
        item.area[i] = area[i];
    item.colour = colour;
    queueDebug(m_debug3D, item);
}

void CustomSceneManager::RenderDebug(const korin::core::line3d<float>& line, korin::video::SColor colour)
{
    SDebugListItem item = {};
    item.kind = SDebugListItem::k_line;
    // The first three floats are the start and the last three the end, hence the offset of 3
    // below.
    const float ends[6] = {line.start.X, line.start.Y, line.start.Z, line.end.X, line.end.Y, line.end.Z};
    for (int i = 0; i < 3; ++i)
    {
        item.lineStart[i] = ends[i];
        item.lineEnd[i] = ends[3 + i];
    }
    item.colour = colour;
    queueDebug(m_debug3D, item);
}

void CustomSceneManager::RenderDebug(const korin::core::rect<float>& rectangle, korin::video::SColor colour)
{
    // The zeroed item matters here: elements 2 and 5, the Z places of the 3D layout, are not
    // written, and X and Y keep the indices they have in that layout.
    SDebugListItem item = {};
    item.kind = SDebugListItem::k_rectangle;
    item.area[0] = rectangle.UpperLeftCorner.X;
    item.area[1] = rectangle.UpperLeftCorner.Y;
    item.area[3] = rectangle.LowerRightCorner.X;
    item.area[4] = rectangle.LowerRightCorner.Y;
    item.colour = colour;
    queueDebug(m_debug2D, item);
}

void CustomSceneManager::RenderDebug(const korin::core::line2d<float>& line, korin::video::SColor colour)
{
    SDebugListItem item = {};
    item.kind = SDebugListItem::k_line;
    item.lineStart[0] = line.start.X;
    item.lineStart[1] = line.start.Y;
    item.lineEnd[0] = line.end.X;
    item.lineEnd[1] = line.end.Y;
    item.colour = colour;
    queueDebug(m_debug2D, item);
}

// Draws the 3D queue in the order it was filled and empties it, also when there is no driver. With
// an empty queue it returns before touching any driver state.
void CustomSceneManager::FlushRenderDebug()
{
    korin::video::IVideoDriver* driver = CurrentDriver;
    if (m_debug3D.empty())
        return;
    if (driver)
    {
        driver->setDepthRange(0.1f, 0.8f);
        if (korin::video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager())
        {
            // The smart pointer keeps the material alive while it is being set. If no instance
            // comes back, technique 0 goes with the null material.
            const boost::intrusive_ptr<korin::video::CMaterial> material =
                renderers->getMaterialInstance(renderers->createMaterialRenderer(korin::video::EMT_UNLIT_NON_TEXTURED));
            driver->setMaterial(material, material ? material->getTechnique() : 0);
        }
        // Queued coordinates are already in world space, so the world transform has to be identity
        // or they would be moved a second time.
        driver->setTransform(korin::video::ETS_WORLD, korin::core::CMatrix4<float>());
        for (const SDebugListItem& item : m_debug3D)
        {
            const korin::core::aabbox3d<float> box(item.area[0], item.area[1], item.area[2], item.area[3],
                                                   item.area[4], item.area[5]);
            switch (item.kind)
            {
            case SDebugListItem::k_box:
                driver->draw3DBox(box, item.colour);
                break;
            case SDebugListItem::k_line:
                driver->draw3DLine(vector3d<float>(item.lineStart[0], item.lineStart[1], item.lineStart[2]),
                                   vector3d<float>(item.lineEnd[0], item.lineEnd[1], item.lineEnd[2]), item.colour);
                break;
            case SDebugListItem::k_rectangle:
            {
                vector3d<float> corners[8];
                box.getEdges(corners);
                // Six indices make three segments, chained through corners 2 and 6. The 8 passed
                // below counts the corners, each with its own colour entry, and the 3 counts the
                // segments.
                std::uint16_t pairs[6] = {0, 2, 2, 6, 6, 4};
                korin::video::SColor colours[8];
                for (korin::video::SColor& c : colours)
                    c = item.colour;
                driver->draw3DLines(corners, pairs, colours, 8, 3);
                break;
            }
            default:
                break;
            }
        }
    }
    m_debug3D.clear();
}

// The screen counterpart of FlushRenderDebug: its material ignores depth, and the coordinates are
// cut to whole pixels. Only rectangles and lines are drawn from this queue.
void CustomSceneManager::FlushRenderDebug2D()
{
    korin::video::IVideoDriver* driver = CurrentDriver;
    if (m_debug2D.empty())
        return;
    if (driver)
    {
        if (korin::video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager())
        {
            const boost::intrusive_ptr<korin::video::CMaterial> material = renderers->getMaterialInstance(
                renderers->createMaterialRenderer(korin::video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH));
            driver->setMaterial(material, material ? material->getTechnique() : 0);
        }
        driver->setTransform(korin::video::ETS_WORLD, korin::core::CMatrix4<float>());
        for (const SDebugListItem& item : m_debug2D)
        {
            if (item.kind == SDebugListItem::k_rectangle)
            {
                // The corners run around the rectangle, so the pairs 0-1, 1-2, 2-3 and 3-0 close
                // the outline.
                korin::core::position2d<std::int32_t> corners[4] = {
                    pixel(item.area[0], item.area[1]), pixel(item.area[3], item.area[1]),
                    pixel(item.area[3], item.area[4]), pixel(item.area[0], item.area[4])};
                std::uint16_t pairs[8] = {0, 1, 1, 2, 2, 3, 3, 0};
                korin::video::SColor colours[4] = {item.colour, item.colour, item.colour, item.colour};
                driver->draw2DLines(corners, pairs, colours, 4, 4);
            }
            else if (item.kind == SDebugListItem::k_line)
                driver->draw2DLine(pixel(item.lineStart[0], item.lineStart[1]), pixel(item.lineEnd[0], item.lineEnd[1]),
                                   item.colour);
        }
    }
    m_debug2D.clear();
}
