#include "src/libs/reel/src/reel_scene_node.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/triangle3d.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CTriangleSelector.h"
#include "engine/scene/IMesh.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/EShaderParameterType.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"

namespace reel {

using namespace korin;

const char* const scene_node::NODE_NAME = "reel_render_node";

namespace {

// Where the ray misses: far outside any movie.
constexpr float k_miss = -100000.0f;

// Pre-order walks of the display tree stop this deep: a tree built by data has a fixed limit.
constexpr int k_max_depth = 256;

std::uint32_t read_index(const std::uint8_t* data, unsigned size, std::uint32_t i)
{
    switch (size)
    {
    case 1: return data[i];
    case 2:
    {
        std::uint16_t v;
        std::memcpy(&v, data + 2 * static_cast<std::size_t>(i), 2);
        return v;
    }
    default:
    {
        std::uint32_t v;
        std::memcpy(&v, data + 4 * static_cast<std::size_t>(i), 4);
        return v;
    }
    }
}

void build_dlist_walk(scene_node* node, character* ch, array<character*>& out, int depth)
{
    if (!ch || depth > k_max_depth || !ch->get_visible() || ch->get_world_cxform().m_[3][0] < 0.0f)
        return;
    if (ch->get_scene_node() == node)
        out.push_back(ch);
    if (!ch->is(2))
        return;
    display_list& children = static_cast<sprite_instance*>(ch)->get_display_list();
    for (int i = 0; i < children.size(); ++i)
        build_dlist_walk(node, children.get_character(i), out, depth + 1);
}

} // namespace

template<class T>
void collect(const std::uint32_t* indices, unsigned triangles, const video::SVertexStream& stream, const void* mapped,
             std::uint32_t vertex_count, point* out)
{
    const std::uint32_t element = stream.getElementSize();
    const std::uint32_t stride = stream.Stride ? stream.Stride : element;
    const auto* base = static_cast<const std::uint8_t*>(mapped) + stream.Offset;
    for (unsigned t = 0; t < triangles; ++t)
        for (unsigned k = 0; k < 3; ++k)
        {
            const std::uint32_t v = indices[3 * t + 2 - k];
            if (v >= vertex_count)
                continue;
            T c[2];
            std::memcpy(c, base + static_cast<std::size_t>(v) * stride, sizeof c);
            out[3 * t + k] = point(static_cast<float>(c[0]), static_cast<float>(c[1]));
        }
}

template void collect<signed char>(const std::uint32_t*, unsigned, const video::SVertexStream&, const void*,
                                   std::uint32_t, point*);
template void collect<unsigned char>(const std::uint32_t*, unsigned, const video::SVertexStream&, const void*,
                                     std::uint32_t, point*);
template void collect<short>(const std::uint32_t*, unsigned, const video::SVertexStream&, const void*, std::uint32_t,
                             point*);
template void collect<unsigned short>(const std::uint32_t*, unsigned, const video::SVertexStream&, const void*,
                                      std::uint32_t, point*);
template void collect<int>(const std::uint32_t*, unsigned, const video::SVertexStream&, const void*, std::uint32_t,
                           point*);
template void collect<unsigned int>(const std::uint32_t*, unsigned, const video::SVertexStream&, const void*,
                                    std::uint32_t, point*);

scene_node::scene_node(player* owner_, scene::ISceneNode* target_, core::dimension2d<int> size)
    : scene::ISceneNode(-1), target(target_), cachedTransform(core::EM4CONST_NOTHING),
      boundingBox(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f), owner(owner_)
{
    for (int i = 0; i < 16; ++i)
        cachedTransform[i] = 0.0f;
    cachedTransform.setDefinitelyIdentityMatrix(true);
    setName(NODE_NAME);
    init_corners();

    scene::CSceneManager* manager = target ? target->getSceneManager() : nullptr;
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    if (!driver || size.Width <= 0 || size.Height <= 0)
        return;
    {
        // The texture is drawn into, never uploaded from memory.
        video::SScopedDriverOption noUpload(driver, video::EVDO_TEXTURE_UPLOAD, false);
        texture = driver->getTextureManager()->addTexture(size, target->getUID(), video::EPF_R8G8B8A8, false);
    }
    if (!texture)
        return;
    renderTarget = driver->createRenderTarget(texture, 0);

    auto* meshNode = dynamic_cast<scene::IMeshSceneNode*>(target);
    boost::intrusive_ptr<scene::IMesh> mesh = meshNode ? meshNode->getMesh() : nullptr;
    boost::intrusive_ptr<video::CMaterial> material = mesh ? mesh->getMaterial(0) : nullptr;
    if (!material || !material->getMaterialRenderer())
        return;
    textureParameter = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
    if (textureParameter != 0xFFFF)
        material->setParameter(textureParameter, 0, texture);
}

scene_node::~scene_node()
{
    for (int i = 0; i < bound.size(); ++i)
        if (bound[i]->get_scene_node() == this)
            bound[i]->set_scene_node(nullptr);
    attached.release_buffer();
    drawList.release_buffer();
    bound.release_buffer();
}

namespace {

void remove_all(array<character*>& list, character* ch)
{
    int kept = 0;
    for (int i = 0; i < list.size(); ++i)
        if (list[i] != ch)
            list[kept++] = list[i];
    list.resize(kept);
}

} // namespace

void scene_node::add_bound(character* ch)
{
    for (int i = 0; i < bound.size(); ++i)
        if (bound[i] == ch)
            return;
    bound.push_back(ch);
}

void scene_node::remove_bound(character* ch) { remove_all(bound, ch); }

void scene_node::forget(character* ch)
{
    remove_all(attached, ch);
    remove_all(drawList, ch);
    remove_all(bound, ch);
}

scene::ISceneNode* scene_node::get_target()
{
    if (Parent && Parent == target)
        placed = true;
    return Parent == target || !placed ? target : nullptr;
}

void scene_node::init_corners()
{
    auto* meshNode = dynamic_cast<scene::IMeshSceneNode*>(target);
    boost::intrusive_ptr<scene::IMesh> mesh = meshNode ? meshNode->getMesh() : nullptr;
    if (!mesh)
        return;
    scene::CTriangleSelector selector(mesh, nullptr, false);
    core::triangle3d<float> fetched[2];
    std::int32_t count = 0;
    selector.getTriangles(fetched, 2, count, nullptr);
    for (std::int32_t t = 0; t < count; ++t)
    {
        corners[3 * t] = fetched[t].pointA;
        corners[3 * t + 1] = fetched[t].pointB;
        corners[3 * t + 2] = fetched[t].pointC;
    }
    point uvs[6];
    collect_uvs(mesh, uvs, static_cast<unsigned>(3 * count));
    for (std::uint16_t j = 0; j < 6; ++j)
    {
        const float u = uvs[j].m_x, v = uvs[j].m_y;
        if (u < 0.5f)
            (v > 0.5f ? bottomLeft : topLeft) = j;
        else
            (v > 0.5f ? bottomRight : topRight) = j;
    }
}

void scene_node::collect_uvs(const boost::intrusive_ptr<scene::IMesh>& mesh, point* out, unsigned count)
{
    boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh ? mesh->getMeshBuffer(0) : nullptr;
    if (!buffer || !buffer->getVertexStreams())
        return;
    const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    const video::CVertexStreams& streams = *buffer->getVertexStreams();
    const unsigned indexSize = video::getIndexTypeSize(primitives.getIndexType());
    const boost::intrusive_ptr<video::IBuffer>& indexBuffer = primitives.getIndexBuffer();
    std::uint32_t indices[6] = {0, 1, 2, 3, 4, 5};
    if (count > 6)
        count = 6;
    if (indexBuffer && indexSize)
    {
        const std::uint64_t available =
            indexBuffer->getSize() > primitives.getOffset()
                ? (indexBuffer->getSize() - primitives.getOffset()) / indexSize
                : 0;
        std::uint64_t readable = primitives.getIndexCount() < available ? primitives.getIndexCount() : available;
        if (count > readable)
            count = static_cast<unsigned>(readable);
        const void* mapped = indexBuffer->map(video::EBRMA_READ_CPU);
        if (!mapped)
            return;
        const auto* data = static_cast<const std::uint8_t*>(mapped) + primitives.getOffset();
        for (unsigned i = 0; i < count; ++i)
            indices[i] = read_index(data, indexSize, i);
        indexBuffer->unmap();
    }
    const unsigned triangles = count / 3;
    const video::SVertexStream* stream = streams.getStream(video::EVA_TEXCOORD0);
    if (!stream || stream == streams.end() || stream->ComponentCount != 2 || !stream->Buffer)
        return;
    // Vertices past the end of the buffer are not read.
    const std::uint32_t element = stream->getElementSize();
    const std::uint32_t stride = stream->Stride ? stream->Stride : element;
    const std::uint64_t size = stream->Buffer->getSize();
    const std::uint64_t need = std::uint64_t(stream->Offset) + element;
    const std::uint64_t fitting = element == 0 || size < need ? 0 : (size - need) / stride + 1;
    const std::uint32_t vertexCount =
        static_cast<std::uint32_t>(fitting < streams.getVertexCount() ? fitting : streams.getVertexCount());
    const void* mapped = stream->Buffer->map(video::EBRMA_READ_CPU);
    if (!mapped)
        return;
    switch (stream->ValueType)
    {
    case video::EVAVT_BYTE: collect<signed char>(indices, triangles, *stream, mapped, vertexCount, out); break;
    case video::EVAVT_UBYTE: collect<unsigned char>(indices, triangles, *stream, mapped, vertexCount, out); break;
    case video::EVAVT_SHORT: collect<short>(indices, triangles, *stream, mapped, vertexCount, out); break;
    case video::EVAVT_USHORT: collect<unsigned short>(indices, triangles, *stream, mapped, vertexCount, out); break;
    case video::EVAVT_INT: collect<int>(indices, triangles, *stream, mapped, vertexCount, out); break;
    case video::EVAVT_UINT: collect<unsigned int>(indices, triangles, *stream, mapped, vertexCount, out); break;
    case video::EVAVT_FLOAT: collect<float>(indices, triangles, *stream, mapped, vertexCount, out); break;
    default: break;
    }
    stream->Buffer->unmap();
    // Texture coordinates stored scaled: entry 1 of the table belongs to TexCoord0.
    const video::SScaleOffset& so = streams.getScaleOffsets()[1];
    if (so.Scale.X != 0.0f && so.Scale.Y != 0.0f)
        for (unsigned i = 0; i < 3 * triangles; ++i)
            out[i] = point(so.Offset.X + so.Scale.X * out[i].m_x, so.Offset.Y + so.Scale.Y * out[i].m_y);
}

bool scene_node::get_collision_uv(core::line3d<float>& ray, point& uv)
{
    scene::ISceneNode* target = get_target();
    if (!target)
        return false;
    ++rayTests;
    const core::CMatrix4<float>& world = target->getAbsoluteTransformation();
    for (int i = 0; i < 6; ++i)
        world.transformVect(triangles[i], corners[i]);
    core::vector3d<float> direction = ray.getVector();
    const float segmentSQ = direction.getLengthSQ();
    if (segmentSQ > 0.0f)
        direction.normalize();

    float nearest = FLT_MAX;
    bool hit = false;
    core::vector3d<float> found;
    core::aabbox3d<float> segment(ray.start);
    segment.addInternalPoint(ray.end);
    for (int t = 0; t < 2; ++t)
    {
        const core::triangle3d<float> triangle(triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
        if (scene::CTriangleSelector::isOutsideBox(segment, triangle))
            continue;
        // The plane of the triangle, unless the ray runs parallel to it, and the same-side test
        // of each edge.
        core::vector3d<float> p;
        if (!triangle.getIntersectionWithLine(ray.start, direction, p))
            continue;
        const float toStart = p.getDistanceFromSQ(ray.start);
        if (toStart < segmentSQ && p.getDistanceFromSQ(ray.end) < segmentSQ && toStart < nearest)
        {
            nearest = toStart;
            found = p;
            hit = true;
        }
    }
    if (!hit)
        return false;
    if (!world.getDefinitelyIdentityMatrix())
    {
        core::CMatrix4<float> inverse(core::EM4CONST_NOTHING);
        if (!world.getInverse(inverse))
            inverse = world;
        inverse.transformVect(found);
    }
    const core::vector3d<float>& a = corners[topLeft];
    const core::vector3d<float> across = corners[topRight] - a;
    const core::vector3d<float> down = corners[bottomLeft] - a;
    const float acrossSQ = across.getLengthSQ(), downSQ = down.getLengthSQ();
    uv.m_x = acrossSQ > 0.0f ? (found - a).dotProduct(across) / acrossSQ : 0.0f;
    uv.m_y = downSQ > 0.0f ? (found - a).dotProduct(down) / downSQ : 0.0f;
    return true;
}

void scene_node::update_inverse_transform()
{
    player* p = owner.get_ptr();
    root* r = p ? p->get_root() : nullptr;
    scene::ISceneNode* target = get_target();
    if (!r || !target)
        return;
    const float x = r->m_cursor_x, y = r->m_cursor_y;
    const core::CMatrix4<float>& world = target->getAbsoluteTransformation();
    if (x == cachedTouchX && y == cachedTouchY && world == cachedTransform)
        return;
    scene::CSceneManager* manager = SceneManager ? SceneManager : target->getSceneManager();
    scene::ISceneCollisionManager* collisions = manager ? manager->getSceneCollisionManager() : nullptr;
    point uv;
    bool hit = false;
    if (collisions && manager->getActiveCamera())
    {
        core::line3d<float> ray = collisions->getRayFromScreenCoordinates(
            core::position2d<std::int32_t>(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)), nullptr);
        hit = get_collision_uv(ray, uv);
    }
    if (hit)
    {
        int vx = 0, vy = 0, vw = 0, vh = 0;
        r->get_display_viewport(&vx, &vy, &vw, &vh);
        point p(uv.m_x * static_cast<float>(vw), uv.m_y * static_cast<float>(vh));
        r->screen_to_logical(p);
        touchX = p.m_x;
        touchY = p.m_y;
    }
    else
    {
        touchX = k_miss;
        touchY = k_miss;
    }
    cachedTransform = world;
    cachedTouchX = x;
    cachedTouchY = y;
}

void scene_node::get_world_mouse(int& x, int& y)
{
    update_inverse_transform();
    x = static_cast<int>(touchX);
    y = static_cast<int>(touchY);
}

void scene_node::get_local_mouse(character* ch, float& x, float& y)
{
    update_inverse_transform();
    point p(touchX * 20.0f, touchY * 20.0f);
    if (character* parent = ch ? ch->get_parent() : nullptr)
        parent->get_world_matrix().transform_by_inverse(&p, p);
    x = p.m_x;
    y = p.m_y;
}

void scene_node::build_dlist(character* ch) { build_dlist_walk(this, ch, drawList, 0); }

bool scene_node::onRegisterSceneNode()
{
    bool anyVisible = false;
    for (int i = 0; i < attached.size() && !anyVisible; ++i)
        anyVisible = attached[i] && attached[i]->get_visible();
    player* p = owner.get_ptr();
    root* r = p ? p->get_root() : nullptr;
    scene::ISceneNode* target = get_target();
    scene::CSceneManager* manager = SceneManager ? SceneManager : (target ? target->getSceneManager() : nullptr);
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    if (!anyVisible || !r || !driver || !renderTarget || !texture)
        return false;

    drawList.resize(0);
    if (attached.size() == 1)
        drawList.push_back(attached[0]);
    else
        build_dlist(r->get_root_movie());

    driver->pushRenderTarget(renderTarget);
    driver->clearBuffers(1);
    const root::display_state saved = r->get_display_state();
    r->set_offscreen_viewport(static_cast<int>(texture->getWidth()), static_cast<int>(texture->getHeight()));
    // A root that buffers text defers its fields to a flush; the screen's flush would draw the
    // fields of these characters on the screen, at their place in the movie. Their fields are
    // flushed here, into the texture; fields the screen had deferred so far stay the screen's.
    array<smart_ptr<character>>& deferred = r->get_buffered_texts();
    const array<smart_ptr<character>> screenTexts = deferred;
    deferred.resize(0);
    r->begin_display();
    for (int i = 0; i < drawList.size(); ++i)
    {
        character* ch = drawList[i];
        // Unbound for the moment, so that its own display draws it here.
        scene_node* binding = ch->get_scene_node();
        ch->set_scene_node(nullptr);
        ch->display();
        ch->set_scene_node(binding);
    }
    r->flush_buffered_text();
    r->end_display();
    deferred = screenTexts;
    r->set_display_state(saved);
    driver->popRenderTarget();
    return true;
}

} // namespace reel
