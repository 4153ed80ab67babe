// The particle side of resource files: emitter instances become particle-system nodes and
// force instances force nodes, through the factory.

#include <cstring>
#include <new>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CForceSceneNode.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/RecordCheck.h"
#include "engine/core/os.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace collada {

namespace {

// Skips one character without looking at it, so "#smoke" becomes "smoke"; null and empty URLs
// become "".
const char* afterMark(const Text& url) { return url && url.get()[0] ? url.get() + 1 : ""; }
// Null means that the handle was made without a factory, and the default one then builds its
// nodes.
CColladaFactory* factoryOf(CColladaFactory* factory) { return factory ? factory : CColladaDatabase::DefaultFactory; }

// Position, texture coordinate 0, normal and colour 0: the attributes of particle meshes.
constexpr std::uint32_t ParticleMeshMask = 0x60003;

// Reads a field by its byte offset from the start of the record. Copying the bytes avoids reading
// through a pointer of the wrong type or alignment. The offset is not checked, so offsets used
// below must follow any change to the layout of SEmitter.
template <class T>
T emitterField(const SEmitter& emitter, std::uint32_t offset)
{
    T out;
    std::memcpy(&out, reinterpret_cast<const unsigned char*>(&emitter) + offset, sizeof out);
    return out;
}

// Whether a pointer field of the emitter names `count` floats inside the file (nothing needed
// when the count is 0).
bool floatsInFile(const RecordCheck& check, const SEmitter& emitter, std::uint32_t pointerOffset, std::uint32_t count)
{
    if (count == 0)
        return true;
    // The field holds a 32-bit value, which is wrapped as a pointer just for the check. The size
    // is computed in 64 bits so that a large count cannot wrap round to a small one.
    const Ptr32<float> values{emitterField<std::uint32_t>(emitter, pointerOffset)};
    return check.at(values, std::uint64_t(count) * sizeof(float));
}

// Whether the values the particle node reads through the record's pointers, and the names of
// the force list, lie inside the file.
bool emitterInFile(const RecordCheck& check, const SEmitter& emitter, const res::vector<res::String>* names)
{
    // The type decides how many floats the pointer at offset 12 must provide: type 1 needs one
    // float, so 4 bytes. An unknown type needs none and passes.
    const std::int32_t type = emitterField<std::int32_t>(emitter, 8);
    const std::uint32_t shapeValues = type == 0 ? 3 : type == 1 ? 1 : type == 2 ? 2 : 0;
    // Works in the same way for the pointer at offset 76: a value of 1 asks for 4 floats, or 16
    // bytes, and 2 asks for 2. These counts must match what the node reads.
    const std::int32_t directionType = emitterField<std::int32_t>(emitter, 72);
    const std::uint32_t directionValues = directionType == 1 ? 4 : directionType == 2 ? 2 : 0;
    const std::uint32_t axisValues = emitterField<std::int32_t>(emitter, 136) == 1 ? 4 : 0;
    if (!check.text(emitter.Id) || !floatsInFile(check, emitter, 12, shapeValues) ||
        !floatsInFile(check, emitter, 76, directionValues) || !floatsInFile(check, emitter, 140, axisValues))
        return false;
    // For render type 0 the data is read as a shape, so a whole SEmitterShape has to fit. A null
    // pointer passes, because createParticleSystem tests for it and then returns the bare node.
    if (emitter.RenderType == 0 && emitter.RenderData && !check.at(Ptr32<SEmitterShape>{emitter.RenderData.Value}))
        return false;
    if (!names)
        return true;
    // The list itself is checked before its elements, since the loop below reads them from the
    // file.
    if (!check.library(*names))
        return false;
    for (const res::String& name : *names)
        if (!check.text(name.Text))
            return false;
    return true;
}

// Three perpendicular unit squares centred on the origin, each present twice (one per side).
boost::intrusive_ptr<scene::CMeshBuffer> threePlaneMesh(video::IVideoDriver* driver)
{
    // Each square takes 6 indices, two triangles in the pattern 0 1 2, 0 2 3, shifted by 4 from
    // square to square. Six squares thus make 36 indices over 24 vertices. The table is static, so
    // its address stays valid after the return.
    static const std::uint16_t indices[36] = {0,  1,  2,  0,  2,  3,  4,  5,  6,  4,  6,  7,  8,  9,  10, 8,  10, 11,
                                              12, 13, 14, 12, 14, 15, 16, 17, 18, 16, 18, 19, 20, 21, 22, 20, 22, 23};
    if (!driver)
        return nullptr;
    boost::intrusive_ptr<video::IBuffer> indexBuffer = driver->createBuffer(
        video::EBT_INDEX, video::EBU_CPU_ONLY, sizeof indices, const_cast<std::uint16_t*>(indices), false);
    // Starts empty because the size of a vertex is known only once setupStreams has laid out the
    // attributes; reset gives it its memory further down.
    boost::intrusive_ptr<video::IBuffer> vertexBuffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(ParticleMeshMask & ~std::uint32_t(video::EVAM_POSITION));
    if (!indexBuffer || !vertexBuffer || !streams)
        return nullptr;
    const std::uint32_t stride = streams->setupStreams(vertexBuffer, ParticleMeshMask);
    // The trailing parentheses zero the block. Texture coordinates and colours are not written
    // below and so stay 0. The non-throwing form makes a failed allocation return null, which the
    // next test turns into a null mesh.
    unsigned char* memory = new (std::nothrow) unsigned char[stride * 24]();
    if (!memory)
        return nullptr;
    vertexBuffer->reset(stride * 24, memory, true);
    streams->setVertexCount(24);
    static const float squares[3][4][3] = {{{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}},
                                           {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}},
                                           {{0, -0.5f, -0.5f}, {0, -0.5f, 0.5f}, {0, 0.5f, 0.5f}, {0, 0.5f, -0.5f}}};
    // Two normals per square, one for each side, in the order of the squares above: along z, then
    // y, then x.
    static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    const std::uint32_t positionAt = streams->getStream(video::EVA_POSITION)->Offset;
    const std::uint32_t normalAt = streams->getStream(video::EVA_NORMAL)->Offset;
    // v / 8 picks the square, v % 4 the corner and v / 4 the normal. Vertex 13 gets corner 1 of
    // square 1, (-0.5, 0, 0.5), and normal 3, (0, -1, 0). Each copy moves 12 bytes, three floats.
    for (std::uint32_t v = 0; v < 24; ++v)
    {
        std::memcpy(memory + v * stride + positionAt, squares[v / 8][v % 4], 12);
        std::memcpy(memory + v * stride + normalAt, normals[v / 4], 12);
    }
    const video::CPrimitiveStream primitives(indexBuffer, video::EIT_16BIT, 0, 36, 0, 24, video::EPT_TRIANGLES);
    return new scene::CMeshBuffer(streams, primitives);
}

// A template because it serves both the meshes of resource files and those of the geometry
// creator. A null mesh or one without buffers gives null, which keeps getMeshBuffer(0) within
// range.
template <class Mesh>
boost::intrusive_ptr<scene::CMeshBuffer> firstBuffer(const boost::intrusive_ptr<Mesh>& mesh)
{
    return mesh && mesh->getMeshBufferCount() > 0 ? mesh->getMeshBuffer(0) : nullptr;
}

// The orientation settings of billboard shapes.
void applyBillboardSettings(CParticleSystemSceneNode& node, const SEmitterShape& shape)
{
    CParticleSystemSceneNode::System* system = node.getParticleSystem();
    // Zero flags switch off all the settings, even for kinds 2 and 3, which do not look at single
    // bits afterwards.
    if (!system || shape.Flags == 0)
        return;
    const core::vector3d<float> first(shape.First[0], shape.First[1], shape.First[2]);
    const core::vector3d<float> second(shape.Second[0], shape.Second[1], shape.Second[2]);
    switch (shape.Kind)
    {
    case 1:
        // Each bit locks one axis on its own: flags 6 set both the right axis from First and the
        // up axis from Second, while flags 1 set neither.
        if (shape.Flags & 2)
        {
            system->lockRightAxis = true;
            system->rightAxis = first;
        }
        if (shape.Flags & 4)
        {
            system->lockUpAxis = true;
            system->upAxis = second;
        }
        break;
    // Locks the up axis to Second whichever flag is set, and leaves the right axis alone.
    case 2:
        system->lockUpAxis = true;
        system->upAxis = second;
        break;
    // Particles follow their velocity here, so no axis is taken from the record and a lock on the
    // right axis is undone.
    case 3:
        system->lockUpAxis = true;
        system->lockRightAxis = false;
        system->alignToVelocity = true;
        break;
    default:
        break;
    }
}

} // namespace

// Creates the node first and then prepares it for what the emitter draws. Once the node exists it
// is returned in every case, even if no mesh or shape was found, so callers get null only for a
// missing database or emitter.
scene::ISceneNode* CColladaFactory::createParticleSystem(CColladaDatabase* database, video::IVideoDriver* driver,
                                                         SEmitter* emitter, res::vector<res::String>* strings,
                                                         CRootSceneNode* root)
{
    if (!database || !emitter)
        return nullptr;
    CParticleSystemSceneNode* node = new CParticleSystemSceneNode(*database, *emitter, strings, root);
    if (emitter->RenderType == 2)
    {
        // The mesh comes from the first instance of the node the source names.
        const SEmitterMeshSource* source = Ptr32<SEmitterMeshSource>{emitter->RenderData.Value}.get();
        const CResFile* file = database->getResFile();
        boost::intrusive_ptr<scene::CMeshBuffer> mesh;
        if (source && file)
        {
            const RecordCheck check(file->getLoaded());
            const Ptr32<SInstanceGeometry> instance{source->Instance.Value};
            // The instance record must lie in the file before its URL is read, hence the order of
            // the two checks. The geometry is looked up by id in this file, and just its first
            // mesh buffer is used.
            if (check.at(instance) && check.text(instance->Url))
                mesh = firstBuffer(database->constructGeometry(driver, afterMark(instance->Url)));
        }
        // The system is initialised even when no mesh was found, and setParticleMesh then receives
        // null.
        node->initParticleSystem(driver, false);
        node->setParticleMesh(mesh);
        return node;
    }
    const SEmitterShape* shape = Ptr32<SEmitterShape>{emitter->RenderData.Value}.get();
    // The pointer above is formed for any render type but is read as a shape only after this test.
    // Other render types, and a null shape, return the node without initialising its system.
    if (emitter->RenderType != 0 || !shape)
        return node;
    switch (shape->Shape)
    {
    case 1:
        node->initParticleSystem(driver, false);
        node->setParticleMesh(firstBuffer(scene::createCubeMesh(ParticleMeshMask, driver, 1.0f)));
        break;
    case 2:
        node->initParticleSystem(driver, false);
        node->setParticleMesh(threePlaneMesh(driver));
        break;
    case 3:
    case 4:
        // Billboards pass true where the mesh shapes pass false, and set no mesh. The system has
        // to be initialised before the settings are applied, since they are written straight into
        // it.
        node->initParticleSystem(driver, true);
        applyBillboardSettings(*node, *shape);
        break;
    case 7:
        node->initParticleSystem(driver, false);
        node->setParticleMesh(firstBuffer(scene::createSphereMesh(ParticleMeshMask, driver, 1.0f, 15, 15)));
        break;
    // A shape with no case here leaves the node as constructed, with no call to
    // initParticleSystem.
    default:
        break;
    }
    return node;
}

// The three force creators differ just in the class they make. A null database or force gives
// null, and a derived factory can replace each one separately.
scene::ISceneNode* CColladaFactory::createParticleSystemGravityForce(CColladaDatabase* database, SForce* force)
{
    return database && force ? new particle_system::CGravityForceSceneNode(*database, force) : nullptr;
}

scene::ISceneNode* CColladaFactory::createParticleSystemWindForce(CColladaDatabase* database, SForce* force)
{
    return database && force ? new particle_system::CWindForceSceneNode(*database, force) : nullptr;
}

scene::ISceneNode* CColladaFactory::createParticleSystemDeflectorForce(CColladaDatabase* database, SForce* force)
{
    return database && force ? new particle_system::CDeflectorForceSceneNode(*database, force) : nullptr;
}

scene::ISceneNode* CColladaDatabase::constructEmitter(SEmitter* record, video::IVideoDriver* driver,
                                                      res::vector<res::String>* strings, CRootSceneNode* root) const
{
    if (!record)
        return nullptr;
    // The node reads the values the record points at for as long as it lives.
    const CResFile* file = getResFile();
    // The list of names may be null, in which case only the emitter itself is checked. A handle
    // without a file is refused, because there is nothing to check against.
    if (!file || !emitterInFile(RecordCheck(file->getLoaded()), *record, strings))
    {
        os::Printer::log("emitter record names values outside the resource file", ELL_ERROR);
        return nullptr;
    }
    CColladaDatabase self(*this);
    return factoryOf(Factory)->createParticleSystem(&self, driver, record, strings, root);
}

scene::ISceneNode* CColladaDatabase::constructEmitter(int index, video::IVideoDriver* driver,
                                                      res::vector<res::String>* strings, CRootSceneNode* root) const
{
    SCollada* file = getRoot();
    // The index is tested against the library before the lookup: with 5 emitters, 0 to 4 are
    // valid.
    if (!file || index < 0 || index >= file->Emitters.size())
        return nullptr;
    return constructEmitter(getEmitter(index), driver, strings, root);
}

scene::ISceneNode* CColladaDatabase::constructEmitter(const char* id, video::IVideoDriver* driver,
                                                      res::vector<res::String>* strings, CRootSceneNode* root) const
{
    return getRoot() && id ? constructEmitter(getEmitter(id), driver, strings, root) : nullptr;
}

scene::ISceneNode* CColladaDatabase::constructEmitter(SInstanceEmitter* instance, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const
{
    if (!instance || !getRoot())
        return nullptr;
    // The instance's strings go along as the force list and are therefore checked with the record.
    // If the lookup or the check fails, the node is null, the cast below gives null too, and null
    // is returned.
    scene::ISceneNode* node = constructEmitter(getEmitter(afterMark(instance->Url)), driver, &instance->Strings, root);
    // A node of a factory of the game's own may be of another class: only ours takes materials.
    CParticleSystemSceneNode* particles = dynamic_cast<CParticleSystemSceneNode*>(node);
    if (!particles)
        return node;
    SCollada* file = getRoot();
    for (SInstanceMaterial& binding : instance->Materials)
    {
        // A binding with a bad index is skipped without taking a slot: with 4 materials, bindings
        // 1, 99, 3 lead to two calls, and material 3 comes second.
        if (binding.MaterialIndex < 0 || binding.MaterialIndex >= file->Materials.size())
            continue;
        SMaterial* material = getMaterial(binding.MaterialIndex);
        // Unlike a corona, which keeps the last material, the particle node is given one for every
        // valid binding, in the order of the record.
        particles->addMaterial(root ? root->addMaterial(material, driver) : constructMaterial(driver, material, nullptr));
    }
    return node;
}

scene::ISceneNode* CColladaDatabase::constructForce(SForce* record, CRootSceneNode*) const
{
    if (!record)
        return nullptr;
    // The node copies its values from the record's block: all of them must lie in the file.
    const std::uint32_t count = particle_system::forceValueCount(record->Kind);
    const CResFile* file = getResFile();
    if (count == 0)
        return nullptr;
    // Each value is a 4-byte float, so a count of 3 needs 12 bytes. The product is taken in 64
    // bits.
    if (!file || !RecordCheck(file->getLoaded()).at(Ptr32<float>{record->Values.Value}, std::uint64_t(count) * 4))
    {
        os::Printer::log("force record names values outside the resource file", ELL_ERROR);
        return nullptr;
    }
    CColladaDatabase self(*this);
    CColladaFactory* factory = factoryOf(Factory);
    switch (record->Kind)
    {
    case 0:
        return factory->createParticleSystemGravityForce(&self, record);
    case 1:
        return factory->createParticleSystemWindForce(&self, record);
    // Stands for every kind other than 0 and 1 that has a value count. A new kind added to
    // forceValueCount would end up here unless it gets a case of its own.
    default:
        return factory->createParticleSystemDeflectorForce(&self, record);
    }
}

scene::ISceneNode* CColladaDatabase::constructForce(int index, CRootSceneNode* root) const
{
    SCollada* file = getRoot();
    if (!file || index < 0 || index >= file->Forces.size())
        return nullptr;
    // The root is passed along by all the overloads, but the one for records does not use it.
    return constructForce(getForce(index), root);
}

scene::ISceneNode* CColladaDatabase::constructForce(const char* id, CRootSceneNode* root) const
{
    return getRoot() && id ? constructForce(getForce(id), root) : nullptr;
}

scene::ISceneNode* CColladaDatabase::constructForce(SInstanceForce* instance, CRootSceneNode* root) const
{
    // The force is looked up in this file by the URL without its first character, and a null
    // record gives a null node.
    return instance && getRoot() ? constructForce(getForce(afterMark(instance->Url)), root) : nullptr;
}

} // namespace collada
} // namespace korin
