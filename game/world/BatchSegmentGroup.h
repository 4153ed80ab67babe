#pragma once
// The segments of the room batch that one scene node produced, directly or through its
// descendants, with the union of their boxes: one box test rejects a whole room or object
// before its segments are tested.

#include <cstdint>
#include <vector>

#include "engine/core/aabbox3d.h"

class ManualBatchSceneNode;

struct BatchSegmentGroup
{
    // The first boxed segment's box grown by every further segment's box, in the order of the
    // ids, from the batch node's mesh; (0,0,0)–(0,0,0) without boxed segments.
    void ComputeBoundingBox(const ManualBatchSceneNode& batch);

    // Segment ids of the batch mesh (the engine's ids, kept pointer-sized), in the order they
    // were produced.
    std::vector<std::uintptr_t> segmentIds;
    // (−1,−1,−1)–(1,1,1) until ComputeBoundingBox.
    korin::core::aabbox3d<float> box{-1, -1, -1, 1, 1, 1};
};
