#pragma once
// Which stream of a vertex-stream set feeds each vertex attribute that a shader asks for:
// one byte per attribute holding a stream index, or 255 for none. Held through
// boost::intrusive_ptr; the counter comes first and starts at 0.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/EVertexAttributes.h"

namespace korin {
namespace video {

class CVertexStreams;

class CVertexAttributeMap
{
public:
    // Every attribute unfed.
    CVertexAttributeMap();
    // Attribute of stream k → k for every stream of the set; all 255 without a set.
    explicit CVertexAttributeMap(const CVertexStreams* streams);
    // All 255, then set() when there is a set.
    CVertexAttributeMap(const CVertexStreams* streams, std::uint32_t pairCount, const std::uint8_t* pairs,
                        bool sorted);
    // The 24 entries as given.
    explicit CVertexAttributeMap(const std::uint8_t* entries);
    // The entries are copied; the counter of the new map starts at 0.
    CVertexAttributeMap(const CVertexAttributeMap& other);
    // Copies the entries and keeps this map's counter.
    CVertexAttributeMap& operator=(const CVertexAttributeMap& other);

    // Each pair is two bytes, (target attribute, source attribute): the target's entry
    // becomes the index of the set's stream of the source attribute, when the set has one.
    // With `sorted` (pairs in ascending source order) each lookup starts at the stream found
    // last, so the whole list is one pass over the streams.
    void set(const CVertexStreams* streams, std::uint32_t pairCount, const std::uint8_t* pairs, bool sorted);

    // The stream index feeding `attribute`; 255 for none or an attribute out of range.
    std::uint8_t get(unsigned attribute) const { return attribute < EVA_COUNT ? Map[attribute] : 0xFF; }
    const std::uint8_t* getEntries() const { return Map; }
    int getReferenceCount() const { return ReferenceCounter; }

    static constexpr std::uint8_t None = 0xFF;

private:
    friend void intrusive_ptr_add_ref(const CVertexAttributeMap* map);
    friend void intrusive_ptr_release(const CVertexAttributeMap* map);

    mutable std::int32_t ReferenceCounter;
    std::uint8_t Map[EVA_COUNT];
};

inline void intrusive_ptr_add_ref(const CVertexAttributeMap* map) { ++map->ReferenceCounter; }

inline void intrusive_ptr_release(const CVertexAttributeMap* map)
{
    if (--map->ReferenceCounter == 0)
        delete map;
}

} // namespace video
} // namespace korin
