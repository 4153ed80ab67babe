/*
 * Builds shadow volume geometry for a mesh on the CPU, draws it, and can write it to a file.
 * updateShadowVolumes walks the driver's dynamic lights, moves the usable ones into the parent's
 * space and has createShadowVolume fill one entry of Volumes per light and accepted mesh buffer.
 * Entries are reused by position from one update to the next, and just the first UsedVolumeCount
 * are current. Vertex i of a buffer owns slot 2i for its near position and slot 2i + 1 for the
 * copy pushed away from the light. render draws what the last update left, so an update has to
 * come first, while save runs its own.
 */
#include "engine/scene/CShadowVolumeSceneNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/IWriteFile.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IMesh.h"
#include "engine/scene/STriangleBufferView.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

namespace {

using Vector = core::vector3d<float>;

// Slot numbers are 16-bit: 2V slots must stay below 65535.
constexpr std::uint32_t MaxShadowVertices = 32767;

// Tests the side given by the winding t0, t1, t2. For a directional light the vector points
// towards the source; otherwise light is a position. With corners (0,0,0), (1,0,0), (0,1,0) the
// normal is (0,0,1), so a point light at (0,0,5) gives 5 and faces, and one at (0,0,-5) does not.
// An edge-on or zero-area triangle gives 0 and counts as facing.
bool faces(const Vector& t0, const Vector& t1, const Vector& t2, const Vector& light, video::E_LIGHT_TYPE type)
{
    const Vector normal = (t1 - t0).crossProduct(t2 - t0);
    return type == video::ELT_DIRECTIONAL ? normal.dotProduct(light) >= 0.f : normal.dotProduct(light - t0) >= 0.f;
}

// A point by the row-vector matrix, with or without its translation.
Vector transformed(const core::CMatrix4<float>& m, const Vector& v, bool translate)
{
    return Vector(v.X * m[0] + v.Y * m[4] + v.Z * m[8] + (translate ? m[12] : 0.f),
                  v.X * m[1] + v.Y * m[5] + v.Z * m[9] + (translate ? m[13] : 0.f),
                  v.X * m[2] + v.Y * m[6] + v.Z * m[10] + (translate ? m[14] : 0.f));
}

// Writes values in the file's order.
class SOrderedWriter
{
public:
    SOrderedWriter(io::IWriteFile* file, bool swap) : File(file), Swap(swap) {}
    // Total sums what write returns, not what was asked for, and becomes the return value of save.
    void bytes(const void* data, unsigned size) { Total += File->write(data, size); }
    template <class T> void value(T v)
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        // The reversal is relative to the host's own order. On a little-endian host 0x1234 goes
        // out as 34 12 without Swap and as 12 34 with it.
        if (Swap)
            std::reverse(b, b + sizeof(T));
        bytes(b, sizeof(T));
    }
    std::int64_t Total = 0;

private:
    io::IWriteFile* File;
    bool Swap;
};

} // namespace

// Flags the faces turned to the light, then collects the edges that bound the lit area. It appends
// to Edges without clearing, so the caller has to empty that list first. Edges hold vertex
// numbers, not slots; they are doubled later.
void CShadowVolumeSceneNode::SSilhouette::createSilhouette(const Vector& light, video::E_LIGHT_TYPE type,
                                                           const STriangleBufferView& mesh)
{
    const std::uint32_t faceCount = Connectivity.FaceCount;
    const std::vector<std::uint16_t>& table = Connectivity.FaceTable;
    LitFlags.assign(faceCount, 0);
    for (std::uint32_t f = 0; f < faceCount && std::size_t(f) * 3 + 2 < table.size(); ++f)
    {
        const std::uint16_t* row = &table[std::size_t(f) * 3];
        // A row that names a vertex outside the mesh keeps its flag at 0, so the face counts as
        // unlit and its positions are not read.
        if (row[0] >= mesh.getVertexCount() || row[1] >= mesh.getVertexCount() || row[2] >= mesh.getVertexCount())
            continue;
        LitFlags[f] = faces(mesh.position(row[0]), mesh.position(row[1]), mesh.position(row[2]), light, type) ? 1 : 0;
    }
    for (const CMeshConnectivity::SEdge& edge : Connectivity.EdgeList)
    {
        std::uint32_t lit;
        // An open edge belongs to the outline when its one face is lit, and a shared edge when
        // exactly one of its two faces is. Edges between two lit or two unlit faces are dropped.
        if (edge.FaceCount == 1 && edge.Face0 < faceCount && LitFlags[edge.Face0])
            lit = edge.Face0;
        else if (edge.FaceCount == 2 && edge.Face0 < faceCount && edge.Face1 < faceCount &&
                 LitFlags[edge.Face0] != LitFlags[edge.Face1])
            lit = LitFlags[edge.Face0] ? edge.Face0 : edge.Face1;
        else
            continue;
        // This row lies inside the table, because the loop above sets flags just for faces whose
        // three entries fit.
        const std::uint16_t* row = &table[std::size_t(lit) * 3];
        bool forward = false;
        for (int k = 0; k < 3; ++k)
            if (row[k] == edge.Vertex0 && row[(k + 1) % 3] == edge.Vertex1)
                forward = true;
        // The edge is stored in the direction the lit face runs it, which gives the side quads a
        // consistent winding. With a lit row 4, 7, 9 and an edge held as 7, 4, no step of the row
        // matches, so it is stored as 4, 7.
        Edges.emplace_back(forward ? edge.Vertex0 : edge.Vertex1, forward ? edge.Vertex1 : edge.Vertex0);
    }
}

// The type is a set of bits: the low four mean static, 0xAA picks depth fail and 0xCC picks
// silhouettes. So 0x08 is static, depth fail and silhouette at once, 0x80 is the same without
// static, and 0x10 sets none of the three. A static node starts dirty so that its first update
// takes the mesh positions.
CShadowVolumeSceneNode::CShadowVolumeSceneNode(video::IVideoDriver* driver, const boost::intrusive_ptr<const IMesh>& mesh,
                                               std::int32_t id, E_SHADOW_VOLUME_TYPE type, float infinity)
    : IShadowVolumeSceneNode(id), ShadowMesh(mesh), Type(type), Infinity(infinity), Static((type & 0x0F) != 0),
      Dirty((type & 0x0F) != 0), DepthFail((type & 0xAA) != 0), UseSilhouette((type & 0xCC) != 0)
{
    setAutomaticCulling(static_cast<E_CULLING_TYPE>(0));
    setupMaterials(driver);
}

CShadowVolumeSceneNode::~CShadowVolumeSceneNode() { unSetupMaterials(); }

bool CShadowVolumeSceneNode::onRegisterSceneNode()
{
    if (SceneManager)
    {
        // The number passed as render data comes back to render, which uses it to choose the
        // technique of the pass. The second registration is left out when a single pass does the
        // work.
        SceneManager->registerNodeForRendering(this, nullptr, reinterpret_cast<void*>(1), ESNRP_SHADOW_VOLUME, nullptr,
                                               CSceneManager::NodeRenderingLayer);
        if (!SinglePass)
            SceneManager->registerNodeForRendering(this, nullptr, reinterpret_cast<void*>(2), ESNRP_SHADOW_VOLUME,
                                                   nullptr, CSceneManager::NodeRenderingLayer);
    }
    return true;
}

void CShadowVolumeSceneNode::setShadowMesh(const boost::intrusive_ptr<const IMesh>& mesh)
{
    ShadowMesh = mesh;
    // Makes the next full update take positions and silhouettes again, even for static volumes
    // whose light has not moved.
    Dirty = true;
}

bool CShadowVolumeSceneNode::load(io::IReadFile* file)
{
    (void)file;
    return false;
}

// Gives the far end of a vertex. For a directional light the vector is subtracted as it is, so
// callers scale it by Infinity beforehand. For a point light with normalise the vertex moves by
// Infinity; without it, the move also grows with the distance to the light. With the light at
// (0,10,0), a vertex at (0,6,0) and Infinity 100, Y becomes -94 with normalise and -394 without.
Vector CShadowVolumeSceneNode::getProjectedVertex(const Vector& vertex, const Vector& light, video::E_LIGHT_TYPE type,
                                                  bool normalise) const
{
    if (type == video::ELT_DIRECTIONAL)
        return vertex - light;
    Vector d = light - vertex;
    if (normalise)
    {
        const float length = d.getLength();
        // A vertex exactly at the light has no direction; it stays where it is instead of being
        // divided by zero.
        if (length != 0.f)
            d /= length;
    }
    return vertex - d * Infinity;
}

void CShadowVolumeSceneNode::updateShadowVolumes()
{
    ++UpdateCount;
    // Cleared before the early returns, so a node without a mesh or driver draws nothing rather
    // than its old volumes. Dirty stays set on those paths and takes effect in the next update
    // that gets through.
    UsedVolumeCount = 0;
    if (!ShadowMesh)
        return;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver)
        return;

    // Without a parent the node's space is the world's.
    core::CMatrix4<float> toParent;
    Vector parentPosition(0, 0, 0);
    if (Parent)
    {
        // Lights are given in world space but mesh positions are in the parent's, so the lights
        // are taken through the inverse. An identity matrix is its own inverse and needs no work.
        const core::CMatrix4<float>& absolute = Parent->getAbsoluteTransformation();
        parentPosition = absolute.getTranslation();
        if (absolute.getDefinitelyIdentityMatrix())
            toParent = absolute;
        else if (!absolute.getInverse(toParent))
            toParent = absolute;
    }

    for (std::uint16_t slot = 0; slot < driver->getDynamicLightCount(); ++slot)
    {
        const boost::intrusive_ptr<video::CLight> light = driver->getDynamicLight(slot);
        if (!light || !light->getAbsoluteTransformation())
            continue;
        const core::CMatrix4<float>& m = *light->getAbsoluteTransformation();
        const video::E_LIGHT_TYPE type = light->getType();
        Vector l;
        if (type == video::ELT_POINT || type == video::ELT_SPOT)
        {
            const Vector position(m[12], m[13], m[14]);
            const float radius = light->getRadius();
            if (!light->getCastShadows() ||
                position.getDistanceFromSQ(parentPosition) > 4.f * radius * radius)
                continue;
            l = transformed(toParent, position, true);
        }
        else if (type == video::ELT_DIRECTIONAL)
            l = transformed(toParent, Vector(m[8], m[9], m[10]), false);
        else
            continue;
        if (l.X == 0.f && l.Y == 0.f && l.Z == 0.f)
            continue;
        for (std::uint32_t b = 0; b < ShadowMesh->getMeshBufferCount(); ++b)
        {
            const boost::intrusive_ptr<CMeshBuffer> buffer = ShadowMesh->getMeshBuffer(b);
            if (buffer)
                createShadowVolume(buffer, l, type);
        }
    }
    // Cleared after the last light, because each volume built in this update has to see the flag,
    // not just the first.
    Dirty = false;
}

bool CShadowVolumeSceneNode::refusedBefore(const CMeshBuffer* buffer) const
{
    for (const auto& refused : Refused)
        if (refused.get() == buffer)
            return true;
    return false;
}

void CShadowVolumeSceneNode::createShadowVolume(const boost::intrusive_ptr<CMeshBuffer>& buffer, const Vector& light,
                                                video::E_LIGHT_TYPE type)
{
    // Keeps a buffer that was turned down once from being examined and logged again on each
    // update.
    if (refusedBefore(buffer.get()))
        return;
    const std::uint32_t vertexCount = buffer->getVertexStreams() ? buffer->getVertexStreams()->getVertexCount() : 0;
    if (vertexCount > MaxShadowVertices)
    {
        os::Printer::log("Shadow volume: a mesh buffer has more vertices than a volume can number", ELL_ERROR);
        Refused.push_back(buffer);
        return;
    }
    const STriangleBufferView mesh(*buffer, "Shadow volume");
    if (!mesh.valid())
    {
        Refused.push_back(buffer);
        return;
    }
    // A buffer without a whole triangle casts nothing but still takes its slot.
    const std::uint32_t faceCount = mesh.getIndexCount() / 3;
    const std::uint32_t v = mesh.getVertexCount();

    if (UsedVolumeCount == Volumes.size())
        Volumes.emplace_back();
    SShadowVolume& volume = Volumes[UsedVolumeCount++];
    // A face needs at most 24 indices: 6 for its two caps and 6 for each of three sides. A buffer
    // with 100 vertices and 50 faces therefore takes 200 slots and 1200 indices. Larger arrays
    // from an earlier use are kept.
    const bool allocate =
        volume.Capacity < 2 * v || volume.Indices.size() < std::size_t(faceCount) * 24;
    if (allocate)
    {
        volume.Capacity = 2 * v;
        volume.Vertices.assign(volume.Capacity, Vector(0, 0, 0));
        volume.Indices.assign(std::size_t(faceCount) * 24, 0);
        // The range starts at its empty values, lowest at the top and end at zero, so the first
        // triangle sets both. It restarts just here; between allocations it can only widen, and
        // may span more slots than the current indices use.
        volume.LowestVertex = 0xFFFF;
        volume.VertexEnd = 0;
        // The driver buffers were created over the old arrays, so they are dropped and made again
        // below from the new ones.
        volume.VertexStreams.reset();
    }
    volume.IndexCount = 0;

    const bool newSource = volume.Source != buffer.get();
    // Volumes are handed out by position, so when a light drops out an entry can come to serve
    // another buffer. The source check catches that, and a static volume then takes its positions
    // afresh.
    if (!Static || Dirty || allocate || newSource)
    {
        for (std::uint32_t i = 0; i < v; ++i)
            volume.Vertices[std::size_t(i) * 2] = mesh.position(i);
        // The copy is needed because addCaps moves the near slots. Without it, each update of a
        // static volume would add another push to the last one.
        if (Static)
        {
            volume.MeshPositions.resize(v);
            for (std::uint32_t i = 0; i < v; ++i)
                volume.MeshPositions[i] = volume.Vertices[std::size_t(i) * 2];
        }
        volume.Source = buffer.get();
    }
    else
    {
        // A static volume starts every build from the positions it took.
        for (std::uint32_t i = 0; i < v && i < volume.MeshPositions.size(); ++i)
            volume.Vertices[std::size_t(i) * 2] = volume.MeshPositions[i];
    }

    if (UseSilhouette)
        createSilhouetteVolume(buffer, mesh, light, type, volume, DepthFail);
    else
        createFacingTriangleVolume(mesh, faceCount, light, type, volume, DepthFail);

    if (!volume.VertexStreams)
    {
        video::IVideoDriver* driver = SceneManager->getVideoDriver();
        volume.VertexStreams = video::CVertexStreams::allocate(video::EVAM_POSITION);
        // Twelve bytes are the three floats of one position.
        volume.VertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, volume.Capacity * 12,
                                                   volume.Vertices.data(), false);
        if (volume.VertexStreams && volume.VertexBuffer)
            volume.VertexStreams->setupStreams(volume.VertexBuffer, video::EVAM_POSITION);
        if (volume.VertexStreams)
            volume.VertexStreams->setVertexCount(volume.Capacity);
        // Declared at the index array's real size, for buffer kinds that copy what they declare.
        volume.IndexBuffer =
            driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY,
                                 static_cast<std::uint32_t>(volume.Indices.size() * 2), volume.Indices.data(), false);
        volume.PrimitiveStream = video::CPrimitiveStream(volume.IndexBuffer, video::EIT_16BIT, 0, volume.IndexCount,
                                                         volume.LowestVertex, volume.VertexEnd, video::EPT_TRIANGLES);
    }
    else
    {
        volume.VertexStreams->setVertexCount(volume.Capacity);
        // Later builds reuse the streams and pass on just the counts and the range, which can
        // change with the light.
        volume.PrimitiveStream.setIndexCount(volume.IndexCount);
        volume.PrimitiveStream.setVertexStart(volume.LowestVertex);
        volume.PrimitiveStream.setVertexEnd(volume.VertexEnd);
    }
}

// Adds the near and far cap of one lit triangle. Here a, b and c are vertex numbers and must be
// below the vertex count, since the check covers index room alone.
void CShadowVolumeSceneNode::addCaps(SShadowVolume& volume, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                     const Vector& light, const Vector& lightPoint, video::E_LIGHT_TYPE type)
{
    if (volume.IndexCount + 6 > volume.Indices.size())
        return;
    const std::uint32_t slots[3] = {2u * a, 2u * b, 2u * c};
    // The far slots are computed before the near ones are pushed, so this call's bias does not
    // enter them. A later addSide on the same vertex projects it again from the pushed position.
    for (std::uint32_t s : slots)
        volume.Vertices[s + 1] = getProjectedVertex(volume.Vertices[s], light, type, true);
    for (std::uint32_t s : slots)
    {
        // Moves the near cap away from the light by BiasFactor, which keeps it off the surface it
        // was copied from. A corner at the light point has no direction and is left alone.
        Vector away = volume.Vertices[s] - lightPoint;
        const float length = away.getLength();
        if (length != 0.f)
            volume.Vertices[s] += away / length * BiasFactor;
    }
    // The far cap swaps its last two corners so that it faces the opposite way. Vertices 0, 1, 2
    // give slots 0, 2, 4 for the near cap and 1, 5, 3 for the far one.
    const std::uint16_t caps[6] = {static_cast<std::uint16_t>(slots[0]),     static_cast<std::uint16_t>(slots[1]),
                                   static_cast<std::uint16_t>(slots[2]),     static_cast<std::uint16_t>(slots[0] + 1),
                                   static_cast<std::uint16_t>(slots[2] + 1), static_cast<std::uint16_t>(slots[1] + 1)};
    std::memcpy(&volume.Indices[volume.IndexCount], caps, sizeof caps);
    volume.IndexCount += 6;
    const std::uint32_t low = std::min({slots[0], slots[1], slots[2]});
    const std::uint32_t high = std::max({slots[0], slots[1], slots[2]}) + 1;
    volume.LowestVertex = static_cast<std::uint16_t>(std::min<std::uint32_t>(volume.LowestVertex, low));
    volume.VertexEnd = static_cast<std::uint16_t>(std::max<std::uint32_t>(volume.VertexEnd, high));
}

// Joins a near edge to its far copy with two triangles. Unlike addCaps it takes slots, so e0 and
// e1 are even numbers. Slots 0 and 2 give the triangles 0, 1, 2 and 2, 1, 3.
void CShadowVolumeSceneNode::addSide(SShadowVolume& volume, std::uint32_t e0, std::uint32_t e1, const Vector& light,
                                     video::E_LIGHT_TYPE type, bool depthFail)
{
    if (volume.IndexCount + 6 > volume.Indices.size() || e0 + 1 >= volume.Capacity || e1 + 1 >= volume.Capacity)
        return;
    volume.Vertices[e0 + 1] = getProjectedVertex(volume.Vertices[e0], light, type, depthFail);
    volume.Vertices[e1 + 1] = getProjectedVertex(volume.Vertices[e1], light, type, depthFail);
    const std::uint16_t side[6] = {static_cast<std::uint16_t>(e0), static_cast<std::uint16_t>(e0 + 1),
                                   static_cast<std::uint16_t>(e1), static_cast<std::uint16_t>(e1),
                                   static_cast<std::uint16_t>(e0 + 1), static_cast<std::uint16_t>(e1 + 1)};
    std::memcpy(&volume.Indices[volume.IndexCount], side, sizeof side);
    volume.IndexCount += 6;
    volume.LowestVertex = static_cast<std::uint16_t>(std::min<std::uint32_t>(volume.LowestVertex, std::min(e0, e1)));
    // The end lies one past the far slot of the higher vertex. The vertex limit keeps it within 16
    // bits: vertex 32766 has slots 65532 and 65533, so the end is 65534.
    volume.VertexEnd = static_cast<std::uint16_t>(std::max<std::uint32_t>(volume.VertexEnd, std::max(e0, e1) + 2));
}

// Extrudes the three edges of each lit triangle without looking for an outline. Two lit neighbours
// with matching winding run their common edge in opposite directions, so its two sides face
// opposite ways and cancel when front and back faces are counted. This costs more sides than a
// silhouette but needs no connectivity.
void CShadowVolumeSceneNode::createFacingTriangleVolume(const STriangleBufferView& mesh, std::uint32_t faceCount,
                                                        const Vector& light, video::E_LIGHT_TYPE type,
                                                        SShadowVolume& volume, bool depthFail)
{
    EdgeScratch.clear();
    if (EdgeScratch.capacity() < std::size_t(faceCount) * 3)
        EdgeScratch.reserve(std::size_t(faceCount) * 3);
    // getProjectedVertex subtracts a directional vector unscaled, so the extrusion length goes in
    // here. The facing test keeps the plain vector, as it needs just the sign.
    const Vector lightPoint = type == video::ELT_DIRECTIONAL ? light * Infinity : light;
    const Vector extrusionLight = lightPoint;
    for (std::uint32_t f = 0; f < faceCount; ++f)
    {
        const std::uint16_t a = mesh.index(3 * f), b = mesh.index(3 * f + 1), c = mesh.index(3 * f + 2);
        const std::uint16_t sa = static_cast<std::uint16_t>(2 * a), sb = static_cast<std::uint16_t>(2 * b),
                            sc = static_cast<std::uint16_t>(2 * c);
        if (!faces(volume.Vertices[sa], volume.Vertices[sb], volume.Vertices[sc], light, type))
            continue;
        EdgeScratch.emplace_back(sa, sb);
        EdgeScratch.emplace_back(sb, sc);
        EdgeScratch.emplace_back(sc, sa);
        if (depthFail)
            addCaps(volume, a, b, c, extrusionLight, lightPoint, type);
    }
    // The sides wait until the caps are in, because addCaps moves the near slots from which the
    // sides are projected.
    for (const auto& edge : EdgeScratch)
        addSide(volume, edge.first, edge.second, extrusionLight, type, depthFail);
}

// Extrudes just the outline of the lit area, and adds caps for the lit faces when depth fail needs
// a closed volume. The connectivity is kept with the volume, so it is worked out once for as long
// as the entry serves the same buffer.
void CShadowVolumeSceneNode::createSilhouetteVolume(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                                                    const STriangleBufferView& mesh, const Vector& light,
                                                    video::E_LIGHT_TYPE type, SShadowVolume& volume, bool depthFail)
{
    bool fresh = false;
    // A slot that comes to serve another buffer describes that one from then on.
    if (!volume.Silhouette || volume.Silhouette->Connectivity.MeshBuffer.get() != buffer.get())
    {
        volume.Silhouette.reset(new SSilhouette(buffer));
        volume.Silhouette->Connectivity.creatEdgeList(Static);
        fresh = true;
    }
    SSilhouette& silhouette = *volume.Silhouette;
    // A static volume under an unmoved light keeps its flags and edges. A dynamic one works them
    // out on each update, since its vertices may have moved.
    if (fresh || !(light == volume.LastLight) || Dirty || !Static)
    {
        silhouette.Edges.clear();
        silhouette.createSilhouette(light, type, mesh);
        volume.LastLight = light;
    }
    const Vector lightPoint = type == video::ELT_DIRECTIONAL ? light * Infinity : light;
    if (depthFail)
    {
        const std::vector<std::uint16_t>& table = silhouette.Connectivity.FaceTable;
        for (std::uint32_t f = 0; f < silhouette.LitFlags.size(); ++f)
        {
            if (!silhouette.LitFlags[f])
                continue;
            const std::uint16_t* row = &table[std::size_t(f) * 3];
            // The flags may come from an earlier update, so the row is checked against the present
            // vertex count before addCaps uses it to address slots.
            if (row[0] >= mesh.getVertexCount() || row[1] >= mesh.getVertexCount() || row[2] >= mesh.getVertexCount())
                continue;
            addCaps(volume, row[0], row[1], row[2], lightPoint, lightPoint, type);
        }
    }
    for (const auto& edge : silhouette.Edges)
        addSide(volume, 2u * edge.first, 2u * edge.second, lightPoint, type, depthFail);
}

void CShadowVolumeSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!UsedVolumeCount || !driver)
        return;
    // The volumes are in the parent's space, so the parent's transformation places them; without a
    // parent they are already in world space.
    driver->setTransform(video::ETS_WORLD, Parent ? Parent->getAbsoluteTransformation() : core::CMatrix4<float>());
    const std::uint8_t* techniques = DepthFail ? TechniqueZFail : TechniqueZPass;
    const std::uint8_t technique = techniques[renderData == reinterpret_cast<void*>(2) ? 1 : 0];
    // The base technique is set before getTechnique is asked for below, so that the answer can
    // reflect this pass.
    if (Material)
        Material->setBaseTechnique(technique);
    driver->setMaterial(Material, Material ? Material->getTechnique() : 0xFF);
    for (std::uint32_t i = 0; i < UsedVolumeCount; ++i)
    {
        const SShadowVolume& volume = Volumes[i];
        if (volume.VertexStreams && volume.IndexCount)
            driver->draw(volume.VertexStreams, volume.PrimitiveStream, nullptr, nullptr);
    }
}

// Rebuilds the volumes, then writes them merged into one world-space mesh holding just the
// vertices that the indices use. Returns the byte total, or 0 when nothing is written. The rebuild
// changes the same state that render draws from.
std::int32_t CShadowVolumeSceneNode::save(io::IWriteFile* file, bool write, const core::CMatrix4<float>& matrix,
                                          os::E_ENDIAN endian)
{
    if (!write || !file)
        return 0;
    updateShadowVolumes();

    std::uint64_t slots = 0;
    for (std::uint32_t k = 0; k < UsedVolumeCount; ++k)
        slots += Volumes[k].Capacity;
    // Each slot of the volumes needs its own 16-bit number. At 65536 or fewer the masked sum below
    // cannot give two slots the same number.
    if (slots > 65536)
    {
        os::Printer::log("Shadow volume save: the volumes hold more vertices than the file can number", ELL_ERROR);
        return 0;
    }

    const core::CMatrix4<float>& world = Parent ? Parent->getAbsoluteTransformation() : matrix;
    std::vector<std::int32_t> numbers(65536, -1);
    std::vector<Vector> vertices;
    std::vector<std::uint16_t> indices;
    std::uint32_t base = 0;
    for (std::uint32_t k = 0; k < UsedVolumeCount; ++k)
    {
        const SShadowVolume& volume = Volumes[k];
        for (std::uint32_t i = 0; i < volume.IndexCount; ++i)
        {
            const std::uint16_t s = volume.Indices[i];
            // Slots are numbered through all volumes. If the first has a capacity of 8, slot 3 of
            // the second becomes 11.
            const std::uint32_t combined = (base + s) & 0xFFFFu;
            if (numbers[combined] < 0)
            {
                // A slot gets the next free number when an index first names it, and later uses
                // find that number again. Indices 4, 6, 4 in a single volume are thus written as
                // 0, 1, 0 with two vertices.
                numbers[combined] = static_cast<std::int32_t>(vertices.size());
                vertices.push_back(s < volume.Vertices.size() ? transformed(world, volume.Vertices[s], true)
                                                              : Vector(0, 0, 0));
            }
            indices.push_back(static_cast<std::uint16_t>(numbers[combined]));
        }
        // Advances by the full capacity, not by the slots in use, to match the sum checked above.
        base += volume.Capacity;
    }

    SOrderedWriter out(file, endian == os::EEN_BIG);
    out.bytes("STSV", 4);
    out.value<std::uint16_t>(0x1234);
    out.value<std::uint8_t>(DepthFail ? 1 : 0);
    for (float f : {Box.MinEdge.X, Box.MinEdge.Y, Box.MinEdge.Z, Box.MaxEdge.X, Box.MaxEdge.Y, Box.MaxEdge.Z})
        out.value(f);
    out.value(static_cast<std::uint32_t>(vertices.size()));
    for (const Vector& p : vertices)
    {
        out.value(p.X);
        out.value(p.Y);
        out.value(p.Z);
    }
    out.value(static_cast<std::uint32_t>(indices.size()));
    for (std::uint16_t i : indices)
        out.value(i);
    out.value<std::uint16_t>(0);
    out.value(static_cast<std::uint16_t>(vertices.size()));
    return static_cast<std::int32_t>(out.Total);
}

std::int32_t CShadowVolumeSceneNode::save(const char* fileName, bool write, const core::CMatrix4<float>& matrix)
{
    io::IWriteFile* file = fileName ? io::createWriteFile(fileName, false) : nullptr;
    if (!file)
        return 0;
    const std::int32_t written = save(file, write, matrix, os::EEN_LITTLE);
    // Releases the file created here; the other overload leaves its file open to the caller.
    file->drop();
    return written;
}

} // namespace scene
} // namespace korin
