#pragma once
// A vertex-stream set: for every vertex attribute a mesh has, in which buffer its values lie,
// at which offset and stride, and in which component type and count. The set is one
// allocation (no virtual table, reference count first) holding the header, the streams in
// ascending attribute order, and a table of scale-and-offset entries for quantised positions
// and texture coordinates (value = offset + stored × scale). It is held through
// boost::intrusive_ptr and released through its own intrusive_ptr_release.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"
#include "engine/video/EVertexAttributes.h"
#include "engine/video/SVertexStream.h"

namespace korin {
namespace core {

// The box of `vertexCount` vertices of `componentCount` components (at most 3 are used) of
// `valueType`, `stride` bytes apart from `data` on, in the data's raw units. Components
// beyond the count are 0 in both corners; no vertices give the zero box; an unknown value
// type leaves the box unchanged. The caller vouches that the vertices lie in `data`.
void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, unsigned componentCount,
                        unsigned stride, unsigned vertexCount, aabbox3d<float>& box);

} // namespace core

namespace video {

// One entry of the scale-and-offset table.
struct SScaleOffset
{
    core::vector3d<float> Scale;
    core::vector3d<float> Offset;
};

class CVertexStreams
{
public:
    enum E_FLAGS : std::uint16_t
    {
        // The streams share one buffer.
        EF_HOMOGENEOUS = 0x1,
        // Positions are stored quantised: scale and offset them by the table's first entry.
        EF_QUANTIZED_POSITION = 0x2,
        // Every stream that has a buffer also has the buffer's CPU copy.
        EF_CPU_DATA = 0x4
    };

    // A set of `streamCount` streams and `texCoordCount` + 1 table entries. The streams
    // are copied from `streams` (each buffer gains a reference) or, without, stream k is an
    // absent stream of the k-th set bit of the mask. The table is copied from `scaleOffsets`
    // or zero-filled. Null when out of memory, when the stream count is not the number of
    // mask bits, or when the given streams do not follow the mask in ascending order.
    static boost::intrusive_ptr<CVertexStreams> allocate(std::uint32_t vertexCount, std::uint32_t attributeMask,
                                                         std::uint8_t texCoordCount, std::uint8_t streamCount,
                                                         const SVertexStream* streams = nullptr,
                                                         const SScaleOffset* scaleOffsets = nullptr);
    // Empty streams for the mask with position added; the texture-coordinate count covers
    // TexCoord0 to TexCoord7.
    static boost::intrusive_ptr<CVertexStreams> allocate(std::uint32_t attributeMask);
    // Empty streams for position, TexCoord0 to TexCoord(n − 1) and the mask's attributes
    // from TexCoord0 to SkinIndices. n is at most 16, the number of texture coordinates.
    static boost::intrusive_ptr<CVertexStreams> allocate(std::uint8_t texCoordCount, std::uint32_t attributeMask);

    CVertexStreams(const CVertexStreams&) = delete;
    CVertexStreams& operator=(const CVertexStreams&) = delete;

    // A new set with the same vertex count, mask, counts, streams (sharing their buffers),
    // table and flags; null when out of memory.
    boost::intrusive_ptr<CVertexStreams> clone() const;

    // The stream of `attribute`, scanning from `first`; the end position (getStreamsEnd())
    // as soon as a stream of a higher attribute is met or `last` is reached.
    SVertexStream* getStream(E_VERTEX_ATTRIBUTE attribute, SVertexStream* first, SVertexStream* last);
    const SVertexStream* getStream(E_VERTEX_ATTRIBUTE attribute, const SVertexStream* first,
                                   const SVertexStream* last) const;
    SVertexStream* getStream(E_VERTEX_ATTRIBUTE attribute) { return getStream(attribute, begin(), end()); }
    const SVertexStream* getStream(E_VERTEX_ATTRIBUTE attribute) const
    {
        return getStream(attribute, begin(), end());
    }

    SVertexStream* begin() { return reinterpret_cast<SVertexStream*>(this + 1); }
    const SVertexStream* begin() const { return reinterpret_cast<const SVertexStream*>(this + 1); }
    SVertexStream* end() { return End; }
    const SVertexStream* end() const { return End; }
    // The end of the stream array: what an absent attribute is looked up to.
    const SVertexStream* getStreamsEnd() const { return End; }

    // texCoordCount + 1 entries; the first belongs to the positions.
    SScaleOffset* getScaleOffsets() { return reinterpret_cast<SScaleOffset*>(End); }
    const SScaleOffset* getScaleOffsets() const { return reinterpret_cast<const SScaleOffset*>(End); }

    std::uint32_t getAttributeMask() const { return AttributeMask; }
    // The attributes whose stream has a buffer.
    std::uint32_t getActiveAttributeMask() const;
    std::uint32_t getVertexCount() const { return VertexCount; }
    void setVertexCount(std::uint32_t count) { VertexCount = count; }
    std::uint8_t getTexCoordCount() const { return TexCoordCount; }
    std::uint8_t getStreamCount() const { return StreamCount; }
    std::uint16_t getFlags() const { return Flags; }
    void setFlag(E_FLAGS flag, bool on) { Flags = on ? (Flags | flag) : (Flags & ~flag); }
    int getReferenceCount() const { return ReferenceCounter; }

    // Adds a signed byte count to every stream's offset.
    void addOffset(std::int32_t bytes);

    // True when, among the streams of the masked attributes, every stream from the first
    // that has a buffer on references that same buffer; true for an empty selection.
    bool isHomogeneous(std::uint32_t attributeMask) const;
    // Brings EF_HOMOGENEOUS up to date (or clears it when forced) after streams changed.
    void updateHomogeneityInternal(bool forceInhomogeneous);
    // Brings EF_HOMOGENEOUS and EF_CPU_DATA up to date.
    void updateStates(bool forceInhomogeneous);

    // Points the stream of `attribute` at the source's buffer, offset, value type, component
    // count and stride (its attribute stays), then updates EF_HOMOGENEOUS. False, with
    // nothing changed, when the set has no stream of `attribute`.
    bool setStream(E_VERTEX_ATTRIBUTE attribute, const SVertexStream& source);
    // Puts `buffer` under the stream of `attribute`, keeping its layout, then updates
    // EF_HOMOGENEOUS. False, with nothing changed, when the set has no stream of `attribute`.
    bool setStreamBuffer(E_VERTEX_ATTRIBUTE attribute, const boost::intrusive_ptr<IBuffer>& buffer);

    // Points the streams of mask ∧ this mask ∧ the source's mask at the source's streams,
    // their offsets moved by `byteOffset`. Returns the mask applied.
    std::uint32_t setStreams(const CVertexStreams& source, std::uint32_t attributeMask, std::int32_t byteOffset,
                             bool forceInhomogeneous);
    // Sets stream k from entry k of `data` (getStreamCount() entries) when its attribute is
    // masked and clears it otherwise. Returns mask ∧ this mask.
    std::uint32_t setupStreams(const SVertexStreamData* data, std::uint32_t attributeMask, bool forceInhomogeneous);
    // Lays the masked attributes out interleaved in `buffer` with their default layouts;
    // unmasked streams are cleared. Returns the vertex size in bytes.
    std::uint32_t setupStreams(const boost::intrusive_ptr<IBuffer>& buffer, std::uint32_t attributeMask);
    // Copies vertices [first, end) of the source into this set from `destinationFirst` on,
    // for the masked attributes that both sets have with buffers of the same value type and
    // component count. Returns the mask of the streams copied.
    std::uint32_t copyStreams(const CVertexStreams& source, std::uint32_t first, std::uint32_t end,
                              std::uint32_t destinationFirst, std::uint32_t attributeMask);
    // The box of positions [first, end), scaled and offset when quantised. Left unchanged
    // when the position stream has no buffer, cannot be mapped or the range runs past it.
    void computeBoundingBox(std::uint32_t first, std::uint32_t end, core::aabbox3d<float>& box) const;

private:
    friend void intrusive_ptr_add_ref(const CVertexStreams* streams);
    friend void intrusive_ptr_release(const CVertexStreams* streams);

    CVertexStreams(std::uint32_t vertexCount, std::uint32_t attributeMask, std::uint8_t texCoordCount,
                   std::uint8_t streamCount);
    ~CVertexStreams();

    static CVertexStreams* create(std::uint32_t vertexCount, std::uint32_t attributeMask, std::uint8_t texCoordCount,
                                  std::uint8_t streamCount);
    static void destroy(const CVertexStreams* streams);

    mutable std::int32_t ReferenceCounter;
    std::uint32_t AttributeMask;
    std::uint32_t VertexCount;
    std::uint8_t TexCoordCount;
    std::uint8_t StreamCount;
    std::uint16_t Flags;
    SVertexStream* End;
};

inline void intrusive_ptr_add_ref(const CVertexStreams* streams) { ++streams->ReferenceCounter; }

// The last release drops every stream's buffer and frees the block.
inline void intrusive_ptr_release(const CVertexStreams* streams)
{
    if (--streams->ReferenceCounter == 0)
        CVertexStreams::destroy(streams);
}

} // namespace video
} // namespace korin
