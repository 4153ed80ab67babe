/*
 * Builds a zero-filled vertex buffer with its streams, and registers nodes for the transparent
 * pass without letting culling drop them.
 */
#include "game/world/GameSceneNodeHelpers.h"

#include <cstring>
#include <new>

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/IVideoDriver.h"

namespace gamenode
{

boost::intrusive_ptr<korin::video::CVertexStreams> MakeStreams(korin::video::IVideoDriver* driver,
                                                               std::uint32_t attributeMask, std::uint32_t stride,
                                                               std::uint32_t vertexCount)
{
    namespace video = korin::video;
    if (!driver)
        return nullptr;
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(std::uint8_t(1), attributeMask);
    // setupStreams returns the stride it laid out. A mismatch is refused here because callers that
    // fill vertices with their own structure would write to the wrong offsets.
    if (!buffer || !streams || streams->setupStreams(buffer, attributeMask) != stride)
        return nullptr;
    unsigned char* memory = new (std::nothrow) unsigned char[stride * vertexCount]();
    if (!memory)
        return nullptr;
    // The last argument hands the array to the buffer, so it is not deleted here.
    buffer->reset(stride * vertexCount, memory, true);
    streams->setVertexCount(vertexCount);
    return streams;
}

void RegisterTransparent(korin::scene::CSceneManager* manager, korin::scene::ISceneNode* node)
{
    if (!manager || !node)
        return;
    // The node's own culling mode is kept and put back, so the change lasts only for the
    // registration call.
    const korin::scene::E_CULLING_TYPE culling = node->getAutomaticCulling();
    node->setAutomaticCulling(korin::scene::E_CULLING_TYPE(0));
    manager->registerNodeForRendering(node, nullptr, nullptr, korin::scene::ESNRP_TRANSPARENT, nullptr, 0x7fffffff);
    node->setAutomaticCulling(culling);
}

const korin::core::aabbox3d<float>& EmptyBox()
{
    // One shared box is returned by reference, which stays valid after the call.
    static const korin::core::aabbox3d<float> box(0, 0, 0, 0, 0, 0);
    return box;
}

} // namespace gamenode
