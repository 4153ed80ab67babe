/*
 * Describes one draw's primitives, works out how many primitives the index count yields, and
 * writes and reads these settings as named attributes. The presence of an index buffer decides
 * which attributes are written and read, and the buffer itself is not among them, so it must be
 * set before deserializeAttributes runs. Counts above INT_MAX do not survive a round trip, since
 * they are written clamped.
 */
#include "engine/video/CPrimitiveStream.h"

#include <climits>

#include "engine/io/IAttributes.h"
#include "engine/video/EVideoEnumNames.h"

namespace korin {
namespace video {

namespace {

// Attribute integers are signed; counts above INT_MAX are written as INT_MAX rather than
// as a negative number that would read back as garbage.
int toAttributeInt(std::uint32_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

// Reads a count, offset or vertex; a negative value keeps the current one.
void readUnsigned(io::IAttributes* in, const char* name, std::uint32_t& target)
{
    const int value = in->getInt(name);
    if (value >= 0)
        target = static_cast<std::uint32_t>(value);
}

} // namespace

std::uint32_t CPrimitiveStream::getPrimitiveCount() const
{
    const std::uint32_t n = IndexCount;
    switch (PrimitiveType)
    {
    case EPT_POINTS:
        return n;
    case EPT_LINE_STRIP:
        // The count is unsigned, so 0 - 1 would wrap to a huge number; 5 indices give 4 lines.
        return n ? n - 1 : 0;
    // The closing line back to the first vertex makes as many lines as indices.
    case EPT_LINE_LOOP:
        return n;
    // Integer division drops an incomplete last primitive: 7 indices give 3 lines, and likewise 2
    // triangles or 1 quad below.
    case EPT_LINES:
        return n / 2;
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
        // The first triangle takes three indices and each further one adds a triangle, so 5 give
        // 3; the test keeps 0 and 1 from wrapping.
        return n > 2 ? n - 2 : 0;
    case EPT_TRIANGLES:
        return n / 3;
    case EPT_QUAD_STRIP:
        // After the first two indices each pair adds a quad: 6 give 2, and 3 give 1 / 2 = 0.
        return n > 2 ? (n - 2) / 2 : 0;
    case EPT_QUADS:
        return n / 4;
    default:
        return 0;
    }
}

void CPrimitiveStream::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addEnum("PrimitiveType", static_cast<int>(PrimitiveType), getStrings<E_PRIMITIVE_TYPE>());
    if (IndexBuffer)
    {
        out->addEnum("IndexType", static_cast<int>(IndexType), getStrings<E_INDEX_TYPE>());
        out->addInt("Offset", toAttributeInt(Offset));
        out->addInt("IndexCount", toAttributeInt(IndexCount));
        // Derived from the type and index count, so deserializeAttributes does not read it back.
        out->addInt("PrimitiveCount", toAttributeInt(getPrimitiveCount()), true);
        out->addInt("VertexStart", toAttributeInt(VertexStart));
        out->addInt("VertexEnd", toAttributeInt(VertexEnd));
    }
    else
    {
        out->addInt("VertexStart", toAttributeInt(VertexStart));
        out->addInt("IndexCount", toAttributeInt(IndexCount));
        out->addInt("PrimitiveCount", toAttributeInt(getPrimitiveCount()), true);
    }
}

void CPrimitiveStream::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    const int primitiveType = in->getEnum("PrimitiveType", getStrings<E_PRIMITIVE_TYPE>());
    if (primitiveType >= 0)
        PrimitiveType = static_cast<std::uint16_t>(primitiveType);
    readUnsigned(in, "IndexCount", IndexCount);
    readUnsigned(in, "VertexStart", VertexStart);
    // The remaining attributes are written only for indexed streams, so a stream without a buffer
    // leaves its index type, offset and vertex end untouched.
    if (!IndexBuffer)
        return;
    if (in->findAttribute("IndexType") >= 0)
    {
        const int indexType = in->getEnum("IndexType", getStrings<E_INDEX_TYPE>());
        if (indexType >= 0)
            IndexType = static_cast<std::uint16_t>(indexType);
    }
    if (in->findAttribute("Offset") >= 0)
        readUnsigned(in, "Offset", Offset);
    if (in->findAttribute("VertexEnd") >= 0)
        readUnsigned(in, "VertexEnd", VertexEnd);
}

} // namespace video
} // namespace korin
