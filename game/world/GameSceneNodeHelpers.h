#pragma once
// What the game's own always-drawn nodes (blob shadows, bullet traces) share: their vertex
// buffer, made once for all their items, and their registration in the transparent pass.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/CVertexStreams.h"

namespace korin
{
namespace scene
{
class CSceneManager;
class ISceneNode;
} // namespace scene
namespace video
{
class IVideoDriver;
}
} // namespace korin

namespace gamenode
{

// Vertex streams of `attributeMask` (one texture-coordinate set) over one CPU buffer of
// `vertexCount` vertices that the buffer owns, zero-filled; null when the stride is not
// `stride` or nothing could be made.
boost::intrusive_ptr<korin::video::CVertexStreams> MakeStreams(korin::video::IVideoDriver* driver,
                                                               std::uint32_t attributeMask, std::uint32_t stride,
                                                               std::uint32_t vertexCount);

// Registers the node in the transparent pass with automatic culling off while it registers.
void RegisterTransparent(korin::scene::CSceneManager* manager, korin::scene::ISceneNode* node);

// The empty box at the origin these nodes answer.
const korin::core::aabbox3d<float>& EmptyBox();

} // namespace gamenode
