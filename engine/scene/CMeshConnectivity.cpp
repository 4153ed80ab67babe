/*
 * Derives from a mesh buffer's triangles a list of edges, each with up to two adjacent faces, and
 * a table of three vertex numbers per face. Both can be built from the indices, optionally welding
 * vertices at equal positions, or read back from a file written by the save method. Edges refer to
 * faces by row in the table, so the two lists must be filled and cleared together. Loading checks
 * the references against the current mesh before the data is kept.
 */
#include "engine/scene/CMeshConnectivity.h"

#include <cstring>
#include <unordered_map>

#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/STriangleBufferView.h"

namespace korin {
namespace scene {

namespace {

// Positions compared as floats are equal: -0 and 0 are one key, and a NaN never matches, so it
// is never looked up.
struct SPositionKey
{
    std::uint32_t Bits[3];
    bool operator==(const SPositionKey& o) const
    {
        return Bits[0] == o.Bits[0] && Bits[1] == o.Bits[1] && Bits[2] == o.Bits[2];
    }
};

struct SPositionKeyHash
{
    std::size_t operator()(const SPositionKey& k) const
    {
        // Each step folds high bits down before the next coordinate is mixed in, and the last fold
        // keeps them when size_t has only 32 bits.
        std::uint64_t h = k.Bits[0] * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) + k.Bits[1] * 0xC2B2AE3D27D4EB4Full;
        h ^= (h >> 31) + k.Bits[2] * 0x165667B19E3779F9ull;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

std::uint32_t keyBits(float value)
{
    // Negative zero compares equal to zero but has bits 0x80000000; this assignment gives both the
    // bits of positive zero.
    if (value == 0.0f)
        value = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// NaN is the one float value that differs from itself.
bool isNaN(const core::vector3d<float>& p) { return p.X != p.X || p.Y != p.Y || p.Z != p.Z; }

template <class T> std::int32_t readValue(io::IReadFile* file, T& value)
{
    // Clearing first leaves zero, not stray memory, when the file has no bytes left.
    value = T();
    return file->read(&value, sizeof value);
}

} // namespace

// The first face goes to Face0 and the second to Face1. A third is logged and dropped, so
// FaceCount never passes 2 here.
void CMeshConnectivity::SEdge::addFace(std::uint32_t face)
{
    if (FaceCount >= 2)
    {
        os::Printer::log("Edge Warning : An edge have more than 2 faces, it might gives unexpected results.",
                         ELL_ERROR);
        return;
    }
    (FaceCount == 0 ? Face0 : Face1) = face;
    ++FaceCount;
}

// Holds a reference to the buffer but builds nothing; the lists stay empty until a build or a
// load.
CMeshConnectivity::CMeshConnectivity(const boost::intrusive_ptr<const CMeshBuffer>& meshBuffer)
    : MeshBuffer(meshBuffer), FaceCount(0)
{
}

CMeshConnectivity::~CMeshConnectivity() = default;

void CMeshConnectivity::clear()
{
    EdgeList.clear();
    EdgeList.shrink_to_fit();
    FaceTable.clear();
    FaceCount = 0;
}

void CMeshConnectivity::creatEdgeList(bool weld)
{
    if (!MeshBuffer)
        return;
    const STriangleBufferView view(*MeshBuffer, "Mesh Connectivity");
    if (!view.valid())
    {
        // An unusable buffer empties the lists, so no edges from an earlier build remain.
        clear();
        return;
    }
    const std::uint32_t n = view.getIndexCount();
    // Leftover indices form no face: 7 indices give 2 faces.
    const std::uint32_t faces = n / 3;

    // The vertex number each index stands for: itself, or with welding the first vertex met
    // at exactly its position. Maps stand in for the lists' linear searches; they give the
    // same first matches.
    std::vector<std::uint16_t> numbers(n);
    if (weld)
    {
        std::unordered_map<SPositionKey, std::uint16_t, SPositionKeyHash> firstAt;
        firstAt.reserve(n);
        for (std::uint32_t j = 0; j < n; ++j)
        {
            const std::uint16_t v = view.index(j);
            const core::vector3d<float> p = view.position(v);
            if (isNaN(p))
            {
                numbers[j] = v;
                continue;
            }
            const SPositionKey key{{keyBits(p.X), keyBits(p.Y), keyBits(p.Z)}};
            // emplace inserts only when the key is absent and otherwise returns the earlier entry.
            // If vertex 4 and later vertex 9 lie at one position, both get number 4.
            numbers[j] = firstAt.emplace(key, v).first->second;
        }
    }
    else
    {
        for (std::uint32_t j = 0; j < n; ++j)
            numbers[j] = view.index(j);
    }

    FaceTable.assign(std::size_t(faces) * 3, NoVertex);
    FaceCount = faces;
    std::unordered_map<std::uint32_t, std::uint32_t> edgeAt;
    edgeAt.reserve(std::size_t(faces) * 2);
    // A closed triangle mesh has three edges for every two faces. A welded cube of 12 triangles
    // has 18, and this reserves 21.
    EdgeList.reserve(EdgeList.size() + std::size_t(faces) * 3 / 2 + 3);
    // An edge list that is already there (a second build) is searched too.
    for (std::uint32_t e = 0; e < EdgeList.size(); ++e)
        edgeAt.emplace(std::uint32_t(EdgeList[e].Vertex0) | std::uint32_t(EdgeList[e].Vertex1) << 16, e);
    for (std::uint32_t f = 0; f < faces; ++f)
    {
        const std::uint16_t corner[3] = {numbers[3 * f], numbers[3 * f + 1], numbers[3 * f + 2]};
        std::memcpy(&FaceTable[std::size_t(f) * 3], corner, sizeof corner);
        for (int k = 0; k < 3; ++k)
        {
            const std::uint16_t a = corner[k], b = corner[(k + 1) % 3];
            // Ordering the pair lets neighbouring triangles, which run along a shared edge in
            // opposite directions, find the same entry. Corners 7 and 2 give low 2, high 7 and key
            // 2 + 7 * 65536 = 458754.
            const std::uint16_t low = a < b ? a : b, high = a < b ? b : a;
            const std::uint32_t key = std::uint32_t(low) | std::uint32_t(high) << 16;
            // The stored value is the index the edge will have once appended, so the push must
            // follow before anything else changes the list.
            const auto found = edgeAt.emplace(key, static_cast<std::uint32_t>(EdgeList.size()));
            if (found.second)
                EdgeList.push_back(SEdge{low, high, 0, 0, 0, 0});
            EdgeList[found.first->second].addFace(f);
        }
    }
}

// Writes the vertex, index and edge counts, the edges, the face count, the face table and the end
// marker, and returns the sum of what the writes report. Records go out as raw memory, so load
// needs the same SEdge layout and byte order.
std::int32_t CMeshConnectivity::save(io::IWriteFile* file) const
{
    if (!file)
        return 0;
    const std::uint32_t vertexCount =
        MeshBuffer && MeshBuffer->getVertexStreams() ? MeshBuffer->getVertexStreams()->getVertexCount() : 0;
    const std::uint32_t indexCount = MeshBuffer ? MeshBuffer->getPrimitiveStream().getIndexCount() : 0;
    const std::uint32_t edgeCount = static_cast<std::uint32_t>(EdgeList.size());
    std::int64_t total = 0;
    total += file->write(&vertexCount, 4);
    total += file->write(&indexCount, 4);
    total += file->write(&edgeCount, 4);
    for (const SEdge& edge : EdgeList)
        total += file->write(&edge, sizeof edge);
    total += file->write(&FaceCount, 4);
    total += file->write(FaceTable.data(), static_cast<unsigned>(FaceTable.size() * 2));
    const std::uint32_t marker = EndMarker;
    total += file->write(&marker, 4);
    return static_cast<std::int32_t>(total);
}

// Reads in the order save writes. Returns 0 for a null file, -1 for refused data and otherwise the
// bytes read.
std::int32_t CMeshConnectivity::load(io::IReadFile* file)
{
    if (!file)
        return 0;
    const std::uint32_t ownVertices =
        MeshBuffer && MeshBuffer->getVertexStreams() ? MeshBuffer->getVertexStreams()->getVertexCount() : 0;
    const std::uint32_t ownIndices = MeshBuffer ? MeshBuffer->getPrimitiveStream().getIndexCount() : 0;
    std::int64_t total = 0;
    std::uint32_t vertexCount = 0, indexCount = 0, edgeCount = 0, faceCount = 0;
    total += readValue(file, vertexCount);
    total += readValue(file, indexCount);
    // A mismatch is only logged here; the range checks further down decide whether the data fits
    // this mesh.
    if (vertexCount != ownVertices || indexCount != ownIndices)
        os::Printer::log("Mesh Connectivity load : The vertex or index count in the file does not match the current mesh",
                         ELL_ERROR);

    // Clearing on refusal keeps half-checked lists from being used.
    const auto refuse = [this](const char* why) {
        os::Printer::log("Mesh Connectivity load : the file is refused", why, ELL_ERROR);
        clear();
        return -1;
    };
    const auto remaining = [file]() -> std::uint64_t {
        const long size = file->getSize(), position = file->getPos();
        return size > position ? std::uint64_t(size - position) : 0;
    };

    total += readValue(file, edgeCount);
    clear();
    // The limit is tested before the count drives any reservation or loop.
    if (edgeCount > MaxEdges)
        return refuse("too many edges");
    // A file cut short keeps the whole records it holds: room is reserved only for what the
    // remaining bytes can hold, and a record cut in two is not kept.
    EdgeList.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(edgeCount, remaining() / sizeof(SEdge))));
    for (std::uint32_t e = 0; e < edgeCount; ++e)
    {
        SEdge edge{};
        const std::int32_t got = file->read(&edge, sizeof edge);
        total += got;
        if (got != static_cast<std::int32_t>(sizeof edge))
            break;
        EdgeList.push_back(edge);
    }

    total += readValue(file, faceCount);
    // A row is three 16-bit numbers, 6 bytes. The product is taken in 64 bits because 32 would
    // overflow above 715827882 faces.
    const std::uint64_t bytes = std::min<std::uint64_t>(std::uint64_t(faceCount) * 6, remaining());
    // Rounds up so that a partial row still fits in the buffer: 20 bytes get 4 rows here, and the
    // resize after the read keeps the 3 whole ones.
    FaceTable.assign(static_cast<std::size_t>((bytes + 5) / 6) * 3, NoVertex);
    const std::int32_t got = file->read(FaceTable.data(), static_cast<unsigned>(bytes));
    total += got;
    // The face count says how many rows the table holds, so that the silhouette builder never
    // reads a row that is not there.
    FaceTable.resize(static_cast<std::size_t>(got > 0 ? got / 6 : 0) * 3);
    FaceCount = static_cast<std::uint32_t>(FaceTable.size() / 3);
    faceCount = FaceCount;

    for (const SEdge& edge : EdgeList)
    {
        if (edge.Vertex0 >= ownVertices || edge.Vertex1 >= ownVertices)
            return refuse("an edge's vertex lies past the mesh");
        // Only the face slots that FaceCount marks as used are checked, against the rows really
        // read.
        if (edge.FaceCount > 2 || (edge.FaceCount >= 1 && edge.Face0 >= faceCount) ||
            (edge.FaceCount == 2 && edge.Face1 >= faceCount))
            return refuse("an edge's face lies past the face table");
    }
    for (std::uint16_t v : FaceTable)
        if (v >= ownVertices)
            return refuse("a face's vertex lies past the mesh");

    std::uint32_t marker = 0;
    total += readValue(file, marker);
    // A differing marker is logged, but the lists, having passed the checks above, are kept.
    if (marker != EndMarker)
        os::Printer::log("Mesh Connectivity load : error loading the file...", ELL_ERROR);
    return static_cast<std::int32_t>(total);
}

} // namespace scene
} // namespace korin
