/*
 * Builds and manages a reference-counted set of vertex-attribute maps, one per pass of a material
 * renderer. Object and map array share one raw byte block: make lays it out, the allocate
 * overloads fill it, and intrusive_ptr_release takes it apart. The renderer's pass count sizes the
 * array and is read again for each later walk over it, so it must not change while a set exists.
 */
#include "engine/video/CMaterialVertexAttributeMap.h"

#include <cstring>
#include <new>

namespace korin {
namespace video {

namespace {
// Object size rounded up to the strictest fundamental alignment, so the array placed behind the
// object starts aligned. With an alignment of 16, a 24-byte object gives (24 + 15) & ~15 = 32.
constexpr std::size_t HeaderSize =
    (sizeof(CMaterialVertexAttributeMap) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

// The result has a reference count of 0; the intrusive_ptr that allocate wraps around it takes the
// first reference. A null renderer gives null.
CMaterialVertexAttributeMap* CMaterialVertexAttributeMap::make(const boost::intrusive_ptr<CMaterialRenderer>& renderer)
{
    if (!renderer)
        return nullptr;
    const std::uint64_t count = totalMapCount(*renderer);
    const std::uint64_t size = HeaderSize + count * sizeof(boost::intrusive_ptr<CVertexAttributeMap>);
    unsigned char* memory = new unsigned char[size];
    if (!memory)
        return nullptr;
    std::memset(memory, 0, size);
    CMaterialVertexAttributeMap* map = new (memory) CMaterialVertexAttributeMap();
    map->Renderer = renderer;
    map->Maps = reinterpret_cast<boost::intrusive_ptr<CVertexAttributeMap>*>(memory + HeaderSize);
    for (std::uint64_t i = 0; i < count; ++i)
        new (&map->Maps[i]) boost::intrusive_ptr<CVertexAttributeMap>();
    return map;
}

// The array lies in raw memory, so its entries are destroyed by hand. Renderer is still held here,
// as members go only after this body, and it supplies the count.
CMaterialVertexAttributeMap::~CMaterialVertexAttributeMap()
{
    const std::uint32_t count = totalMapCount(*Renderer);
    for (std::uint32_t i = 0; i < count; ++i)
        Maps[i].~intrusive_ptr();
}

void intrusive_ptr_release(const CMaterialVertexAttributeMap* map)
{
    if (--map->ReferenceCounter == 0)
    {
        CMaterialVertexAttributeMap* m = const_cast<CMaterialVertexAttributeMap*>(map);
        unsigned char* memory = reinterpret_cast<unsigned char*>(m);
        // The object was built by placement new inside a byte array, so it is destroyed explicitly
        // and the block is then freed as the bytes it was allocated as.
        m->~CMaterialVertexAttributeMap();
        delete[] memory;
    }
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer)
{
    return boost::intrusive_ptr<CMaterialVertexAttributeMap>(make(renderer));
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const CVertexStreams* streams)
{
    boost::intrusive_ptr<CMaterialVertexAttributeMap> map(make(renderer));
    if (!map)
        return nullptr;
    for (std::uint32_t i = 0; i < totalMapCount(*renderer); ++i)
        map->Maps[i] = new CVertexAttributeMap(streams);
    return map;
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                      const boost::intrusive_ptr<CVertexAttributeMap>* maps, bool deepCopy)
{
    boost::intrusive_ptr<CMaterialVertexAttributeMap> map(make(renderer));
    // Without a source array the set is returned with its entries null.
    if (!map || !maps)
        return map;
    for (std::uint32_t i = 0; i < totalMapCount(*renderer); ++i)
    {
        if (deepCopy)
            map->Maps[i] = maps[i] ? new CVertexAttributeMap(*maps[i]) : nullptr;
        else
            map->Maps[i] = maps[i];
    }
    return map;
}

boost::intrusive_ptr<CMaterialVertexAttributeMap> CMaterialVertexAttributeMap::clone(bool deepCopy) const
{
    return allocate(Renderer, Maps, deepCopy);
}

std::uint32_t CMaterialVertexAttributeMap::positionOf(std::uint8_t technique, std::uint8_t pass) const
{
    // Distance of the technique's first pass from the start of the renderer's pass array, plus the
    // pass. A technique starting 3 passes in gives position 4 for pass 1. Neither index is checked
    // here.
    return static_cast<std::uint32_t>(Renderer->getTechnique(technique).passes - Renderer->getPasses()) + pass;
}

void CMaterialVertexAttributeMap::set(std::uint8_t technique, std::uint8_t pass,
                                      const boost::intrusive_ptr<CVertexAttributeMap>& map)
{
    boost::intrusive_ptr<CVertexAttributeMap> keep(map);
    // After the swap keep holds the old map and releases it on return, when the entry already
    // points to the new one.
    Maps[positionOf(technique, pass)].swap(keep);
}

const boost::intrusive_ptr<CVertexAttributeMap>& CMaterialVertexAttributeMap::get(std::uint8_t technique, std::uint8_t pass) const
{
    return Maps[positionOf(technique, pass)];
}

} // namespace video
} // namespace korin
