#pragma once
// A batch baker turns draws that share a shader into vertices and indices appended to one
// batch. Shaders hold the baker made for them; the batch driver asks it to bake.
//
// Only the counted object exists so far: the baking operations arrive with the batch driver.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace video {

class IBatchBaker : public IReferenceCounted
{
public:
    // Starts with one reference, for its creator.
    IBatchBaker() : IReferenceCounted(1) {}
};

} // namespace video
} // namespace korin
