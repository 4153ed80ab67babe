#pragma once
// Bullet tracers: thin, additively blended triangles that run from a muzzle toward the end of a
// shot and vanish when they reach it. Up to 8 run at once, drawn in one draw call.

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

class BulletTraceManager : public korin::scene::ISceneNode
{
public:
    static constexpr int k_maxTraces = 8;
    static constexpr std::uint32_t k_vertexStride = 16;

    struct Trace
    {
        korin::core::vector3d<float> start;
        korin::core::vector3d<float> end;
        // Held (counted) while the tracer runs.
        korin::scene::ISceneNode* node;
        float progress;
        float speed;
        float length;
        std::int32_t width;
    };

    // The source of the stagger's random draws; the C library's rand() unless a test sets one.
    static int (*s_rand)();

    explicit BulletTraceManager(korin::scene::CSceneManager* manager);
    ~BulletTraceManager() override;

    // Starts a tracer from the node's absolute position toward `end`; `width` is the head
    // edge's width and `length` the tracer's length, both in world units.
    void PlayBulletTrace(korin::scene::ISceneNode* node, const korin::core::vector3d<float>& end, int width,
                         int length);

    void onAnimate(std::uint32_t timeMs) override;
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const korin::core::aabbox3d<float>& getBoundingBox() const override;

    int GetTraceCount() const { return m_count; }
    const Trace& GetTrace(int i) const { return m_traces[i]; }
    const boost::intrusive_ptr<korin::video::CMaterial>& GetMaterial() const { return m_material; }
    const boost::intrusive_ptr<korin::video::CVertexStreams>& GetVertexStreams() const { return m_vertexStreams; }

private:
    // Ends the tracer of the slot: the last running one moves into it.
    void EndTrace(int slot);

    Trace m_traces[k_maxTraces];
    int m_count;
    korin::scene::CSceneManager* m_sceneManager;
    boost::intrusive_ptr<korin::video::CVertexStreams> m_vertexStreams;
    boost::intrusive_ptr<korin::video::CMaterial> m_material;
};
