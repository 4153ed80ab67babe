#pragma once
// The segments of the room batch that one scene node produced, directly or through its
// descendants, with the union of their boxes: one box test rejects a whole room or object
// before its segments are tested.

#include <cstdint>
#include <span>

#include "engine/core/aabbox3d.h"

struct BatchSegmentGroup
{
    // Segment ids of the batch mesh (the engine's ids, kept pointer-sized), held by whoever
    // made the group: a batch node keeps all its groups' ids in one array, one range each.
    std::span<const std::uintptr_t> segmentIds;
    // The first boxed segment's box grown by every further segment's box, as the batch node
    // computes it; (−1,−1,−1)–(1,1,1) until then, (0,0,0)–(0,0,0) without boxed segments.
    korin::core::aabbox3d<float> box{-1, -1, -1, 1, 1, 1};
};
