/*
 * Declares a store that shares meshes by name: they go in as animated meshes and come back as
 * counted pointers, looked up by name or index. Bare mesh pointers serve as keys for finding,
 * renaming and removing an entry, and carry no reference of their own. The four builders at the
 * end also take a name and return their mesh in the same counted form.
 */
#pragma once
// Where meshes are kept by the (lower-cased) name they were loaded or made under.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/scene/IMesh.h"
#include "engine/video/SColor.h"

namespace korin {
namespace video {
class CImage;
}
namespace scene {

// Counter 1 at construction; released with drop.
class IMeshCache : public virtual IReferenceCounted
{
public:
    virtual void addMesh(const char* fileName, const boost::intrusive_ptr<IAnimatedMesh>& mesh) = 0;
    // The pointer's static type picks the overload, so an animated mesh held as an IMesh* goes to
    // the IMesh version. Keep a counted pointer if the mesh is used afterwards, since the cache's
    // reference may be the last.
    virtual void removeMesh(const IAnimatedMesh* mesh) = 0;
    virtual void removeMesh(const IMesh* mesh) = 0;
    virtual std::uint32_t getMeshCount() const = 0;
    // Signed, while the calls taking an index want it unsigned: test for a negative result first,
    // as -1 passed on becomes 4294967295.
    virtual std::int32_t getMeshIndex(const IAnimatedMesh* mesh) const = 0;
    virtual std::int32_t getMeshIndex(const IMesh* mesh) const = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh> getMeshByIndex(std::uint32_t index) = 0;
    // Null when no mesh was added under the name.
    virtual boost::intrusive_ptr<IAnimatedMesh> getMeshByFilename(const char* fileName) = 0;
    // A literal 0 matches the index and the pointer overloads equally well and does not compile;
    // write 0u.
    virtual const char* getMeshFilename(std::uint32_t index) const = 0;
    virtual const char* getMeshFilename(const IAnimatedMesh* mesh) const = 0;
    virtual const char* getMeshFilename(const IMesh* mesh) const = 0;
    virtual bool setMeshFilename(std::uint32_t index, const char* fileName) = 0;
    virtual bool setMeshFilename(const IAnimatedMesh* mesh, const char* fileName) = 0;
    virtual bool setMeshFilename(const IMesh* mesh, const char* fileName) = 0;
    virtual bool isMeshLoaded(const char* fileName) = 0;
    virtual void clear() = 0;
    // A bare pointer adds nothing to a mesh's counter, so hold a counted one across this call.
    virtual void clearUnusedMeshes() = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh>
    addHillPlaneMesh(std::uint32_t mask, const char* name, const core::dimension2d<float>& tileSize,
                     const core::dimension2d<std::uint32_t>& tileCount,
                     const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, float hillHeight,
                     const core::dimension2d<float>& countHills, const core::dimension2d<float>& textureRepeatCount) = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh>
    addTerrainMesh(const char* name, const boost::intrusive_ptr<video::CImage>& texture,
                   const boost::intrusive_ptr<video::CImage>& heightmap, const core::dimension2d<float>& stretchSize,
                   float maxHeight, const core::dimension2d<std::int32_t>& defaultVertexBlockSize) = 0;
    // The last four arguments are all floats, so swapped heights and widths compile without a
    // warning.
    virtual boost::intrusive_ptr<IAnimatedMesh> addArrowMesh(std::uint32_t mask, const char* name,
                                                             video::SColor colorCylinder, video::SColor colorCone,
                                                             std::uint32_t tesselationCylinder,
                                                             std::uint32_t tesselationCone, float height,
                                                             float cylinderHeight, float widthCylinder,
                                                             float widthCone) = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh> addSphereMesh(std::uint32_t mask, const char* name, float radius,
                                                              std::uint32_t polyCountX, std::uint32_t polyCountY) = 0;
};

} // namespace scene
} // namespace korin
