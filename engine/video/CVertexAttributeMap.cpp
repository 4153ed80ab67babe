/*
 * Fills the table that leads from a shader's vertex attribute to the index of the stream feeding
 * it. The constructors that build a table start with all entries at 255 and then overwrite those
 * they have a source for, so whatever is not matched stays unfed. Copying moves entries only,
 * never the reference counter.
 */
#include "engine/video/CVertexAttributeMap.h"

#include <cstring>

#include "engine/video/CVertexStreams.h"

namespace korin {
namespace video {

CVertexAttributeMap::CVertexAttributeMap() : ReferenceCounter(0) { std::memset(Map, None, sizeof(Map)); }

CVertexAttributeMap::CVertexAttributeMap(const CVertexStreams* streams) : CVertexAttributeMap()
{
    if (!streams)
        return;
    std::uint8_t index = 0;
    // The index also advances past a stream whose attribute is out of range, so it stays the
    // stream's true position. If two streams share an attribute, the later one wins.
    for (const SVertexStream* s = streams->begin(); s != streams->end(); ++s, ++index)
        if (s->Attribute < EVA_COUNT)
            Map[s->Attribute] = index;
}

CVertexAttributeMap::CVertexAttributeMap(const CVertexStreams* streams, std::uint32_t pairCount,
                                         const std::uint8_t* pairs, bool sorted)
    : CVertexAttributeMap()
{
    if (streams)
        set(streams, pairCount, pairs, sorted);
}

CVertexAttributeMap::CVertexAttributeMap(const std::uint8_t* entries) : CVertexAttributeMap()
{
    if (entries)
        std::memcpy(Map, entries, sizeof(Map));
}

CVertexAttributeMap::CVertexAttributeMap(const CVertexAttributeMap& other) : ReferenceCounter(0)
{
    std::memcpy(Map, other.Map, sizeof(Map));
}

CVertexAttributeMap& CVertexAttributeMap::operator=(const CVertexAttributeMap& other)
{
    std::memcpy(Map, other.Map, sizeof(Map));
    return *this;
}

// For streams with attributes 0, 2, 5, the pairs (7, 2) and (1, 5) set entry 7 to 1 and entry 1 to
// 2. Other entries keep their values.
void CVertexAttributeMap::set(const CVertexStreams* streams, std::uint32_t pairCount, const std::uint8_t* pairs,
                              bool sorted)
{
    if (!streams || !pairs)
        return;
    const SVertexStream* first = streams->begin();
    for (std::uint32_t i = 0; i < pairCount; ++i)
    {
        const std::uint8_t target = pairs[2 * i];
        const std::uint8_t source = pairs[2 * i + 1];
        const SVertexStream* found =
            streams->getStream(static_cast<E_VERTEX_ATTRIBUTE>(source), sorted ? first : streams->begin(),
                               streams->end());
        if (found == streams->end())
            // A source the set lacks leaves the scan where it was, so later pairs still find theirs.
            continue;
        if (target < EVA_COUNT)
            Map[target] = static_cast<std::uint8_t>(found - streams->begin());
        // The scan resumes at the found stream, not after it, so consecutive pairs with the same
        // source both match.
        first = found;
    }
}

} // namespace video
} // namespace korin
