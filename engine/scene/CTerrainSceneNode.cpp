/*
 * Turns a height-map image into a square vertex grid and draws it in patches whose detail falls
 * with distance from the camera. Mesh buffer 0 keeps the grid in its own units, while RenderBuffer
 * holds the same vertices moved, scaled and rotated into world space; each transform is computed
 * afresh from the first into the second. Loading must come before anything can be drawn. On
 * registration the node picks a LOD per patch and then writes the index buffer from those LODs,
 * and render draws as many indices as were written.
 */
#include "engine/scene/CTerrainSceneNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

namespace {

constexpr double RadToDeg = 57.29577951308232;
// What getHeight returns for a point outside the grid, or when there is no height data; callers
// have to test for it.
constexpr float OffGrid = -999999.9f;

// Strided access to the attributes of one interleaved vertex block.
struct SVertexLayout
{
    std::uint8_t* Data = nullptr;
    std::uint32_t Stride = 0;
    // Byte offsets within a vertex; -1 means the buffer lacks that attribute.
    std::int64_t Position = -1, TexCoord1 = -1, TexCoord2 = -1, Normal = -1, Color = -1;
    bool HasTexCoord01 = false;

    // `data` may be null: the offsets are still filled in and can be tested, but the accessors
    // must not be used then.
    SVertexLayout(const CMeshBuffer& buffer, void* data)
    {
        const video::CVertexStreams* streams = buffer.getVertexStreams().get();
        Data = static_cast<std::uint8_t*>(data);
        if (!streams)
            return;
        for (const video::SVertexStream* s = streams->begin(); s != streams->end(); ++s)
        {
            if (s->ValueType == video::EVAVT_NONE)
                continue;
            const std::uint16_t a = s->Attribute;
            if (a == video::EVA_POSITION)
            {
                Position = s->Offset;
                // One stride serves all attributes because they are interleaved in one block; the
                // position stream supplies it.
                Stride = s->Stride;
            }
            else if (a >= video::EVA_TEXCOORD0 && a <= video::EVA_TEXCOORD15)
            {
                // The first texture-coordinate stream met becomes TexCoord1, whatever its number.
                // With sets 0 and 1 present, in that order, set 1 goes to TexCoord2; with set 1
                // alone, it lands in TexCoord1 and TexCoord2 stays -1.
                if (TexCoord1 < 0)
                    TexCoord1 = s->Offset;
                else if (a == video::EVA_TEXCOORD1)
                    TexCoord2 = s->Offset;
                if (a == video::EVA_TEXCOORD0 || a == video::EVA_TEXCOORD1)
                    HasTexCoord01 = true;
            }
            else if (a == video::EVA_NORMAL)
                Normal = s->Offset;
            else if (a == video::EVA_COLOR0)
                Color = s->Offset;
        }
    }

    // Does not check the offset. setPair turns a missing attribute away itself, but setNormal
    // relies on its callers having tested Normal first.
    float* at(std::int64_t offset, std::uint64_t i) const
    {
        return reinterpret_cast<float*>(Data + i * Stride + std::uint64_t(offset));
    }
    core::vector3d<float> position(std::uint64_t i) const
    {
        const float* f = at(Position, i);
        return core::vector3d<float>(f[0], f[1], f[2]);
    }
    void setPosition(std::uint64_t i, const core::vector3d<float>& p) const
    {
        float* f = at(Position, i);
        f[0] = p.X;
        f[1] = p.Y;
        f[2] = p.Z;
    }
    // Returns a reference into the vertex block, so smoothTerrain can change heights in place.
    float& height(std::uint64_t i) const { return at(Position, i)[1]; }
    void setPair(std::int64_t offset, std::uint64_t i, float u, float v) const
    {
        if (offset < 0)
            return;
        float* f = at(offset, i);
        f[0] = u;
        f[1] = v;
    }
    void setNormal(std::uint64_t i, const core::vector3d<float>& n) const
    {
        float* f = at(Normal, i);
        f[0] = n.X;
        f[1] = n.Y;
        f[2] = n.Z;
    }
};

// The buffer's CPU block, mapped for writing; unmapped when the view goes.
struct SMappedVertices
{
    boost::intrusive_ptr<video::IBuffer> Buffer;
    void* Data = nullptr;
    // Maps the buffer behind the position stream, which gives access to the other attributes too
    // since they share it. Data stays null when there is no such stream or buffer, as before the
    // first height map.
    explicit SMappedVertices(const CMeshBuffer& mesh)
    {
        const video::CVertexStreams* streams = mesh.getVertexStreams().get();
        const video::SVertexStream* position = streams ? streams->getStream(video::EVA_POSITION) : nullptr;
        if (position && position->Buffer)
        {
            Buffer = position->Buffer;
            Data = Buffer->map(video::EBMA_READ_WRITE_CPU);
        }
    }
    ~SMappedVertices()
    {
        // Unmaps only what was mapped, so each successful map has exactly one unmap.
        if (Data)
            Buffer->unmap();
    }
    // A copy would unmap the same buffer a second time.
    SMappedVertices(const SMappedVertices&) = delete;
    SMappedVertices& operator=(const SMappedVertices&) = delete;
};

// The 3 × 3 rotation of a quaternion, R[row][column], for column vectors.
struct SRotation
{
    float R[3][3];
    // Expects a unit quaternion. A quarter turn about Y, q = (0, 0.7071, 0, 0.7071), gives R[0][2]
    // = 1 and R[2][0] = -1, so apply turns (0, 0, 1) into (1, 0, 0).
    explicit SRotation(const core::quaternion& q)
    {
        const float x = q.X, y = q.Y, z = q.Z, w = q.W;
        R[0][0] = 1 - 2 * y * y - 2 * z * z;
        R[0][1] = 2 * x * y - 2 * z * w;
        R[0][2] = 2 * x * z + 2 * y * w;
        R[1][0] = 2 * x * y + 2 * z * w;
        R[1][1] = 1 - 2 * x * x - 2 * z * z;
        R[1][2] = 2 * y * z - 2 * x * w;
        R[2][0] = 2 * x * z - 2 * y * w;
        R[2][1] = 2 * y * z + 2 * x * w;
        R[2][2] = 1 - 2 * x * x - 2 * y * y;
    }
    core::vector3d<float> apply(const core::vector3d<float>& p) const
    {
        return core::vector3d<float>(R[0][0] * p.X + R[0][1] * p.Y + R[0][2] * p.Z,
                                     R[1][0] * p.X + R[1][1] * p.Y + R[1][2] * p.Z,
                                     R[2][0] * p.X + R[2][1] * p.Y + R[2][2] * p.Z);
    }
};

// Unit normal of a triangle, flipped if it points down, so the corners may come in either order.
// For (0,0,0), (1,0,0), (1,0,1) the cross product is (0,-1,0) and the result (0,1,0).
core::vector3d<float> upperNormal(const core::vector3d<float>& a, const core::vector3d<float>& b,
                                  const core::vector3d<float>& c)
{
    core::vector3d<float> n = (b - a).crossProduct(c - a);
    if (n.Y < 0)
        n = -n;
    return n.normalize();
}

// 2^lod, held at 2^31: a LOD set by hand may be any number.
std::uint32_t stepOf(std::int32_t lod) { return 1u << (lod < 31 ? lod : 31); }

// Brings an angle into 0 to 360 with a single turn, so the input must lie between -360 and 720.
// The angles made from atan2 below stay within -180 to 180; -90, for example, becomes 270.
double wrapDegrees(double angle)
{
    if (angle < 0)
        angle += 360;
    else if (angle >= 360)
        angle -= 360;
    return angle;
}

// A patch of 2^n cells gets at most n levels. With 16 cells the limit is 4, so the coarsest chosen
// LOD is 3, whose step of 8 still leaves two quads along a side. Sizes not listed keep the
// requested number.
std::int32_t maxLODForPatchSize(std::int32_t patchSize, std::int32_t maxLOD)
{
    std::int32_t limit = maxLOD;
    switch (patchSize)
    {
    case ETPS_9: limit = 3; break;
    case ETPS_17: limit = 4; break;
    case ETPS_33: limit = 5; break;
    case ETPS_65: limit = 6; break;
    case ETPS_129: limit = 7; break;
    default: break;
    }
    return maxLOD < limit ? maxLOD : limit;
}

// Makes streams over a new, still empty CPU buffer; loadHeightMap supplies the memory later.
// `driver` must not be null, which holds there because without a driver there is no image and the
// load has already ended.
boost::intrusive_ptr<video::CVertexStreams> layOut(video::IVideoDriver* driver, std::uint32_t mask)
{
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(mask);
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    if (!streams || !buffer)
        return nullptr;
    streams->setupStreams(buffer, video::EVAM_ALL);
    return streams;
}

} // namespace

CTerrainSceneNode::CTerrainSceneNode(io::IFileSystem* fileSystem, std::int32_t id, std::uint32_t vertexAttributeMask,
                                     std::int32_t maxLOD, E_TERRAIN_PATCH_SIZE patchSize,
                                     const core::vector3d<float>& position, const core::quaternion& rotation,
                                     const core::vector3d<float>& scale)
    : ISceneNode(id, position, rotation, scale), VertexAttributeMask(vertexAttributeMask | video::EVAM_POSITION),
      FileSystem(fileSystem)
{
    TerrainData.Position = position;
    TerrainData.Rotation = rotation;
    TerrainData.Scale = scale;
    TerrainData.PatchSize = patchSize;
    // A patch has one more vertex than cells along a side, and neighbouring patches share their
    // border vertices.
    TerrainData.CalcPatchSize = patchSize - 1;
    TerrainData.MaxLOD = maxLOD;

    Mesh = new CMesh();
    boost::intrusive_ptr<CMeshBuffer> source(new CMeshBuffer());
    // The streams have no buffer yet. loadHeightMap sees that and lays out the real ones when the
    // first map arrives.
    source->setVertexStreams(video::CVertexStreams::allocate(VertexAttributeMask));
    Mesh->addMeshBuffer(source, nullptr, nullptr);
    RenderBuffer = new CMeshBuffer();
    RenderBuffer->setVertexStreams(video::CVertexStreams::allocate(VertexAttributeMask));
    // The terrain is culled patch by patch against the view frustum in preRenderLODCalculations
    // instead.
    setAutomaticCulling(EAC_OFF);
}

CTerrainSceneNode::~CTerrainSceneNode() = default;

// Null until the node belongs to a scene manager, and a height map cannot be loaded before then.
video::IVideoDriver* CTerrainSceneNode::getDriver() const
{
    return SceneManager ? SceneManager->getVideoDriver() : nullptr;
}

void CTerrainSceneNode::setMaterial(const boost::intrusive_ptr<video::CMaterial>& material,
                                    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    Mesh->setMaterial(0, material, map);
    // Lets the warning about a missing material appear again if this one is later taken away.
    MissingMaterialLogged = false;
}

// A height map that does not load leaves the terrain as it was; the result says so.
bool CTerrainSceneNode::loadHeightMap(io::IReadFile* file, video::SColor vertexColor, std::int32_t smoothFactor)
{
    if (!file)
        return false;
    const std::uint32_t startTime = os::Timer::getRealTime();
    video::IVideoDriver* driver = getDriver();
    boost::intrusive_ptr<video::CImage> image =
        driver && driver->getTextureManager() ? driver->getTextureManager()->createImageFromFile(file) : nullptr;
    if (!image)
    {
        os::Printer::log("Unable to load heightmap.", ELL_INFORMATION);
        return false;
    }
    // The image's width alone sets the side of the square grid.
    const std::int64_t size = image->getDimension().Width;
    const std::uint64_t vertexCount = std::uint64_t(size > 0 ? size : 0) * std::uint64_t(size > 0 ? size : 0);
    const std::int64_t cells = TerrainData.CalcPatchSize;
    // Only whole patches count. With 16 cells a side, a width of 257 gives 256 / 16 = 16 patches
    // per side; so does 260, and its last three rows and columns of cells belong to no patch.
    const std::int64_t patchCount = cells > 0 && size > 1 ? (size - 1) / cells : 0;
    // Room for every patch at LOD 0, which needs the most indices: six per cell. A width of 257
    // with 16-cell patches gives 256 × 256 × 6 = 393216.
    const std::uint64_t indexCount = std::uint64_t(cells > 0 ? cells : 0) * std::uint64_t(cells > 0 ? cells : 0) *
                                     std::uint64_t(patchCount) * std::uint64_t(patchCount) * 6;
    // The interleaved layout (and with it the stride) exists once the buffers do; making them
    // changes nothing that is drawn.
    const boost::intrusive_ptr<CMeshBuffer> source = Mesh->getMeshBuffer(0);
    if (!source->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer)
    {
        boost::intrusive_ptr<video::CVertexStreams> sourceStreams = layOut(driver, VertexAttributeMask);
        boost::intrusive_ptr<video::CVertexStreams> renderStreams = layOut(driver, VertexAttributeMask);
        // Both sets are made before either is installed, so a failure leaves the two buffers as
        // they were.
        if (!sourceStreams || !renderStreams)
        {
            os::Printer::log("Unable to load heightmap", file->getFileName() ? file->getFileName() : "", ELL_ERROR);
            return false;
        }
        source->setVertexStreams(sourceStreams);
        RenderBuffer->setVertexStreams(renderStreams);
    }
    const std::uint64_t stride = source->getVertexStreams()->getStream(video::EVA_POSITION)->Stride;
    // 16-bit indices serve up to 65534 vertices: a width of 255 has 65025 and fits, 256 has 65536
    // and needs 32 bits.
    const bool wide = vertexCount > 0xFFFE;
    const std::uint64_t bytes = vertexCount * stride;
    const std::uint64_t indexBytes = indexCount * (wide ? 4 : 2);
    // A map wider than a device can hold a terrain of, or blocks that cannot be had, cannot load:
    // said as for any image that cannot (a grid of one vertex is a terrain too: it has no patch
    // and draws nothing). All three blocks are had before anything changes.
    std::unique_ptr<std::uint8_t[]> blocks[3];
    // The buffers take 32-bit byte counts. The index size must stay strictly below the limit
    // because its block gets one byte more.
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    if (size <= MaxHeightMapWidth && stride != 0 && bytes <= most && indexBytes < most)
    {
        // The blocks are zeroed, so attributes that are not written below read as zero rather than
        // garbage.
        blocks[0].reset(new (std::nothrow) std::uint8_t[bytes]());
        blocks[1].reset(new (std::nothrow) std::uint8_t[bytes]());
        blocks[2].reset(new (std::nothrow) std::uint8_t[indexBytes + 1]());
    }
    if (!blocks[0] || !blocks[1] || !blocks[2])
    {
        os::Printer::log("Unable to load heightmap.", ELL_INFORMATION);
        return false;
    }
    // The refusals are over; from here the terrain takes on the new map. The name is kept for
    // serialising and for clone, which both load the map again by it.
    HeightmapFile = file->getFileName() ? file->getFileName() : "";
    TerrainData.Size = static_cast<std::int32_t>(size);
    // Lowers the stored limit for good. It has to happen before the thresholds are computed, as
    // their number follows from it.
    TerrainData.MaxLOD = maxLODForPatchSize(TerrainData.PatchSize, TerrainData.MaxLOD);

    const std::uint32_t n = static_cast<std::uint32_t>(vertexCount);
    int taken = 0;
    // The source buffer takes block 0 and RenderBuffer block 1. Each release hands the memory to
    // the buffer; block 2 waits for the index buffer further down.
    for (CMeshBuffer* buffer : {source.get(), RenderBuffer.get()})
    {
        buffer->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer->reset(
            static_cast<std::uint32_t>(bytes), blocks[taken++].release(), true);
        buffer->getVertexStreams()->setVertexCount(n);
    }
    // Made on the first load and reused by later ones; its type and size are set again once the
    // patches are known.
    if (!RenderBuffer->getPrimitiveStream().getIndexBuffer())
        RenderBuffer->getPrimitiveStream() =
            video::CPrimitiveStream(driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, 0, nullptr, true),
                                    video::EIT_16BIT, 0, 0, 0, 0, video::EPT_TRIANGLES);

    {
        // The inner scope ends this mapping before smoothTerrain and calculateNormals map the same
        // buffer themselves.
        SMappedVertices mapped(*source);
        const SVertexLayout v(*source, mapped.Data);
        const float step = size > 1 ? 1.f / static_cast<float>(size - 1) : 0.f;
        float fx = 0.f;
        for (std::int64_t x = 0; x < size; ++x)
        {
            float fz = 0.f;
            for (std::int64_t z = 0; z < size; ++z)
            {
                // The numbering that the whole class relies on: x is the major direction, so a
                // step in x moves by `size` vertices and a step in z by one.
                const std::uint64_t i = std::uint64_t(x * size + z);
                // The image's columns run against x, so x = 0 reads the last column. The texture's
                // u of 1 - fx is mirrored the same way, which keeps a texture drawn over the map
                // in line with its heights.
                const video::SColor pixel =
                    image->getPixel(static_cast<unsigned>(size - 1 - x), static_cast<unsigned>(z));
                const std::uint32_t c = pixel.color;
                // The weights add up to 1, so heights run from 0 to 255 before scaling; a grey
                // pixel of 128 gives 128.
                const float height = 0.3f * float(c & 0xFF) + 0.59f * float((c >> 8) & 0xFF) +
                                     0.11f * float((c >> 16) & 0xFF);
                v.setPosition(i, core::vector3d<float>(float(x), height, float(z)));
                if (v.HasTexCoord01)
                {
                    v.setPair(v.TexCoord1, i, 1 - fx, fz);
                    v.setPair(v.TexCoord2, i, 1 - fx, fz);
                }
                // A starting value, which calculateNormals replaces once the heights are final.
                if (v.Normal >= 0)
                    v.setNormal(i, core::vector3d<float>(0, 1, 0));
                if (v.Color >= 0)
                    std::memcpy(v.Data + i * v.Stride + std::uint64_t(v.Color), &vertexColor.color, 4);
                fz += step;
            }
            fx += step;
        }
    }
    image = nullptr;
    // Smoothing changes the heights that the normals are computed from, so it has to come first.
    smoothTerrain(smoothFactor);
    calculateNormals();

    {
        SMappedVertices from(*source);
        SMappedVertices to(*RenderBuffer);
        if (from.Data && to.Data)
        {
            // The whole block is copied to bring over normals, colours and texture coordinates,
            // then the positions are overwritten. Rotation is left out here because the centre of
            // the unrotated terrain is needed first, as the pivot.
            std::memcpy(to.Data, from.Data, bytes);
            const SVertexLayout s(*source, from.Data), r(*RenderBuffer, to.Data);
            for (std::uint32_t i = 0; i < n; ++i)
                r.setPosition(i, TerrainData.Position + s.position(i) * TerrainData.Scale);
        }
    }

    calculateDistanceThresholds();
    // The patches must exist before calculatePatchData can give them boxes and neighbours.
    createPatches();
    calculatePatchData();
    // The centre of the unrotated box becomes the pivot, and setRotation then rebuilds the render
    // vertices around it.
    TerrainData.RotationPivot = TerrainData.Center;
    setRotation(TerrainData.Rotation);

    video::CPrimitiveStream& primitives = RenderBuffer->getPrimitiveStream();
    // Just memory so far: the indices are written at registration, and the count of 0 below keeps
    // render from drawing until then.
    primitives.getIndexBuffer()->reset(static_cast<std::uint32_t>(indexBytes), blocks[2].release(), true);
    primitives.setIndexType(wide ? video::EIT_32BIT : video::EIT_16BIT);
    primitives.setIndexCount(static_cast<std::uint32_t>(indexCount));
    primitives.setVertexStart(0);
    primitives.setVertexEnd(n);
    RenderedIndexCount = 0;

    const float seconds = static_cast<float>(os::Timer::getRealTime() - startTime) / 1000.0f;
    char text[255];
    std::snprintf(text, sizeof text, "Generated terrain data (%dx%d) in %.4f seconds", TerrainData.Size,
                  TerrainData.Size, static_cast<double>(seconds));
    os::Printer::log(text, ELL_INFORMATION);
    return true;
}

bool CTerrainSceneNode::loadHeightMapRAW(io::IReadFile*, std::int32_t, video::SColor, std::int32_t) { return false; }

// Replaces each inner height with the mean of its four neighbours, its own value not counting:
// neighbours of 10, 20, 30 and 40 give 25. It works in place, so points later in a pass see
// heights already smoothed. Border points keep theirs, and a grid of two points a side or fewer
// has no inner ones. Only the source buffer changes; normals and render vertices have to be redone
// afterwards.
void CTerrainSceneNode::smoothTerrain(std::int32_t passes)
{
    const std::int64_t size = TerrainData.Size;
    if (size <= 2 || passes <= 0)
        return;
    const boost::intrusive_ptr<CMeshBuffer> source = Mesh->getMeshBuffer(0);
    SMappedVertices mapped(*source);
    if (!mapped.Data)
        return;
    const SVertexLayout v(*source, mapped.Data);
    auto h = [&](std::int64_t x, std::int64_t z) -> float& { return v.height(std::uint64_t(x * size + z)); };
    for (std::int32_t pass = 0; pass < passes; ++pass)
        for (std::int64_t x = 1; x < size - 1; ++x)
            for (std::int64_t z = 1; z < size - 1; ++z)
                h(x, z) = (h(x, z - 1) + h(x, z + 1) + h(x - 1, z) + h(x + 1, z)) * 0.25f;
}

// Adds up the unit normals of two triangles from each neighbouring cell and normalises the sum: a
// corner has one such cell, an edge point two and an inner point four. Since the normals have unit
// length, a large triangle weighs no more than a small one. The source grid is read, not the
// transformed vertices.
void CTerrainSceneNode::calculateNormals()
{
    const boost::intrusive_ptr<CMeshBuffer> source = Mesh->getMeshBuffer(0);
    SMappedVertices mapped(*source);
    if (!mapped.Data)
        return;
    const SVertexLayout v(*source, mapped.Data);
    if (v.Normal < 0)
        return;
    const std::int64_t size = TerrainData.Size;
    auto p = [&](std::int64_t x, std::int64_t z) { return v.position(std::uint64_t(x * size + z)); };
    for (std::int64_t x = 0; x < size; ++x)
        for (std::int64_t z = 0; z < size; ++z)
        {
            core::vector3d<float> sum;
            bool any = false;
            auto add = [&](std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz, std::int64_t cx,
                           std::int64_t cz) {
                sum += upperNormal(p(ax, az), p(bx, bz), p(cx, cz));
                any = true;
            };
            if (x > 0 && z > 0)
            {
                add(x - 1, z - 1, x - 1, z, x, z);
                add(x - 1, z - 1, x, z - 1, x, z);
            }
            if (x > 0 && z < size - 1)
            {
                add(x - 1, z, x - 1, z + 1, x, z + 1);
                add(x - 1, z, x, z + 1, x, z);
            }
            if (x < size - 1 && z < size - 1)
            {
                add(x, z + 1, x, z, x + 1, z + 1);
                add(x, z + 1, x + 1, z + 1, x + 1, z);
            }
            if (x < size - 1 && z > 0)
            {
                add(x, z - 1, x, z, x + 1, z);
                add(x, z - 1, x + 1, z, x + 1, z - 1);
            }
            // With a single vertex there is no cell around it, and the normal points straight up.
            v.setNormal(std::uint64_t(x * size + z), any ? sum.normalize() : core::vector3d<float>(0, 1, 0));
        }
}

// Recomputes the render vertices from the source grid, so repeated calls build up no rounding
// error. Only positions are written; scaled texture coordinates survive a move.
void CTerrainSceneNode::applyTransformation()
{
    if (Mesh->getMeshBufferCount() == 0)
        return;
    const boost::intrusive_ptr<CMeshBuffer> source = Mesh->getMeshBuffer(0);
    {
        SMappedVertices from(*source);
        SMappedVertices to(*RenderBuffer);
        if (from.Data && to.Data)
        {
            const SVertexLayout s(*source, from.Data), r(*RenderBuffer, to.Data);
            const SRotation rotation(TerrainData.Rotation);
            const core::vector3d<float>& pivot = TerrainData.RotationPivot;
            const std::uint32_t n = source->getVertexStreams()->getVertexCount();
            for (std::uint32_t i = 0; i < n; ++i)
            {
                // Scales, moves, then turns around the pivot. With Position (10,0,0), pivot
                // (5,0,5) and scale 2, vertex (1,0,0) gives p = (7,0,-5); a quarter turn about Y
                // makes that (-5,0,-7), and adding the pivot gives (0,0,-2).
                const core::vector3d<float> p = (TerrainData.Position - pivot) + s.position(i) * TerrainData.Scale;
                r.setPosition(i, rotation.apply(p) + pivot);
            }
        }
    }
    // The thresholds depend on the scale and the patch boxes on the moved vertices, so both are
    // redone here.
    calculateDistanceThresholds(true);
    calculatePatchData();
}

void CTerrainSceneNode::setPosition(const core::vector3d<float>& position)
{
    TerrainData.Position = position;
    applyTransformation();
    // applyTransformation has put the patches back to LOD 0. The flag makes the next registration
    // choose LODs again even if the camera has not moved; the other setters need it for the same
    // reason.
    ForceRecalculation = true;
}

void CTerrainSceneNode::setRotation(const core::quaternion& rotation)
{
    TerrainData.Rotation = rotation;
    applyTransformation();
    ForceRecalculation = true;
}

void CTerrainSceneNode::setScale(const core::vector3d<float>& scale)
{
    TerrainData.Scale = scale;
    applyTransformation();
    ForceRecalculation = true;
}

void CTerrainSceneNode::setRotationPivot(const core::vector3d<float>& pivot)
{
    // Keeps calculatePatchData from putting the box centre back. The vertices do not move until
    // the next change of position, rotation or scale.
    UseDefaultRotationPivot = false;
    TerrainData.RotationPivot = pivot;
}

// Interpolates the height from the source grid, within the one triangle of the cell under the
// point, and returns it in world units.
float CTerrainSceneNode::getHeight(float x, float z) const
{
    if (Mesh->getMeshBufferCount() == 0)
        return 0.f;
    const SRotation r(TerrainData.Rotation);
    // Uses the transposed rotation, then takes off position and scale to reach grid units. On an
    // unrotated terrain with Position.X = 5 and Scale.X = 10, x = 25 gives gx = 2, the third
    // vertex row.
    const float gx = (r.R[0][0] * x + r.R[2][0] * z - TerrainData.Position.X) / TerrainData.Scale.X;
    const float gz = (r.R[0][2] * x + r.R[2][2] * z - TerrainData.Position.Z) / TerrainData.Scale.Z;
    const std::int64_t size = TerrainData.Size;
    // A cell needs the vertices i + 1 and j + 1 too, so its number ends at size - 2. Before a
    // height map is loaded, size is 0 and no point passes.
    const float fi = std::floor(gx), fj = std::floor(gz);
    // Compared as floats first: a huge or NaN coordinate has no integer.
    if (!(fi >= 0.f && fj >= 0.f && fi <= float(size - 2) && fj <= float(size - 2)))
        return OffGrid;
    const std::int64_t i = static_cast<std::int64_t>(fi), j = static_cast<std::int64_t>(fj);
    const boost::intrusive_ptr<CMeshBuffer> source = Mesh->getMeshBuffer(0);
    const video::SVertexStream* position = source->getVertexStreams()->getStream(video::EVA_POSITION);
    if (!position || !position->Buffer || !position->Buffer->getData())
        return OffGrid;
    const SVertexLayout v(*source, position->Buffer->getData());
    auto h = [&](std::int64_t a, std::int64_t b) { return v.height(std::uint64_t(a * size + b)); };
    const float fx = gx - float(i), fz = gz - float(j);
    const float a = h(i, j), b = h(i + 1, j + 1);
    float y;
    // The cell is split along the diagonal from (i, j) to (i + 1, j + 1), as the LOD 0 triangles
    // are. With a = 0, c = 10, b = 20, fx = 0.75 and fz = 0.25, the first branch gives 10 × 0.25 +
    // 10 × 0.75 = 10. On the diagonal both branches agree.
    if (fx > fz)
    {
        const float c = h(i + 1, j);
        y = a + (b - c) * fz + (c - a) * fx;
    }
    else
    {
        const float c = h(i, j + 1);
        y = a + (b - c) * fx + (c - a) * fz;
    }
    return TerrainData.Position.Y + y * TerrainData.Scale.Y;
}

// Writes new texture coordinates into RenderBuffer alone; the source grid keeps its plain 0 to 1
// range, which a later load copies over these.
void CTerrainSceneNode::scaleTexture(float resolution, float resolution2)
{
    SMappedVertices mapped(*RenderBuffer);
    const SVertexLayout v(*RenderBuffer, mapped.Data);
    if (v.TexCoord1 < 0)
        return;
    // Remembered even when there is no map yet, so that serialising and clone still see the
    // requested scales.
    TCoordScale1 = resolution;
    TCoordScale2 = resolution2;
    const std::int64_t size = TerrainData.Size;
    // Before a height map there are no vertices to write.
    if (!mapped.Data || size < 2)
        return;
    // With resolution 4 and a width of 257 the step is 4 / 256 = 0.015625, so the coordinates span
    // 4 units across the terrain.
    const float step1 = resolution / float(size - 1), step2 = resolution2 / float(size - 1);
    float x1 = 0.f, x2 = 0.f;
    for (std::int64_t x = 0; x < size; ++x)
    {
        float z1 = 0.f, z2 = 0.f;
        for (std::int64_t z = 0; z < size; ++z)
        {
            const std::uint64_t i = std::uint64_t(x * size + z);
            v.setPair(v.TexCoord1, i, 1 - x1, z1);
            // A second resolution of 0 makes the second set follow the first.
            if (resolution2 == 0)
                v.setPair(v.TexCoord2, i, 1 - x1, z1);
            else
                v.setPair(v.TexCoord2, i, 1 - x2, z2);
            z1 += step1;
            z2 += step2;
        }
        x1 += step1;
        x2 += step2;
    }
}

boost::intrusive_ptr<video::CMaterial> CTerrainSceneNode::getMaterial(std::uint32_t index) const
{
    return index < Mesh->getMeshBufferCount() ? Mesh->getMaterial(index) : nullptr;
}

std::uint32_t CTerrainSceneNode::getMaterialCount() const { return Mesh->getMeshBufferCount(); }

void CTerrainSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addString("Heightmap", HeightmapFile.c_str(), false);
    // The vertex colour and the smoothing passes are not written, so a terrain restored from these
    // attributes comes back white and unsmoothed.
    out->addFloat("TextureScale1", TCoordScale1, false);
    out->addFloat("TextureScale2", TCoordScale2, false);
}

void CTerrainSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    const std::string name = in->getString("Heightmap").c_str();
    float scale1 = in->getFloat("TextureScale1");
    float scale2 = in->getFloat("TextureScale2");
    // An empty name or the map already loaded causes no reload.
    if (!name.empty() && name != HeightmapFile)
    {
        io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(name.c_str()) : nullptr;
        if (file)
        {
            loadHeightMap(file, video::SColor(255, 255, 255, 255), 0);
            // Gives back the reference that opening the file returned; the terrain keeps just the
            // name.
            file->drop();
        }
        else
            os::Printer::log("could not open heightmap", name.c_str(), ELL_INFORMATION);
    }
    // A scale of practically zero would stretch one texel over the whole terrain, so it is read as
    // 1.
    if (std::fabs(scale1) < 0.000001f)
        scale1 = 1.f;
    if (std::fabs(scale2) < 0.000001f)
        scale2 = 1.f;
    if (std::fabs(scale1 - TCoordScale1) > 0.000001f || std::fabs(scale2 - TCoordScale2) > 0.000001f)
        scaleTexture(scale1, scale2);
    ISceneNode::deserializeAttributes(in, options);
}

ISceneNode* CTerrainSceneNode::clone(ISceneNode* newParent)
{
    if (!newParent)
        newParent = Parent;
    CTerrainSceneNode* copy = new CTerrainSceneNode(
        FileSystem.get(), ID, RenderBuffer->getVertexStreams() ? RenderBuffer->getVertexStreams()->getAttributeMask()
                                                               : VertexAttributeMask,
        4, ETPS_17, TerrainData.Position, TerrainData.Rotation, TerrainData.Scale);
    copy->cloneMembers(this);
    // This has to precede the load, which gets its driver from the scene manager.
    if (SceneManager)
        copy->setSceneManager(SceneManager);
    if (FileSystem && !HeightmapFile.empty())
        if (io::IReadFile* file = FileSystem->createAndOpenFile(HeightmapFile.c_str()))
        {
            copy->loadHeightMap(file, video::SColor(255, 255, 255, 255), 0);
            file->drop();
        }
    // Follows the load because loading resets the texture coordinates to the plain range.
    copy->scaleTexture(TCoordScale1, TCoordScale2);
    for (std::uint32_t i = 0; i < Mesh->getMeshBufferCount() && i < copy->Mesh->getMeshBufferCount(); ++i)
        if (Mesh->getMeshBuffer(i) && copy->Mesh->getMeshBuffer(i))
            copy->Mesh->setMaterial(i, Mesh->getMaterial(i), Mesh->getMaterialVertexAttributeMap(i));
    if (newParent)
    {
        // The parent now holds the copy, so the reference from `new` is dropped. Without a parent
        // that reference stays with the pointer returned.
        newParent->addChild(copy);
        copy->drop();
    }
    return copy;
}

void CTerrainSceneNode::render(void* renderData)
{
    if (!isVisible() || !SceneManager || !SceneManager->getActiveCamera() || Mesh->getMeshBufferCount() == 0)
        return;
    video::IVideoDriver* driver = getDriver();
    if (!driver)
        return;
    // The vertices are in world space already.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
    // Registration passes 1 as render data; a call with null sets the world transform and draws
    // nothing.
    if (!renderData)
        return;
    const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(0);
    if (!material)
        return;
    const std::uint8_t technique = material->getTechnique();
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map = Mesh->getMaterialVertexAttributeMap(0);
    driver->setMaterial(material, technique, map && technique != 0xFF ? &map->get(technique, 0) : nullptr);
    // Works on a copy, so the stored stream keeps its full index count while this draw is cut to
    // the indices written for the current LODs.
    video::CPrimitiveStream primitives = RenderBuffer->getPrimitiveStream();
    primitives.setIndexCount(RenderedIndexCount);
    if (RenderedIndexCount > 0)
        driver->draw(RenderBuffer->getVertexStreams(), primitives, RenderBuffer->getDriverBindingSlot(), RenderBuffer);
}

// ---- Level of detail ----------------------------------------------------------------------------

void CTerrainSceneNode::createPatches()
{
    // Uses the same division as loadHeightMap, so the patches fit the index block sized there.
    TerrainData.PatchCount =
        TerrainData.CalcPatchSize > 0 ? (TerrainData.Size - 1) / TerrainData.CalcPatchSize : 0;
    // Replacing the array leaves the new patches without boxes or neighbour pointers;
    // calculatePatchData has to run before they are used.
    TerrainData.Patches.assign(std::size_t(TerrainData.PatchCount) * std::size_t(TerrainData.PatchCount), SPatch());
}

// Fills the squared distances at which the LODs begin. The factors for i = 0 to 3 are 1, 2, 4 and
// 5; for 17-vertex patches at scale 1, size is 289 and the entries are 289, 1156, 4624 and 7225,
// or distances of 17, 34, 68 and 85. The argument is ignored, and distances set by hand are left
// alone.
void CTerrainSceneNode::calculateDistanceThresholds(bool)
{
    if (OverrideDistanceThreshold)
        return;
    TerrainData.LODDistanceThreshold.clear();
    const float size = float(TerrainData.PatchSize) * float(TerrainData.PatchSize) * TerrainData.Scale.X *
                       TerrainData.Scale.Z;
    for (std::int32_t i = 0; i < TerrainData.MaxLOD; ++i)
    {
        const double factor = double(i + 1 + i / 2);
        TerrainData.LODDistanceThreshold.push_back(factor * factor * double(size));
    }
}

// Rebuilds the box, centre and neighbour links of each patch and the terrain's own box from the
// render vertices. It also resets the LODs to 0, so callers force a new choice afterwards.
void CTerrainSceneNode::calculatePatchData()
{
    // Starts inside out, so the first point added sets both corners.
    TerrainData.BoundingBox = core::aabbox3d<float>(999999.9f, 999999.9f, 999999.9f, -999999.9f, -999999.9f,
                                                    -999999.9f);
    SMappedVertices mapped(*RenderBuffer);
    const SVertexLayout v(*RenderBuffer, mapped.Data);
    // Without patches (or vertices) the box stays empty, and the centre lies half-way between
    // its corners.
    const bool patched = mapped.Data && TerrainData.Patches.size() ==
                                            std::size_t(TerrainData.PatchCount) * std::size_t(TerrainData.PatchCount);
    const std::int32_t count = patched ? TerrainData.PatchCount : 0, cells = TerrainData.CalcPatchSize;
    const std::int64_t size = TerrainData.Size;
    for (std::int32_t r = 0; r < count; ++r)
        for (std::int32_t c = 0; c < count; ++c)
        {
            SPatch& patch = TerrainData.Patches[std::size_t(r) * count + c];
            patch.CurrentLOD = 0;
            patch.BoundingBox = core::aabbox3d<float>(1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f);
            // Both ends are included because neighbours share their border: with 16 cells, patch
            // row 1 covers x from 16 to 32.
            for (std::int64_t x = std::int64_t(r) * cells; x <= std::int64_t(r + 1) * cells; ++x)
                for (std::int64_t z = std::int64_t(c) * cells; z <= std::int64_t(c + 1) * cells; ++z)
                    patch.BoundingBox.addInternalPoint(v.position(std::uint64_t(x * size + z)));
            TerrainData.BoundingBox.addInternalPoint(patch.BoundingBox.MinEdge);
            TerrainData.BoundingBox.addInternalPoint(patch.BoundingBox.MaxEdge);
            patch.Center = (patch.BoundingBox.MinEdge + patch.BoundingBox.MaxEdge) * 0.5f;
            // Top and Bottom are the neighbours along x, Left and Right those along z; null marks
            // the terrain's edge. They point into the Patches array and hold until it is rebuilt.
            patch.Top = r > 0 ? &TerrainData.Patches[std::size_t(r - 1) * count + c] : nullptr;
            patch.Bottom = r < count - 1 ? &TerrainData.Patches[std::size_t(r + 1) * count + c] : nullptr;
            patch.Left = c > 0 ? &TerrainData.Patches[std::size_t(r) * count + c - 1] : nullptr;
            patch.Right = c < count - 1 ? &TerrainData.Patches[std::size_t(r) * count + c + 1] : nullptr;
        }
    TerrainData.Center = (TerrainData.BoundingBox.MinEdge + TerrainData.BoundingBox.MaxEdge) * 0.5f;
    if (UseDefaultRotationPivot)
        TerrainData.RotationPivot = TerrainData.Center;
}

bool CTerrainSceneNode::onRegisterSceneNode()
{
    if (SceneManager && SceneManager->getActiveCamera())
    {
        // LODs first, since the indices depend on them. The flag is cleared after both steps and
        // stays set while there is no active camera.
        preRenderLODCalculations();
        preRenderIndicesCalculations();
        ForceRecalculation = false;
    }
    return true;
}

// Queues the terrain for drawing and, if the camera changed enough, gives each patch a new LOD.
// The queueing comes before the early return because the terrain has to be drawn in frames where
// nothing is recomputed.
void CTerrainSceneNode::preRenderLODCalculations()
{
    const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(0);
    if (material)
        SceneManager->registerNodeForRendering(this, material, reinterpret_cast<void*>(1), ESNRP_AUTOMATIC, nullptr,
                                               CSceneManager::NodeRenderingLayer);
    else if (!MissingMaterialLogged)
    {
        // Drawing needs a material; the terrain keeps computing its detail all the same.
        os::Printer::log("Terrain without a material is not drawn", getName(), ELL_WARNING);
        MissingMaterialLogged = true;
    }

    const ICameraSceneNode* camera = SceneManager->getActiveCamera();
    const core::vector3d<float> position = camera->getAbsolutePosition();
    const core::vector3d<float> d = camera->getTarget() - position;
    // Yaw is measured from +Z towards +X: a target straight along +X gives 90.
    const float yaw = static_cast<float>(wrapDegrees(std::atan2(double(d.X), double(d.Z)) * RadToDeg));
    // Pitch is 0 for a level view, 90 looking straight down and 270 looking straight up.
    const float pitch = static_cast<float>(
        wrapDegrees(std::atan2(std::sqrt(double(d.X) * d.X + double(d.Z) * d.Z), double(d.Y)) * RadToDeg - 90));
    const float fov = camera->getFOV();

    // The comparison is with the camera of the last recalculation, not of the last frame, so a
    // slow drift adds up until it passes a limit.
    if (!ForceRecalculation && std::fabs(pitch - OldCameraRotationX) < CameraRotationDelta &&
        std::fabs(yaw - OldCameraRotationY) < CameraRotationDelta &&
        std::fabs(position.X - OldCameraPosition.X) < CameraMovementDelta &&
        std::fabs(position.Y - OldCameraPosition.Y) < CameraMovementDelta &&
        std::fabs(position.Z - OldCameraPosition.Z) < CameraMovementDelta &&
        std::fabs(fov - OldCameraFOV) < CameraFOVDelta)
        return;
    OldCameraRotationX = pitch;
    OldCameraRotationY = yaw;
    OldCameraPosition = position;
    OldCameraFOV = fov;

    const SViewFrustum* frustum = camera->getViewFrustum();
    const std::size_t levels = TerrainData.LODDistanceThreshold.size();
    for (SPatch& patch : TerrainData.Patches)
    {
        if (!frustum || !frustum->overlapsBoundingBox(patch.BoundingBox))
        {
            // -1 marks a patch out of view: it writes no indices, and its neighbours do not adapt
            // to it.
            patch.CurrentLOD = -1;
            continue;
        }
        // Without LOD levels a visible patch keeps the LOD it had.
        if (TerrainData.MaxLOD <= 0)
            continue;
        // Left squared because the thresholds are squared as well.
        const float distance = (position - patch.Center).getLengthSQ();
        std::int32_t chosen = 0;
        // The last threshold reached wins. With 289, 1156, 4624 and 7225, a patch 50 units away
        // has 2500 and gets LOD 1. LOD 0 lasts until the second threshold, since being below the
        // first gives 0 too.
        for (std::int32_t k = 0; k < TerrainData.MaxLOD && std::size_t(k) < levels; ++k)
            if (TerrainData.LODDistanceThreshold[std::size_t(k)] <= double(distance))
                chosen = k;
        patch.CurrentLOD = chosen;
    }
}

// Writes two triangles for each square of step × step cells and returns the number of indices. At
// LOD 1 a patch of 16 cells has 8 × 8 squares, so 384 indices. `out` needs room for them; T must
// be wide enough for the largest vertex number.
template <class T>
std::uint32_t CTerrainSceneNode::writePatchIndices(T* out, std::int32_t row, std::int32_t column) const
{
    const std::int32_t count = TerrainData.PatchCount;
    const std::int32_t index = row * count + column;
    const SPatch& patch = TerrainData.Patches[std::size_t(index)];
    if (patch.CurrentLOD < 0)
        return 0;
    const std::uint32_t step = stepOf(patch.CurrentLOD);
    const std::uint32_t cells = static_cast<std::uint32_t>(TerrainData.CalcPatchSize);
    std::uint32_t written = 0;
    for (std::uint32_t v = 0; v < cells; v += step)
        for (std::uint32_t u = 0; u < cells; u += step)
        {
            // u + step and v + step can pass the patch's edge when the step is larger than the
            // patch; getIndex pulls them back to it.
            const std::uint32_t i11 = getIndex(column, row, index, u, v);
            const std::uint32_t i21 = getIndex(column, row, index, u + step, v);
            const std::uint32_t i12 = getIndex(column, row, index, u, v + step);
            const std::uint32_t i22 = getIndex(column, row, index, u + step, v + step);
            out[written++] = static_cast<T>(i12);
            out[written++] = static_cast<T>(i11);
            out[written++] = static_cast<T>(i22);
            out[written++] = static_cast<T>(i22);
            out[written++] = static_cast<T>(i11);
            out[written++] = static_cast<T>(i21);
        }
    return written;
}

// Packs the indices of the visible patches one after another into the index buffer. This runs at
// each registration, so LODs set by hand take effect without the camera moving.
void CTerrainSceneNode::preRenderIndicesCalculations()
{
    video::CPrimitiveStream& primitives = RenderBuffer->getPrimitiveStream();
    const video::E_INDEX_TYPE type = primitives.getIndexType();
    if ((type != video::EIT_16BIT && type != video::EIT_32BIT) || !primitives.getIndexBuffer())
        return;
    void* mapped = primitives.getIndexBuffer()->map(video::EBMA_WRITE_CPU);
    if (!mapped)
        return;
    std::uint8_t* base = static_cast<std::uint8_t*>(mapped) + primitives.getOffset();
    // The count doubles as the write position in the loop. It is reset only once the buffer is
    // mapped, so a failed map leaves the previous indices and their count in use.
    RenderedIndexCount = 0;
    const std::int32_t count = TerrainData.PatchCount;
    for (std::int32_t r = 0; r < count; ++r)
        for (std::int32_t c = 0; c < count; ++c)
            RenderedIndexCount +=
                type == video::EIT_16BIT
                    ? writePatchIndices(reinterpret_cast<std::uint16_t*>(base) + RenderedIndexCount, r, c)
                    : writePatchIndices(reinterpret_cast<std::uint32_t*>(base) + RenderedIndexCount, r, c);
    primitives.getIndexBuffer()->unmap();
}

// Gives the vertex number of a point in a patch and closes the seams between LODs. vZ runs along
// the grid's x and vX along its z, matching patch rows and columns.
std::uint32_t CTerrainSceneNode::getIndex(std::int32_t patchColumn, std::int32_t patchRow, std::int32_t patchIndex,
                                          std::uint32_t vX, std::uint32_t vZ) const
{
    const SPatch& patch = TerrainData.Patches[std::size_t(patchIndex)];
    const std::uint32_t cells = static_cast<std::uint32_t>(TerrainData.CalcPatchSize);
    // Rounds down to the coarser neighbour's step. Next to a neighbour of LOD 2, border points 5,
    // 6 and 7 become 4, so both sides use the same vertices and no gap opens; some triangles
    // collapse to nothing. A finer or hidden neighbour causes no change.
    auto snap = [](std::uint32_t value, std::int32_t lod) { return value - value % stepOf(lod); };
    if (vZ == 0)
    {
        if (patch.Top && patch.Top->CurrentLOD > patch.CurrentLOD)
            vX = snap(vX, patch.Top->CurrentLOD);
    }
    else if (vZ == cells)
    {
        if (patch.Bottom && patch.Bottom->CurrentLOD > patch.CurrentLOD)
            vX = snap(vX, patch.Bottom->CurrentLOD);
    }
    if (vX == 0)
    {
        if (patch.Left && patch.Left->CurrentLOD > patch.CurrentLOD)
            vZ = snap(vZ, patch.Left->CurrentLOD);
    }
    else if (vX == cells)
    {
        if (patch.Right && patch.Right->CurrentLOD > patch.CurrentLOD)
            vZ = snap(vZ, patch.Right->CurrentLOD);
    }
    const std::uint32_t patchSize = static_cast<std::uint32_t>(TerrainData.PatchSize);
    // Holds overshooting points on the last row or column: with 16 cells and a step of 32, 32
    // becomes 16.
    if (vZ >= patchSize)
        vZ = cells;
    if (vX >= patchSize)
        vX = cells;
    // With 16 cells and a width of 257, row 1, column 2, vZ = 3 and vX = 4 give 19 × 257 + 36 =
    // 4919.
    return (vZ + cells * std::uint32_t(patchRow)) * std::uint32_t(TerrainData.Size) +
           (vX + cells * std::uint32_t(patchColumn));
}

bool CTerrainSceneNode::overrideLODDistance(std::int32_t lod, double distance)
{
    // Set even when the LOD is refused. From then on the thresholds no longer follow changes of
    // scale.
    OverrideDistanceThreshold = true;
    if (lod < 0 || lod >= TerrainData.MaxLOD || std::size_t(lod) >= TerrainData.LODDistanceThreshold.size())
        return false;
    // Stored squared, like the computed ones: a distance of 100 becomes 10000.
    TerrainData.LODDistanceThreshold[std::size_t(lod)] = distance * distance;
    return true;
}

void CTerrainSceneNode::setLODOfPatch(std::int32_t patchX, std::int32_t patchZ, std::int32_t lod)
{
    if (patchX < 0 || patchZ < 0 || patchX >= TerrainData.PatchCount || patchZ >= TerrainData.PatchCount)
        return;
    // patchX is the row. The value is not limited: a negative one hides the patch, a large one is
    // capped by stepOf. It lasts until the LODs are next recalculated.
    TerrainData.Patches[std::size_t(patchX) * TerrainData.PatchCount + patchZ].CurrentLOD = lod;
}

void CTerrainSceneNode::setCurrentLODOfPatches(std::int32_t lod)
{
    for (SPatch& patch : TerrainData.Patches)
        patch.CurrentLOD = lod;
}

void CTerrainSceneNode::setCurrentLODOfPatches(const std::vector<std::int32_t>& lods)
{
    // A list that is too short changes nothing; surplus entries are ignored. The order is row by
    // row, as getCurrentLODOfPatches returns it.
    if (lods.size() < TerrainData.Patches.size())
        return;
    for (std::size_t i = 0; i < TerrainData.Patches.size(); ++i)
        TerrainData.Patches[i].CurrentLOD = lods[i];
}

std::int32_t CTerrainSceneNode::getCurrentLODOfPatches(std::vector<std::int32_t>& lods) const
{
    lods.clear();
    for (const SPatch& patch : TerrainData.Patches)
        lods.push_back(patch.CurrentLOD);
    return static_cast<std::int32_t>(lods.size());
}

// Returns the number of indices, -1 for a patch or LOD out of range, or -2 for a hidden patch,
// which leaves `indices` untouched. A `lod` of -1 uses the patches' current LODs.
std::int32_t CTerrainSceneNode::getIndicesForPatch(std::vector<std::uint32_t>& indices, std::int32_t patchX,
                                                   std::int32_t patchZ, std::int32_t lod)
{
    if (patchX < 0 || patchZ < 0 || patchX >= TerrainData.PatchCount || patchZ >= TerrainData.PatchCount ||
        lod < -1 || lod >= TerrainData.MaxLOD)
        return -1;
    std::vector<std::int32_t> saved;
    if (lod != -1)
    {
        // The LOD is set on all patches for the moment, so no neighbour is coarser and the borders
        // are not snapped. The saved LODs are put back before returning.
        getCurrentLODOfPatches(saved);
        setCurrentLODOfPatches(lod);
    }
    std::int32_t written = -2;
    if (TerrainData.Patches[std::size_t(patchX) * TerrainData.PatchCount + patchZ].CurrentLOD >= 0)
    {
        // Sized generously and not trimmed: 17-vertex patches get 1734 entries while LOD 0 writes
        // 1536, so only the returned count is valid.
        indices.resize(std::size_t(TerrainData.PatchSize) * TerrainData.PatchSize * 6);
        written = static_cast<std::int32_t>(writePatchIndices(indices.data(), patchX, patchZ));
    }
    if (lod != -1)
        setCurrentLODOfPatches(saved);
    return written;
}

// A patch outside the grid gives the box of the whole terrain.
const core::aabbox3d<float>& CTerrainSceneNode::getBoundingBox(std::int32_t patchX, std::int32_t patchZ) const
{
    if (patchX < 0 || patchZ < 0 || patchX >= TerrainData.PatchCount || patchZ >= TerrainData.PatchCount)
        return TerrainData.BoundingBox;
    return TerrainData.Patches[std::size_t(patchX) * TerrainData.PatchCount + patchZ].BoundingBox;
}

} // namespace scene
} // namespace korin
