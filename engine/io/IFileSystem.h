#pragma once
// The engine's one entry to files.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace io {

class IFileSystem : public IReferenceCounted
{
protected:
    // Made for an intrusive pointer: the first pointer makes the count 1.
    IFileSystem() : IReferenceCounted(0) {}
};

} // namespace io
} // namespace korin
