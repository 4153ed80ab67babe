#pragma once
// The stencil shadow-volume node. For every light that reaches its parent and every buffer of
// its shadow mesh it builds a volume: the triangles facing the light are pushed away from it,
// their edges (or, with the silhouette types, the mesh's silhouette edges) become the sides,
// and with depth fail the lit triangles and their extrusions close the volume with caps. The
// volumes live in the parent's space and are drawn in the shadow-volume pass with the shared
// stencil material, in two passes. They can be written to an "STSV" file; none is read.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CMeshConnectivity.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/video/CLight.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

namespace korin {
namespace io {
class IWriteFile;
}
namespace scene {

class CMeshBuffer;
class STriangleBufferView;

// 2^t: t < 4 static, bit 0 of t depth fail, bit 1 of t silhouette from the edge list.
enum E_SHADOW_VOLUME_TYPE
{
    ESVT_STATIC_ZPASS = 1,
    ESVT_STATIC_ZFAIL = 2,
    ESVT_STATIC_SILHOUETTE_ZPASS = 4,
    ESVT_STATIC_SILHOUETTE_ZFAIL = 8,
    ESVT_ZPASS = 16,
    ESVT_ZFAIL = 32,
    ESVT_SILHOUETTE_ZPASS = 64,
    ESVT_SILHOUETTE_ZFAIL = 128
};

class CShadowVolumeSceneNode : public IShadowVolumeSceneNode
{
public:
    // The lit flags and silhouette edges of one mesh buffer.
    struct SSilhouette
    {
        explicit SSilhouette(const boost::intrusive_ptr<const CMeshBuffer>& buffer) : Connectivity(buffer) {}

        // Marks the triangles facing the light and collects the edges between a lit and an unlit
        // (or missing) triangle, each in the lit triangle's own direction.
        void createSilhouette(const core::vector3d<float>& light, video::E_LIGHT_TYPE type,
                              const STriangleBufferView& mesh);

        CMeshConnectivity Connectivity;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> Edges;
        std::vector<std::uint8_t> LitFlags;
    };

    // One (light, mesh buffer) pair of an update. Slot 2i holds mesh vertex i, slot 2i + 1 its
    // extrusion.
    struct SShadowVolume
    {
        std::unique_ptr<SSilhouette> Silhouette;
        core::vector3d<float> LastLight;
        std::vector<core::vector3d<float>> Vertices;
        std::vector<std::uint16_t> Indices;
        std::uint32_t IndexCount = 0;
        std::uint32_t Capacity = 0;
        boost::intrusive_ptr<video::CVertexStreams> VertexStreams;
        boost::intrusive_ptr<video::IBuffer> VertexBuffer;
        boost::intrusive_ptr<video::IBuffer> IndexBuffer;
        video::CPrimitiveStream PrimitiveStream =
            video::CPrimitiveStream(nullptr, video::EIT_NONE, 0, 0, 0, 0, video::EPT_TRIANGLES);
        std::uint16_t LowestVertex = 0xFFFF;
        std::uint16_t VertexEnd = 0;
        // The buffer whose positions the slot holds, and a static volume's copy of them: its caps
        // move from these at every update, not from where the last update left them.
        const CMeshBuffer* Source = nullptr;
        std::vector<core::vector3d<float>> MeshPositions;
    };

    CShadowVolumeSceneNode(video::IVideoDriver* driver, const boost::intrusive_ptr<const IMesh>& mesh, std::int32_t id,
                           E_SHADOW_VOLUME_TYPE type, float infinity);

    // Pass 5 with render data 1 and, unless single-pass, again with 2.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // Fixed: volumes reach to infinity, so the node is never culled by it.
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_SHADOW_VOLUME; }

    void setShadowMesh(const boost::intrusive_ptr<const IMesh>& mesh) override;
    void updateShadowVolumes() override;
    // Reading volumes is not supported.
    bool load(io::IReadFile* file) override;
    // Opens the file (truncated) and writes the volumes in the machine's order; the bytes
    // written, 0 when it does not open.
    std::int32_t save(const char* fileName, bool write, const core::CMatrix4<float>& matrix) override;
    // Writes an STSV file after an update; returns the bytes written. Nothing with `write`
    // false, nor when the volumes hold more vertex slots than 16-bit numbers reach (logged).
    virtual std::int32_t save(io::IWriteFile* file, bool write, const core::CMatrix4<float>& matrix,
                              os::E_ENDIAN endian);

    void SetBiasFactor(float bias) { BiasFactor = bias; }

    const boost::intrusive_ptr<const IMesh>& getShadowMesh() const { return ShadowMesh; }
    E_SHADOW_VOLUME_TYPE getVolumeType() const { return Type; }
    float getInfinity() const { return Infinity; }
    // How often the volumes were rebuilt.
    std::uint32_t getUpdateCount() const { return UpdateCount; }
    // The volume slots; the first getUsedVolumeCount() hold the last update's volumes.
    std::vector<SShadowVolume>& getVolumes() { return Volumes; }
    std::uint32_t getUsedVolumeCount() const { return UsedVolumeCount; }

    // The extrusion of a vertex away from the light.
    core::vector3d<float> getProjectedVertex(const core::vector3d<float>& vertex, const core::vector3d<float>& light,
                                             video::E_LIGHT_TYPE type, bool normalise) const;

protected:
    ~CShadowVolumeSceneNode() override;

    void createShadowVolume(const boost::intrusive_ptr<CMeshBuffer>& buffer, const core::vector3d<float>& light,
                            video::E_LIGHT_TYPE type);
    void createFacingTriangleVolume(const STriangleBufferView& mesh, std::uint32_t faces,
                                    const core::vector3d<float>& light, video::E_LIGHT_TYPE type,
                                    SShadowVolume& volume, bool depthFail);
    void createSilhouetteVolume(const boost::intrusive_ptr<CMeshBuffer>& buffer, const STriangleBufferView& mesh,
                                const core::vector3d<float>& light, video::E_LIGHT_TYPE type, SShadowVolume& volume,
                                bool depthFail);

private:
    // The front and back cap of one lit triangle over slots 2a, 2b, 2c.
    void addCaps(SShadowVolume& volume, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                 const core::vector3d<float>& light, const core::vector3d<float>& lightPoint,
                 video::E_LIGHT_TYPE type);
    // The side quad of the edge between slots e0 and e1.
    void addSide(SShadowVolume& volume, std::uint32_t e0, std::uint32_t e1, const core::vector3d<float>& light,
                 video::E_LIGHT_TYPE type, bool depthFail);
    // Buffers that cannot give a volume, reported once each.
    bool refusedBefore(const CMeshBuffer* buffer) const;

    boost::intrusive_ptr<const IMesh> ShadowMesh;
    std::vector<SShadowVolume> Volumes;
    std::uint32_t UsedVolumeCount = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> EdgeScratch;
    std::vector<boost::intrusive_ptr<const CMeshBuffer>> Refused;
    E_SHADOW_VOLUME_TYPE Type;
    float Infinity;
    bool Static;
    bool Dirty;
    bool DepthFail;
    bool UseSilhouette;
    float BiasFactor = 0.5f;
    std::uint32_t UpdateCount = 0;
    core::aabbox3d<float> Box = core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
};

} // namespace scene
} // namespace korin
