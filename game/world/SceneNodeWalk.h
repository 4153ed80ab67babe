#pragma once
// The depth-first walk of a node and its subtree, in child order, that the game's node helpers
// share.

#include "engine/scene/ISceneNode.h"

namespace scene_walk {

template <class F>
void walk(korin::scene::ISceneNode* node, F&& visit)
{
    if (!node)
        return;
    visit(node);
    for (const korin::scene::ISceneNode& child : node->getChildren())
        walk(const_cast<korin::scene::ISceneNode*>(&child), visit);
}

} // namespace scene_walk
