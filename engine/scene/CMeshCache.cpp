/*
 * Keeps animated meshes in a vector under folded names and finds them by name, index or mesh
 * pointer. Adding or renaming sorts the vector again before returning, because the name lookup
 * halves a sorted range; removals leave the order intact. Lookups by pointer walk the entries
 * instead. An index is a position in name order, so an add, a rename or a removal can shift it.
 * The procedural adders look for the name first and build a mesh only when it is not found.
 */
#include "engine/scene/CMeshCache.h"

#include "engine/io/heapsort.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/scene/geometryCreator.h"

namespace korin {
namespace scene {

namespace {

// Lowers A to Z only and leaves other bytes alone, so the result does not depend on the locale.
// Stored names and search keys both pass through here, which makes "Rock.DAE" and "rock.dae" the
// same key. A null name becomes the empty string.
core::stringc fold(const char* name)
{
    core::stringc folded = name ? name : "";
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// Bytes as signed values, so that bytes above 0x7F come before ASCII; a prefix first.
int compareNames(const core::stringc& a, const core::stringc& b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        // Byte 0xE9 counts as -23 and so sorts before 'a' at 97. Sorting and searching must share
        // this order, or the binary search would miss entries.
        const signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The heap sort moves entries by value; the order is that of the names.
struct SSortedEntry
{
    CMeshCache::MeshEntry* Entry;
    bool operator<(const SSortedEntry& other) const { return compareNames(Entry->name, other.Entry->name) < 0; }
};

} // namespace

// The reference count starts at 1, so the creator already holds a reference.
CMeshCache::CMeshCache(video::IVideoDriver* driver) : IReferenceCounted(1), Driver(driver) {}

// Sorts small pointer records first, then moves each entry once into its final place.
void CMeshCache::sort()
{
    if (Entries.size() < 2)
        return;
    std::vector<SSortedEntry> order;
    order.reserve(Entries.size());
    for (MeshEntry& entry : Entries)
        order.push_back(SSortedEntry{&entry});
    core::heapsort(order.data(), static_cast<int>(order.size()));
    decltype(Entries) sorted;
    sorted.reserve(Entries.size());
    // The records point into Entries, so that vector must not grow or shrink until the last entry
    // has been moved out.
    for (const SSortedEntry& e : order)
        sorted.push_back(std::move(*e.Entry));
    Entries.swap(sorted);
}

// A name that is already present is not refused; both entries then stand next to each other.
void CMeshCache::addMesh(const char* fileName, const boost::intrusive_ptr<IAnimatedMesh>& mesh)
{
    Entries.push_back(MeshEntry{fold(fileName), mesh});
    sort();
}

std::int32_t CMeshCache::findAnimated(const IAnimatedMesh* mesh) const
{
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].mesh.get() == mesh)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t CMeshCache::findStatic(const IMesh* mesh) const
{
    // An animated mesh matches through the mesh it gives for frame 0, which is where addMade puts
    // a procedural mesh.
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].mesh && Entries[i].mesh->getMesh(0, 255, -1, -1).get() == mesh)
            return static_cast<std::int32_t>(i);
    return -1;
}

// A negative index means the search found nothing. There is no upper check, so callers pass only
// what a find method returned.
void CMeshCache::removeAt(std::int32_t index)
{
    if (index >= 0)
        Entries.erase(Entries.begin() + index);
}

void CMeshCache::removeMesh(const IAnimatedMesh* mesh)
{
    // Without this test a null argument would match an entry whose mesh is null and remove it.
    if (mesh)
        removeAt(findAnimated(mesh));
}

void CMeshCache::removeMesh(const IMesh* mesh)
{
    if (mesh)
        removeAt(findStatic(mesh));
}

std::int32_t CMeshCache::getMeshIndex(const IAnimatedMesh* mesh) const { return mesh ? findAnimated(mesh) : -1; }

std::int32_t CMeshCache::getMeshIndex(const IMesh* mesh) const { return mesh ? findStatic(mesh) : -1; }

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::getMeshByIndex(std::uint32_t index)
{
    return index < Entries.size() ? Entries[index].mesh : nullptr;
}

// Narrows to the first name not less than the key, so among equal names the first entry wins. With
// "a", "c", "e" and key "c": mid 1 sets high to 1, mid 0 sets low to 1, and entry 1 matches.
boost::intrusive_ptr<IAnimatedMesh> CMeshCache::getMeshByFilename(const char* fileName)
{
    const core::stringc key = fold(fileName);
    std::size_t low = 0, high = Entries.size();
    while (low < high)
    {
        const std::size_t mid = low + (high - low) / 2;
        if (compareNames(Entries[mid].name, key) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < Entries.size() && compareNames(Entries[low].name, key) == 0)
        return Entries[low].mesh;
    return nullptr;
}

const char* CMeshCache::getMeshFilename(std::uint32_t index) const
{
    // The text belongs to the entry, so use or copy it before the cache is changed.
    return index < Entries.size() ? Entries[index].name.c_str() : nullptr;
}

const char* CMeshCache::getMeshFilename(const IAnimatedMesh* mesh) const
{
    const std::int32_t i = getMeshIndex(mesh);
    return i < 0 ? nullptr : Entries[static_cast<std::size_t>(i)].name.c_str();
}

const char* CMeshCache::getMeshFilename(const IMesh* mesh) const
{
    const std::int32_t i = getMeshIndex(mesh);
    return i < 0 ? nullptr : Entries[static_cast<std::size_t>(i)].name.c_str();
}

bool CMeshCache::rename(std::int32_t index, const char* fileName)
{
    // This also catches the -1 that getMeshIndex gives for an unknown or null mesh.
    if (index < 0 || static_cast<std::size_t>(index) >= Entries.size())
        return false;
    Entries[static_cast<std::size_t>(index)].name = fold(fileName);
    // The new name may belong elsewhere in the order, so the caller's index may name another entry
    // afterwards.
    sort();
    return true;
}

bool CMeshCache::setMeshFilename(std::uint32_t index, const char* fileName)
{
    return index < Entries.size() && rename(static_cast<std::int32_t>(index), fileName);
}

bool CMeshCache::setMeshFilename(const IAnimatedMesh* mesh, const char* fileName)
{
    return rename(getMeshIndex(mesh), fileName);
}

bool CMeshCache::setMeshFilename(const IMesh* mesh, const char* fileName)
{
    return rename(getMeshIndex(mesh), fileName);
}

// Swapping with a temporary releases the vector's storage as well as its entries.
void CMeshCache::clear() { decltype(Entries)().swap(Entries); }

void CMeshCache::clearUnusedMeshes()
{
    decltype(Entries) kept;
    // A count of 1 is the cache's own reference, so 2 or more means someone else holds the mesh.
    // Walking in order keeps the names sorted without another sort.
    for (MeshEntry& entry : Entries)
        if (entry.mesh && entry.mesh->getReferenceCount() > 1)
            kept.push_back(std::move(entry));
    Entries.swap(kept);
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addMade(const char* name, const boost::intrusive_ptr<IMesh>& mesh)
{
    // When the geometry creator gives no mesh, nothing is cached and the name stays free.
    if (!mesh)
        return nullptr;
    boost::intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh(nullptr, EAMT_UNKNOWN));
    animated->addMesh(mesh);
    // The box has to be computed after the mesh is added, since it depends on the contents.
    animated->recalculateBoundingBox();
    addMesh(name, animated);
    return animated;
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addHillPlaneMesh(
    std::uint32_t mask, const char* name, const core::dimension2d<float>& tileSize,
    const core::dimension2d<std::uint32_t>& tileCount, const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, float hillHeight,
    const core::dimension2d<float>& countHills, const core::dimension2d<float>& textureRepeatCount)
{
    if (!name)
        return nullptr;
    // For a name already loaded the cached mesh is returned as it is, and the size, material and
    // hill arguments are ignored.
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return addMade(name, createHillPlaneMesh(mask, Driver, tileSize, tileCount, material, attributeMap, hillHeight,
                                             countHills, textureRepeatCount));
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addTerrainMesh(const char* name,
                                                               const boost::intrusive_ptr<video::CImage>& texture,
                                                               const boost::intrusive_ptr<video::CImage>& heightmap,
                                                               const core::dimension2d<float>& stretchSize,
                                                               float maxHeight,
                                                               const core::dimension2d<std::int32_t>& blockSize)
{
    if (!name)
        return nullptr;
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return addMade(name, createTerrainMesh(texture, heightmap, stretchSize, maxHeight, Driver, blockSize, false));
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addArrowMesh(std::uint32_t mask, const char* name,
                                                             video::SColor colorCylinder, video::SColor colorCone,
                                                             std::uint32_t tesselationCylinder,
                                                             std::uint32_t tesselationCone, float height,
                                                             float cylinderHeight, float widthCylinder,
                                                             float widthCone)
{
    if (!name)
        return nullptr;
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    // The colours come early in this method's parameters but last in the creator's, so keep the
    // two orders apart when editing.
    return addMade(name, createArrowMesh(mask, Driver, tesselationCylinder, tesselationCone, height, cylinderHeight,
                                         widthCylinder, widthCone, colorCylinder, colorCone));
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addSphereMesh(std::uint32_t mask, const char* name, float radius,
                                                              std::uint32_t polyCountX, std::uint32_t polyCountY)
{
    if (!name)
        return nullptr;
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return addMade(name, createSphereMesh(mask, Driver, radius, polyCountX, polyCountY));
}

} // namespace scene
} // namespace korin
