/*
 * Keeps the running tracers packed in slots 0 to m_count - 1 and draws them from one vertex buffer
 * with three vertices for each slot. The constructor writes the colours once, PlayBulletTrace
 * fills a slot, onAnimate advances and ends tracers, and render rewrites only the positions.
 * Progress, speed and length are fractions of the line from start to end, and speed counts per
 * onAnimate call, whatever time has passed.
 */
#include "game/world/BulletTraceManager.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Constants.h"
#include "game/world/GameSceneNodeHelpers.h"

namespace video = korin::video;
using korin::core::vector3d;

int (*BulletTraceManager::s_rand)() = &std::rand;

namespace {

// A colour constant 0xAARRGGBB as the bytes R, G, B, A.
void colourBytes(std::uint32_t argb, unsigned char out[4])
{
    // For example, 0xFF804020 becomes the bytes 80, 40, 20, FF.
    out[0] = static_cast<unsigned char>((argb >> 16) & 0xFF);
    out[1] = static_cast<unsigned char>((argb >> 8) & 0xFF);
    out[2] = static_cast<unsigned char>(argb & 0xFF);
    out[3] = static_cast<unsigned char>((argb >> 24) & 0xFF);
}

// One store per coordinate: gathering them into a block first made the copy read back stores
// still in flight, which the processor cannot forward and waits out.
void writePosition(unsigned char* vertex, const vector3d<float>& p)
{
    std::memcpy(vertex, &p.X, 4);
    std::memcpy(vertex + 4, &p.Y, 4);
    std::memcpy(vertex + 8, &p.Z, 4);
}

} // namespace

BulletTraceManager::BulletTraceManager(korin::scene::CSceneManager* manager)
    : ISceneNode(-1, vector3d<float>(0, 0, 0)), m_traces{}, m_count(0), m_sceneManager(manager)
{
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    if (driver && driver->getMaterialRendererManager())
        m_material = driver->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_NON_TEXTURED_BLEND);
    // Each vertex has 12 bytes of position and 4 of colour; 8 tracers of 3 vertices make 24
    // vertices, or 384 bytes.
    m_vertexStreams = gamenode::MakeStreams(driver, video::EVAM_POSITION | video::EVAM_COLOR0, k_vertexStride,
                                            k_maxTraces * 3);
    video::IBuffer* buffer = m_vertexStreams ? m_vertexStreams->getStream(video::EVA_POSITION)->Buffer.get() : nullptr;
    unsigned char* out = buffer ? static_cast<unsigned char*>(buffer->map(video::EBMA_WRITE)) : nullptr;
    if (!out)
        return;
    // The head and its side corner take the head colour, the tail the tail colour.
    unsigned char head[4], tail[4];
    colourBytes(static_cast<std::uint32_t>(GetConstant(3, 0)), head);
    colourBytes(static_cast<std::uint32_t>(GetConstant(3, 1)), tail);
    for (int v = 0; v < k_maxTraces * 3; ++v)
    {
        unsigned char* vertex = out + v * k_vertexStride;
        writePosition(vertex, vector3d<float>(0, 0, 0));
        // The third vertex of each triangle is the tail, so render must keep the order head, side
        // corner, tail or the colours land on the wrong corners.
        std::memcpy(vertex + 12, v % 3 == 2 ? tail : head, 4);
    }
    buffer->unmap();
}

BulletTraceManager::~BulletTraceManager()
{
    for (int i = 0; i < m_count; ++i)
        if (m_traces[i].node)
            m_traces[i].node->drop();
    m_count = 0;
    m_material = nullptr;
    m_vertexStreams = nullptr;
}

void BulletTraceManager::PlayBulletTrace(korin::scene::ISceneNode* node, const vector3d<float>& end, int width,
                                         int length)
{
    // When all slots are taken the new shot is dropped; no running tracer gives way.
    if (m_count >= k_maxTraces || !node)
        return;
    const vector3d<float> start = node->getAbsolutePosition();
    const vector3d<float> line = end - start;
    // The length is a divisor below. The negated test turns away NaN as well as zero.
    const float d = static_cast<float>(line.getLength());
    // A line without a direction has nothing to run along.
    if (!(d > 0.0f))
        return;
    Trace& t = m_traces[m_count];
    t.node = node;
    t.start = start;
    t.end = end;
    t.width = width;
    const float L = static_cast<float>(length);
    const float S = static_cast<float>(GetConstant(3, 2));
    // A tracer longer than its line stretches the line instead: length 200 over a distance of 100
    // moves the end out to 200 and makes the fraction 1. Otherwise length 50 over 200 gives 0.25.
    if (L > d)
    {
        t.end = start + line * (L / d);
        t.length = 1.0f;
        t.speed = S / L;
    }
    else
    {
        t.length = L / d;
        t.speed = S / d;
    }
    // The tracer starts with its tail near the muzzle, set back by 0 to 99 hundredths of a step so
    // that shots fired together do not move in line. With length 0.25, speed 0.1 and a draw of 50,
    // progress starts at 0.2.
    t.progress = t.length - 0.01f * t.speed * static_cast<float>(s_rand() % 100);
    // If the first step would already pass the end, the start is pulled back so the tracer
    // survives that step. With length 1, speed 0.2 and a draw of 0, progress becomes 0.799 and
    // then 0.999, still below the limit.
    if (t.progress + t.speed > 1.0f)
        t.progress = t.length - t.speed - 0.001f;
    // This reference is given back by EndTrace, or by the destructor if the tracer is still
    // running.
    node->grab();
    ++m_count;
}

void BulletTraceManager::EndTrace(int slot)
{
    if (m_traces[slot].node)
        m_traces[slot].node->drop();
    // The last tracer's node reference moves with the copy, so its old slot is cleared without a
    // drop. If the slot is itself the last, it is copied onto itself and then cleared.
    m_traces[slot] = m_traces[m_count - 1];
    m_traces[m_count - 1] = Trace{};
    --m_count;
}

void BulletTraceManager::onAnimate(std::uint32_t timeMs)
{
    for (int i = 0; i < m_count;)
    {
        m_traces[i].progress += m_traces[i].speed;
        if (m_traces[i].progress > 1.0f)
            EndTrace(i); // the moved tracer takes its step at this slot
        else
            ++i;
    }
    ISceneNode::onAnimate(timeMs);
}

bool BulletTraceManager::onRegisterSceneNode()
{
    if (m_count > 0)
        gamenode::RegisterTransparent(m_sceneManager, this);
    return true;
}

void BulletTraceManager::render(void*)
{
    video::IVideoDriver* driver = m_sceneManager ? m_sceneManager->getVideoDriver() : nullptr;
    video::IBuffer* buffer = m_vertexStreams ? m_vertexStreams->getStream(video::EVA_POSITION)->Buffer.get() : nullptr;
    if (!driver || !buffer || m_count == 0)
        return;
    // The mapped block is never the tracer list: the writes need not reload it.
    unsigned char* __restrict out = static_cast<unsigned char*>(buffer->map(video::EBMA_WRITE));
    if (!out)
        return;
    korin::scene::ICameraSceneNode* camera = m_sceneManager->getActiveCamera();
    const vector3d<float> eye = camera ? camera->getAbsolutePosition() : vector3d<float>(0, 0, 0);
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : 0xFF, nullptr);
    driver->setBlendFunc(video::EBF_ONE, video::EBF_ONE);
    // The vertices are written in world coordinates, so the world transform must be the identity.
    static const korin::core::CMatrix4<float> identity;
    driver->setTransform(video::ETS_WORLD, identity);
    const int traces = m_count;
    for (int i = 0; i < traces; ++i)
    {
        Trace& t = m_traces[i];
        // The whole line moves with the muzzle.
        const vector3d<float> muzzle = t.node->getAbsolutePosition();
        // The end is shifted before the start is overwritten; the other way round the difference
        // would be zero and the end would stay behind. If the muzzle moves by (1, 0, 0), both ends
        // move by that much.
        t.end += muzzle - t.start;
        // By coordinate, for the same reason as writePosition.
        t.start.X = muzzle.X;
        t.start.Y = muzzle.Y;
        t.start.Z = muzzle.Z;
        const vector3d<float> line = t.end - t.start;
        const vector3d<float> head = t.start + line * t.progress;
        const vector3d<float> tail = t.start + line * (t.progress - t.length);
        // The cross product is perpendicular to both the line and the view direction, so the
        // triangle shows its width to the camera wherever it stands.
        vector3d<float> across = (tail - head).crossProduct(eye - head);
        across.normalize();
        across *= static_cast<float>(t.width);
        unsigned char* vertex = out + i * 3 * k_vertexStride;
        writePosition(vertex, head);
        writePosition(vertex + k_vertexStride, head + across);
        writePosition(vertex + 2 * k_vertexStride, tail);
    }
    buffer->unmap();
    // Only the running tracers' vertices are drawn; old positions beyond them stay in the buffer
    // unused.
    const std::uint32_t count = static_cast<std::uint32_t>(3 * m_count);
    const video::CPrimitiveStream triangles(nullptr, video::EIT_NONE, 0, count, 0, count, video::EPT_TRIANGLES);
    driver->draw(m_vertexStreams, triangles, nullptr, nullptr);
}

const korin::core::aabbox3d<float>& BulletTraceManager::getBoundingBox() const { return gamenode::EmptyBox(); }
