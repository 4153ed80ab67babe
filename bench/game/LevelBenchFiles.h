#pragma once
// What the level benchmarks share when they build rooms by hand: writing a file of the level
// folder, and fitting a level node's box to the meshes below it.

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/core/aabbox3d.h"
#include "engine/scene/ISceneNode.h"

namespace tarn {
namespace bench {

inline void put(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The box of the meshes below a level node, as the rooms are built by hand here.
inline void fitBox(korin::scene::ISceneNode* node)
{
    auto* group = dynamic_cast<korin::collada::CSceneNode*>(node);
    korin::core::aabbox3d<float> world;
    if (!group || !group->computeBoundingBox(world))
        return;
    const korin::core::vector3d<float> at = node->getAbsolutePosition();
    const_cast<korin::core::aabbox3d<float>&>(node->getBoundingBox()) =
        korin::core::aabbox3d<float>(world.MinEdge - at, world.MaxEdge - at);
}

} // namespace bench
} // namespace tarn
