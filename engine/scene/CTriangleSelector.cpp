/*
 * Gathers a mesh's triangles into one flat list and answers queries for all of them, for those
 * near a box, or for those crossed by a segment. Construction maps each buffer's positions and
 * indices, converts the values to float and appends the triangles. A box or line query first runs
 * its setup method, which resets the output cursor and brings the query shape into the list's
 * space; the loop then filters the list and writes matches through the output matrix. These steps
 * communicate through mutable members although the methods are const, so setup must precede any
 * test or write.
 */
#include "engine/scene/CTriangleSelector.h"

#include <cstdint>
#include <cstring>

#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/IMesh.h"
#include "engine/scene/ISceneNode.h"

namespace korin {
namespace scene {

namespace {

using Triangle = core::triangle3d<float>;
using Vector = core::vector3d<float>;

// The indices of a primitive stream that lie inside its mapped index buffer.
struct SIndexSource
{
    // The first index of the stream: the stream's byte offset is already added.
    const std::uint8_t* Data = nullptr;
    // Bytes per index. at() treats anything other than 1 or 2 as 4, so a size of 0 has to be ruled
    // out before reading.
    std::uint32_t Size = 0;
    // at() does not check against this; the loop that calls it has to stay below.
    std::uint32_t Count = 0;

    // The wider indices are copied bytewise because the stream's offset need not leave them
    // aligned. With Size 2, index 3 is read from bytes 6 and 7.
    std::uint32_t at(std::uint32_t i) const
    {
        switch (Size)
        {
        case 1: return Data[i];
        case 2:
        {
            std::uint16_t v;
            std::memcpy(&v, Data + std::size_t(i) * 2, 2);
            return v;
        }
        default:
        {
            std::uint32_t v;
            std::memcpy(&v, Data + std::size_t(i) * 4, 4);
            return v;
        }
        }
    }
};

// The positions of a stream over its mapped buffer. Only vertices below Limit lie inside the
// buffer.
template <class C> struct SPositionSource
{
    const std::uint8_t* Data = nullptr;
    std::uint32_t Stride = 0;
    std::uint16_t Components = 0;
    // One past the last readable vertex. at() does not test it, so callers compare first.
    std::uint32_t Limit = 0;

    // Reads two or three components; a fourth is ignored, and a missing third gives Z = 0. An
    // unsigned byte of 255 becomes 255.0, not 1.0.
    Vector at(std::uint32_t k) const
    {
        const std::uint8_t* p = Data + std::size_t(k) * Stride;
        C c[3] = {};
        // Copies of a size known when compiled: a plain load, not a library call a vertex.
        if (Components == 2)
            std::memcpy(c, p, sizeof(C) * 2);
        else
            std::memcpy(c, p, sizeof(C) * 3);
        // Components are taken by value: no normalisation and no de-quantisation.
        return Vector(static_cast<float>(c[0]), static_cast<float>(c[1]),
                      Components == 2 ? 0.0f : static_cast<float>(c[2]));
    }
};

// Appends the triangles of one buffer's positions, each triple in reverse order, so that the
// stored normal (P3 − P1) × (P2 − P1) is the mesh's own (i1 − i0) × (i2 − i0).
template <class C>
void createTriangles(const SIndexSource* indices, std::uint32_t count, const video::SVertexStream& stream,
                     CTriangleSelector::TriangleList& out)
{
    // Fewer than two components cannot give a position here, so such a stream adds no triangles.
    if (stream.ComponentCount < 2 || stream.ComponentCount > 4 || !stream.Buffer)
        return;
    const void* mapped = stream.Buffer->map(video::EBRMA_READ_CPU);
    if (!mapped)
        return;

    SPositionSource<C> source;
    source.Components = stream.ComponentCount;
    const std::uint32_t element = stream.getElementSize();
    // A stride of 0 means tightly packed values, as the driver reads them.
    source.Stride = stream.Stride ? stream.Stride : element;
    const std::uint64_t size = stream.Buffer->getSize();
    // The end of vertex 0. Later vertices each need one more stride, but the last needs only its
    // element, not a full stride. With size 100, offset 12, element 12 and stride 32, need is 24
    // and (100 - 24) / 32 + 1 = 3 vertices fit, starting at bytes 12, 44 and 76.
    const std::uint64_t need = std::uint64_t(stream.Offset) + element;
    // The set's vertex count is no bound: a set made of separate sources does not count its
    // vertices (0), and its indices still name vertices of the buffer.
    const std::uint64_t fitting = size < need ? 0 : (size - need) / source.Stride + 1;
    // Cut to 32 bits, because the limit is compared with 32-bit indices.
    source.Limit = static_cast<std::uint32_t>(fitting < UINT32_MAX ? fitting : UINT32_MAX);
    source.Data = static_cast<const std::uint8_t*>(mapped) + stream.Offset;

    // An incomplete triple at the end is left out: a count of 8 gives triangles at k = 0 and k =
    // 3, and none at 6.
    for (std::uint32_t k = 0; k + 2 < count; k += 3)
    {
        // Without indices the vertices are taken in sequence, three to a triangle.
        const std::uint32_t i0 = indices ? indices->at(k) : k;
        const std::uint32_t i1 = indices ? indices->at(k + 1) : k + 1;
        const std::uint32_t i2 = indices ? indices->at(k + 2) : k + 2;
        // An index beyond the vertices would read past the buffer: that triangle is dropped.
        if (i0 >= source.Limit || i1 >= source.Limit || i2 >= source.Limit)
            continue;
        out.push_back(Triangle(source.at(i2), source.at(i1), source.at(i0)));
    }
    stream.Buffer->unmap();
}

// Null when the buffer has no streams or no position stream. The result is a plain pointer, so the
// caller keeps the buffer referenced while using it.
const video::SVertexStream* positionStream(const CMeshBuffer& buffer)
{
    const boost::intrusive_ptr<video::CVertexStreams>& streams = buffer.getVertexStreams();
    return streams ? streams->getStream(video::EVA_POSITION) : nullptr;
}

// The index count of the buffer's primitive stream, cut to what its index buffer holds.
std::uint32_t usableIndexCount(const video::CPrimitiveStream& primitives)
{
    const std::uint32_t count = primitives.getIndexCount();
    const boost::intrusive_ptr<video::IBuffer>& indexBuffer = primitives.getIndexBuffer();
    if (!indexBuffer)
        return count;
    const std::uint32_t size = video::getIndexTypeSize(primitives.getIndexType());
    // The offset is compared first so that the subtraction below cannot go under zero.
    if (size == 0 || indexBuffer->getSize() < primitives.getOffset())
        return 0;
    // With 100 bytes, an offset of 40 and 2-byte indices, 30 fit: a declared count of 36 is cut to
    // 30, while one of 24 stays.
    const std::uint64_t fitting = (indexBuffer->getSize() - primitives.getOffset()) / size;
    return static_cast<std::uint32_t>(fitting < count ? fitting : count);
}

} // namespace

CTriangleSelector::CTriangleSelector(const boost::intrusive_ptr<const IMesh>& mesh, const ISceneNode* node,
                                     bool worldSpace)
    : Node(node), WorldSpace(worldSpace)
{
    initQueryState();
    if (mesh)
        addMeshTriangles(*mesh);

    // Runs once the list is filled. From then on usesNodeTransform answers false for this
    // selector, so queries do not apply the node's matrix a second time. Without a node the points
    // stay as the mesh has them.
    if (Node && WorldSpace)
    {
        const core::CMatrix4<float>& m = Node->getAbsoluteTransformation();
        for (Triangle& t : Triangles)
        {
            m.transformVect(t.pointA);
            m.transformVect(t.pointB);
            m.transformVect(t.pointC);
        }
    }
}

CTriangleSelector::CTriangleSelector(const ISceneNode* node, bool worldSpace) : Node(node), WorldSpace(worldSpace)
{
    initQueryState();
}

CTriangleSelector::CTriangleSelector(const core::aabbox3d<float>& box, const ISceneNode* node, bool worldSpace)
    : Node(node), WorldSpace(worldSpace)
{
    (void)box;
    initQueryState();
}

CTriangleSelector::~CTriangleSelector() = default;

// Gives the query members defined values before the first query. Capacity and count are both 0, so
// the output counts as full and writeTriangle does nothing until a setup method has run.
void CTriangleSelector::initQueryState()
{
    QueryLine = core::line3d<float>(0, 0, 0, 1, 1, 1);
    QueryLineLengthSq = QueryLine.getLengthSQ();
    QueryDirection = Vector(0, 0, 0);
    QueryBox = core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
    QueryTransform = core::CMatrix4<float>();
    QueryOutput = nullptr;
    QueryCapacity = 0;
    QueryCount = 0;
}

void CTriangleSelector::addMeshTriangles(const IMesh& mesh)
{
    const std::uint32_t bufferCount = mesh.getMeshBufferCount();

    // Room for every triangle the triangle lists can yield, reserved once.
    std::uint64_t total = 0;
    for (std::uint32_t b = 0; b < bufferCount; ++b)
    {
        const boost::intrusive_ptr<CMeshBuffer> buffer = mesh.getMeshBuffer(b);
        // The same rounding down as in createTriangles, taken per buffer: leftover indices of two
        // buffers never combine into a triangle.
        if (buffer && buffer->getPrimitiveStream().getPrimitiveType() == video::EPT_TRIANGLES)
            total += usableIndexCount(buffer->getPrimitiveStream()) / 3;
    }
    // An upper bound: buffers or triangles skipped below only leave spare room.
    Triangles.reserve(static_cast<std::size_t>(total));

    for (std::uint32_t b = 0; b < bufferCount; ++b)
    {
        const boost::intrusive_ptr<CMeshBuffer> buffer = mesh.getMeshBuffer(b);
        if (!buffer)
            continue;
        const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
        // Strips, fans, lines, points and quads add nothing.
        if (primitives.getPrimitiveType() != video::EPT_TRIANGLES)
            continue;
        const video::SVertexStream* stream = positionStream(*buffer);
        if (!stream)
            continue;

        SIndexSource indices;
        // Stays null for a buffer without indices, which tells createTriangles to walk the
        // vertices directly.
        SIndexSource* indexSource = nullptr;
        const boost::intrusive_ptr<video::IBuffer>& indexBuffer = primitives.getIndexBuffer();
        if (indexBuffer)
        {
            indices.Size = video::getIndexTypeSize(primitives.getIndexType());
            indices.Count = usableIndexCount(primitives);
            // An index buffer without a readable index type gives no triangles.
            if (indices.Size == 0)
                continue;
            // The mapping has to last until createTriangles has read the indices; it ends after
            // the switch.
            const void* mapped = indexBuffer->map(video::EBRMA_READ_CPU);
            if (!mapped)
                continue;
            indices.Data = static_cast<const std::uint8_t*>(mapped) + primitives.getOffset();
            indexSource = &indices;
        }
        const std::uint32_t count = indexSource ? indices.Count : primitives.getIndexCount();

        // The component type is chosen once per buffer, so the vertex loop has no type test. An
        // unlisted type adds nothing, yet still reaches the unmap below because break leaves only
        // the switch.
        switch (stream->ValueType)
        {
        case video::EVAVT_BYTE: createTriangles<std::int8_t>(indexSource, count, *stream, Triangles); break;
        case video::EVAVT_UBYTE:
            createTriangles<std::uint8_t>(indexSource, count, *stream, Triangles);
            break;
        case video::EVAVT_SHORT:
            createTriangles<std::int16_t>(indexSource, count, *stream, Triangles);
            break;
        case video::EVAVT_USHORT:
            createTriangles<std::uint16_t>(indexSource, count, *stream, Triangles);
            break;
        case video::EVAVT_INT: createTriangles<std::int32_t>(indexSource, count, *stream, Triangles); break;
        case video::EVAVT_UINT:
            createTriangles<std::uint32_t>(indexSource, count, *stream, Triangles);
            break;
        case video::EVAVT_FLOAT: createTriangles<float>(indexSource, count, *stream, Triangles); break;
        default: break;
        }

        if (indexSource)
            indexBuffer->unmap();
    }
}

std::int32_t CTriangleSelector::getTriangleCount() const { return static_cast<std::int32_t>(Triangles.size()); }

// Relies on the matrix's identity flag, not on its values: a matrix without the flag is applied in
// full, even if it happens to be an identity.
bool CTriangleSelector::usesNodeTransform() const
{
    return Node && !WorldSpace && !Node->getAbsoluteTransformation().getDefinitelyIdentityMatrix();
}

void CTriangleSelector::buildOutputMatrix(const core::CMatrix4<float>* transform, core::CMatrix4<float>& out) const
{
    if (transform)
        out = *transform;
    else
        out.makeIdentity();
    if (!usesNodeTransform())
        return;
    const core::CMatrix4<float>& m = Node->getAbsoluteTransformation();
    // The product applies the node's matrix first. If the node moves by 5 along X and transform
    // scales by 2, a point at X = 1 comes out at 12, not 7. With an identity transform a copy
    // gives the same result without multiplying.
    if (out.getDefinitelyIdentityMatrix())
        out = m;
    else
        out = out * m;
    // Readers of the matrix skip the transformation when this flag is set. The node's matrix is
    // known not to carry it here, so the result must not either.
    out.setDefinitelyIdentityMatrix(false);
}

void CTriangleSelector::getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                                     const core::CMatrix4<float>* transform) const
{
    getTrianglesInOrder(triangles, maxCount, outCount, transform, nullptr);
}

void CTriangleSelector::getTrianglesInOrder(core::triangle3d<float>* triangles, std::int32_t maxCount,
                                            std::int32_t& outCount, const core::CMatrix4<float>* transform,
                                            const std::uint32_t* order) const
{
    // The smaller of list size and capacity, never below 0: with 5 triangles, a maxCount of 2
    // gives 2 and one of -1 gives 0. When order is given it needs at least that many entries, each
    // a valid list position.
    std::int32_t count = getTriangleCount();
    if (maxCount < count)
        count = maxCount < 0 ? 0 : maxCount;
    // A local matrix, so this query leaves the state of the box and line queries alone.
    core::CMatrix4<float> matrix;
    buildOutputMatrix(transform, matrix);
    const bool identity = matrix.getDefinitelyIdentityMatrix();
    for (std::int32_t i = 0; i < count; ++i)
    {
        // A copy, so that transforming it leaves the stored list as it was.
        Triangle t = Triangles[order ? order[i] : static_cast<std::size_t>(i)];
        if (!identity)
        {
            matrix.transformVect(t.pointA);
            matrix.transformVect(t.pointB);
            matrix.transformVect(t.pointC);
        }
        triangles[i] = t;
    }
    outCount = count;
}

void CTriangleSelector::setupBoxQuery(core::triangle3d<float>* triangles, std::int32_t maxCount,
                                      const core::aabbox3d<float>& box, const core::CMatrix4<float>* transform) const
{
    // The caller's array is only pointed to: it must have room for maxCount triangles and stay
    // valid until the query ends.
    QueryOutput = triangles;
    QueryCapacity = maxCount;
    QueryCount = 0;
    buildOutputMatrix(transform, QueryTransform);
    QueryBox = box;
    if (usesNodeTransform())
    {
        // Only the two corners are moved, so a rotated box is not the true bound.
        const core::CMatrix4<float>& m = Node->getAbsoluteTransformation();
        core::CMatrix4<float> inverse(m);
        inverse.makeInverse();
        inverse.transformBox(QueryBox);
    }
}

void CTriangleSelector::setupLineQuery(core::triangle3d<float>* triangles, std::int32_t maxCount,
                                       const core::line3d<float>& line, const core::CMatrix4<float>* transform) const
{
    QueryOutput = triangles;
    QueryCapacity = maxCount;
    QueryCount = 0;
    buildOutputMatrix(transform, QueryTransform);
    QueryLine = line;
    if (usesNodeTransform())
    {
        // The segment's ends go through the inverse once, which spares moving every triangle out
        // to the segment.
        core::CMatrix4<float> inverse(Node->getAbsoluteTransformation());
        inverse.makeInverse();
        inverse.transformVect(QueryLine.start);
        inverse.transformVect(QueryLine.end);
    }
    // Measured after the move, as hits are found in the list's space. Under a node scaled by 2, a
    // segment of length 10 becomes one of length 5, and the square kept is 25.
    QueryLineLengthSq = QueryLine.getLengthSQ();
    QueryDirection = QueryLine.getVector();
    QueryDirection.normalize();
    // Starting from one end and growing to the other gives ordered edges whichever way the segment
    // runs.
    QueryBox = core::aabbox3d<float>(QueryLine.start);
    QueryBox.addInternalPoint(QueryLine.end);
}

// The comparisons are strict, so a triangle touching a face is kept. A false result does not prove
// overlap: for a box from 0 to 1, the triangle (3, 0, 0), (0, 3, 0), (3, 3, 0) passes beside the
// corner, since no single face has all its points beyond it. The box query can therefore return
// such extra triangles.
bool CTriangleSelector::isOutsideBox(const core::aabbox3d<float>& box, const core::triangle3d<float>& t)
{
    const Vector& lo = box.MinEdge;
    const Vector& hi = box.MaxEdge;
    return (t.pointA.X < lo.X && t.pointB.X < lo.X && t.pointC.X < lo.X) ||
           (t.pointA.X > hi.X && t.pointB.X > hi.X && t.pointC.X > hi.X) ||
           (t.pointA.Y < lo.Y && t.pointB.Y < lo.Y && t.pointC.Y < lo.Y) ||
           (t.pointA.Y > hi.Y && t.pointB.Y > hi.Y && t.pointC.Y > hi.Y) ||
           (t.pointA.Z < lo.Z && t.pointB.Z < lo.Z && t.pointC.Z < lo.Z) ||
           (t.pointA.Z > hi.Z && t.pointB.Z > hi.Z && t.pointC.Z > hi.Z);
}

bool CTriangleSelector::isHitByQueryLine(const core::triangle3d<float>& triangle) const
{
    Vector hit;
    // The direction has unit length and carries no end, so a hit may lie beyond the segment. Both
    // distances are needed below: at length 10, a hit 4 along gives 16 and 36, both under 100,
    // while one 3 before the start gives 9 and 169 and fails. A segment of zero length hits
    // nothing, as no square is below 0.
    if (!triangle.getIntersectionWithLine(QueryLine.start, QueryDirection, hit))
        return false;
    // Strict on both ends: a segment ending on the triangle does not hit it.
    return hit.getDistanceFromSQ(QueryLine.start) < QueryLineLengthSq &&
           hit.getDistanceFromSQ(QueryLine.end) < QueryLineLengthSq;
}

void CTriangleSelector::writeTriangle(const core::triangle3d<float>& triangle) const
{
    if (isQueryFull())
        return;
    // The slot is claimed first and the points are then transformed in the caller's array, so the
    // list itself is not changed.
    Triangle& out = QueryOutput[QueryCount++];
    out = triangle;
    if (!QueryTransform.getDefinitelyIdentityMatrix())
    {
        QueryTransform.transformVect(out.pointA);
        QueryTransform.transformVect(out.pointB);
        QueryTransform.transformVect(out.pointC);
    }
}

void CTriangleSelector::getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                                     const core::aabbox3d<float>& box, const core::CMatrix4<float>* transform) const
{
    setupBoxQuery(triangles, maxCount, box, transform);
    for (const Triangle& t : Triangles)
    {
        // Stops at the first maxCount matches in list order. A result equal to maxCount therefore
        // does not tell whether more would have matched.
        if (isQueryFull())
            break;
        if (!isOutsideQueryBox(t))
            writeTriangle(t);
    }
    outCount = QueryCount;
}

void CTriangleSelector::getTriangles(core::triangle3d<float>* triangles, std::int32_t maxCount, std::int32_t& outCount,
                                     const core::line3d<float>& line, const core::CMatrix4<float>* transform) const
{
    setupLineQuery(triangles, maxCount, line, transform);
    for (const Triangle& t : Triangles)
    {
        if (isQueryFull())
            break;
        // The box test comes first because it needs only comparisons, and it spares most distant
        // triangles the intersection. The matches keep list order and are not sorted by distance
        // along the segment.
        if (!isOutsideQueryBox(t) && isHitByQueryLine(t))
            writeTriangle(t);
    }
    outCount = QueryCount;
}

} // namespace scene
} // namespace korin
