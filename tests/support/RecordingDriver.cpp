/*
 * Takes a snapshot of a draw or material commit as it reaches the driver, then hands the call on
 * to CNullDriver. A draw's record gathers the driver state, the layout of its streams and, when
 * capturing is on, the vertex and index bytes read by mapping the buffers. Draws and commits go
 * into separate lists, and the draw count stored in a commit ties their order together. Data that
 * cannot be read leaves its vector empty, and the draw is still recorded.
 */
#include "tests/support/RecordingDriver.h"

#include <cstring>

#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/IBuffer.h"

namespace tarn {
namespace test {

using namespace korin::video;

namespace {

// The bytes [offset, offset + size) of the buffer's CPU copy; false when they do not lie in it.
bool readBytes(const IBuffer& buffer, std::uint64_t offset, std::uint64_t size, std::uint8_t* out)
{
    if (offset + size > buffer.getSize())
        return false;
    const void* data = buffer.map(EBRMA_READ_CPU);
    if (!data)
        return false;
    std::memcpy(out, static_cast<const std::uint8_t*>(data) + offset, static_cast<std::size_t>(size));
    buffer.unmap();
    return true;
}

// Packs the elements of vertices [first, end) tightly into out.Values, dropping the stride. A
// failed check returns before the resize, so a fresh record ends up with either the whole range or
// nothing.
void captureValues(const SVertexStream& stream, std::uint32_t first, std::uint32_t end, RecordedStream& out)
{
    const std::uint32_t elementSize = stream.getElementSize();
    if (!stream.Buffer || elementSize == 0 || end <= first)
        return;
    const std::uint64_t count = end - first;
    // The last element counts with its own size and not a full stride, so a buffer that stops
    // right after it still passes. With offset 12, stride 32, element size 12 and end 4 the range
    // ends at 12 + 96 + 12 = 120. The sum is 64-bit so that large offsets cannot wrap.
    const std::uint64_t lastByte =
        std::uint64_t(stream.Offset) + std::uint64_t(end - 1) * stream.Stride + elementSize;
    if (lastByte > stream.Buffer->getSize())
        return;
    const void* data = stream.Buffer->map(EBRMA_READ_CPU);
    if (!data)
        return;
    out.Values.resize(static_cast<std::size_t>(count * elementSize));
    for (std::uint64_t v = 0; v < count; ++v)
        std::memcpy(out.Values.data() + v * elementSize,
                    static_cast<const std::uint8_t*>(data) + stream.Offset + (first + v) * stream.Stride, elementSize);
    stream.Buffer->unmap();
}

void captureIndices(const CPrimitiveStream& primitives, std::vector<std::uint32_t>& out)
{
    const IBuffer* buffer = primitives.getIndexBuffer().get();
    const unsigned indexSize = getIndexTypeSize(primitives.getIndexType());
    if (!buffer || indexSize == 0 || primitives.getIndexCount() == 0)
        return;
    std::vector<std::uint8_t> bytes(std::size_t(primitives.getIndexCount()) * indexSize);
    if (!readBytes(*buffer, primitives.getOffset(), bytes.size(), bytes.data()))
        return;
    // Sized only after the read succeeded, so indices that could not be read leave the list empty.
    out.resize(primitives.getIndexCount());
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const std::uint8_t* p = bytes.data() + i * indexSize;
        // Indices of 1, 2 or 4 bytes are widened from little-endian order: 0x34 0x12 becomes
        // 0x1234.
        if (indexSize == 1)
            out[i] = p[0];
        else if (indexSize == 2)
            out[i] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
        else
            out[i] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                     std::uint32_t(p[3]) << 24;
    }
}

} // namespace

const RecordedStream* RecordedDraw::stream(E_VERTEX_ATTRIBUTE attribute) const
{
    for (const RecordedStream& s : Layout)
        if (s.Attribute == attribute)
            return &s;
    return nullptr;
}

// Zero is also the answer for a missing stream, a component out of range or values that were not
// captured, so a test that expects 0 should check stream() and its Values first.
float RecordedDraw::value(E_VERTEX_ATTRIBUTE attribute, std::uint32_t vertex, std::uint32_t component) const
{
    const RecordedStream* s = stream(attribute);
    if (!s || component >= s->ComponentCount)
        return 0.0f;
    const unsigned size = detail::SVertexAttributeTypeInspection::getValueTypeSize(s->ValueType);
    // Values has no gaps, so the stride plays no part here: component 1 of vertex 2 in a
    // three-float stream is at (2 * 3 + 1) * 4 = 28.
    const std::uint64_t at = (std::uint64_t(vertex) * s->ComponentCount + component) * size;
    if (size == 0 || at + size > s->Values.size())
        return 0.0f;
    const std::uint8_t* p = s->Values.data() + at;
    switch (s->ValueType)
    {
    case EVAVT_BYTE:
        return static_cast<float>(static_cast<std::int8_t>(p[0]));
    case EVAVT_UBYTE:
        return static_cast<float>(p[0]);
    case EVAVT_SHORT:
    {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v);
    }
    case EVAVT_USHORT:
    {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v);
    }
    case EVAVT_INT:
    {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        // Beyond 2^24 a float cannot hold every integer: 16777217 comes back as 16777216.
        return static_cast<float>(v);
    }
    case EVAVT_UINT:
    {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v);
    }
    case EVAVT_FLOAT:
    {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default:
        return 0.0f;
    }
}

// Both lists go together, since DrawsBefore in a commit counts entries of Draws.
void RecordingDriver::clear()
{
    Draws.clear();
    Commits.clear();
}

std::size_t RecordingDriver::materialCommitCount() const
{
    std::size_t n = 0;
    for (const RecordedCommit& c : Commits)
        n += c.Kind == RecordedCommit::MATERIAL;
    return n;
}

// Right only while MATERIAL and RENDERER are the only kinds, as whatever is not a material commit
// counts here.
std::size_t RecordingDriver::rendererCommitCount() const { return Commits.size() - materialCommitCount(); }

bool RecordingDriver::drawImpl(const boost::intrusive_ptr<const CVertexStreams>& streams,
                               const CPrimitiveStream& primitives, CDriverBinding** binding)
{
    RecordedDraw draw;
    draw.Streams = streams;
    draw.Primitives = primitives;
    draw.PrimitiveCount = primitives.getPrimitiveCount();
    draw.Material = CurrentMaterial;
    draw.Technique = CurrentTechnique;
    draw.CommittedMaterial = CommittedMaterial;
    draw.CommittedTechnique = CommittedTechnique;
    draw.HasBinding = binding && *binding;
    draw.World = getTransform(ETS_WORLD);
    draw.AttributeMap.fill(0xFF);
    if (CurrentAttributeMap && *CurrentAttributeMap)
    {
        draw.HasAttributeMap = true;
        const std::uint8_t* entries = (*CurrentAttributeMap)->getEntries();
        for (unsigned a = 0; a < EVA_COUNT; ++a)
            draw.AttributeMap[a] = entries[a];
    }

    if (streams)
    {
        draw.VertexCount = streams->getVertexCount();
        // Without an index buffer the draw reads IndexCount vertices from VertexStart.
        const std::uint32_t first = primitives.getVertexStart();
        std::uint32_t end = primitives.getVertexEnd();
        // Without an index buffer an empty vertex range gets its end from the count: start 10 and
        // index count 6 give 16. An indexed draw with an empty range keeps it, and captureValues
        // then stores nothing for its streams.
        if (!primitives.getIndexBuffer() && end <= first)
            end = first + primitives.getIndexCount();
        for (const SVertexStream& s : *streams)
        {
            RecordedStream recorded;
            recorded.Attribute = static_cast<E_VERTEX_ATTRIBUTE>(s.Attribute);
            recorded.ValueType = static_cast<E_VERTEX_ATTRIBUTE_VALUE_TYPE>(s.ValueType);
            recorded.ComponentCount = s.ComponentCount;
            recorded.Stride = s.Stride;
            recorded.Offset = s.Offset;
            recorded.Buffer = s.Buffer.get();
            if (CaptureData)
                captureValues(s, first, end, recorded);
            draw.Layout.push_back(std::move(recorded));
        }
    }
    if (CaptureData)
        captureIndices(primitives, draw.Indices);

    // Stored before the base call, so a commit made from within that call would already count this
    // draw.
    Draws.push_back(std::move(draw));
    return CNullDriver::drawImpl(streams, primitives, binding);
}

void RecordingDriver::commitCurrentMaterial()
{
    RecordedCommit commit;
    commit.Kind = RecordedCommit::MATERIAL;
    commit.Material = CurrentMaterial;
    commit.Technique = CurrentTechnique;
    // A value of 2 places the commit after Draws[1] and before Draws[2].
    commit.DrawsBefore = Draws.size();
    Commits.push_back(commit);
    CNullDriver::commitCurrentMaterial();
}

void RecordingDriver::commitMaterialRenderer(CMaterialRenderer* renderer)
{
    RecordedCommit commit;
    commit.Kind = RecordedCommit::RENDERER;
    commit.Material = CurrentMaterial;
    commit.Technique = CurrentTechnique;
    commit.Renderer = renderer;
    commit.DrawsBefore = Draws.size();
    Commits.push_back(commit);
    CNullDriver::commitMaterialRenderer(renderer);
}

} // namespace test
} // namespace tarn
