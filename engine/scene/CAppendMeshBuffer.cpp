/*
 * Keeps the storage, vertex layout and fill levels of a mesh buffer that others append into. The
 * constructor records the capacities it really obtained, and these, together with the bytes used,
 * decide how much room is reported. Laying out a record takes two steps: configureStream for the
 * streams wanted, then adjustStride, which reaches just the streams recorded so far. Calls that
 * drop the layout or replace the storage end an open mapping first, so that no mapped pointer is
 * carried over.
 */
#include "engine/scene/CAppendMeshBuffer.h"

#include "engine/video/IVideoDriver.h"

namespace korin
{
namespace scene
{

namespace
{

// Sends the buffer to the GPU where it goes there; where it still has no GPU storage
// afterwards (a driver without GPU buffers, or CPU-only usage) it gets an owned CPU array of
// its full size. Returns the bytes that can really be appended into it.
std::uint32_t prepareStorage(video::IBuffer* buffer, std::uint32_t capacity)
{
    if (!buffer)
        return 0;
    buffer->bind();
    if (!(buffer->getFlags() & video::IBuffer::EF_HAS_STORAGE))
    {
        std::uint8_t* array = capacity ? new std::uint8_t[capacity] : nullptr;
        buffer->reset(capacity, array, true);
        buffer->bind();
        // Either GPU storage from the second bind or the CPU array will do. A capacity of 0 makes
        // no array, so without GPU storage the answer is 0.
        if (!(buffer->getFlags() & video::IBuffer::EF_HAS_STORAGE) && !buffer->getData())
            return 0;
    }
    return capacity;
}

} // namespace

CAppendMeshBuffer::CAppendMeshBuffer(std::uint32_t vertexCapacity, std::uint32_t indexCapacity,
                                     video::IVideoDriver* driver, video::E_BUFFER_USAGE usage,
                                     std::uint32_t attributeMask)
    : VertexCapacity(0), VertexBytesUsed(0), IndexCapacity(0), IndexBytesUsed(0), VertexStride(1), IndexSize(2),
      MappedVertices(nullptr), MappedIndices(nullptr)
{
    // Bits above the last vertex attribute name nothing: "every attribute" is the 24 of them.
    VertexStreams = video::CVertexStreams::allocate(attributeMask & ((1u << video::EVA_COUNT) - 1u));
    DynamicContent = EDC_DYNAMIC;

    if (driver)
    {
        VertexBuffer = driver->createBuffer(video::EBT_VERTEX, usage, vertexCapacity, nullptr, true);
        IndexBuffer = driver->createBuffer(video::EBT_INDEX, usage, indexCapacity, nullptr, true);
    }
    // Without a driver both buffers are null and both capacities stay 0, so hasRoom refuses a draw
    // that has vertices or indices.
    VertexCapacity = prepareStorage(VertexBuffer.get(), vertexCapacity);
    IndexCapacity = prepareStorage(IndexBuffer.get(), indexCapacity);

    // Has to follow the buffer creation because it takes IndexBuffer. The 16-bit type must agree
    // with IndexSize, which is 2.
    PrimitiveStream = video::CPrimitiveStream(IndexBuffer, video::EIT_16BIT, 0, 0, 0, 0, video::EPT_TRIANGLES);
}

CAppendMeshBuffer::~CAppendMeshBuffer() { endMapping(); }

void CAppendMeshBuffer::endMapping()
{
    if (!MappedVertices && !MappedIndices)
        return;
    if (MappedVertices && VertexBuffer)
        VertexBuffer->unmap();
    if (MappedIndices && IndexBuffer)
        IndexBuffer->unmap();
    // Nulling the pointers makes a repeated call return at the top, so the destructor does not
    // unmap again after a reset or resize.
    MappedVertices = nullptr;
    MappedIndices = nullptr;
}

void CAppendMeshBuffer::configureStream(std::uint8_t stream, std::int32_t offset,
                                        video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, std::uint16_t componentCount)
{
    if (!VertexStreams || stream >= VertexStreams->getStreamCount())
        return;
    video::SVertexStream& s = VertexStreams->begin()[stream];
    s.Buffer = VertexBuffer;
    s.Offset = static_cast<std::uint32_t>(offset);
    s.ValueType = static_cast<std::uint16_t>(valueType);
    s.ComponentCount = componentCount;
    s.Stride = 0;
    VertexStreams->updateHomogeneityInternal(false);
    // A stream configured twice is listed twice. That is harmless, because the loops over this
    // list just write the same values again.
    ConfiguredStreams.push_back(stream);
}

void CAppendMeshBuffer::adjustStride(std::uint16_t stride)
{
    if (VertexStreams)
        for (std::uint8_t stream : ConfiguredStreams)
            VertexStreams->begin()[stream].Stride = stride;
    // The fill level is kept in bytes, so a new stride changes the vertex count read from it: 96
    // bytes are 4 vertices at stride 24 but 3 at stride 32. Set the stride before appending.
    VertexStride = stride;
}

void CAppendMeshBuffer::reset()
{
    endMapping();
    VertexBytesUsed = 0;
    IndexBytesUsed = 0;
    if (VertexStreams)
    {
        for (std::uint8_t stream : ConfiguredStreams)
            VertexStreams->begin()[stream].Buffer.reset();
        if (!ConfiguredStreams.empty())
            VertexStreams->updateHomogeneityInternal(false);
    }
    // Swapping with an empty temporary gives the list's memory back, which clear() would not do.
    std::vector<std::uint8_t, core::SAllocator<std::uint8_t>>().swap(ConfiguredStreams);
}

void CAppendMeshBuffer::clear()
{
    VertexBytesUsed = 0;
    IndexBytesUsed = 0;
}

void CAppendMeshBuffer::resize(std::uint32_t vertexCapacity, std::uint32_t indexCapacity)
{
    endMapping();
    // New storage holds nothing of what was appended.
    VertexBytesUsed = 0;
    IndexBytesUsed = 0;
    // The IBuffer objects stay and just their storage changes, so the configured streams need not
    // be pointed at the buffer again.
    auto replace = [](video::IBuffer* buffer, std::uint32_t capacity) -> std::uint32_t
    {
        if (!buffer)
            return 0;
        std::uint8_t* array = capacity ? new std::uint8_t[capacity] : nullptr;
        buffer->reset(array ? capacity : 0, array, true);
        return array ? capacity : 0;
    };
    VertexCapacity = replace(VertexBuffer.get(), vertexCapacity);
    IndexCapacity = replace(IndexBuffer.get(), indexCapacity);
}

boost::intrusive_ptr<video::CVertexStreams>
CAppendMeshBuffer::allocateConfiguredVertexStreams(const boost::intrusive_ptr<video::IBuffer>& vertexBuffer) const
{
    if (!VertexStreams)
        return nullptr;
    std::uint32_t mask = 0;
    for (std::uint8_t stream : ConfiguredStreams)
        if (stream < VertexStreams->getStreamCount())
            mask |= video::attributeBit(VertexStreams->begin()[stream].Attribute);
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(mask);
    if (!streams)
        return nullptr;
    for (std::uint8_t stream : ConfiguredStreams)
    {
        if (stream >= VertexStreams->getStreamCount())
            continue;
        const video::SVertexStream& from = VertexStreams->begin()[stream];
        if (!video::attributeBit(from.Attribute))
            continue;
        // Works on a copy, so that exchanging the buffer leaves this object's own stream
        // untouched.
        video::SVertexStream layout = from;
        layout.Buffer = vertexBuffer;
        streams->setStream(static_cast<video::E_VERTEX_ATTRIBUTE>(from.Attribute), layout);
    }
    streams->setVertexCount(VertexStride ? VertexBytesUsed / VertexStride : 0);
    return streams;
}

} // namespace scene
} // namespace korin
