#pragma once
// One vertex-attribute map per pass of a material renderer, in the order of the renderer's
// pass array: a mesh buffer drawn with the renderer keeps one such set, and the driver takes
// the map of the pass it draws.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexAttributeMap.h"

namespace korin {
namespace video {

class CVertexStreams;

class CMaterialVertexAttributeMap
{
public:
    static std::uint32_t totalMapCount(const CMaterialRenderer& renderer) { return renderer.getTotalPassCount(); }

    // Every entry null.
    static boost::intrusive_ptr<CMaterialVertexAttributeMap> allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer);
    // Every entry a new map made from the streams.
    static boost::intrusive_ptr<CMaterialVertexAttributeMap> allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                                      const CVertexStreams* streams);
    // From totalMapCount entries: shared (one more reference each), or copied with deepCopy
    // (a null entry stays null).
    static boost::intrusive_ptr<CMaterialVertexAttributeMap>
    allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
             const boost::intrusive_ptr<CVertexAttributeMap>* maps, bool deepCopy);

    CMaterialVertexAttributeMap(const CMaterialVertexAttributeMap&) = delete;
    CMaterialVertexAttributeMap& operator=(const CMaterialVertexAttributeMap&) = delete;

    boost::intrusive_ptr<CMaterialVertexAttributeMap> clone(bool deepCopy) const;

    // The reference to the new map is taken before the old one goes.
    void set(std::uint8_t technique, std::uint8_t pass, const boost::intrusive_ptr<CVertexAttributeMap>& map);
    const boost::intrusive_ptr<CVertexAttributeMap>& get(std::uint8_t technique, std::uint8_t pass) const;
    const boost::intrusive_ptr<CVertexAttributeMap>& getByPosition(std::uint32_t position) const { return Maps[position]; }

    const boost::intrusive_ptr<CMaterialRenderer>& getMaterialRenderer() const { return Renderer; }
    int getReferenceCount() const { return ReferenceCounter; }

private:
    CMaterialVertexAttributeMap() = default;
    ~CMaterialVertexAttributeMap();
    static CMaterialVertexAttributeMap* make(const boost::intrusive_ptr<CMaterialRenderer>& renderer);
    std::uint32_t positionOf(std::uint8_t technique, std::uint8_t pass) const;

    friend void intrusive_ptr_add_ref(const CMaterialVertexAttributeMap* map);
    friend void intrusive_ptr_release(const CMaterialVertexAttributeMap* map);

    mutable std::int32_t ReferenceCounter = 0;
    boost::intrusive_ptr<CMaterialRenderer> Renderer;
    boost::intrusive_ptr<CVertexAttributeMap>* Maps = nullptr;
};

inline void intrusive_ptr_add_ref(const CMaterialVertexAttributeMap* map) { ++map->ReferenceCounter; }
void intrusive_ptr_release(const CMaterialVertexAttributeMap* map);

} // namespace video
} // namespace korin
