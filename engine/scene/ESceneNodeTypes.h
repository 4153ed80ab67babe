#pragma once
// Type codes, culling modes and render passes of the scene graph.

#include <cstdint>

namespace korin {
namespace scene {

// A four-character code, first character in the lowest byte.
constexpr std::uint32_t makeNodeTypeCode(char c0, char c1, char c2, char c3)
{
    return std::uint32_t(std::uint8_t(c0)) | (std::uint32_t(std::uint8_t(c1)) << 8) |
           (std::uint32_t(std::uint8_t(c2)) << 16) | (std::uint32_t(std::uint8_t(c3)) << 24);
}

enum E_SCENE_NODE_TYPE : std::uint32_t
{
    ESNT_UNKNOWN = makeNodeTypeCode('u', 'n', 'k', 'n'),
    // Matches every node in the searches; no node reports it.
    ESNT_ANY = makeNodeTypeCode('a', 'n', 'y', '_'),
    ESNT_EMPTY = makeNodeTypeCode('e', 'm', 't', 'y'),
    ESNT_DUMMY_TRANSFORMATION = makeNodeTypeCode('d', 'm', 'm', 'y'),
    ESNT_CAMERA = makeNodeTypeCode('c', 'a', 'm', '_'),
    ESNT_LIGHT = makeNodeTypeCode('l', 'g', 'h', 't'),
    ESNT_MESH = makeNodeTypeCode('m', 'e', 's', 'h'),
    ESNT_ANIMATED_MESH = makeNodeTypeCode('a', 'm', 's', 'h'),
    ESNT_SCENE_MANAGER = makeNodeTypeCode('s', 'm', 'g', 'r'),
    ESNT_BILLBOARD = makeNodeTypeCode('b', 'i', 'l', 'l'),
    ESNT_TEXT = makeNodeTypeCode('t', 'e', 'x', 't'),
    ESNT_CUBE = makeNodeTypeCode('c', 'u', 'b', 'e'),
    ESNT_SPHERE = makeNodeTypeCode('s', 'p', 'h', 'r'),
    ESNT_CAMERA_MAYA = makeNodeTypeCode('c', 'a', 'm', 'M'),
    ESNT_CAMERA_FPS = makeNodeTypeCode('c', 'a', 'm', 'F'),
    ESNT_SKY_BOX = makeNodeTypeCode('s', 'k', 'y', '_'),
    ESNT_CORONAS = makeNodeTypeCode('c', 'r', 'n', 's'),
    ESNT_COLLADA_NODE = makeNodeTypeCode('d', 'a', 'e', 'n'),
    ESNT_COLLADA_ROOT = makeNodeTypeCode('d', 'a', 'e', 'r'),
    ESNT_COLLADA_CAMERA = makeNodeTypeCode('d', 'a', 'e', 'c'),
    ESNT_COLLADA_MESH = makeNodeTypeCode('d', 'a', 'e', 'm'),
    ESNT_COLLADA_SKIN_MESH = makeNodeTypeCode('d', 'a', 'e', 's'),
    ESNT_COLLADA_MODULAR_SKIN_MESH = makeNodeTypeCode('d', 'a', 'e', 'M'),
    ESNT_COLLADA_PARTICLE_SYSTEM = makeNodeTypeCode('d', 'a', 'e', 'p'),
    ESNT_COLLADA_FORCE = makeNodeTypeCode('d', 'a', 'e', 'f'),
    ESNT_PARTICLE_SYSTEM = makeNodeTypeCode('p', 't', 'c', 'l'),
    ESNT_TERRAIN = makeNodeTypeCode('t', 'e', 'r', 'r'),
    ESNT_SHADOW_VOLUME = makeNodeTypeCode('s', 'h', 'd', 'w'),
    ESNT_BATCH = makeNodeTypeCode('b', 'a', 's', 'n')
};

// How a node is tested against the active camera before it registers.
enum E_CULLING_TYPE : std::int32_t
{
    EAC_OFF = 0,
    EAC_BOX = 1,
    EAC_FRUSTUM_BOX = 2,
    // Tested by nothing: a node with it is never culled.
    EAC_FRUSTUM_SPHERE = 4,
    // The frustum box against the left, right and far planes only.
    EAC_FRUSTUM_BOX_3 = 8
};

// Attribute literals of the culling modes, null-terminated; entry i names
// AutomaticCullingValues[i].
extern const char* const AutomaticCullingNames[];
extern const E_CULLING_TYPE AutomaticCullingValues[5];

// The list a node registers in.
enum E_SCENE_NODE_RENDER_PASS : std::int32_t
{
    ESNRP_CAMERA = 0,
    ESNRP_LIGHT = 1,
    ESNRP_SKY_BOX = 2,
    // Solid or transparent, as the material's first pass blends or not.
    ESNRP_AUTOMATIC = 3,
    ESNRP_SOLID = 4,
    ESNRP_SHADOW_VOLUME = 5,
    // Drawn right after the shadow quad, sorted by render data.
    ESNRP_AFTER_SHADOW = 6,
    // Shadow casters, drawn only into the shadow-receiver targets.
    ESNRP_SHADOW_CASTER = 7,
    ESNRP_TRANSPARENT = 8,
    ESNRP_NONE = 9
};

} // namespace scene
} // namespace korin
