/*
 * Draws a flat, textured blob on the floor below each registered caster, all in one draw call.
 * Casters are collected into a fixed-size list, each with a position on the floor, a size and an
 * opacity. When the scene graph registers its nodes, a list that is not empty queues this node
 * among the transparent ones. Rendering then turns the list into world-space quads in a mapped
 * vertex buffer, empties the list and draws. Casters therefore have to register anew for each
 * frame, and before the node registration pass, or their shadows miss that pass.
 */
#include "game/world/ShadowManager.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/world/GameSceneNodeHelpers.h"

namespace video = korin::video;
using korin::core::vector3d;

namespace {

// A vertex as the buffer holds it (position, texture coordinates, colour bytes), one store per
// field: building it in a block and copying that read back stores still in flight, which the
// processor cannot forward and waits out.
inline void writeVertex(unsigned char* vertex, float x, float y, float z, float u, float v, std::uint32_t colour)
{
    static_assert(ShadowManager::k_vertexStride == 24);
    std::memcpy(vertex, &x, 4);
    std::memcpy(vertex + 4, &y, 4);
    std::memcpy(vertex + 8, &z, 4);
    std::memcpy(vertex + 12, &u, 4);
    std::memcpy(vertex + 16, &v, 4);
    std::memcpy(vertex + 20, &colour, 4);
}

} // namespace

ShadowManager::ShadowManager(korin::scene::CSceneManager* manager)
    : ISceneNode(-1, vector3d<float>(0, 0, 0)), m_shadows{}, m_count(0), m_vertexCount(0), m_sceneManager(manager)
{
    m_material = CreateMaterial();
    m_vertexStreams = CreateVertexStreams();
}

ShadowManager::~ShadowManager()
{
    m_material = nullptr;
    m_vertexStreams = nullptr;
}

// Gives null without a driver or material manager. A missing texture still gives a material, only
// with no texture bound to it.
boost::intrusive_ptr<video::CMaterial> ShadowManager::CreateMaterial()
{
    video::IVideoDriver* driver = m_sceneManager ? m_sceneManager->getVideoDriver() : nullptr;
    if (!driver || !driver->getMaterialRendererManager())
        return nullptr;
    boost::intrusive_ptr<video::CMaterial> material =
        driver->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
    boost::intrusive_ptr<video::ITexture> texture =
        driver->getTextureManager() ? driver->getTextureManager()->getTexture("shadow_tga") : nullptr;
    if (material && texture && material->getMaterialRenderer())
    {
        const std::uint16_t id = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        // 0xFFFF stands for a renderer that has no such texture parameter, so nothing is set.
        if (id != 0xFFFF)
            material->setParameter(id, 0, texture);
    }
    return material;
}

// The buffer has room for a full list, so the writes in UpdateVertices stay inside it as long as
// m_count is at most k_maxShadows.
boost::intrusive_ptr<video::CVertexStreams> ShadowManager::CreateVertexStreams()
{
    return gamenode::MakeStreams(m_sceneManager ? m_sceneManager->getVideoDriver() : nullptr,
                                 video::EVAM_POSITION | video::EVAM_TEXCOORD0 | video::EVAM_COLOR0, k_vertexStride,
                                 k_maxShadows * k_verticesPerShadow);
}

// Once the list is full, further casters are dropped silently, so the earliest ones win.
void ShadowManager::RegisterShadow(const ShadowCaster* object)
{
    if (!object || m_count >= k_maxShadows)
        return;
    // Without a floor under it the object has nowhere to cast its shadow.
    float floor = 0.0f;
    if (!object->GetFloorHeight(floor))
        return;
    vector3d<float> position = object->GetPosition();
    // The offset keeps the quad out of the floor's own plane, where the two would flicker in the
    // depth test.
    position.Y = floor + k_floorOffset;
    korin::core::aabbox3d<float> box(-1, -1, -1, 1, 1, 1);
    object->GetBoundingVolume(box);
    // Fades by the gap between the box's bottom and the floor: full opacity up to k_fadeStart,
    // none from k_fadeStart + k_fadeRange on. Halfway through the range h is 0.5 and the opacity
    // 0.5.
    const float h = std::clamp((box.MinEdge.Y - floor - k_fadeStart) / k_fadeRange, 0.0f, 1.0f);
    // The mean of height and X width; the Z depth plays no part. A box 180 high and 60 wide gives
    // 120, a quad reaching 60 to each side.
    const float size = ((box.MaxEdge.Y - box.MinEdge.Y) + (box.MaxEdge.X - box.MinEdge.X)) * 0.5f;
    RegisterShadow(position, size, 1.0f - h);
}

void ShadowManager::UpdateVertices()
{
    video::IBuffer* buffer = m_vertexStreams ? m_vertexStreams->getStream(video::EVA_POSITION)->Buffer.get() : nullptr;
    // The mapped block is never the shadow list: the writes need not reload it.
    unsigned char* __restrict out = buffer ? static_cast<unsigned char*>(buffer->map(video::EBMA_WRITE)) : nullptr;
    if (out)
    {
        const int count = m_count;
        for (int i = 0; i < count; ++i)
        {
            const Shadow& s = m_shadows[i];
            const float half = s.size * 0.5f;
            // The cast truncates: an opacity of 0.5 gives 127, and the little-endian word
            // 0x7FFFFFFF.
            const unsigned char a = static_cast<unsigned char>(std::clamp(static_cast<int>(255.0f * s.alpha), 0, 255));
            // The colour bytes 255, 255, 255, a as one word.
            const std::uint32_t colour = std::endian::native == std::endian::little
                                             ? 0x00FFFFFFu | static_cast<std::uint32_t>(a) << 24
                                             : 0xFFFFFF00u | a;
            const float x0 = s.position.X - half, x1 = s.position.X + half;
            const float z0 = s.position.Z - half, z1 = s.position.Z + half;
            const float y = s.position.Y;
            // Corners (x1, z0), (x0, z0), (x0, z1), (x1, z1) with their texture coordinates, as
            // two triangles of the same winding: (0, 1, 2) and (3, 0, 2).
            unsigned char* vertex = out + i * k_verticesPerShadow * k_vertexStride;
            writeVertex(vertex, x1, y, z0, 1, 0, colour);
            writeVertex(vertex + k_vertexStride, x0, y, z0, 0, 0, colour);
            writeVertex(vertex + 2 * k_vertexStride, x0, y, z1, 0, 1, colour);
            writeVertex(vertex + 3 * k_vertexStride, x1, y, z1, 1, 1, colour);
            // The draw has no index buffer, so the two shared corners are written again.
            writeVertex(vertex + 4 * k_vertexStride, x1, y, z0, 1, 0, colour);
            writeVertex(vertex + 5 * k_vertexStride, x0, y, z1, 0, 1, colour);
        }
        buffer->unmap();
    }
    // The vertex count has to be taken before the list is emptied, as the draw call needs it
    // afterwards.
    m_vertexCount = k_verticesPerShadow * m_count;
    m_count = 0;
}

bool ShadowManager::onRegisterSceneNode()
{
    if (m_count > 0)
        gamenode::RegisterTransparent(m_sceneManager, this);
    return true;
}

void ShadowManager::render(void*)
{
    UpdateVertices();
    video::IVideoDriver* driver = m_sceneManager ? m_sceneManager->getVideoDriver() : nullptr;
    if (!driver || !m_vertexStreams || m_vertexCount == 0)
        return;
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : 0xFF, nullptr);
    static const korin::core::CMatrix4<float> identity;
    // The vertices are already in world space, so any other world matrix would move the shadows.
    driver->setTransform(video::ETS_WORLD, identity);
    const std::uint32_t count = static_cast<std::uint32_t>(m_vertexCount);
    const video::CPrimitiveStream triangles(nullptr, video::EIT_NONE, 0, count, 0, count, video::EPT_TRIANGLES);
    driver->draw(m_vertexStreams, triangles, nullptr, nullptr);
}

const korin::core::aabbox3d<float>& ShadowManager::getBoundingBox() const { return gamenode::EmptyBox(); }
