#include "game/world/ShadowManager.h"

#include <algorithm>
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
        if (id != 0xFFFF)
            material->setParameter(id, 0, texture);
    }
    return material;
}

boost::intrusive_ptr<video::CVertexStreams> ShadowManager::CreateVertexStreams()
{
    return gamenode::MakeStreams(m_sceneManager ? m_sceneManager->getVideoDriver() : nullptr,
                                 video::EVAM_POSITION | video::EVAM_TEXCOORD0 | video::EVAM_COLOR0, k_vertexStride,
                                 k_maxShadows * k_verticesPerShadow);
}

void ShadowManager::RegisterShadow(const ShadowCaster* object)
{
    if (!object || m_count >= k_maxShadows)
        return;
    // Without a floor under it the object has nowhere to cast its shadow.
    float floor = 0.0f;
    if (!object->GetFloorHeight(floor))
        return;
    vector3d<float> position = object->GetPosition();
    position.Y = floor + k_floorOffset;
    korin::core::aabbox3d<float> box(-1, -1, -1, 1, 1, 1);
    object->GetBoundingVolume(box);
    const float h = std::clamp((box.MinEdge.Y - floor - k_fadeStart) / k_fadeRange, 0.0f, 1.0f);
    const float size = ((box.MaxEdge.Y - box.MinEdge.Y) + (box.MaxEdge.X - box.MinEdge.X)) * 0.5f;
    RegisterShadow(position, size, 1.0f - h);
}

void ShadowManager::RegisterShadow(const vector3d<float>& position, float size, float alpha)
{
    if (m_count >= k_maxShadows || !(alpha > 0.0f))
        return;
    m_shadows[m_count] = Shadow{position, size, alpha};
    ++m_count;
}

void ShadowManager::UpdateVertices()
{
    video::IBuffer* buffer = m_vertexStreams ? m_vertexStreams->getStream(video::EVA_POSITION)->Buffer.get() : nullptr;
    unsigned char* out = buffer ? static_cast<unsigned char*>(buffer->map(video::EBMA_WRITE)) : nullptr;
    if (out)
    {
        for (int i = 0; i < m_count; ++i)
        {
            const Shadow& s = m_shadows[i];
            const float half = s.size * 0.5f;
            const int a = std::clamp(static_cast<int>(255.0f * s.alpha), 0, 255);
            const float corners[4][5] = {{s.position.X + half, s.position.Y, s.position.Z - half, 1, 0},
                                         {s.position.X - half, s.position.Y, s.position.Z - half, 0, 0},
                                         {s.position.X - half, s.position.Y, s.position.Z + half, 0, 1},
                                         {s.position.X + half, s.position.Y, s.position.Z + half, 1, 1}};
            // Two triangles of the same winding: (0, 1, 2) and (3, 0, 2).
            const int order[k_verticesPerShadow] = {0, 1, 2, 3, 0, 2};
            for (int v = 0; v < k_verticesPerShadow; ++v)
            {
                unsigned char* vertex = out + (i * k_verticesPerShadow + v) * k_vertexStride;
                std::memcpy(vertex, corners[order[v]], 20);
                const unsigned char colour[4] = {255, 255, 255, static_cast<unsigned char>(a)};
                std::memcpy(vertex + 20, colour, 4);
            }
        }
        buffer->unmap();
    }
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
    driver->setTransform(video::ETS_WORLD, korin::core::CMatrix4<float>());
    const std::uint32_t count = static_cast<std::uint32_t>(m_vertexCount);
    const video::CPrimitiveStream triangles(nullptr, video::EIT_NONE, 0, count, 0, count, video::EPT_TRIANGLES);
    driver->draw(m_vertexStreams, triangles, nullptr, nullptr);
}

const korin::core::aabbox3d<float>& ShadowManager::getBoundingBox() const { return gamenode::EmptyBox(); }
