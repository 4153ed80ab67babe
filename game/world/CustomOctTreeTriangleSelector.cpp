#include "game/world/CustomOctTreeTriangleSelector.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/os.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "game/world/BatchSegmentGroup.h"

using korin::core::aabbox3d;
using korin::core::triangle3d;
using korin::core::vector3d;

void BatchSegmentGroup::ComputeBoundingBox(const korin::scene::CBatchMesh& mesh)
{
    bool first = true;
    box = aabbox3d<float>(0, 0, 0, 0, 0, 0);
    for (std::uintptr_t id : segmentIds)
    {
        const korin::scene::CBatchMesh::SSegment* segment = mesh.getSegment(static_cast<std::uint32_t>(id));
        if (!segment || !segment->BoundingBox)
            continue;
        if (first)
            box = *segment->BoundingBox;
        else
            box.addInternalBox(*segment->BoundingBox);
        first = false;
    }
}

CustomOctTreeTriangleSelector::SOctTreeNode::~SOctTreeNode()
{
    for (SOctTreeNode* child : children)
        delete child;
}

namespace {

void logLine(const std::string& text)
{
    korin::os::Printer::log(("CustomOctTreeTriangleSelector: " + text).c_str(), korin::ELL_WARNING);
}

} // namespace

CustomOctTreeTriangleSelector::CustomOctTreeTriangleSelector(const korin::scene::CBatchMesh* mesh,
                                                             const BatchSegmentGroup* group)
    : m_root(nullptr), m_mesh(mesh), m_group(group), m_lineLengthSQ(0), m_bestSQ(0), m_found(false),
      m_outHit(nullptr), m_outTriangle(nullptr), m_cachedSegment(-1), m_triangleCount(0), m_nodeCount(0)
{
    if (!mesh || !group || group->segmentIds.empty())
        return;
    std::size_t segments = group->segmentIds.size();
    if (segments > 65535)
    {
        logLine("segments past 65,535 in one group are left out");
        segments = 65535;
    }
    // Kept from one construction to the next (a level builds one tree per room): the arrays
    // keep their room and only grow, instead of being allocated again for every tree.
    static thread_local SBuild build;
    build.ids.clear();
    build.corners.clear();
    for (std::uint32_t n = 0; n < segments; ++n)
    {
        SSegmentSource source;
        std::uint32_t triangles = 0;
        if (!sourceOf(n, source, triangles))
            continue;
        if (triangles > 65535)
        {
            logLine("triangles past 65,535 in one segment are left out");
            triangles = 65535;
        }
        build.ids.reserve(build.ids.size() + triangles);
        build.corners.reserve(build.corners.size() + triangles);
        for (std::uint32_t j = 0; j < triangles; ++j)
        {
            const std::uint32_t k = source.firstIndex + j * source.step;
            // A triangle whose indices leave the batch's data would read past it.
            if (k + 2 >= source.indexLimit || source.indices[k] >= source.vertexLimit ||
                source.indices[k + 1] >= source.vertexLimit || source.indices[k + 2] >= source.vertexLimit)
                continue;
            build.ids.push_back(TriangleId{static_cast<std::uint16_t>(j), static_cast<std::uint16_t>(n)});
            // Decoded once for the whole construction (as derefTriangle decodes it).
            build.corners.emplace_back(position(source, source.indices[k + 2]), position(source, source.indices[k + 1]),
                                 position(source, source.indices[k]));
        }
    }
    m_triangleCount = static_cast<int>(build.ids.size());
    // The box computation needs a triangle: a group without any leaves the selector empty.
    if (build.ids.empty())
        return;
    const std::size_t total = build.ids.size();
    // Scratch: whatever the arrays hold is written before it is read.
    if (build.masks.size() < total)
    {
        build.masks.resize(total);
        build.spareIds.resize(total);
        build.spareCorners.resize(total);
    }
    m_root = new SOctTreeNode();
    constructOctTree(m_root, build, 0, build.ids.size(), 0);
}

CustomOctTreeTriangleSelector::~CustomOctTreeTriangleSelector() { delete m_root; }

bool CustomOctTreeTriangleSelector::sourceOf(std::uint32_t ordinal, SSegmentSource& source,
                                             std::uint32_t& triangles) const
{
    triangles = 0;
    if (!m_mesh || !m_group || ordinal >= m_group->segmentIds.size())
        return false;
    const std::uint32_t id = static_cast<std::uint32_t>(m_group->segmentIds[ordinal]);
    const korin::scene::CBatchMesh::SSegment* segment = m_mesh->getSegment(id);
    if (!segment)
        return false;
    const std::uint32_t batchIndex = m_mesh->getSegmentInfo(id).Batch;
    if (batchIndex >= m_mesh->getBatchCount())
        return false;
    const korin::scene::CMeshBuffer* buffer = m_mesh->getBatch(batchIndex).MeshBuffer.get();
    if (!buffer || !buffer->getVertexStreams())
        return false;
    const korin::video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    const std::uint32_t count = segment->IndexEnd > segment->IndexStart ? segment->IndexEnd - segment->IndexStart : 0;
    switch (primitives.getPrimitiveType())
    {
    case korin::video::EPT_TRIANGLE_STRIP:
    case korin::video::EPT_TRIANGLE_FAN:
        triangles = count >= 2 ? count - 2 : 0;
        source.step = 1;
        break;
    case korin::video::EPT_TRIANGLES:
        triangles = count / 3;
        source.step = 3;
        break;
    default:
        return false;
    }
    const korin::video::IBuffer* indexBuffer = primitives.getIndexBuffer().get();
    if (!indexBuffer || !indexBuffer->getData() || primitives.getIndexType() != korin::video::EIT_16BIT)
        return false;
    if (indexBuffer->getSize() < primitives.getOffset())
        return false;
    source.indices = reinterpret_cast<const std::uint16_t*>(static_cast<const std::uint8_t*>(indexBuffer->getData()) +
                                                            primitives.getOffset());
    source.indexLimit = static_cast<std::uint32_t>((indexBuffer->getSize() - primitives.getOffset()) / 2);
    source.firstIndex = segment->IndexStart;

    const korin::video::CVertexStreams& streams = *buffer->getVertexStreams();
    const korin::video::SVertexStream* stream = streams.getStream(korin::video::EVA_POSITION);
    if (!stream || stream == streams.end() || !stream->Buffer || !stream->Buffer->getData() ||
        stream->ComponentCount < 3)
        return false;
    const std::uint32_t element = stream->getElementSize();
    source.stride = stream->Stride ? stream->Stride : element;
    source.valueType = stream->ValueType;
    if (element == 0 || source.stride == 0)
        return false;
    const std::uint64_t size = stream->Buffer->getSize();
    const std::uint64_t need = std::uint64_t(stream->Offset) + element;
    const std::uint64_t fitting = size < need ? 0 : (size - need) / source.stride + 1;
    source.vertexLimit = static_cast<std::uint32_t>(
        fitting < streams.getVertexCount() ? fitting : static_cast<std::uint64_t>(streams.getVertexCount()));
    source.positions = static_cast<const std::uint8_t*>(stream->Buffer->getData()) + stream->Offset;
    source.quantised = (streams.getFlags() & korin::video::CVertexStreams::EF_QUANTIZED_POSITION) != 0;
    if (source.quantised)
    {
        source.scale = streams.getScaleOffsets()[0].Scale;
        source.offset = streams.getScaleOffsets()[0].Offset;
    }
    return true;
}

vector3d<float> CustomOctTreeTriangleSelector::position(const SSegmentSource& source, std::uint32_t vertex) const
{
    const std::uint8_t* p = source.positions + std::size_t(vertex) * source.stride;
    float c[3] = {0, 0, 0};
    switch (source.valueType)
    {
    case korin::video::EVAVT_FLOAT:
        std::memcpy(c, p, sizeof c);
        break;
    case korin::video::EVAVT_SHORT:
    case korin::video::EVAVT_USHORT:
        for (int i = 0; i < 3; ++i)
        {
            std::int16_t s;
            std::memcpy(&s, p + 2 * i, 2);
            c[i] = source.valueType == korin::video::EVAVT_SHORT ? static_cast<float>(s)
                                                                  : static_cast<float>(static_cast<std::uint16_t>(s));
        }
        break;
    case korin::video::EVAVT_BYTE:
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<float>(static_cast<std::int8_t>(p[i]));
        break;
    default:
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<float>(p[i]);
        break;
    }
    vector3d<float> v(c[0], c[1], c[2]);
    if (source.quantised)
        v = vector3d<float>(v.X * source.scale.X + source.offset.X, v.Y * source.scale.Y + source.offset.Y,
                            v.Z * source.scale.Z + source.offset.Z);
    return v;
}

void CustomOctTreeTriangleSelector::derefTriangle(triangle3d<float>& out, const TriangleId& id)
{
    if (m_cachedSegment != id.segment)
    {
        std::uint32_t triangles = 0;
        m_cache = SSegmentSource();
        sourceOf(id.segment, m_cache, triangles);
        m_cachedSegment = id.segment;
    }
    const std::uint32_t k = m_cache.firstIndex + id.triangle * m_cache.step;
    if (!m_cache.indices || k + 2 >= m_cache.indexLimit)
    {
        out = triangle3d<float>();
        return;
    }
    out.pointA = position(m_cache, m_cache.indices[k + 2]);
    out.pointB = position(m_cache, m_cache.indices[k + 1]);
    out.pointC = position(m_cache, m_cache.indices[k]);
}

void CustomOctTreeTriangleSelector::constructOctTree(SOctTreeNode* node, SBuild& build, std::size_t begin,
                                                     std::size_t held, int depth)
{
    ++m_nodeCount;
    TriangleId* ids = build.ids.data() + begin;
    triangle3d<float>* corners = build.corners.data() + begin;
    std::uint8_t* masks = build.masks.data() + begin;
    node->box.reset(corners[0].pointA);
    vector3d<float> sum(0, 0, 0);
    for (std::size_t i = 0; i < held; ++i)
    {
        const triangle3d<float>& t = corners[i];
        node->box.addInternalPoint(t.pointA);
        node->box.addInternalPoint(t.pointB);
        node->box.addInternalPoint(t.pointC);
        sum += t.pointA + t.pointB + t.pointC;
    }
    const vector3d<float> mean = sum / (3.0f * static_cast<float>(held));
    const vector3d<float> extent = node->box.MaxEdge - node->box.MinEdge;
    std::size_t count = held;
    if ((extent.X > 1e-6f || extent.Y > 1e-6f || extent.Z > 1e-6f) && held > k_leafTriangles)
    {
        const vector3d<float>& lo = node->box.MinEdge;
        const vector3d<float>& hi = node->box.MaxEdge;
        // Each child's box spans from one corner of the node's box to the mean. Along each
        // axis it is one of two ranges, that of the low corner or that of the high one, so one
        // test per range and triangle gives at once in which children's boxes its centroid
        // lies: bit c of its mask for the child of corner c, the corners ordered (x, y, z)
        // low/high as 000, 010, 001, 011, 100, 110, 101, 111.
        aabbox3d<float> low(lo);
        low.addInternalPoint(mean);
        aabbox3d<float> high(hi);
        high.addInternalPoint(mean);
        const auto in = [](float v, float from, float to) { return (v >= from) & (v <= to); };
        for (std::size_t i = 0; i < held; ++i)
        {
            const triangle3d<float>& t = corners[i];
            const vector3d<float> c = (t.pointA + t.pointB + t.pointC) * 0.33333334f;
            const unsigned x = (in(c.X, low.MinEdge.X, low.MaxEdge.X) ? 0x0Fu : 0u) |
                               (in(c.X, high.MinEdge.X, high.MaxEdge.X) ? 0xF0u : 0u);
            const unsigned y = (in(c.Y, low.MinEdge.Y, low.MaxEdge.Y) ? 0x55u : 0u) |
                               (in(c.Y, high.MinEdge.Y, high.MaxEdge.Y) ? 0xAAu : 0u);
            const unsigned z = (in(c.Z, low.MinEdge.Z, low.MaxEdge.Z) ? 0x33u : 0u) |
                               (in(c.Z, high.MinEdge.Z, high.MaxEdge.Z) ? 0xCCu : 0u);
            masks[i] = static_cast<std::uint8_t>(x & y & z);
        }
        // The children are made corner by corner: one is made when more than a leaf's worth of
        // the triangles still held lie in its box (and fewer than all), and it takes them all.
        // Which are made follows from how many triangles have each mask: a made child takes
        // every mask holding its bit.
        std::size_t histogram[256] = {};
        std::uint8_t seen[256];
        unsigned distinct = 0;
        for (std::size_t i = 0; i < held; ++i)
            if (histogram[masks[i]]++ == 0)
                seen[distinct++] = masks[i];
        unsigned made = 0;
        std::size_t taken[8] = {};
        for (unsigned corner = 0; corner < 8; ++corner)
        {
            const unsigned bit = 1u << corner;
            std::size_t inside = 0;
            for (unsigned d = 0; d < distinct; ++d)
                if (seen[d] & bit)
                    inside += histogram[seen[d]];
            // A child that would take every triangle the node holds would split the same set
            // again without end (triangles sharing one centroid).
            if (inside <= k_leafTriangles || inside >= held)
                continue;
            for (unsigned d = 0; d < distinct; ++d)
                if (seen[d] & bit)
                    histogram[seen[d]] = 0;
            made |= bit;
            taken[corner] = inside;
            count -= inside;
        }
        if (made)
        {
            // One stable pass: each triangle to the first child made whose box holds its
            // centroid, the node's own first, then each child's range in corner order.
            std::size_t start[9];
            start[8] = 0;
            std::size_t next = count;
            for (unsigned corner = 0; corner < 8; ++corner)
            {
                start[corner] = next;
                next += taken[corner];
            }
            for (std::size_t i = 0; i < held; ++i)
            {
                const unsigned boxes = masks[i] & made;
                const std::size_t to = start[boxes ? std::countr_zero(boxes) : 8]++;
                build.spareIds[to] = ids[i];
                build.spareCorners[to] = corners[i];
            }
            std::copy(build.spareIds.begin(), build.spareIds.begin() + static_cast<std::ptrdiff_t>(held), ids);
            std::copy(build.spareCorners.begin(), build.spareCorners.begin() + static_cast<std::ptrdiff_t>(held),
                      corners);
            std::size_t at = count;
            for (unsigned corner = 0; corner < 8; ++corner)
            {
                if (!taken[corner])
                    continue;
                auto* child = new SOctTreeNode();
                node->children[node->childCount++] = child;
                constructOctTree(child, build, begin + at, taken[corner], depth + 1);
                at += taken[corner];
            }
        }
    }
    node->triangles.assign(ids, ids + count);
}

void CustomOctTreeTriangleSelector::setupLine()
{
    m_lineBox.reset(m_line.start);
    m_lineBox.addInternalPoint(m_line.end);
    m_lineVector = m_line.end - m_line.start;
    m_lineLengthSQ = m_lineVector.getLengthSQ();
}

bool CustomOctTreeTriangleSelector::getOneTriangle(const korin::core::line3d<float>& line, vector3d<float>& hit,
                                                   triangle3d<float>& triangle)
{
    m_line = line;
    setupLine();
    m_bestSQ = std::numeric_limits<float>::max();
    m_found = false;
    if (!m_root)
        return false;
    m_outHit = &hit;
    m_outTriangle = &triangle;
    getTrianglesFromOctTree(m_root);
    m_outHit = nullptr;
    m_outTriangle = nullptr;
    return m_found;
}

void CustomOctTreeTriangleSelector::getTrianglesFromOctTree(SOctTreeNode* node)
{
    const aabbox3d<float>& box = node->box;
    if (box.MaxEdge.X < m_lineBox.MinEdge.X || box.MinEdge.X > m_lineBox.MaxEdge.X ||
        box.MaxEdge.Y < m_lineBox.MinEdge.Y || box.MinEdge.Y > m_lineBox.MaxEdge.Y ||
        box.MaxEdge.Z < m_lineBox.MinEdge.Z || box.MinEdge.Z > m_lineBox.MaxEdge.Z)
        return;
    float enter = 0;
    float leave = 1;
    if (!box.intersectsWithSegment(m_line, enter, leave))
        return;
    triangle3d<float> t;
    for (const TriangleId& id : node->triangles)
    {
        derefTriangle(t, id);
        const vector3d<float>* c[3] = {&t.pointA, &t.pointB, &t.pointC};
        bool outside = false;
        for (int axis = 0; axis < 3 && !outside; ++axis)
        {
            auto coord = [axis](const vector3d<float>& v) { return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z; };
            const float lo = coord(m_lineBox.MinEdge);
            const float hi = coord(m_lineBox.MaxEdge);
            outside = (coord(*c[0]) < lo && coord(*c[1]) < lo && coord(*c[2]) < lo) ||
                      (coord(*c[0]) > hi && coord(*c[1]) > hi && coord(*c[2]) > hi);
        }
        if (outside)
            continue;
        // No skipping by the corners' distance to the start: a large triangle can be crossed
        // near the start while all its corners lie far from it. The shrinking line box
        // already rejects what lies beyond the best hit.
        vector3d<float> h;
        if (!t.getIntersectionWithLine(m_line.start, m_lineVector, h))
            continue;
        const float fromStart = h.getDistanceFromSQ(m_line.start);
        const float fromEnd = h.getDistanceFromSQ(m_line.end);
        if (fromStart < m_lineLengthSQ && fromEnd < m_lineLengthSQ && fromStart < m_bestSQ)
        {
            m_line.end = h;
            setupLine();
            m_bestSQ = fromStart;
            *m_outTriangle = t;
            *m_outHit = h;
            m_found = true;
        }
    }
    for (int i = 0; i < node->childCount; ++i)
        getTrianglesFromOctTree(node->children[i]);
}
