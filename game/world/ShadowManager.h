#pragma once
// Blob shadows: a textured, blended square lying just above the floor under each object that
// asks for one, fading as the object rises above its floor. Up to 8 a frame, one draw call.
// The list fills while the scene manager registers the frame's nodes and empties when this
// node is drawn.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CVertexStreams.h"

namespace korin
{
namespace scene
{
class CSceneManager;
}
} // namespace korin

// What a shadow needs of the object casting it: the level objects answer it.
class ShadowCaster
{
public:
    virtual ~ShadowCaster() = default;
    virtual korin::core::vector3d<float> GetPosition() const = 0;
    // The height of the floor under the object; false when its floor cast found none.
    virtual bool GetFloorHeight(float& height) const = 0;
    // The object's bounding volume in world space, written over the box handed in.
    virtual void GetBoundingVolume(korin::core::aabbox3d<float>& box) const = 0;
};

class ShadowManager : public korin::scene::ISceneNode
{
public:
    static constexpr int k_maxShadows = 8;
    static constexpr int k_verticesPerShadow = 6;
    static constexpr std::uint32_t k_vertexStride = 24;
    // The square lies this far above the floor; the shadow fades between these heights of the
    // object's lowest point above its floor.
    static constexpr float k_floorOffset = 3.0f;
    static constexpr float k_fadeStart = 20.0f;
    static constexpr float k_fadeRange = 100.0f;

    struct Shadow
    {
        korin::core::vector3d<float> position;
        float size;
        float alpha;
    };

    explicit ShadowManager(korin::scene::CSceneManager* manager);
    ~ShadowManager() override;

    void RegisterShadow(const ShadowCaster* object);
    void RegisterShadow(const korin::core::vector3d<float>& position, float size, float alpha)
    {
        if (m_count >= k_maxShadows || !(alpha > 0.0f))
            return;
        m_shadows[m_count] = Shadow{position, size, alpha};
        ++m_count;
    }
    // Writes the listed shadows into the vertex buffer and empties the list.
    void UpdateVertices();

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const korin::core::aabbox3d<float>& getBoundingBox() const override;

    int GetShadowCount() const { return m_count; }
    int GetVertexCount() const { return m_vertexCount; }
    const Shadow& GetShadow(int i) const { return m_shadows[i]; }
    const boost::intrusive_ptr<korin::video::CMaterial>& GetMaterial() const { return m_material; }
    const boost::intrusive_ptr<korin::video::CVertexStreams>& GetVertexStreams() const { return m_vertexStreams; }

protected:
    boost::intrusive_ptr<korin::video::CMaterial> CreateMaterial();
    boost::intrusive_ptr<korin::video::CVertexStreams> CreateVertexStreams();

private:
    Shadow m_shadows[k_maxShadows];
    int m_count;
    int m_vertexCount;
    korin::scene::CSceneManager* m_sceneManager;
    boost::intrusive_ptr<korin::video::CVertexStreams> m_vertexStreams;
    boost::intrusive_ptr<korin::video::CMaterial> m_material;
};
