#pragma once
// Mesh buffers as binary records in a file the caller owns: a mesh-buffer record is the
// dynamic-content byte, a vertex-stream record (descriptors, scale and offset records, the
// vertex count and the interleaved vertex data) and a primitive-stream record (six u32 header
// values and the indices). There is no header, magic or version: the caller knows where a
// record starts and which byte order it was written in (swap: every multi-byte value
// reversed).
//
// The readers check every count, offset and size against the layout rules and the bytes left
// in the file before they read or allocate; a bad record gives null (or a stream without
// buffer and `ok` false) and an error line.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace io {

class IReadFile;
class IWriteFile;

// The six values of a primitive-stream header, in record order.
struct SPrimitiveStreamDesc
{
    std::uint32_t PrimitiveType = 0;
    std::uint32_t IndexType = 0;
    std::uint32_t IndexCount = 0;
    std::uint32_t PrimitiveCount = 0;
    std::uint32_t FirstVertex = 0;
    std::uint32_t EndVertex = 0;
};

// Bytes of one vertex of the record the writer makes of the set: the streams with a buffer
// laid out in order, each at an offset aligned to its component size, the end aligned to the
// largest component size. 0 when no stream has a buffer.
std::uint32_t getVertexStreamsStride(const boost::intrusive_ptr<const video::CVertexStreams>& streams);

// Writes a vertex-stream record; returns its header size (0, with an error line and nothing
// written, when a stream's data cannot be read from its buffer's CPU copy).
std::uint32_t save(const boost::intrusive_ptr<const video::CVertexStreams>& streams, IWriteFile* file, bool swap);
// Writes a primitive-stream record; returns 24, where the indices start (0 on failure).
std::uint32_t save(const video::CPrimitiveStream& primitives, IWriteFile* file, bool swap);
// Writes a mesh-buffer record; the offsets, when given, receive where the vertex data starts
// in the record and where the indices start in its primitive-stream record. Returns 24 (0 on
// failure).
std::uint32_t save(const boost::intrusive_ptr<const scene::CMeshBuffer>& buffer, IWriteFile* file, bool swap,
                   std::uint32_t* vertexDataOffset = nullptr, std::uint32_t* indexDataOffset = nullptr);

// The set of a vertex-stream record over one new vertex buffer; null for a bad record.
boost::intrusive_ptr<video::CVertexStreams> loadVS(IReadFile* file, bool swap, video::IVideoDriver* driver);
// The stream of a primitive-stream record; `ok` (when given) tells whether it was read.
video::CPrimitiveStream loadPS(IReadFile* file, bool swap, video::IVideoDriver* driver, bool* ok = nullptr);
// The mesh buffer of a mesh-buffer record; null for a bad record, including one whose
// indices or vertex range reach past its vertices.
boost::intrusive_ptr<scene::CMeshBuffer> loadMB(IReadFile* file, bool swap, video::IVideoDriver* driver);
// Reads the headers of a mesh-buffer record and skips its data: the vertex layout (streams
// without buffers, carrying the vertex count) and the primitive header. Null for a bad record.
boost::intrusive_ptr<video::CVertexStreams> loadHeadersAndSkipData(IReadFile* file, SPrimitiveStreamDesc& desc,
                                                                   bool swap);

} // namespace io
} // namespace korin
