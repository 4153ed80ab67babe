#pragma once
// Height-map terrain: a grey-scale image becomes a square grid of vertices drawn in square
// patches whose level of detail follows the active camera. Finer patches snap their borders
// onto coarser neighbours so that no cracks open. The node culls its own patches against the
// camera frustum's box and rewrites one index buffer for the whole terrain at every
// registration; its vertices are kept in world space.
//
// Its material is the mesh's material 0, which nothing assigns by itself: give it one with
// setMaterial before the terrain is drawn (a scene file's terrain gets one from its loader,
// for instance from its user data). Without one the terrain is not registered for drawing.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/SColor.h"

namespace korin {
namespace io {
class IFileSystem;
class IReadFile;
} // namespace io
namespace video {
class CMaterialVertexAttributeMap;
class IVideoDriver;
} // namespace video
namespace scene {

class CMesh;
class CMeshBuffer;

// Vertices along one side of a patch: a power of two plus one.
enum E_TERRAIN_PATCH_SIZE : std::int32_t
{
    ETPS_9 = 9,
    ETPS_17 = 17,
    ETPS_33 = 33,
    ETPS_65 = 65,
    ETPS_129 = 129
};

class CTerrainSceneNode : public ISceneNode
{
public:
    struct SPatch
    {
        // −1: not drawn.
        std::int32_t CurrentLOD = -1;
        core::aabbox3d<float> BoundingBox = core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
        core::vector3d<float> Center;
        SPatch* Top = nullptr;
        SPatch* Bottom = nullptr;
        SPatch* Right = nullptr;
        SPatch* Left = nullptr;
    };

    struct STerrainData
    {
        std::int32_t Size = 0;
        core::vector3d<float> Position;
        core::quaternion Rotation;
        core::vector3d<float> RotationPivot;
        core::vector3d<float> Scale;
        core::vector3d<float> Center;
        std::int32_t PatchSize;
        std::int32_t CalcPatchSize;
        std::int32_t PatchCount = 0;
        std::int32_t MaxLOD;
        core::aabbox3d<float> BoundingBox = core::aabbox3d<float>(99999.9f, 99999.9f, 99999.9f, -99999.9f,
                                                                  -99999.9f, -99999.9f);
        std::vector<double> LODDistanceThreshold;
        std::vector<SPatch> Patches;
    };

    // The vertex-attribute mask has bit n set for each attribute n the vertices carry; the
    // position is always added. The file system is held for later height-map loads.
    CTerrainSceneNode(io::IFileSystem* fileSystem, std::int32_t id, std::uint32_t vertexAttributeMask,
                      std::int32_t maxLOD, E_TERRAIN_PATCH_SIZE patchSize, const core::vector3d<float>& position,
                      const core::quaternion& rotation, const core::vector3d<float>& scale);
    ~CTerrainSceneNode() override;

    // The widest height map a terrain takes: a grid of 2049 × 2049 vertices (2048 cells a side,
    // 16 patches of the largest patch size). With the factory's layout its two vertex blocks and
    // its 32-bit indices ask for 269 MB; the next such grid, 4097, would ask for 1.07 GB, more
    // than the tablet this runs on can give.
    static constexpr std::int64_t MaxHeightMapWidth = 2049;

    // Builds the terrain from an image (the height is the pixel's luminance). False for a null
    // file or an image that cannot be read or used (one wider than MaxHeightMapWidth, or whose
    // blocks cannot be had); the terrain there stays as it was.
    bool loadHeightMap(io::IReadFile* file, video::SColor vertexColor = video::SColor(255, 255, 255, 255),
                       std::int32_t smoothFactor = 0);
    // Raw height maps are not supported: always false.
    bool loadHeightMapRAW(io::IReadFile* file, std::int32_t bitsPerPixel, video::SColor vertexColor,
                          std::int32_t smoothFactor);
    // The terrain's height at a world point; −999999.9 off the grid, 0 without a mesh buffer.
    float getHeight(float x, float z) const;
    void scaleTexture(float resolution = 1.f, float resolution2 = 0.f);
    void setRotationPivot(const core::vector3d<float>& pivot);
    // The material the terrain is drawn with (with its vertex-attribute map, may be null).
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map = nullptr);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    // Chooses the patches' LODs and rewrites the indices when there is an active camera.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return TerrainData.BoundingBox; }
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    std::uint32_t getMaterialCount() const override;
    const core::vector3d<float>& getScale() const override { return TerrainData.Scale; }
    void setScale(const core::vector3d<float>& scale) override;
    const core::quaternion& getRotation() const override { return TerrainData.Rotation; }
    void setRotation(const core::quaternion& rotation) override;
    const core::vector3d<float>& getPosition() const override { return TerrainData.Position; }
    void setPosition(const core::vector3d<float>& position) override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TERRAIN; }
    using ISceneNode::clone;
    // A terrain of the same height map, material and transformation. Without a parent given the
    // clone goes to this node's parent; a parent takes the clone's reference.
    virtual ISceneNode* clone(ISceneNode* newParent);
    virtual CMeshBuffer& getRenderBuffer() { return *RenderBuffer; }

    // ---- Level of detail --------------------------------------------------------------------
    // Sets the squared distance of one LOD level by hand; from then on no threshold is computed.
    bool overrideLODDistance(std::int32_t lod, double distance);
    // Coordinates outside the patch grid and vectors shorter than the patch count are ignored.
    void setLODOfPatch(std::int32_t patchX, std::int32_t patchZ, std::int32_t lod);
    void setCurrentLODOfPatches(std::int32_t lod);
    void setCurrentLODOfPatches(const std::vector<std::int32_t>& lods);
    std::int32_t getCurrentLODOfPatches(std::vector<std::int32_t>& lods) const;
    // The triangle indices of one patch at a LOD (−1: its current one); the count written, −1
    // for a patch or LOD out of range and −2 for a patch that is not drawn.
    std::int32_t getIndicesForPatch(std::vector<std::uint32_t>& indices, std::int32_t patchX, std::int32_t patchZ,
                                    std::int32_t lod = -1);
    std::uint32_t getIndex(std::int32_t patchColumn, std::int32_t patchRow, std::int32_t patchIndex,
                           std::uint32_t vX, std::uint32_t vZ) const;
    // One patch's world box; the whole terrain's for coordinates outside the grid.
    const core::aabbox3d<float>& getBoundingBox(std::int32_t patchX, std::int32_t patchZ) const;

    const STerrainData& getTerrainData() const { return TerrainData; }
    std::uint32_t getRenderedIndexCount() const { return RenderedIndexCount; }
    const std::string& getHeightMapFileName() const { return HeightmapFile; }
    float getTextureScale1() const { return TCoordScale1; }
    float getTextureScale2() const { return TCoordScale2; }

private:
    video::IVideoDriver* getDriver() const;
    void smoothTerrain(std::int32_t passes);
    void calculateNormals();
    void applyTransformation();
    void createPatches();
    void calculatePatchData();
    void calculateDistanceThresholds(bool scaleChanged = false);
    void preRenderLODCalculations();
    void preRenderIndicesCalculations();
    template <class T> std::uint32_t writePatchIndices(T* out, std::int32_t row, std::int32_t column) const;

    STerrainData TerrainData;
    boost::intrusive_ptr<CMesh> Mesh;
    boost::intrusive_ptr<CMeshBuffer> RenderBuffer;
    std::uint32_t VertexAttributeMask;
    float TCoordScale1 = 1.f;
    float TCoordScale2 = 1.f;
    std::string HeightmapFile;
    bool UseDefaultRotationPivot = true;
    boost::intrusive_ptr<io::IFileSystem> FileSystem;

    std::uint32_t RenderedIndexCount = 0;
    core::vector3d<float> OldCameraPosition = core::vector3d<float>(-99999.9f, -99999.9f, -99999.9f);
    float OldCameraRotationX = -99999.9f;
    float OldCameraRotationY = -99999.9f;
    float OldCameraFOV = 0.f;
    float CameraMovementDelta = 10.f;
    float CameraRotationDelta = 1.f;
    float CameraFOVDelta = 0.1f;
    bool OverrideDistanceThreshold = false;
    bool ForceRecalculation = false;
    bool MissingMaterialLogged = false;
};

} // namespace scene
} // namespace korin
