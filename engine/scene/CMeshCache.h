#pragma once
// The mesh cache: animated meshes under lower-cased names, kept in name order (bytes compared
// as signed values, a prefix first) so that a name is found by binary search. The procedural
// adders make a mesh with the geometry creator and cache it, unless the name is taken.

#include <vector>

#include "engine/core/korinMemory.h"
#include "engine/scene/IMeshCache.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace scene {

class CMeshCache : public IMeshCache
{
public:
    struct MeshEntry
    {
        core::stringc name;
        boost::intrusive_ptr<IAnimatedMesh> mesh;
    };

    // The driver makes the procedural meshes; no reference is taken.
    explicit CMeshCache(video::IVideoDriver* driver);

    void addMesh(const char* fileName, const boost::intrusive_ptr<IAnimatedMesh>& mesh) override;
    void removeMesh(const IAnimatedMesh* mesh) override;
    void removeMesh(const IMesh* mesh) override;
    std::uint32_t getMeshCount() const override { return static_cast<std::uint32_t>(Entries.size()); }
    std::int32_t getMeshIndex(const IAnimatedMesh* mesh) const override;
    std::int32_t getMeshIndex(const IMesh* mesh) const override;
    boost::intrusive_ptr<IAnimatedMesh> getMeshByIndex(std::uint32_t index) override;
    boost::intrusive_ptr<IAnimatedMesh> getMeshByFilename(const char* fileName) override;
    const char* getMeshFilename(std::uint32_t index) const override;
    const char* getMeshFilename(const IAnimatedMesh* mesh) const override;
    const char* getMeshFilename(const IMesh* mesh) const override;
    bool setMeshFilename(std::uint32_t index, const char* fileName) override;
    bool setMeshFilename(const IAnimatedMesh* mesh, const char* fileName) override;
    bool setMeshFilename(const IMesh* mesh, const char* fileName) override;
    bool isMeshLoaded(const char* fileName) override { return getMeshByFilename(fileName) != nullptr; }
    void clear() override;
    // Drops the meshes only the cache holds, and entries without a mesh.
    void clearUnusedMeshes() override;
    boost::intrusive_ptr<IAnimatedMesh>
    addHillPlaneMesh(std::uint32_t mask, const char* name, const core::dimension2d<float>& tileSize,
                     const core::dimension2d<std::uint32_t>& tileCount,
                     const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, float hillHeight,
                     const core::dimension2d<float>& countHills,
                     const core::dimension2d<float>& textureRepeatCount) override;
    boost::intrusive_ptr<IAnimatedMesh> addTerrainMesh(const char* name, const boost::intrusive_ptr<video::CImage>& texture,
                                                       const boost::intrusive_ptr<video::CImage>& heightmap,
                                                       const core::dimension2d<float>& stretchSize, float maxHeight,
                                                       const core::dimension2d<std::int32_t>& defaultVertexBlockSize) override;
    boost::intrusive_ptr<IAnimatedMesh> addArrowMesh(std::uint32_t mask, const char* name, video::SColor colorCylinder,
                                                     video::SColor colorCone, std::uint32_t tesselationCylinder,
                                                     std::uint32_t tesselationCone, float height, float cylinderHeight,
                                                     float widthCylinder, float widthCone) override;
    boost::intrusive_ptr<IAnimatedMesh> addSphereMesh(std::uint32_t mask, const char* name, float radius,
                                                      std::uint32_t polyCountX, std::uint32_t polyCountY) override;

protected:
    ~CMeshCache() override = default;

    // The index of the first entry matching the mesh; -1 when none does.
    std::int32_t findAnimated(const IAnimatedMesh* mesh) const;
    std::int32_t findStatic(const IMesh* mesh) const;
    void removeAt(std::int32_t index);
    bool rename(std::int32_t index, const char* fileName);
    void sort();
    // Caches a procedural mesh as frame 0 of a new animated mesh.
    boost::intrusive_ptr<IAnimatedMesh> addMade(const char* name, const boost::intrusive_ptr<IMesh>& mesh);

    std::vector<MeshEntry, core::SAllocator<MeshEntry>> Entries;
    video::IVideoDriver* Driver;
};

} // namespace scene
} // namespace korin
