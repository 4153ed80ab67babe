#include "game/world/CustomOctTreeTriangleSelector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "engine/core/os.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "game/world/BatchSegmentGroup.h"

using korin::core::aabbox3d;
using korin::core::triangle3d;
using korin::core::vector3d;

namespace {

void logLine(const std::string& text)
{
    korin::os::Printer::log(("CustomOctTreeTriangleSelector: " + text).c_str(), korin::ELL_WARNING);
}

} // namespace

CustomOctTreeTriangleSelector::CustomOctTreeTriangleSelector(const korin::scene::CBatchMesh* mesh,
                                                             const BatchSegmentGroup* group)
    : m_mesh(mesh), m_group(group), m_lineLengthSQ(0), m_bestSQ(0), m_found(false), m_outHit(nullptr),
      m_outTriangle(nullptr), m_cachedSegment(-1), m_triangleCount(0)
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
    SGathered root = collectTriangles(build, segments);
    const std::size_t total = build.count;
    m_triangleCount = static_cast<int>(total);
    // The box computation needs a triangle: a group without any leaves the selector empty.
    if (!total)
        return;
    keepFirstCornerNaN(root.box, build.triangles[0]);
    // Scratch: whatever the arrays hold is written before it is read.
    if (build.centroids[1].size() < total)
        build.centroids[1].resize(total);
    if (build.ranges.size() < total)
        build.ranges.resize(total);
    m_triangles.resize(total);
    // Room for a tree of leaves about as full as they get, so that the node array does not
    // grow node by node.
    m_nodes.reserve(total / k_leafTriangles + 1);
    constructOctTree(build, 0, 0, total, root, false, mayDivide(build.centroids[0].data(), total, root));
}

CustomOctTreeTriangleSelector::~CustomOctTreeTriangleSelector() = default;

namespace {

// The children's boxes that hold a centroid, bit c for the child of corner c, from the ranges
// it lies in: bit k for axis k's low range (from the node box's low corner to the mean), bit
// 3 + k for its high one. The corners are ordered (x, y, z) low/high as 000, 010, 001, 011, 100,
// 110, 101, 111.
constexpr auto k_childMasks = [] {
    std::array<std::uint8_t, 64> masks{};
    for (unsigned r = 0; r < 64; ++r)
    {
        const unsigned x = (r & 1 ? 0x0Fu : 0u) | (r & 8 ? 0xF0u : 0u);
        const unsigned y = (r & 2 ? 0x55u : 0u) | (r & 16 ? 0xAAu : 0u);
        const unsigned z = (r & 4 ? 0x33u : 0u) | (r & 32 ? 0xCCu : 0u);
        masks[r] = static_cast<std::uint8_t>(x & y & z);
    }
    return masks;
}();

#if !defined(__SSE2__)
// Three floats read one by one: a block copy of 12 bytes into a vector goes through memory
// that the following reads of its coordinates then wait on.
vector3d<float> floats(const std::uint8_t* p)
{
    float x, y, z;
    std::memcpy(&x, p, sizeof x);
    std::memcpy(&y, p + 4, sizeof y);
    std::memcpy(&z, p + 8, sizeof z);
    return vector3d<float>(x, y, z);
}
#endif

#if !defined(__SSE2__)
// The corner's coordinates that are not numbers, as bits 0 (X), 1 (Y), 2 (Z).
std::uint8_t nanBits(const vector3d<float>& p)
{
    return static_cast<std::uint8_t>((p.X != p.X ? 1 : 0) | (p.Y != p.Y ? 2 : 0) | (p.Z != p.Z ? 4 : 0));
}
#endif

constexpr float k_infinity = std::numeric_limits<float>::infinity();

#if defined(__SSE2__)
// How the decoding reads a triangle's corners (see collectTriangles).
constexpr int k_checked = 0, k_ahead = 1, k_behind = 2;

// The smallest and largest of count (at least one) indices, eight at a time: the indices
// biased by 32,768 compare as signed shorts.
void indexRange(const std::uint16_t* indices, std::size_t count, std::uint32_t& smallest, std::uint32_t& largest)
{
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    __m128i low = _mm_set1_epi16(0x7FFF), high = bias;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), bias);
        low = _mm_min_epi16(low, v);
        high = _mm_max_epi16(high, v);
    }
    // The lanes folded down to the first.
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2)));
    high = _mm_max_epi16(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(1, 0, 3, 2)));
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
    high = _mm_max_epi16(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
    low = _mm_min_epi16(low, _mm_shufflelo_epi16(low, _MM_SHUFFLE(2, 3, 0, 1)));
    high = _mm_max_epi16(high, _mm_shufflelo_epi16(high, _MM_SHUFFLE(2, 3, 0, 1)));
    smallest = static_cast<std::uint16_t>(_mm_cvtsi128_si32(low) ^ 0x8000);
    largest = static_cast<std::uint16_t>(_mm_cvtsi128_si32(high) ^ 0x8000);
    for (; i < count; ++i)
    {
        smallest = std::min<std::uint32_t>(smallest, indices[i]);
        largest = std::max<std::uint32_t>(largest, indices[i]);
    }
}

// The x, y and z lanes of a vector of four.
vector3d<float> lanesXYZ(__m128 v)
{
    float f[4];
    _mm_storeu_ps(f, v);
    return vector3d<float>(f[0], f[1], f[2]);
}
#endif

#if !defined(__SSE2__)
// A box and corner sum grown triangle by triangle, as a node's box grows: a coordinate only
// past a strictly smaller (greater) one, so that, started from infinities, the box is its first
// triangle's box grown by the others' in order, down to the sign of a zero. Kept in locals, so
// that each step does not wait on the previous one's stores.
struct SGatherer
{
    float minX = k_infinity, minY = k_infinity, minZ = k_infinity;
    float maxX = -k_infinity, maxY = -k_infinity, maxZ = -k_infinity;
    float sumX = 0, sumY = 0, sumZ = 0;

    void add(const vector3d<float>& lo, const vector3d<float>& hi, const vector3d<float>& corners)
    {
        minX = lo.X < minX ? lo.X : minX;
        minY = lo.Y < minY ? lo.Y : minY;
        minZ = lo.Z < minZ ? lo.Z : minZ;
        maxX = hi.X > maxX ? hi.X : maxX;
        maxY = hi.Y > maxY ? hi.Y : maxY;
        maxZ = hi.Z > maxZ ? hi.Z : maxZ;
        sumX += corners.X;
        sumY += corners.Y;
        sumZ += corners.Z;
    }
    aabbox3d<float> box() const { return aabbox3d<float>(minX, minY, minZ, maxX, maxY, maxZ); }
    vector3d<float> sum() const { return vector3d<float>(sumX, sumY, sumZ); }
};
#endif

} // namespace

CustomOctTreeTriangleSelector::SGathered CustomOctTreeTriangleSelector::collectTriangles(SBuild& build,
                                                                                        std::size_t segments) const
{
    std::vector<SBuildTriangle>& out = build.triangles;
    std::vector<SCentroid>& centroids = build.centroids[0];
    // The arrays only grow: what they hold past the triangles kept is written before it is read,
    // so that they are not cleared again for every tree.
    std::size_t kept = 0;
#if defined(__SSE2__)
    // The root's box and corner sum as four lanes (x, y, z and one unused).
    const __m128 infinity = _mm_set1_ps(k_infinity), minusInfinity = _mm_set1_ps(-k_infinity);
    const __m128 third = _mm_set1_ps(0.33333334f);
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // Kept in memory between segments and loaded into locals for each segment's triangles: a
    // running value kept across the calls between segments ends up in memory through the
    // whole loop.
    float root[12];
    _mm_storeu_ps(root, infinity);
    _mm_storeu_ps(root + 4, minusInfinity);
    _mm_storeu_ps(root + 8, _mm_setzero_ps());
#else
    SGatherer root;
#endif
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
        if (out.size() < kept + triangles)
            out.resize(kept + triangles);
        if (centroids.size() < kept + triangles)
            centroids.resize(kept + triangles);
        SBuildTriangle* records = out.data();
        SCentroid* centres = centroids.data();
        const std::uint16_t segment = static_cast<std::uint16_t>(n);
        // Plain float positions are read in place; the other kinds go through position().
        const bool plain = source.valueType == korin::video::EVAVT_FLOAT && !source.quantised;
#if defined(__SSE2__)
        // Plain floats are read four at once from a corner with room after its position (the
        // fourth, whatever follows the position, cleared); other kinds are read out of this
        // loop. The box grows as a node's box grows from its first corner: only past a strictly
        // smaller (greater) coordinate, so that a node's box, its first triangle's box grown by
        // the others', is that first corner grown by every corner, down to the sign of a zero.
        // A coordinate that is not a number is left out: the box then grows from infinities
        // instead of the first corner. _mm_min_ps(v, w) is v < w ? v : w and _mm_max_ps(v, w)
        // is v > w ? v : w, lane by lane.
        static_assert(sizeof(TriangleId) == 4 && offsetof(TriangleId, segment) == 2, "an id is two halves");
        static_assert(offsetof(SBuildTriangle, id) == offsetof(SBuildTriangle, sum) + 12, "the id follows the sum");
        static_assert(offsetof(SCentroid, triangle) == 12, "the number follows the centroid");
        const std::uint32_t idHigh = std::uint32_t{segment} << 16;
        // Decodes the segment's triangles; false, with nothing kept, when the triangles'
        // corner sums hold coordinates that are not numbers and the first corners were taken
        // as numbers (checkFirst false).
        const auto decode = [&](auto plainFloats, auto checkFirst) {
            __m128 lowest = _mm_loadu_ps(root), highest = _mm_loadu_ps(root + 4), total = _mm_loadu_ps(root + 8);
            std::size_t at = kept;
            SBuildTriangle* record = records + at;
            SCentroid* centre = centres + at;
            // id: the triangle's number within its segment and the segment's, as one word.
            // reach: k_checked, or for plain floats whose indices are known to name vertices
            // of the data, k_ahead (each with room after its position: its four floats from
            // the position are read) or k_behind (each with room before its position: the
            // four floats ending with the position's are read, and shifted down one lane).
            const auto take = [&](auto reach, std::uint32_t id, std::size_t k0, std::size_t k1, std::size_t k2) {
                const std::uint32_t i0 = source.indices[k0], i1 = source.indices[k1], i2 = source.indices[k2];
                // Corners as derefTriangle gives them: the first from the third index.
                __m128 va, vb, vc;
                if constexpr (decltype(plainFloats)::value && decltype(reach)::value != k_checked)
                {
                    const auto load = [&](std::uint32_t i) {
                        const std::uint8_t* p = source.positions + std::size_t(i) * source.stride;
                        if constexpr (decltype(reach)::value == k_ahead)
                            return _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p)), xyz);
                        // Shifted down by one lane, a zero shifted in.
                        return _mm_castsi128_ps(
                            _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 4)), 4));
                    };
                    va = load(i2);
                    vb = load(i1);
                    vc = load(i0);
                }
                else if constexpr (decltype(plainFloats)::value)
                {
                    const std::uint32_t top = std::max(i0, std::max(i1, i2));
                    const auto vertex = [&](std::uint32_t i) {
                        return reinterpret_cast<const float*>(source.positions + std::size_t(i) * source.stride);
                    };
                    // The vertices with room after their position are below the others.
                    if (top < source.wideLimit)
                    {
                        va = _mm_and_ps(_mm_loadu_ps(vertex(i2)), xyz);
                        vb = _mm_and_ps(_mm_loadu_ps(vertex(i1)), xyz);
                        vc = _mm_and_ps(_mm_loadu_ps(vertex(i0)), xyz);
                    }
                    else
                    {
                        if (top >= source.vertexLimit)
                            return;
                        const auto corner = [&](std::uint32_t i) {
                            const float* p = vertex(i);
                            float x, y, z;
                            std::memcpy(&x, p, sizeof x);
                            std::memcpy(&y, p + 1, sizeof y);
                            std::memcpy(&z, p + 2, sizeof z);
                            return _mm_setr_ps(x, y, z, 0);
                        };
                        va = corner(i2);
                        vb = corner(i1);
                        vc = corner(i0);
                    }
                }
                else
                {
                    if (std::max(i0, std::max(i1, i2)) >= source.vertexLimit)
                        return;
                    float corners[12];
                    cornersOf(source, i0, i1, i2, corners);
                    va = _mm_loadu_ps(corners);
                    vb = _mm_loadu_ps(corners + 4);
                    vc = _mm_loadu_ps(corners + 8);
                }
                // A first corner whose coordinates are all numbers starts the box as it is.
                __m128 lo = va, hi = va;
                if constexpr (decltype(checkFirst)::value)
                {
                    lo = _mm_min_ps(va, infinity);
                    hi = _mm_max_ps(va, minusInfinity);
                }
                lo = _mm_min_ps(vc, _mm_min_ps(vb, lo));
                hi = _mm_max_ps(vc, _mm_max_ps(vb, hi));
                const __m128 sum = _mm_add_ps(_mm_add_ps(va, vb), vc);
                // Four lanes stored over three coordinates: each store's last lane is
                // overwritten by the next field's store, the sum's by the id (the triangle's
                // number in its low half) and the centroid's by the triangle's number.
                _mm_storeu_ps(&record->lo.X, lo);
                _mm_storeu_ps(&record->hi.X, hi);
                _mm_storeu_ps(&record->sum.X, sum);
                std::memcpy(static_cast<void*>(&record->id), &id, sizeof id);
                _mm_storeu_ps(&centre->x, _mm_mul_ps(sum, third));
                centre->triangle = static_cast<std::uint32_t>(at);
                lowest = _mm_min_ps(lo, lowest);
                highest = _mm_max_ps(hi, highest);
                total = _mm_add_ps(total, sum);
                ++at;
                ++record;
                ++centre;
            };
            // The triangles whose three indices lie inside the batch's index data, checked once
            // for them all; the triangles after them are checked one by one (their indices
            // leave the data unless their number wraps around).
            std::uint32_t inside = 0;
            if (source.indexLimit >= 3 && source.firstIndex <= source.indexLimit - 3)
                inside = std::min(triangles, (source.indexLimit - 3 - source.firstIndex) / source.step + 1);
            // The numbers stay below 65,536: the id's low half counts them.
            std::size_t index = source.firstIndex;
            const auto takeInside = [&](auto reach) {
                for (std::uint32_t id = idHigh; id != idHigh + inside; ++id, index += source.step)
                    take(reach, id, index, index + 1, index + 2);
            };
            // Plain floats are read without a test per triangle when the smallest and largest
            // of the segment's indices (one pass over them) show every vertex named to have
            // room after its position, or every one to lie in the data with room before it.
            std::uint32_t smallest = 0, largest = 0;
            if (decltype(plainFloats)::value && inside)
                indexRange(source.indices + index, std::size_t(inside - 1) * source.step + 3, smallest, largest);
            if (decltype(plainFloats)::value && inside && largest < source.wideLimit)
                takeInside(std::integral_constant<int, k_ahead>{});
            else if (decltype(plainFloats)::value && inside && largest < source.vertexLimit &&
                     source.positionByte + std::uint64_t(smallest) * source.stride >= 4)
                takeInside(std::integral_constant<int, k_behind>{});
            else
                takeInside(std::integral_constant<int, k_checked>{});
            for (std::uint32_t j = inside; j < triangles; ++j)
            {
                const std::uint32_t k = source.firstIndex + j * source.step;
                // A triangle whose indices leave the batch's data would read past it.
                if (k + 2 >= source.indexLimit)
                    continue;
                take(std::integral_constant<int, k_checked>{}, j | idHigh, k, std::uint32_t(k + 1),
                     std::uint32_t(k + 2));
            }
            // A corner coordinate that is not a number makes that coordinate of its triangle's
            // sum, and of the running total, one too (the total has none before: see below).
            if constexpr (!decltype(checkFirst)::value)
                if (_mm_movemask_ps(_mm_cmpunord_ps(total, total)) & 7)
                    return false;
            _mm_storeu_ps(root, lowest);
            _mm_storeu_ps(root + 4, highest);
            _mm_storeu_ps(root + 8, total);
            kept = at;
            return true;
        };
        // Once the running total holds a coordinate that is not a number, it cannot tell
        // whether a segment's corners hold any: every first corner is then checked.
        const __m128 sofar = _mm_loadu_ps(root + 8);
        const bool numbers = (_mm_movemask_ps(_mm_cmpunord_ps(sofar, sofar)) & 7) == 0;
        if (plain)
        {
            if (!numbers || !decode(std::true_type{}, std::false_type{}))
                decode(std::true_type{}, std::true_type{});
        }
        else if (!numbers || !decode(std::false_type{}, std::false_type{}))
            decode(std::false_type{}, std::true_type{});
#else
        for (std::uint32_t j = 0; j < triangles; ++j)
        {
            const std::uint32_t k = source.firstIndex + j * source.step;
            // A triangle whose indices leave the batch's data would read past it.
            if (k + 2 >= source.indexLimit)
                continue;
            const std::uint32_t i0 = source.indices[k], i1 = source.indices[k + 1], i2 = source.indices[k + 2];
            if (i0 >= source.vertexLimit || i1 >= source.vertexLimit || i2 >= source.vertexLimit)
                continue;
            // Corners as derefTriangle gives them: the first from the third index.
            vector3d<float> a, b, c;
            if (plain)
            {
                a = floats(source.positions + std::size_t(i2) * source.stride);
                b = floats(source.positions + std::size_t(i1) * source.stride);
                c = floats(source.positions + std::size_t(i0) * source.stride);
            }
            else
            {
                a = position(source, i2);
                b = position(source, i1);
                c = position(source, i0);
            }
            // The box grows as a node's box grows from its first corner: only past a strictly
            // smaller (greater) coordinate, so that a node's box, its first triangle's box grown
            // by the others', is that first corner grown by every corner, down to the sign of a
            // zero. A coordinate that is not a number is left out: the box then grows from
            // infinities instead of the first corner.
            SBuildTriangle& t = records[kept];
            const auto low = [](float v, float w) { return v < w ? v : w; };
            const auto high = [](float v, float w) { return v > w ? v : w; };
            vector3d<float> from = a, to = a;
            if (nanBits(a))
            {
                from = vector3d<float>(low(a.X, k_infinity), low(a.Y, k_infinity), low(a.Z, k_infinity));
                to = vector3d<float>(high(a.X, -k_infinity), high(a.Y, -k_infinity), high(a.Z, -k_infinity));
            }
            t.lo = vector3d<float>(low(c.X, low(b.X, from.X)), low(c.Y, low(b.Y, from.Y)), low(c.Z, low(b.Z, from.Z)));
            t.hi = vector3d<float>(high(c.X, high(b.X, to.X)), high(c.Y, high(b.Y, to.Y)), high(c.Z, high(b.Z, to.Z)));
            t.sum = a + b + c;
            t.id = TriangleId(static_cast<std::uint16_t>(j), segment);
            const vector3d<float> centre = t.sum * 0.33333334f;
            centres[kept] = SCentroid{centre.X, centre.Y, centre.Z, static_cast<std::uint32_t>(kept)};
            root.add(t.lo, t.hi, t.sum);
            ++kept;
        }
#endif
    }
    build.count = kept;
#if defined(__SSE2__)
    return SGathered{aabbox3d<float>(root[0], root[1], root[2], root[4], root[5], root[6]),
                     vector3d<float>(root[8], root[9], root[10])};
#else
    return SGathered{root.box(), root.sum()};
#endif
}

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
    // The vertices from whose position four floats can be read inside the buffer.
    const std::uint64_t needWide = std::uint64_t(stream->Offset) + 16;
    const std::uint64_t fittingWide = size < needWide ? 0 : (size - needWide) / source.stride + 1;
    source.wideLimit = static_cast<std::uint32_t>(
        fittingWide < source.vertexLimit ? fittingWide : static_cast<std::uint64_t>(source.vertexLimit));
    source.positions = static_cast<const std::uint8_t*>(stream->Buffer->getData()) + stream->Offset;
    source.positionByte = stream->Offset;
    source.quantised = (streams.getFlags() & korin::video::CVertexStreams::EF_QUANTIZED_POSITION) != 0;
    if (source.quantised)
    {
        source.scale = streams.getScaleOffsets()[0].Scale;
        source.offset = streams.getScaleOffsets()[0].Offset;
    }
    return true;
}

void CustomOctTreeTriangleSelector::cornersOf(const SSegmentSource& source, std::uint32_t i0, std::uint32_t i1,
                                              std::uint32_t i2, float* out) const
{
    const std::uint32_t order[3] = {i2, i1, i0};
    for (int v = 0; v < 3; ++v)
    {
        const vector3d<float> p = position(source, order[v]);
        out[4 * v] = p.X;
        out[4 * v + 1] = p.Y;
        out[4 * v + 2] = p.Z;
        out[4 * v + 3] = 0;
    }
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

void CustomOctTreeTriangleSelector::keepFirstCornerNaN(aabbox3d<float>& box, const SBuildTriangle& first)
{
    // A corner's coordinate that is not a number makes that coordinate of the sum one too:
    // only then is the first corner read again.
    const vector3d<float>& sum = first.sum;
    if (sum.X == sum.X && sum.Y == sum.Y && sum.Z == sum.Z)
        return;
    // A coordinate that is not a number stays in the box as it is: no comparison replaces it.
    triangle3d<float> corners;
    derefTriangle(corners, first.id);
    const vector3d<float>& a = corners.pointA;
    const unsigned nan = (a.X != a.X ? 1u : 0u) | (a.Y != a.Y ? 2u : 0u) | (a.Z != a.Z ? 4u : 0u);
    if (nan & 1)
        box.MinEdge.X = box.MaxEdge.X = corners.pointA.X;
    if (nan & 2)
        box.MinEdge.Y = box.MaxEdge.Y = corners.pointA.Y;
    if (nan & 4)
        box.MinEdge.Z = box.MaxEdge.Z = corners.pointA.Z;
}

bool CustomOctTreeTriangleSelector::mayMakeChild(const SCentroid* centroids, std::size_t held,
                                                 const aabbox3d<float>& box, const vector3d<float>& mean)
{
    // Past eight leaves' worth, some child's box holds more than a leaf's worth unless
    // centroids lie outside every box: counting would rarely spare anything.
    if (held > 8 * k_leafTriangles)
        return true;
    // The ranges as constructOctTree tests them: along each axis, from the low corner to the
    // mean and from the high corner to the mean.
    aabbox3d<float> low(box.MinEdge);
    low.addInternalPoint(mean);
    aabbox3d<float> high(box.MaxEdge);
    high.addInternalPoint(mean);
    // A child's box holds no more centroids than any of its three ranges, and a range no more
    // than lie on its side of its far end (up to the mean for the low range, from the mean
    // for the high one): a child can be made only if along every axis one of the two sides
    // holds more than a leaf's worth.
#if defined(__SSE2__)
    // A centroid is x, y, z and its triangle's number: the fourth lane is left out.
    const __m128 lowTo = _mm_setr_ps(low.MaxEdge.X, low.MaxEdge.Y, low.MaxEdge.Z, 0);
    const __m128 highFrom = _mm_setr_ps(high.MinEdge.X, high.MinEdge.Y, high.MinEdge.Z, 0);
    // Counts per axis in the lanes, each mask of -1 subtracted from them. Written with the
    // compiler's vector operators, which let it update the counts in place: with the
    // intrinsics it copied them out and back at every centroid.
    typedef int Lanes __attribute__((vector_size(16)));
    Lanes lowCount = {}, highCount = {};
    for (const SCentroid* c = centroids; c != centroids + held; ++c)
    {
        const __m128 v = _mm_loadu_ps(&c->x);
        lowCount -= reinterpret_cast<Lanes>(_mm_cmple_ps(v, lowTo));
        highCount -= reinterpret_cast<Lanes>(_mm_cmple_ps(highFrom, v));
    }
    const __m128i lows = reinterpret_cast<__m128i>(lowCount), highs = reinterpret_cast<__m128i>(highCount);
    const __m128i leaf = _mm_set1_epi32(static_cast<int>(k_leafTriangles));
    const __m128i more = _mm_or_si128(_mm_cmpgt_epi32(lows, leaf), _mm_cmpgt_epi32(highs, leaf));
    return (_mm_movemask_ps(_mm_castsi128_ps(more)) & 7) == 7;
#else
    std::size_t lows[3] = {}, highs[3] = {};
    for (std::size_t i = 0; i < held; ++i)
    {
        const SCentroid& c = centroids[i];
        lows[0] += c.x <= low.MaxEdge.X;
        lows[1] += c.y <= low.MaxEdge.Y;
        lows[2] += c.z <= low.MaxEdge.Z;
        highs[0] += c.x >= high.MinEdge.X;
        highs[1] += c.y >= high.MinEdge.Y;
        highs[2] += c.z >= high.MinEdge.Z;
    }
    for (int axis = 0; axis < 3; ++axis)
        if (lows[axis] <= k_leafTriangles && highs[axis] <= k_leafTriangles)
            return false;
    return true;
#endif
}

bool CustomOctTreeTriangleSelector::mayDivide(const SCentroid* centroids, std::size_t held, const SGathered& gathered)
{
    const aabbox3d<float>& box = gathered.box;
    const vector3d<float> extent = box.MaxEdge - box.MinEdge;
    // Counting the centroids of each child's box first spares the small nodes, most of which
    // make no child, the counts of the combinations of ranges constructOctTree makes.
    return (extent.X > 1e-6f || extent.Y > 1e-6f || extent.Z > 1e-6f) && held > k_leafTriangles &&
           mayMakeChild(centroids, held, box, gathered.sum / (3.0f * static_cast<float>(held)));
}

void CustomOctTreeTriangleSelector::constructOctTree(SBuild& build, int side, std::size_t begin, std::size_t held,
                                                     const SGathered& gathered, bool idsWritten, bool divides)
{
    const SCentroid* centroids = build.centroids[side].data() + begin;
    const SBuildTriangle* records = build.triangles.data();
    // The box grows from the first triangle's first corner by every corner.
    const aabbox3d<float>& box = gathered.box;
    const std::size_t index = m_nodes.size();
    m_nodes.push_back(SOctTreeNode{box, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(held), 0});

    const vector3d<float> mean = gathered.sum / (3.0f * static_cast<float>(held));
    std::size_t count = held;
    std::size_t taken[8] = {};
    // The children made, bit c for the child of corner c.
    unsigned made = 0;
    if (divides)
    {
        std::uint8_t* ranges = build.ranges.data() + begin;
        const vector3d<float>& lo = box.MinEdge;
        const vector3d<float>& hi = box.MaxEdge;
        // Each child's box spans from one corner of the node's box to the mean. Along each
        // axis it is one of two ranges, that of the low corner or that of the high one, so one
        // test per range and triangle gives at once in which children's boxes its centroid
        // lies (k_childMasks).
        aabbox3d<float> low(lo);
        low.addInternalPoint(mean);
        aabbox3d<float> high(hi);
        high.addInternalPoint(mean);
        const float x0 = low.MinEdge.X, x1 = low.MaxEdge.X, y0 = low.MinEdge.Y, y1 = low.MaxEdge.Y;
        const float z0 = low.MinEdge.Z, z1 = low.MaxEdge.Z, u0 = high.MinEdge.X, u1 = high.MaxEdge.X;
        const float v0 = high.MinEdge.Y, v1 = high.MaxEdge.Y, w0 = high.MinEdge.Z, w1 = high.MaxEdge.Z;
        const auto in = [](float v, float from, float to) { return static_cast<unsigned>((v >= from) & (v <= to)); };
        // The combination of ranges each centroid lies in (bit k for axis k's low range, bit
        // 3 + k for its high one). The children are made corner by corner: one is made when
        // more than a leaf's worth of the triangles still held lie in its box (and fewer than
        // all), and it takes them all. Which are made follows from how many triangles lie in
        // each combination of ranges, counted as the combinations are found, one table per
        // quarter of the node's triangles (the last quarter takes what is left over), the four
        // quarters by turns: runs of one combination do not wait on each other's counts, and
        // the quarters' counts give where each quarter's triangles go when the node divides.
        std::uint32_t (&counts)[4][64] = build.counts;
        // A node that may divide holds more than a leaf's worth: every quarter holds some.
        const std::size_t quarter = held / 4;
        // The combinations met, bit r for combination r.
        std::uint64_t present = 0;
        std::size_t i = 0;
#if defined(__SSE2__)
        // One centroid of each quarter at a time, each tested as one block of four floats
        // (x, y, z and its triangle's number) against the bounds of the low and of the high
        // ranges; the fourth bounds are not numbers, so that the fourth lane tests false.
        const float none = std::numeric_limits<float>::quiet_NaN();
        const __m128 lowFrom = _mm_setr_ps(x0, y0, z0, none), lowTo = _mm_setr_ps(x1, y1, z1, none);
        const __m128 highFrom = _mm_setr_ps(u0, v0, w0, none), highTo = _mm_setr_ps(u1, v1, w1, none);
        const auto rangesOf = [&](const SCentroid& centroid) {
            const __m128 c = _mm_loadu_ps(&centroid.x);
            // _mm_cmple_ps(v, w) is v <= w, false when either is not a number.
            const __m128 low = _mm_and_ps(_mm_cmple_ps(lowFrom, c), _mm_cmple_ps(c, lowTo));
            const __m128 high = _mm_and_ps(_mm_cmple_ps(highFrom, c), _mm_cmple_ps(c, highTo));
            return static_cast<unsigned>(_mm_movemask_ps(low) | _mm_movemask_ps(high) << 3);
        };
        static_assert(sizeof(SCentroid) == 16, "a centroid is one block of four floats");
        for (; i < quarter; ++i)
        {
            const unsigned r0 = rangesOf(centroids[i]), r1 = rangesOf(centroids[i + quarter]);
            const unsigned r2 = rangesOf(centroids[i + 2 * quarter]), r3 = rangesOf(centroids[i + 3 * quarter]);
            ranges[i] = static_cast<std::uint8_t>(r0);
            ranges[i + quarter] = static_cast<std::uint8_t>(r1);
            ranges[i + 2 * quarter] = static_cast<std::uint8_t>(r2);
            ranges[i + 3 * quarter] = static_cast<std::uint8_t>(r3);
            ++counts[0][r0];
            ++counts[1][r1];
            ++counts[2][r2];
            ++counts[3][r3];
            present |= (std::uint64_t{1} << r0) | (std::uint64_t{1} << r1) | (std::uint64_t{1} << r2) |
                       (std::uint64_t{1} << r3);
        }
        i = 4 * quarter;
#endif
        for (; i < held; ++i)
        {
            const SCentroid& c = centroids[i];
            const unsigned r = in(c.x, x0, x1) | in(c.y, y0, y1) << 1 | in(c.z, z0, z1) << 2 | in(c.x, u0, u1) << 3 |
                               in(c.y, v0, v1) << 4 | in(c.z, w0, w1) << 5;
            ranges[i] = static_cast<std::uint8_t>(r);
            ++counts[std::min<std::size_t>(i / quarter, 3)][r];
            present |= std::uint64_t{1} << r;
        }
        // A centroid in one child's box only counts for that child; one in several (on a plane
        // through the mean) counts for each of them until the first made takes it.
        std::size_t single[8] = {};
        std::uint8_t shared[64];
        std::size_t sharedCount[64];
        unsigned sharing = 0;
        // The combinations met and their quarters' counts, for the pass that moves them.
        std::uint8_t met[64];
        std::uint32_t metCounts[64][4];
        unsigned metCount = 0;
        for (; present; present &= present - 1)
        {
            const unsigned r = static_cast<unsigned>(std::countr_zero(present));
            const unsigned boxes = k_childMasks[r];
            met[metCount] = static_cast<std::uint8_t>(r);
            for (int q = 0; q < 4; ++q)
            {
                metCounts[metCount][q] = counts[q][r];
                // Left all zero for the next node.
                counts[q][r] = 0;
            }
            const std::uint32_t* n4 = metCounts[metCount++];
            const std::size_t n = std::size_t(n4[0]) + n4[1] + n4[2] + n4[3];
            if (boxes & (boxes - 1))
            {
                shared[sharing] = static_cast<std::uint8_t>(boxes);
                sharedCount[sharing++] = n;
            }
            else if (boxes)
                single[std::countr_zero(boxes)] += n;
        }
        for (unsigned corner = 0; corner < 8; ++corner)
        {
            const unsigned bit = 1u << corner;
            std::size_t inside = single[corner];
            for (unsigned d = 0; d < sharing; ++d)
                if (shared[d] & bit)
                    inside += sharedCount[d];
            // A child that would take every triangle the node holds would split the same set
            // again without end (triangles sharing one centroid).
            if (inside <= k_leafTriangles || inside >= held)
                continue;
            for (unsigned d = 0; d < sharing; ++d)
                if (shared[d] & bit)
                    sharedCount[d] = 0;
            made |= bit;
            taken[corner] = inside;
            count -= inside;
        }
        if (made)
        {
            // One stable pass into the other array: each triangle to the first child made whose
            // box holds its centroid (destination 0 to 7), or kept (8); the node's own first,
            // then each child's range in corner order. Each quarter of the triangles has its
            // own place in each destination's range, so that the four quarters move by turns
            // and a run of one destination does not wait on its own place's update.
            std::uint8_t destination[64];
            std::size_t place[4][9] = {};
            for (unsigned m = 0; m < metCount; ++m)
            {
                const unsigned boxes = k_childMasks[met[m]] & made;
                const unsigned d = boxes ? static_cast<unsigned>(std::countr_zero(boxes)) : 8u;
                destination[met[m]] = static_cast<std::uint8_t>(d);
                for (int q = 1; q < 4; ++q)
                    place[q][d] += metCounts[m][q - 1];
            }
            std::size_t next = count;
            for (unsigned corner = 0; corner < 8; ++corner)
            {
                place[0][corner] = next;
                next += taken[corner];
            }
            for (int q = 1; q < 4; ++q)
                for (unsigned d = 0; d < 9; ++d)
                    place[q][d] += place[q - 1][d];
            SCentroid* to = build.centroids[1 - side].data() + begin;
            for (i = 0; i < quarter; ++i)
            {
                to[place[0][destination[ranges[i]]]++] = centroids[i];
                to[place[1][destination[ranges[i + quarter]]]++] = centroids[i + quarter];
                to[place[2][destination[ranges[i + 2 * quarter]]]++] = centroids[i + 2 * quarter];
                to[place[3][destination[ranges[i + 3 * quarter]]]++] = centroids[i + 3 * quarter];
            }
            for (i = 4 * quarter; i < held; ++i)
                to[place[3][destination[ranges[i]]]++] = centroids[i];
            side = 1 - side;
            centroids = to;
        }
    }
    m_nodes[index].triangleCount = static_cast<std::uint32_t>(count);
    TriangleId* ids = m_triangles.data() + begin;
    // A node that keeps all it holds keeps the ids its parent wrote.
    if (made || !idsWritten)
        for (std::size_t i = 0; i < count; ++i)
            ids[i] = records[centroids[i].triangle].id;
    std::size_t at = count;
    for (unsigned corner = 0; corner < 8; ++corner)
    {
        if (!taken[corner])
            continue;
        // The child's box and corner sum, its triangles taken in order.
#if defined(__SSE2__)
        // Lane by lane as SGatherer does it: a triangle's fields are read four floats at a
        // time, the lane past each field (the next field's first) left out of the results and,
        // for the sum, cleared.
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        __m128 low = _mm_set1_ps(k_infinity), high = _mm_set1_ps(-k_infinity), sum = _mm_setzero_ps();
        TriangleId* id = ids + at;
        for (const SCentroid *c = centroids + at, *end = c + taken[corner]; c != end; ++c, ++id)
        {
            const SBuildTriangle& t = records[c->triangle];
            low = _mm_min_ps(_mm_loadu_ps(&t.lo.X), low);
            high = _mm_max_ps(_mm_loadu_ps(&t.hi.X), high);
            sum = _mm_add_ps(sum, _mm_and_ps(_mm_loadu_ps(&t.sum.X), xyz));
            *id = t.id;
        }
        SGathered gatheredChild{aabbox3d<float>(lanesXYZ(low), lanesXYZ(high)), lanesXYZ(sum)};
#else
        SGatherer child;
        for (std::size_t i = at; i < at + taken[corner]; ++i)
        {
            const SBuildTriangle& t = records[centroids[i].triangle];
            child.add(t.lo, t.hi, t.sum);
            ids[i] = t.id;
        }
        SGathered gatheredChild{child.box(), child.sum()};
#endif
        // The first triangle's sum holds a coordinate that is not a number only if the child's
        // sum does.
        const vector3d<float>& childSum = gatheredChild.sum;
        if (childSum.X != childSum.X || childSum.Y != childSum.Y || childSum.Z != childSum.Z)
            keepFirstCornerNaN(gatheredChild.box, records[centroids[at].triangle]);
        // A child that cannot divide keeps the ids just written: it is made here, without the
        // call and the setup of a node that may divide.
        if (mayDivide(centroids + at, taken[corner], gatheredChild))
            constructOctTree(build, side, begin + at, taken[corner], gatheredChild, true, true);
        else
        {
            const auto first = static_cast<std::uint32_t>(begin + at);
            const auto leaf = static_cast<std::uint32_t>(taken[corner]);
            const auto end = static_cast<std::uint32_t>(m_nodes.size() + 1);
            m_nodes.push_back(SOctTreeNode{gatheredChild.box, first, leaf, end});
        }
        at += taken[corner];
    }
    m_nodes[index].subtreeEnd = static_cast<std::uint32_t>(m_nodes.size());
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
    if (m_nodes.empty())
        return false;
    m_outHit = &hit;
    m_outTriangle = &triangle;
    getTrianglesFromOctTree();
    m_outHit = nullptr;
    m_outTriangle = nullptr;
    return m_found;
}

void CustomOctTreeTriangleSelector::getTrianglesFromOctTree()
{
    // Depth first, as the nodes lie: a node's triangles, then its children's subtrees; a node
    // the segment misses is skipped with its subtree.
    const std::size_t nodeCount = m_nodes.size();
    for (std::size_t n = 0; n < nodeCount;)
    {
        const SOctTreeNode& node = m_nodes[n];
        const aabbox3d<float>& box = node.box;
        float enter = 0;
        float leave = 1;
        if (box.MaxEdge.X < m_lineBox.MinEdge.X || box.MinEdge.X > m_lineBox.MaxEdge.X ||
            box.MaxEdge.Y < m_lineBox.MinEdge.Y || box.MinEdge.Y > m_lineBox.MaxEdge.Y ||
            box.MaxEdge.Z < m_lineBox.MinEdge.Z || box.MinEdge.Z > m_lineBox.MaxEdge.Z ||
            !box.intersectsWithSegment(m_line, enter, leave))
        {
            n = node.subtreeEnd;
            continue;
        }
        testTriangles(m_triangles.data() + node.firstTriangle, node.triangleCount);
        ++n;
    }
}

void CustomOctTreeTriangleSelector::testTriangles(const TriangleId* ids, std::uint32_t count)
{
    triangle3d<float> t;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const TriangleId& id = ids[i];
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
}
