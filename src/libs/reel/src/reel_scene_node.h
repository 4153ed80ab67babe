#pragma once
// SWF characters shown on a surface of the 3D scene. The node sits under a target mesh node
// (a flat quad of two triangles), owns a render-target texture that it puts into the target's
// material, draws its attached characters into that texture whenever the scene registers its
// nodes, and turns the screen position of the touch into movie coordinates by casting a ray
// through the quad and reading the texture coordinates where it hits. Characters come to it
// through character::attach_scene_node; the player asks it for the touch of the characters
// bound to it when it picks, drags and answers _xmouse.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/core/line3d.h"
#include "engine/core/matrix4.h"
#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/SVertexStream.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/types.h"

namespace korin {
namespace scene {
class IMesh;
}
namespace video {
class IRenderTarget;
class ITexture;
} // namespace video
} // namespace korin

namespace reel {

class character;
class player;

// Reads two components of type T per vertex of each triangle fetched, corner k of triangle t
// from the vertex of index [3t + 2 - k] (the triangle selector's corner order), converted to
// float without normalising. Vertices past `vertex_count` leave their corner at (0, 0).
template<class T>
void collect(const std::uint32_t* indices, unsigned triangles, const korin::video::SVertexStream& stream,
             const void* mapped, std::uint32_t vertex_count, point* out);

class scene_node : public korin::scene::ISceneNode
{
public:
    static const char* const NODE_NAME;

    scene_node(player* owner, korin::scene::ISceneNode* target, korin::core::dimension2d<int> size);
    ~scene_node() override;

    // Draws the attached characters into the texture; false when none of them is visible. The
    // node registers nothing for a render pass and lets no child register.
    bool onRegisterSceneNode() override;
    void render(void*) override {}
    const korin::core::aabbox3d<float>& getBoundingBox() const override { return boundingBox; }

    // The touch on the node's surface in movie pixels, truncated; -100000 on both when the ray
    // through the touch misses the quad.
    void get_world_mouse(int& x, int& y);
    // The touch in twips in the coordinates of the character's parent (the root's twips
    // without a parent).
    void get_local_mouse(character* ch, float& x, float& y);
    // Casts the ray again when the touch or the target moved since the last time.
    void update_inverse_transform();
    // The texture coordinates of the nearest point where the ray meets the quad; false on a
    // miss.
    bool get_collision_uv(korin::core::line3d<float>& ray, point& uv);

    void init_corners();
    void collect_uvs(const boost::intrusive_ptr<korin::scene::IMesh>& mesh, point* out, unsigned count);
    void build_dlist(character* ch);

    // The characters attached to this node (filled by the player when it binds them) and those
    // drawn in the last update; neither is counted.
    array<character*>& get_attached() { return attached; }
    // Neither side counts the other, so each tells the other when it goes: the node keeps every
    // character bound to it (also those whose entry a clearing attach took out of the list),
    // unbinds them when it is destroyed, and a bound character that dies is forgotten here.
    void add_bound(character* ch);
    void remove_bound(character* ch);
    // Takes every entry of the character out of the node's lists.
    void forget(character* ch);
    const array<character*>& get_draw_list() const { return drawList; }
    korin::video::ITexture* get_texture() const { return texture.get(); }
    // The target while the node hangs under it (or has not been placed yet); null once it was
    // taken off, since the target may be gone.
    korin::scene::ISceneNode* get_target();
    // How often a ray was cast for the touch.
    int get_ray_tests() const { return rayTests; }

private:
    // Not counted: the target holds the node as its child, and a count back would keep both
    // alive for ever.
    korin::scene::ISceneNode* target;
    bool placed = false;
    boost::intrusive_ptr<korin::video::ITexture> texture;
    boost::intrusive_ptr<korin::video::IRenderTarget> renderTarget;
    std::uint16_t textureParameter = 0xFFFF;
    korin::core::vector3d<float> triangles[6];
    korin::core::vector3d<float> corners[6];
    std::uint16_t bottomLeft = 0, topLeft = 0, bottomRight = 0, topRight = 0;
    korin::core::CMatrix4<float> cachedTransform;
    korin::core::aabbox3d<float> boundingBox;
    weak_ptr<player> owner;
    array<character*> attached;
    array<character*> drawList;
    array<character*> bound;
    float cachedTouchX = -1.0f, cachedTouchY = -1.0f;
    float touchX = -100000.0f, touchY = -100000.0f;
    int rayTests = 0;
};

} // namespace reel
