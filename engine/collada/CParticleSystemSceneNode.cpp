/*
 * Turns an emitter record into a running particle system and draws its live particles in one call.
 * The node first creates the system and copies the record into named parameters, then gets a
 * template (the shared quad or a copied mesh) whose index list is repeated once per particle.
 * After that init() adds material tracks and starts the system, and attach() binds forces. Each
 * frame onAnimate() advances the simulation and render() has the driver fill a scratch vertex
 * buffer, then draws as many template copies as the index list covers. Billboard nodes share one
 * quad and one growing index buffer, while nodes with meshes keep their own.
 */
#include "engine/collada/CParticleSystemSceneNode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CForceSceneNode.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/core/os.h"
#include "engine/ps/PSManager.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace collada {

namespace {

using ps::SParticle;

// The output attributes of billboards: position, texture coordinate 0, normal, colour 0.
constexpr std::uint32_t BillboardMask = 0x60003;
// Two triangles that share the diagonal from corner 0 to corner 2. Quad k of a longer list uses
// the same six values plus 4 * k.
const std::uint16_t QuadIndices[6] = {0, 1, 2, 0, 2, 3};

// The billboard template and the shared index buffer, and the driver they were made with:
// another driver gets its own.
struct SBillboardShared
{
    boost::intrusive_ptr<scene::CMeshBuffer> Mesh;
    boost::intrusive_ptr<video::IBuffer> Indices;
    // Quads that Indices holds, not particles alive. It changes only after a longer list is in
    // place, so it never promises more than the buffer has.
    std::int32_t MaxParticles = 0;
    // Kept to compare with the driver of the next caller; nothing is called through it.
    video::IVideoDriver* Driver = nullptr;
};

// Created on first use and common to all billboard nodes, so a change made for one node is seen by
// the others. There is no lock around the contents.
SBillboardShared& shared()
{
    static SBillboardShared instance;
    return instance;
}

// A field of the emitter record at its byte offset.
template <class T>
T field(const SEmitter& emitter, std::uint32_t offset)
{
    T out;
    // Copying bytes avoids any demand on the alignment of the offset. The offset itself is not
    // checked, so offset plus the size of T must stay inside the record.
    std::memcpy(&out, reinterpret_cast<const unsigned char*>(&emitter) + offset, sizeof out);
    return out;
}

// Value i of the float block a pointer field of the record names (checked by the database).
float valueAt(const SEmitter& emitter, std::uint32_t pointerOffset, std::uint32_t i)
{
    const Ptr32<const float> values{field<std::uint32_t>(emitter, pointerOffset)};
    // A null block reads as 0, so a record without the block still yields defined parameters. The
    // index is not checked here; callers must ask only for values that the block's type has.
    float out = 0;
    if (values)
        std::memcpy(&out, values.get() + i, sizeof out);
    return out;
}

// The copy of a mesh that a system of meshes repeats per particle, and its index list
// repeated for `Capacity` particles.
struct SMeshTemplate
{
    boost::intrusive_ptr<scene::CMeshBuffer> Mesh;
    boost::intrusive_ptr<video::IBuffer> Indices;
    std::int32_t Capacity = 0;
    std::uint32_t Mask = 0;
};

// The longest index list a system of meshes keeps (2 MB of 16-bit indices).
constexpr std::uint64_t MaxMeshIndices = 1u << 20;

// Attributes of the mesh stored as the interleaved output lays them out (the bakers copy the
// template byte for byte): the others are left out of the template.
std::uint32_t templateMask(const video::CVertexStreams& source)
{
    std::uint32_t mask = 0;
    const std::uint32_t active = source.getActiveAttributeMask();
    for (unsigned a = 0; a < video::EVA_COUNT; ++a)
    {
        if (!(active & (1u << a)))
            continue;
        const video::SVertexStream* s = source.getStream(static_cast<video::E_VERTEX_ATTRIBUTE>(a));
        const video::detail::SVertexAttributeTypeInspection::SDefault& layout =
            video::detail::SVertexAttributeTypeInspection::Defaults[a];
        // A stream must have a buffer and match the default value type and component count
        // exactly. Positions of four floats, for instance, lose their bit here, and
        // buildMeshTemplate then refuses the mesh.
        if (s != source.getStreamsEnd() && s->Buffer && s->ValueType == layout.ValueType &&
            s->ComponentCount == layout.ComponentCount)
            mask |= 1u << a;
    }
    return mask;
}

// The mesh's triangle list as vertex numbers, each checked against its vertex count; null on
// success, else what is wrong.
const char* readTriangleList(const scene::CMeshBuffer& mesh, std::uint32_t vertexCount, std::vector<std::uint32_t>& out)
{
    // Appends to `out`, which the caller passes empty. After a failure it may be partly filled and
    // must not be used.
    const video::CPrimitiveStream& primitives = mesh.getPrimitiveStream();
    if (primitives.getPrimitiveType() != video::EPT_TRIANGLES)
        return "its primitives are not a triangle list";
    const std::uint32_t count = primitives.getIndexCount();
    // Refusing zero here also protects buildMeshTemplate, which divides by the number of indices
    // read.
    if (count == 0 || count % 3 != 0)
        return "it has no whole triangle";
    const boost::intrusive_ptr<video::IBuffer>& buffer = primitives.getIndexBuffer();
    if (!buffer)
    {
        // Without an index buffer the vertices are taken in order: start 8 and count 3 give 8, 9,
        // 10.
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(primitives.getVertexStart() + i);
    }
    else
    {
        const std::uint32_t size = video::getIndexTypeSize(primitives.getIndexType());
        if (!size)
            return "its index type is unknown";
        // The sum is done in 64 bits so that large offsets and counts cannot wrap past the check.
        // For example, offset 12 with six 2-byte indices needs a buffer of at least 24 bytes.
        if (std::uint64_t(primitives.getOffset()) + std::uint64_t(count) * size > buffer->getSize())
            return "its indices run past their buffer";
        const unsigned char* data = static_cast<const unsigned char*>(buffer->map(video::EBRMA_READ));
        if (!data)
            return "its indices cannot be read";
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // The offset need not be a multiple of the index size, hence the byte pointer and
            // memcpy for the wider types.
            const unsigned char* at = data + primitives.getOffset() + std::uint64_t(i) * size;
            std::uint32_t index = 0;
            if (size == 1)
                index = *at;
            else if (size == 2)
            {
                std::uint16_t shortIndex;
                std::memcpy(&shortIndex, at, 2);
                index = shortIndex;
            }
            else
                std::memcpy(&index, at, 4);
            out.push_back(index);
        }
        // No return stands between map and unmap, which keeps the two paired; the range check
        // waits until the buffer is unmapped.
        buffer->unmap();
    }
    // The repeated list adds a multiple of the vertex count to each index, so an index beyond the
    // count would land in the next particle's copy.
    for (std::uint32_t index : out)
        if (index >= vertexCount)
            return "an index names no vertex";
    return nullptr;
}

// Builds the template of a mesh for up to `maxParticles` particles; null on success, else
// what is wrong.
const char* buildMeshTemplate(video::IVideoDriver* driver, const scene::CMeshBuffer& mesh, std::int32_t maxParticles,
                              SMeshTemplate& out)
{
    // The caller must have checked that the mesh has vertex streams; setParticleMesh() does so.
    const video::CVertexStreams& source = *mesh.getVertexStreams();
    // Meshes of resource files keep their vertex count in their primitives' range only.
    const std::uint32_t vertexCount =
        source.getVertexCount() ? source.getVertexCount() : mesh.getPrimitiveStream().getVertexEnd();
    if (!driver)
        return "no video driver";
    // Exactly 0x10000 vertices are still allowed, since their last index is 65535; the list then
    // has room for one copy only.
    if (vertexCount == 0 || vertexCount > 0x10000)
        return "its vertex count is outside what 16-bit indices reach";
    const std::uint32_t mask = templateMask(source);
    if (!(mask & video::EVAM_POSITION))
        return "it has no positions of three floats";
    std::vector<std::uint32_t> triangles;
    if (const char* problem = readTriangleList(mesh, vertexCount, triangles))
        return problem;
    // As many copies as the record asks for, as 16-bit indices reach and as the list may hold.
    const std::uint64_t capacity = std::min<std::uint64_t>(
        {std::uint64_t(std::max(maxParticles, 0)), 0x10000u / vertexCount, MaxMeshIndices / triangles.size()});
    // With 24 vertices and 36 indices the limits are 65536 / 24 = 2730 copies for the index width
    // and 1048576 / 36 = 29127 for the list length. A record asking for 5000 particles thus gets
    // 2730, and one asking for 1000 gets 1000. A record asking for zero or fewer ends here.
    if (capacity == 0)
        return "no particle fits an index list";

    boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(mask & ~std::uint32_t(video::EVAM_POSITION));
    boost::intrusive_ptr<video::IBuffer> vertices =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    boost::intrusive_ptr<video::IBuffer> indices =
        driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    if (!streams || !vertices || !indices)
        return "no memory";
    const std::uint32_t stride = streams->setupStreams(vertices, mask);
    const std::uint64_t vertexBytes = std::uint64_t(stride) * vertexCount;
    // The memory is zeroed, so bytes that copyStreams() does not write have a defined value.
    unsigned char* vertexMemory = new (std::nothrow) unsigned char[vertexBytes]();
    if (!vertexMemory)
        return "no memory";
    vertices->reset(static_cast<std::uint32_t>(vertexBytes), vertexMemory, true);
    streams->setVertexCount(vertexCount);
    // The result tells which attributes were copied. Only a missing position is fatal; other
    // attributes may be absent and stay zero.
    if (!(streams->copyStreams(source, 0, vertexCount, 0, mask) & video::EVAM_POSITION))
        return "its vertices cannot be read";

    const std::uint64_t indexCount = capacity * triangles.size();
    std::uint16_t* indexMemory = new (std::nothrow) std::uint16_t[indexCount];
    if (!indexMemory)
        return "no memory";
    // Copy k is shifted by k whole templates: with 24 vertices, index 5 of copy 2 becomes 53.
    // Capacity times vertex count is at most 65536, so the cast to 16 bits loses nothing.
    for (std::uint64_t k = 0; k < capacity; ++k)
        for (std::size_t i = 0; i < triangles.size(); ++i)
            indexMemory[k * triangles.size() + i] = static_cast<std::uint16_t>(triangles[i] + k * vertexCount);
    indices->reset(static_cast<std::uint32_t>(indexCount * 2), indexMemory, true);

    // The primitives describe a single copy although the buffer holds `capacity` of them. render()
    // depends on this, as it multiplies the template's index count by the number of particles to
    // draw.
    const video::CPrimitiveStream primitives(indices, video::EIT_16BIT, 0, static_cast<std::uint32_t>(triangles.size()),
                                             0, vertexCount, video::EPT_TRIANGLES);
    // The output is filled only after the last possible failure, so an error leaves it as it came
    // in.
    out.Mesh = new scene::CMeshBuffer(streams, primitives);
    out.Indices = indices;
    out.Capacity = static_cast<std::int32_t>(capacity);
    out.Mask = mask;
    return nullptr;
}

} // namespace

// Keeps pointers to the record and the name list without copying them, so both must outlive the
// node. The UID passed to the base is empty because getUID() takes the record's Id instead.
CParticleSystemSceneNode::CParticleSystemSceneNode(const CColladaDatabase& database, SEmitter& emitter,
                                                   res::vector<res::String>* forceNodeNames, CRootSceneNode* root)
    : ISceneNode(-1), collada::IObject(database, ""), Emitter(&emitter), ForceNodeNames(forceNodeNames), Root(root)
{
    if (Root)
        Root->addParticleSystem(this);
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

// With no emitter, initParticleSystem() returns at once, so the node stays without a system and
// the methods that need one do nothing.
CParticleSystemSceneNode::CParticleSystemSceneNode(const CColladaDatabase& database, const char* uid)
    : ISceneNode(-1), collada::IObject(database, uid)
{
}

CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
    // Forces hold on to this node through their bindings, so they are told before anything is torn
    // down. A force bound twice has two entries here and is told twice.
    for (particle_system::CForceSceneNode* force : BoundForces)
        force->onParticleNodeGone(this);
    BoundForces.clear();
    // The node owns the system. ViewMatrix and BBox point into its parameter storage and are dead
    // from here on.
    delete ParticleSystem;
    ParticleSystem = nullptr;
    Materials.clear();
    TemplateMesh = nullptr;
    MeshIndices = nullptr;
    AnimationBlock = nullptr;
}

const char* CParticleSystemSceneNode::getUID() const
{
    if (!Emitter)
        return UID;
    return Emitter->Id ? Emitter->Id.get() : "";
}

// Returns a pointer into the system itself, so writing through it changes the running system, and
// it must not be kept beyond the node.
void* CParticleSystemSceneNode::getParameter(const char* name)
{
    return ParticleSystem && name ? ParticleSystem->getParameter(name) : nullptr;
}

void CParticleSystemSceneNode::addMaterial(const boost::intrusive_ptr<video::CMaterial>& material)
{
    // Null materials are dropped, which lets init() use each entry without a check. The indices of
    // getMaterial() therefore count only the materials that were kept.
    if (material)
        Materials.push_back(material);
}

boost::intrusive_ptr<video::CMaterial> CParticleSystemSceneNode::getMaterial(std::uint32_t index) const
{
    return index < Materials.size() ? Materials[index] : nullptr;
}

std::uint32_t CParticleSystemSceneNode::getParticleCount() const
{
    return ParticleSystem ? static_cast<std::uint32_t>(ParticleSystem->particles.size()) : 0;
}

const boost::intrusive_ptr<scene::CMeshBuffer>& CParticleSystemSceneNode::getBillboardMeshBuffer()
{
    return shared().Mesh;
}

const boost::intrusive_ptr<video::IBuffer>& CParticleSystemSceneNode::getBillboardIndexBuffer()
{
    return shared().Indices;
}

std::int32_t CParticleSystemSceneNode::getBillboardMaxParticles() { return shared().MaxParticles; }

// Also clears the remembered driver and the quad count, so the next billboard node builds
// everything again, even with the same driver.
void CParticleSystemSceneNode::releaseBillboardBuffers() { shared() = SBillboardShared(); }

void CParticleSystemSceneNode::buildBillboardTemplate(video::IVideoDriver* driver)
{
    SBillboardShared& s = shared();
    // A different driver drops the quad, the index list and its count together, so buffers of two
    // drivers are never mixed.
    if (s.Driver != driver)
        s = SBillboardShared{nullptr, nullptr, 0, driver};
    // The quad is built once per driver. If a later step fails, Mesh stays null and the next
    // billboard node tries again.
    if (s.Mesh || !driver)
        return;
    boost::intrusive_ptr<video::IBuffer> indices = driver->createBuffer(
        video::EBT_INDEX, video::EBU_CPU_ONLY, sizeof QuadIndices, const_cast<std::uint16_t*>(QuadIndices), false);
    boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(BillboardMask & ~std::uint32_t(video::EVAM_POSITION));
    boost::intrusive_ptr<video::IBuffer> vertices =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    if (!indices || !streams || !vertices)
        return;
    const std::uint32_t stride = streams->setupStreams(vertices, BillboardMask);
    // Four interleaved vertices, all zero. Only the texture coordinates are written below; the
    // other attributes of the template stay zero.
    unsigned char* memory = new (std::nothrow) unsigned char[stride * 4]();
    if (!memory)
        return;
    vertices->reset(stride * 4, memory, true);
    streams->setVertexCount(4);
    const video::SVertexStream* uv = streams->getStream(video::EVA_TEXCOORD0);
    // The corners go round the quad in the order that QuadIndices expects, so corners 0 and 2 are
    // opposite each other.
    const float texCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (std::uint32_t k = 0; k < 4; ++k)
        std::memcpy(memory + k * stride + uv->Offset, texCoords[k], sizeof texCoords[k]);
    const video::CPrimitiveStream primitives(indices, video::EIT_16BIT, 0, 6, 0, 4, video::EPT_TRIANGLES);
    s.Mesh = new scene::CMeshBuffer(streams, primitives);
}

void CParticleSystemSceneNode::growBillboardIndices(video::IVideoDriver* driver, std::int32_t quads)
{
    SBillboardShared& s = shared();
    // 16-bit indices reach no further quad.
    quads = std::min(quads, MaxBillboardQuads);
    // The list only grows: after a system of 100 quads, one of 40 leaves it alone. Zero and
    // negative requests end here too, because the count never goes below 0.
    if (!driver || s.MaxParticles >= quads)
        return;
    if (!s.Indices)
        s.Indices = driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    if (!s.Indices)
        return;
    const std::uint32_t bytes = static_cast<std::uint32_t>(quads) * 6 * 2;
    // The new list is allocated before the old one is touched, so when memory runs out the
    // previous list and count remain valid.
    std::uint16_t* memory = new (std::nothrow) std::uint16_t[bytes / 2];
    if (!memory)
        return;
    // Quad 3 becomes 12, 13, 14, 12, 14, 15. At the limit of 16384 quads the highest index is
    // 65535, the last that 16 bits can hold.
    for (std::int32_t k = 0; k < quads; ++k)
        for (int i = 0; i < 6; ++i)
            memory[k * 6 + i] = static_cast<std::uint16_t>(QuadIndices[i] + 4 * k);
    // The same buffer object is refilled, so nodes that already hold it get the longer list
    // without being told.
    s.Indices->reset(bytes, memory, true);
    s.MaxParticles = quads;
}

void CParticleSystemSceneNode::initParticleSystem(video::IVideoDriver* driver, bool billboard)
{
    // A second call changes nothing, so the choice between billboards and meshes is final for the
    // node.
    if (ParticleSystem || !Emitter)
        return;
    ps::PSManager& manager = ps::PSManager::getInstance();
    ParticleSystem = billboard ? manager.createBillboardSystem<SParticle>() : manager.createGenericSystem<SParticle>();
    if (!ParticleSystem)
        return;
    const SEmitter& e = *Emitter;
    System& system = *ParticleSystem;
    // The type decides how many floats of the block at offset 12 are read: three for 0, one for 1,
    // two for 2. The second float means Width for type 0 but Height for type 2. Other types read
    // none and leave the shape parameters as the system made them.
    const std::int32_t type = field<std::int32_t>(e, 8);
    system.setParameter("EmitterType", type);
    if (type == 0)
    {
        system.setParameter("RadiusLength", valueAt(e, 12, 0));
        system.setParameter("Width", valueAt(e, 12, 1));
        system.setParameter("Height", valueAt(e, 12, 2));
    }
    else if (type == 1)
        system.setParameter("RadiusLength", valueAt(e, 12, 0));
    else if (type == 2)
    {
        system.setParameter("RadiusLength", valueAt(e, 12, 0));
        system.setParameter("Height", valueAt(e, 12, 1));
    }
    system.setParameter("MaxParticles", field<std::int32_t>(e, 24));
    // Each row pairs a parameter name with the byte offset of a float in the record. Offsets must
    // match the record's layout exactly, since field() cannot detect a wrong one.
    static const struct
    {
        const char* name;
        std::uint32_t offset;
    } floats[] = {{"BirthRate", 32},    {"Life", 40},          {"LifeVariation", 44},  {"TargetSize", 48},
                  {"SizeVariation", 52}, {"SizeGrowthTime", 56}, {"SizeFadeTime", 60}, {"Speed", 64},
                  {"SpeedVariation", 68}};
    for (const auto& f : floats)
        system.setParameter(f.name, field<float>(e, f.offset));
    // Type 1 reads a vector and its variation from four floats. Type 2 takes only the variation,
    // from the second float, and leaves Direction as the system has it.
    const std::int32_t directionType = field<std::int32_t>(e, 72);
    if (directionType == 0)
        system.setParameter("Direction", core::vector3d<float>(0, 0, 0));
    else if (directionType == 1)
    {
        system.setParameter("Direction",
                            core::vector3d<float>(valueAt(e, 76, 0), valueAt(e, 76, 1), valueAt(e, 76, 2)));
        system.setParameter("DirectionVariation", valueAt(e, 76, 3));
    }
    else if (directionType == 2)
        system.setParameter("DirectionVariation", valueAt(e, 76, 1));
    system.setParameter("AnimKeyMappingType", field<std::int32_t>(e, 100));
    static const struct
    {
        const char* name;
        std::uint32_t offset;
    } animation[] = {{"AnimOffset", 92},          {"AnimOffsetVariation", 96},
                     {"AnimLength", 104},         {"AnimLengthVariation", 108},
                     {"AnimScaleMultiplier", 112}, {"AnimScaleMultiplierVariation", 116},
                     {"SpinTime", 120},           {"SpinVariation", 124},
                     {"SpinPhase", 128},          {"SpinPhaseVariation", 132}};
    for (const auto& f : animation)
        system.setParameter(f.name, field<float>(e, f.offset));
    const std::int32_t axisType = field<std::int32_t>(e, 136);
    system.setParameter("SpinAxisType", axisType);
    if (axisType == 1)
    {
        system.setParameter("SpinAxis", core::vector3d<float>(valueAt(e, 140, 0), valueAt(e, 140, 1), valueAt(e, 140, 2)));
        system.setParameter("SpinAxisVariation", valueAt(e, 140, 3));
    }
    else
    {
        // Written out even when the record has no axis, so the system does not depend on its own
        // defaults here.
        system.setParameter("SpinAxis", core::vector3d<float>(0, 0, 0));
        system.setParameter("SpinAxisVariation", 0.0f);
    }

    Billboard = billboard;
    Driver = driver;
    if (billboard)
    {
        // The template must come first: when the driver has changed, building it resets the shared
        // state, which would throw away an index list grown before it.
        buildBillboardTemplate(driver);
        TemplateMesh = shared().Mesh;
        growBillboardIndices(driver, field<std::int32_t>(e, 24));
        system.setParameter("OutIndexBuffer", shared().Indices);
        OutputMask = BillboardMask;
    }
    // For a system of meshes this is still null; setParticleMesh() supplies the mesh later, and
    // render() draws nothing until then.
    system.setParameter("RenderMesh", TemplateMesh.get());
    // These point at the system's own storage: render() writes the view matrix through one and the
    // box methods read through the other.
    ViewMatrix = static_cast<core::CMatrix4<float>*>(system.getParameter("ViewMatrix"));
    BBox = static_cast<core::aabbox3d<float>*>(system.getParameter("BBox"));
    // Passed by address, so later moves of the node reach the system without another call.
    system.worldMatrix = &AbsoluteTransformation;
}

void CParticleSystemSceneNode::setParticleMesh(boost::intrusive_ptr<scene::CMeshBuffer> mesh)
{
    // Needs initParticleSystem() to have run with billboard false, which also set the Driver used
    // below.
    if (!ParticleSystem || Billboard)
        return;
    const char* problem = nullptr;
    SMeshTemplate made;
    if (!mesh || !mesh->getVertexStreams())
        problem = "no mesh";
    else
        problem = buildMeshTemplate(Driver, *mesh, field<std::int32_t>(*Emitter, 24), made);
    if (problem)
    {
        os::Printer::logf(ELL_WARNING, "particle mesh of %s not drawn: %s", getUID(), problem);
        return;
    }
    // Reached only with a complete template, so a refused mesh leaves an earlier one in use.
    TemplateMesh = made.Mesh;
    MeshIndices = made.Indices;
    MeshCapacity = made.Capacity;
    OutputMask = made.Mask;
    System& system = *ParticleSystem;
    system.setParameter("RenderMesh", TemplateMesh.get());
    system.setParameter("OutIndexBuffer", MeshIndices);
}

std::int32_t CParticleSystemSceneNode::getDrawCapacity() const
{
    if (!TemplateMesh)
        return 0;
    // Billboards read the shared count on each call, so a list grown for another node raises this
    // limit too, and releasing the shared buffers brings it down to 0.
    return Billboard ? std::min(std::max(shared().MaxParticles, 0), MaxBillboardQuads) : MeshCapacity;
}

void CParticleSystemSceneNode::init()
{
    if (!ParticleSystem)
        return;
    System& system = *ParticleSystem;
    SCollada* file = Database.getRoot();
    // Each pass writes the same system parameters, so with several materials the values of the
    // last one remain.
    for (const boost::intrusive_ptr<video::CMaterial>& material : Materials)
    {
        if (!file || file->SharedKeyTimes != 0)
            continue;
        const SAnimationClip* clip = file->Clips.Count > 0 && file->Clips.Data ? &file->Clips[0] : &file->WholeAnimation;
        // Keeps the start time between 0 and the clip's end: start 120 with end 100 gives 100, and
        // start -5 gives 0. The inner max stops a negative end from putting the upper bound below
        // the lower one, which std::clamp does not allow.
        const int time = std::clamp(clip->Start, 0, std::max(clip->End, 0));
        if (CAnimationStreamingManager::Instance)
        {
            // The node holds the block by reference count because the system receives only a raw
            // pointer to its data.
            CAnimationStreamingManager::Instance->getAnimationBlock({Database, clip, time}, AnimationBlock);
            if (AnimationBlock)
                system.setParameter<void*>("AnimationDatabase", AnimationBlock->getData());
        }
        const char* name = material->getName();
        const SAnimation* colour = nullptr;
        const boost::intrusive_ptr<video::CMaterialRenderer>& renderer = material->getMaterialRenderer();
        const std::uint16_t diffuse =
            renderer ? renderer->getParameterID(video::ESPT_DIFFUSE_COLOR) : video::CMaterialRenderer::NoParameter;
        if (renderer && diffuse != video::CMaterialRenderer::NoParameter)
            if (const video::SShaderParameterDef* def = renderer->getParameterDef(diffuse))
                colour = Database.getAnimation(name, SChannel::ECT_MATERIAL_PARAM, def->name.c_str());
        // Tried when the renderer has no diffuse parameter or when no track is bound to that
        // parameter's name.
        if (!colour)
            colour = Database.getAnimation(name, static_cast<SChannel::Type>(25), static_cast<unsigned char>(255));
        // Set even when nothing was found, so a restart does not keep a track from an earlier
        // init().
        system.setParameter<const SAnimation*>("DiffuseColorTrack", colour);
        const SAnimation* texture = Database.getAnimation(name, SChannel::ECT_TEXTURE_TRANSFORM, 255);
        system.setParameter<const SAnimation*>("TextureTransformTrack", texture);
        HasTextureTransform = texture != nullptr;
    }
    const boost::intrusive_ptr<video::CMaterial> first = getMaterial(0);
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer = first ? first->getMaterialRenderer() : nullptr;
    DiffuseColorParameter =
        renderer ? renderer->getParameterID(video::ESPT_DIFFUSE_COLOR) : video::CMaterialRenderer::NoParameter;
    system.setParameter("RenderMaterial", first);
    // Comes last, so that the system starts with its tracks and material already in place.
    system.init();
}

void CParticleSystemSceneNode::attach(scene::ISceneNode* root)
{
    if (!root || !ForceNodeNames || !ParticleSystem)
        return;
    // Names that match no node under the root are skipped. Only direct children of a found node
    // are searched, so a force nested deeper is not bound.
    for (const res::String& name : *ForceNodeNames)
    {
        scene::ISceneNode* holder = root->getSceneNodeFromUID(name.c_str());
        if (!holder)
            continue;
        for (const scene::ISceneNode& child : holder->getChildren())
            if (child.getType() == scene::ESNT_COLLADA_FORCE)
                if (auto* force = dynamic_cast<particle_system::CForceSceneNode*>(const_cast<scene::ISceneNode*>(&child)))
                    force->bind(this);
    }
}

void CParticleSystemSceneNode::onForceBound(particle_system::CForceSceneNode* force) { BoundForces.push_back(force); }

void CParticleSystemSceneNode::onForceGone(particle_system::CForceSceneNode* force, void* target)
{
    // Removes one entry per call, matching one binding. A force that is not listed returns before
    // the system is touched.
    const auto found = std::find(BoundForces.begin(), BoundForces.end(), force);
    if (found == BoundForces.end())
        return;
    BoundForces.erase(found);
    if (!ParticleSystem)
        return;
    // Any force of that target will do: they are equal.
    struct STarget : ps::PForce<SParticle>
    {
        explicit STarget(void* t) : ps::PForce<SParticle>(t, 0) {}
        void apply(iterator, iterator, ps::IParticleContext<SParticle>*) override {}
    } key(target);
    // The key lives on the stack and serves only for comparison; its empty apply() is there
    // because the base class requires one.
    ParticleSystem->removePForce(&key);
}

void CParticleSystemSceneNode::onAnimate(std::uint32_t timeMs)
{
    ISceneNode::onAnimate(timeMs);
    LastTime = timeMs;
    // The system works in seconds: 1500 ms is passed as 1.5.
    if (ParticleSystem)
        ParticleSystem->update(static_cast<float>(timeMs) / 1000.0f);
}

bool CParticleSystemSceneNode::onRegisterSceneNode()
{
    // A node without live particles is not queued at all, yet the result is true either way.
    if (SceneManager && getParticleCount() > 0)
        SceneManager->registerNodeForRendering(this, getMaterial(0), nullptr, scene::ESNRP_TRANSPARENT, nullptr,
                                               0x7FFFFFFF);
    return true;
}

void CParticleSystemSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !ParticleSystem || !TemplateMesh || getParticleCount() == 0)
        return;
    System& system = *ParticleSystem;
    const boost::intrusive_ptr<video::CVertexStreams> streams = system.getRenderVertexStreams();
    if (!streams)
        return;
    scene::ICameraSceneNode* camera = SceneManager->getActiveCamera();
    const scene::SViewFrustum* frustum = camera ? camera->getViewFrustum() : nullptr;
    // Written into the system's parameter before vertices are requested below. Without a camera a
    // default matrix replaces the one left from the last frame.
    if (ViewMatrix)
        *ViewMatrix = frustum ? frustum->Matrices[scene::SViewFrustum::ETS_VIEW] : core::CMatrix4<float>();
    // The particles already take the node's transformation through worldMatrix; setting it here as
    // well would move them twice.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
    // Room is needed for every live particle, not only those drawn: 1000 particles of a 24-vertex
    // mesh need 24000 vertices. The 64-bit product lets the check below catch counts beyond 32
    // bits.
    const std::uint64_t vertices =
        std::uint64_t(TemplateMesh->getVertexStreams()->getVertexCount()) * system.particles.size();
    if (vertices > 0xFFFFFFFFu)
        return;
    const std::uint32_t end = static_cast<std::uint32_t>(vertices);
    // Once this succeeds, the scratch buffer must go back through releaseProcessBuffer() at the
    // end, so no return may be added in between.
    if (driver->getProcessBuffer(video::EPBT_SCRATCH, 0, end, OutputMask, streams, nullptr, true) != video::EDAR_OK)
        return;
    streams->updateStates(false);
    ps::PRenderData* data = system.getRenderData(0);
    // Never past the index list, nor past what 16-bit indices reach.
    const std::uint64_t copies = std::min<std::uint64_t>(system.particles.size(), std::uint64_t(getDrawCapacity()));
    const std::uint32_t templateIndices = TemplateMesh->getPrimitiveStream().getIndexCount();
    // The list held by the render data can differ from the one the capacity was read from, so its
    // size in bytes is checked as well: 100 quads need 100 * 6 * 2 = 1200 bytes.
    const bool bufferFits = data && data->primitives.getIndexBuffer() &&
                            data->primitives.getIndexBuffer()->getSize() >= copies * templateIndices * 2;
    if (copies > 0 && bufferFits)
    {
        // Set anew each frame because the number of live particles changes; particles beyond the
        // capacity are simulated but not drawn.
        data->primitives.setIndexCount(static_cast<std::uint32_t>(copies * templateIndices));
        video::CMaterial* material = getMaterial(0).get();
        // With a colour track the diffuse parameter is set to opaque white. The value is not put
        // back after the draw, so it stays on the material.
        if (material && system.hasColorAnimationTrack() && DiffuseColorParameter != video::CMaterialRenderer::NoParameter)
            material->setParameterCvt(DiffuseColorParameter, 0, video::SColor(255, 255, 255, 255));
        driver->setMaterial(getMaterial(0), material ? material->getTechnique() : 0);
        driver->draw(data->streams, data->primitives, nullptr, nullptr);
    }
    driver->releaseProcessBuffer(video::EPBT_SCRATCH, streams, 0, OutputMask, nullptr);
}

const core::aabbox3d<float>& CParticleSystemSceneNode::getBoundingBox() const
{
    // Only the translation is taken out; rotation and scale are not undone. A world box from 9 to
    // 11 on x with the node at 10 gives -1 to 1. The unit box stands in while there is no system.
    const core::aabbox3d<float> world = BBox ? *BBox : core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
    const core::vector3d<float> t = getAbsolutePosition();
    LocalBox = core::aabbox3d<float>(world.MinEdge - t, world.MaxEdge - t);
    return LocalBox;
}

const core::aabbox3d<float>& CParticleSystemSceneNode::getTransformedBoundingBox() const
{
    // Copied into a member so that a reference can be returned; the next call overwrites what that
    // reference shows.
    WorldBox = BBox ? *BBox : core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
    return WorldBox;
}

} // namespace collada
} // namespace korin
