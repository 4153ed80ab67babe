#pragma once
// Writers of meshes to files. The engine writes none of its meshes to a file: the scene
// manager answers every request for a writer with null, so the interface stays opaque.

#include <cstdint>

namespace korin {
namespace scene {

// The kind of file a writer would produce; no kind is defined.
enum EMESH_WRITER_TYPE : std::uint32_t
{
};

class IMeshWriter;

} // namespace scene
} // namespace korin
