// What the factory and the database handle build from geometry and controller records (static,
// morphing, skinned and modular skinned meshes and their nodes), the instance materials of their
// instances, images and coronas. Particle systems and forces are built in
// CColladaParticleFactory.cpp.

#include <cstring>

#include "engine/IDevice.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CModularSkinnedMesh.h"
#include "engine/collada/CMorphingMesh.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/RecordCheck.h"
#include "engine/collada/CSkinnedMesh.h"
#include "engine/core/os.h"
#include "engine/scene/CCoronasSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace collada {

namespace {

// Turns a null Text into an empty string, so that a record without a technique name can still be
// handed to getTechniqueID.
const char* text(const Text& t) { return t ? t.get() : ""; }
// Drops the first character of a record's URL, whatever it is: "#body" gives "body". A null or
// empty URL gives "", so the result can be passed on without a null test.
const char* afterMark(const Text& url) { return url && url.get()[0] ? url.get() + 1 : ""; }
// A handle made without a factory falls back to the shared default. The construct methods below
// pick their factory through this helper, so a game's own factory takes effect for each of them.
CColladaFactory* factoryOf(CColladaFactory* factory) { return factory ? factory : CColladaDatabase::DefaultFactory; }

// Whether the geometry and controller records of the database's file were checked and their
// buffer fields cleared at load. A shared dependency file is cached without that step: opened
// for itself, its group counts, stream records and buffer handles are the file's bytes as they
// came, and a mesh built from them would reserve and walk whatever they say.
bool meshRecordsChecked(const CColladaDatabase& database)
{
    const CResFile* file = database.getResFile();
    // Being bound is the sign that the load step ran. A handle without any file also ends in
    // false, but without a log message, since there is no name to report.
    if (file && file->isBound())
        return true;
    if (file)
        os::Printer::log("meshes are built only from a file loaded for itself, not from a shared dependency file",
                         file->getName().c_str(), ELL_ERROR);
    return false;
}

} // namespace

// ---- factory: meshes ----

SBufferConfig CColladaFactory::getVertexBufferConfig(CColladaDatabase*, SGeometry*) { return SBufferConfig(); }

// Like the vertex variant, this hands createGeometry a default-constructed configuration and
// ignores its arguments. A derived factory can choose another one per geometry.
SBufferConfig CColladaFactory::getIndexBufferConfig(CColladaDatabase*, SGeometry*) { return SBufferConfig(); }

// The answer is passed to the CMesh constructor as its last argument; by default it is yes for
// every geometry.
bool CColladaFactory::isSharingMeshBuffers(CColladaDatabase*, SGeometry*) { return true; }

// Asks the three hooks above for their settings and builds the mesh with them. The database is
// dereferenced without a test, so callers must pass a real handle; constructGeometry passes the
// address of a local one.
boost::intrusive_ptr<IMesh> CColladaFactory::createGeometry(CColladaDatabase* database, video::IVideoDriver* driver,
                                                            SGeometry* geometry)
{
    if (!geometry)
        return nullptr;
    const SBufferConfig vertexConfig = getVertexBufferConfig(database, geometry);
    const SBufferConfig indexConfig = getIndexBufferConfig(database, geometry);
    const bool share = isSharingMeshBuffers(database, geometry);
    return new CMesh(*database, driver, *geometry, vertexConfig, indexConfig, share);
}

// The root is handed to the mesh as it comes and may be null. Adding the mesh to the root is left
// to constructMorph, so a factory that overrides this method need not do it.
boost::intrusive_ptr<IMesh> CColladaFactory::createMorph(CColladaDatabase* database, video::IVideoDriver* driver,
                                                         SController* controller, CRootSceneNode* root)
{
    if (!controller)
        return nullptr;
    return new CMorphingMesh(*database, driver, *controller, root);
}

// Works as createMorph does: a null controller gives a null mesh, and constructSkin attaches the
// result to the root afterwards.
boost::intrusive_ptr<IMesh> CColladaFactory::createSkin(CColladaDatabase* database, video::IVideoDriver* driver,
                                                        SController* controller, CRootSceneNode* root)
{
    if (!controller)
        return nullptr;
    return new CSkinnedMesh(*database, driver, *controller, root);
}

// Takes no driver, unlike the other mesh builders, and tests the database itself before
// dereferencing it.
boost::intrusive_ptr<IMesh> CColladaFactory::createModularSkin(CColladaDatabase* database,
                                                               SInstanceModularSkin* instance, CRootSceneNode* root)
{
    if (!database || !instance)
        return nullptr;
    return new CModularSkinnedMesh(*database, instance, root, -1, true, nullptr);
}

scene::ISceneNode* CColladaFactory::createMeshNode(CColladaDatabase*, const boost::intrusive_ptr<IMesh>& mesh, Text*)
{
    // A null mesh gives a null node, so the result of a failed construct call can be passed in
    // directly.
    return mesh ? new CMeshSceneNode(mesh, nullptr) : nullptr;
}

scene::ISceneNode* CColladaFactory::createSkinNode(CColladaDatabase*, const boost::intrusive_ptr<IMesh>& mesh, Text*)
{
    // Any skinned mesh (a modular one too); another kind of mesh is no skin to draw.
    if (!mesh || (mesh->getType() != EMT_SKINNED && mesh->getType() != EMT_MODULAR_SKINNED))
        return nullptr;
    // The static cast checks nothing at run time; it holds because the test above lets through
    // just the two skinned types. A further skinned type needs both that test and a class derived
    // from ISkinnedMesh.
    return new CSkinnedMeshSceneNode(boost::static_pointer_cast<ISkinnedMesh>(mesh), nullptr);
}

scene::ISceneNode* CColladaFactory::createModularSkinNode(CColladaDatabase*, const boost::intrusive_ptr<IMesh>& mesh,
                                                          Text*)
{
    // Stricter than createSkinNode: a plain skinned mesh is turned away here, because the cast
    // below goes to the concrete modular class.
    if (!mesh || mesh->getType() != EMT_MODULAR_SKINNED)
        return nullptr;
    return new CModularSkinnedMeshSceneNode(boost::static_pointer_cast<CModularSkinnedMesh>(mesh), nullptr);
}

// ---- factory: coronas (particle systems and forces are in CColladaParticleFactory.cpp) ----

scene::ISceneNode* CColladaFactory::createCoronas(CColladaDatabase* database, video::IVideoDriver* driver,
                                                  SCoronas* record, CRootSceneNode* root)
{
    return database && record ? new CCoronasSceneNode(*database, driver, *record, root) : nullptr;
}

// ---- factory: lights of other files, attribute maps ----

scene::ISceneNode* getExternalLightSceneNodeDefault(const char* url)
{
    if (!url)
        return nullptr;
    // Takes what follows the first '#', or the whole string when there is none: "lights#sun" and
    // "sun" both look up "sun". The file part is not used, so the light has to be in the running
    // scene already.
    const char* mark = std::strchr(url, '#');
    const char* uid = mark ? mark + 1 : url;
    // Walks from the file manager to the device to its scene manager. Each link may be missing,
    // for instance when no manager exists yet, and the search then ends with a null node.
    CResFileManager* files = CResFileManager::Inst;
    IDevice* device = files ? files->getDevice() : nullptr;
    scene::CSceneManager* scene = device ? device->getSceneManager() : nullptr;
    scene::ISceneNode* node = scene ? scene->getSceneNodeFromUID(uid, nullptr) : nullptr;
    // A node that has the right UID but is not a light counts as not found, so callers can rely on
    // the type of what they get.
    return node && node->getType() == scene::ESNT_LIGHT ? node : nullptr;
}

// This overload and the next differ only in taking a material or a renderer. Both ignore
// everything but the URL, and a derived factory may use the rest.
scene::ISceneNode* CColladaFactory::getExternalLightSceneNode(CColladaDatabase*,
                                                              const boost::intrusive_ptr<video::CMaterial>&,
                                                              std::uint16_t, std::uint32_t, const char* url)
{
    return getExternalLightSceneNodeDefault(url);
}

scene::ISceneNode* CColladaFactory::getExternalLightSceneNode(CColladaDatabase*,
                                                              const boost::intrusive_ptr<video::CMaterialRenderer>&,
                                                              std::uint16_t, std::uint32_t, const char* url)
{
    return getExternalLightSceneNodeDefault(url);
}

// Builds the table that gives each technique and pass of the material's renderer its vertex
// attributes. Passes bound by the instance record come first, then one common map fills the gaps.
// The first result is cached in the record.
boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CColladaFactory::createMaterialVertexAttributeMap(CColladaDatabase* database, SInstanceMaterial* instance,
                                                  const boost::intrusive_ptr<IMesh>& mesh,
                                                  const boost::intrusive_ptr<video::CMaterial>& material,
                                                  std::uint32_t meshBuffer, bool force)
{
    if (!instance)
        return nullptr;
    // The cached map is returned without comparing mesh, material or buffer number with those it
    // was made for. A caller that needs a map for other streams has to pass force.
    if (!force)
        if (video::CMaterialVertexAttributeMap* cached = instance->AttributeMap.get())
            return cached;
    // A null material gives a null renderer, then a null driver and type 0, which ends the method
    // at the family test below.
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        material ? material->getMaterialRenderer() : nullptr;
    video::IVideoDriver* driver = renderer ? renderer->getDriver() : nullptr;
    // Drivers report their type as flag bits; the record keeps one binding table per family,
    // stored in the order 0x60, 0x07, 0x18 (OpenGL ES 2), 0x300. The null driver has none.
    const std::uint32_t type = driver ? static_cast<std::uint32_t>(driver->getDriverType()) : 0;
    // The tests run in a different order from the table: type 0x08 misses 0x07, meets 0x18 and
    // selects table 2, while 0x20 falls through to the third test and selects table 0. Type 0
    // meets none and gives -1.
    const int family = type & 0x07 ? 1 : type & 0x18 ? 2 : type & 0x60 ? 0 : type & 0x300 ? 3 : -1;
    // Passing this test also proves that the renderer is not null, since a null one yields type 0.
    // The code below dereferences it on that ground.
    if (family < 0)
        return nullptr;
    const Library<SVertexBinding>& table = instance->VertexBindings[family];
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map = video::CMaterialVertexAttributeMap::allocate(renderer);
    if (!map)
        return nullptr;
    // The slot is filled only when empty. A map built with force while another is cached goes to
    // the caller alone and leaves the cached one in place.
    if (!instance->AttributeMap.get())
    {
        // The record holds one reference, dropped when the file lets go of its objects.
        intrusive_ptr_add_ref(map.get());
        instance->AttributeMap.reset(map.get());
        if (database)
            database->linkInstanceMaterial(instance);
    }
    // The buffer stays held in a local for the rest of the method because the stream pointer below
    // is taken from it raw. Without a mesh or buffer the streams are null and the maps are still
    // built.
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh ? mesh->getMeshBuffer(meshBuffer) : nullptr;
    const video::CVertexStreams* streams = buffer ? buffer->getVertexStreams().get() : nullptr;
    for (const SVertexBinding& entry : table)
    {
        // A technique the renderer does not know has no slot in the map, so its bindings are
        // passed over without a message.
        const std::uint8_t technique = renderer->getTechniqueID(text(entry.Technique));
        if (technique == video::CMaterialRenderer::NoTechnique || !entry.Passes)
            continue;
        const std::uint8_t passes = renderer->getTechnique(technique).passCount;
        // Stops at the smaller of the two counts: with 3 passes in the record and 2 in the
        // technique, j takes 0 and 1. A negative count in the record gives no round at all.
        for (std::int32_t j = 0; j < entry.PassCount && j < passes; ++j)
        {
            const SVertexPassBinding& pass = entry.Passes[j];
            boost::intrusive_ptr<video::CVertexAttributeMap> attributes = new video::CVertexAttributeMap(streams);
            // A pass without pairs still gets its own map, made from the streams alone. As its
            // slot is then taken, the loop at the end leaves it as it is.
            if (pass.PairCount > 0 && pass.Pairs)
                attributes->set(streams, static_cast<std::uint32_t>(pass.PairCount),
                                reinterpret_cast<const std::uint8_t*>(pass.Pairs.get()), false);
            map->set(technique, static_cast<std::uint8_t>(j), attributes);
        }
    }
    // Every pass still without a map gets the same object, created when the first gap is met. If
    // the record covered all passes, nothing is allocated. Changing this map later would therefore
    // change all the passes that share it.
    boost::intrusive_ptr<video::CVertexAttributeMap> shared;
    for (std::uint8_t t = 0; t < renderer->getTechniqueCount(); ++t)
        for (std::uint8_t p = 0; p < renderer->getTechnique(t).passCount; ++p)
            if (!map->get(t, p))
            {
                if (!shared)
                    shared = new video::CVertexAttributeMap(streams);
                map->set(t, p, shared);
            }
    return map;
}

// ---- images ----

CImage::CImage(const CColladaDatabase& database, SImage& record)
    : IReferenceCounted(0), IObject(database, text(record.Id)), Texture(record.Texture.get()), Record(&record)
{
}

CImage::~CImage() { Texture.reset(); }

boost::intrusive_ptr<CImage> CColladaDatabase::constructImage(SImage* image, CRootSceneNode*) const
{
    // The object starts with a count of 0, so the returned intrusive pointer takes the first
    // reference; a raw pointer to it would own nothing.
    return image ? new CImage(*this, *image) : nullptr;
}

boost::intrusive_ptr<CImage> CColladaDatabase::constructImage(int index, CRootSceneNode* root) const
{
    SCollada* file = getRoot();
    // The index is tested before getImage sees it. A handle without a loaded file has no root and
    // gives null in the same way.
    return file && inLibrary(file->Images, index) ? constructImage(getImage(index), root) : nullptr;
}

boost::intrusive_ptr<CImage> CColladaDatabase::constructImage(const char* id, CRootSceneNode* root) const
{
    // No test of the record is needed here: if the lookup yields null, the overload for records
    // answers with null.
    return getRoot() ? constructImage(getImage(id), root) : nullptr;
}

// ---- geometries ----

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver, SGeometry* geometry) const
{
    // The check of the file comes last, so its error is logged only for a geometry that has a mesh
    // to build.
    if (!geometry || geometry->NoMesh || !meshRecordsChecked(*this))
        return nullptr;
    // The factory wants a non-const handle and this method is const, so it gets a copy. The copy
    // dies when the method returns: a factory may use the pointer during the call but must not
    // keep it.
    CColladaDatabase self(*this);
    return factoryOf(Factory)->createGeometry(&self, driver, geometry);
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver, int index) const
{
    SCollada* file = getRoot();
    return file && inLibrary(file->Geometries, index) ? constructGeometry(driver, getGeometry(index)) : nullptr;
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver, const char* id) const
{
    return getRoot() ? constructGeometry(driver, getGeometry(id)) : nullptr;
}

namespace {

// Runs `build` on a handle of the file `path` (relative to `from`'s folder) with auto-unload
// off, so that the file stays while what is built from it is made.
template <class Build>
auto withOtherFile(const CColladaDatabase& from, const char* path, CColladaFactory* factory, Build build)
    -> decltype(build(from))
{
    CResFileManager* files = CResFileManager::Inst;
    CResFile* other = files && path ? files->get(from.getResFile(), path, true) : nullptr;
    // A null path and a missing manager land here as well, and both are logged as a file that was
    // not found.
    if (!other)
    {
        os::Printer::log("File not found", ELL_ERROR);
        os::Printer::log(path ? path : "", ELL_ERROR);
        return nullptr;
    }
    // The old value is kept instead of assuming true. In a nested call the inner one thus puts
    // back false, and the file of the outer call stays protected until the outer one restores its
    // own value.
    const bool autoUnload = files->AutoUnload;
    files->AutoUnload = false;
    decltype(build(from)) result;
    {
        // The handle lives in a block of its own so that it is released while auto-unload is still
        // off. Restoring the flag before that would let the release unload the file that the
        // result was built from.
        const CColladaDatabase handle(other, factory);
        result = build(handle);
    }
    files->AutoUnload = autoUnload;
    return result;
}

} // namespace

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver, const char* path,
                                                                const char* id) const
{
    // The other file is opened with this handle's factory, so a game's own mesh classes also apply
    // there. Its geometry has to pass the same checks as one of this file.
    return withOtherFile(*this, path, Factory, [&](const CColladaDatabase& other) -> boost::intrusive_ptr<IMesh> {
        boost::intrusive_ptr<IMesh> mesh = other.constructGeometry(driver, id);
        if (!mesh)
        {
            // The path is logged without a null test because withOtherFile does not run this
            // function for a null path; the id has had no such test. For a file that is not bound,
            // this follows the message of meshRecordsChecked.
            os::Printer::log("Geometry not found", ELL_ERROR);
            os::Printer::log(path, ELL_ERROR);
            os::Printer::log(id ? id : "", ELL_ERROR);
        }
        return mesh;
    });
}

SMaterial* CColladaDatabase::getMaterial(const char* path, const char* id) const
{
    CResFileManager* files = CResFileManager::Inst;
    // Unlike withOtherFile, a file that cannot be opened gives null here without a log message.
    CResFile* other = files && path ? files->get(File, path, true) : nullptr;
    if (!other)
        return nullptr;
    // The record is used after the handle goes: the file stays cached (auto-unload off while
    // the handle is released), so that the record stays valid.
    const bool autoUnload = files->AutoUnload;
    files->AutoUnload = false;
    // The temporary handle is destroyed at the end of this statement, that is, before the next
    // line turns auto-unload back to its old value. The default factory is enough, since a record
    // is looked up and nothing is built.
    SMaterial* material = CColladaDatabase(other, DefaultFactory).getMaterial(id);
    files->AutoUnload = autoUnload;
    return material;
}

namespace {

// The material of an instance material: a record of another file (built while a handle keeps
// that file loaded) or of this file by index; through the root when there is one.
boost::intrusive_ptr<video::CMaterial> instanceMaterial(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                        SInstanceMaterial& instance, CRootSceneNode* root)
{
    // The instance's names are texts of its file; one that does not end inside it names nothing.
    const CResFile* loaded = database.getResFile();
    if (!loaded || !RecordCheck(loaded->getLoaded()).text(instance.ExternalFile) ||
        !RecordCheck(loaded->getLoaded()).text(instance.MaterialUrl))
        return nullptr;
    // An instance with a file name finds its material by id, the URL without its first character;
    // one without uses the index into this file's materials and ignores the URL.
    if (instance.ExternalFile && instance.ExternalFile.get()[0])
    {
        return withOtherFile(database, instance.ExternalFile.get(), CColladaDatabase::DefaultFactory,
                             [&](const CColladaDatabase& other) -> boost::intrusive_ptr<video::CMaterial> {
                                 SMaterial* record = other.getMaterial(afterMark(instance.MaterialUrl));
                                 if (!record)
                                     return nullptr;
                                 // Both ways run while the other file is held. Without a root the
                                 // material is built through the handle of the file that owns the
                                 // record, not through the one that owns the instance.
                                 return root ? root->getMaterial(record, driver)
                                             : other.constructMaterial(driver, record, nullptr);
                             });
    }
    SCollada* file = database.getRoot();
    // The index comes from the file, so both ends are tested: with 4 materials, 0 to 3 pass, while
    // -1 and 4 give a null material.
    if (!file || instance.MaterialIndex < 0 || instance.MaterialIndex >= file->Materials.size())
        return nullptr;
    SMaterial* record = database.getMaterial(instance.MaterialIndex);
    return root ? root->getMaterial(record, driver) : database.constructMaterial(driver, record, nullptr);
}

} // namespace

// Builds the mesh from this file or the one the instance names, then gives it its materials. A
// null root is allowed; materials are then constructed directly.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                                SInstanceGeometry* instance,
                                                                CRootSceneNode* root) const
{
    if (!instance)
        return nullptr;
    const char* id = afterMark(instance->Url);
    // Passing three arguments selects the overload that opens another file; with two, the id is
    // looked up in this one.
    boost::intrusive_ptr<IMesh> mesh = instance->ExternalFile && instance->ExternalFile.get()[0]
                                           ? constructGeometry(driver, instance->ExternalFile.get(), id)
                                           : constructGeometry(driver, id);
    if (!mesh)
        return nullptr;
    CColladaDatabase self(*this);
    CColladaFactory* factory = factoryOf(Factory);
    // The position of a binding is its slot: binding i sets material i and takes its attributes
    // from mesh buffer i. The counter also advances when a material could not be built, so that
    // later bindings keep their slots.
    std::uint32_t i = 0;
    for (SInstanceMaterial& material : instance->Materials)
    {
        const boost::intrusive_ptr<video::CMaterial> built = instanceMaterial(*this, driver, material, root);
        // The material must be built first, since the map is laid out by its renderer. With force
        // off, a second mesh made from the same instance record gets the map cached there.
        mesh->setMaterial(i, built, factory->createMaterialVertexAttributeMap(&self, &material, mesh, built, i, false));
        ++i;
    }
    return mesh;
}

// ---- controllers ----

boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver, SController* controller,
                                                                  CRootSceneNode* root) const
{
    if (!controller)
        return nullptr;
    // Sends the record to the builder for its kind. An unknown kind gives a null mesh without a
    // message.
    switch (controller->Kind)
    {
    case ECT_SKIN:
        return constructSkin(driver, controller, root);
    case ECT_MORPH:
        return constructMorph(driver, controller, root);
    default:
        return nullptr;
    }
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver, int index,
                                                                  CRootSceneNode* root) const
{
    SCollada* file = getRoot();
    return file && inLibrary(file->Controllers, index) ? constructController(driver, getController(index), root)
                                                       : nullptr;
}

// An id that yields no record ends as a null mesh, because the overload for records tests its
// argument.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver, const char* id,
                                                                  CRootSceneNode* root) const
{
    return getRoot() ? constructController(driver, getController(id), root) : nullptr;
}

// Builds a skin or morph with materials in three steps: materials without attribute maps, then
// init, then the maps. Unlike a geometry instance, it looks for the controller in this file only.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                                  SInstanceController* instance, CRootSceneNode* root,
                                                                  bool keepProcessBuffers) const
{
    if (!instance)
        return nullptr;
    boost::intrusive_ptr<IMesh> mesh = constructController(driver, afterMark(instance->Url), root);
    if (!mesh)
        return nullptr;
    std::uint32_t i = 0;
    // The maps are left null for now: they depend on the vertex streams of the mesh buffers, and
    // are made from the state in which init leaves these.
    for (SInstanceMaterial& material : instance->Materials)
        mesh->setMaterial(i++, instanceMaterial(*this, driver, material, root), nullptr);
    mesh->init(driver, keepProcessBuffers);
    CColladaDatabase self(*this);
    CColladaFactory* factory = factoryOf(Factory);
    i = 0;
    for (SInstanceMaterial& material : instance->Materials)
    {
        // The material is read back from the mesh, so it is not looked up or built a second time.
        // Setting it again with the map replaces the null map of the first pass.
        const boost::intrusive_ptr<video::CMaterial> built = mesh->getMaterial(i);
        mesh->setMaterial(i, built, factory->createMaterialVertexAttributeMap(&self, &material, mesh, built, i, false));
        ++i;
    }
    return mesh;
}

// A null controller is caught by createSkin, not here, so a derived factory has to test for it as
// well.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructSkin(video::IVideoDriver* driver, SController* controller,
                                                            CRootSceneNode* root) const
{
    if (!meshRecordsChecked(*this))
        return nullptr;
    CColladaDatabase self(*this);
    boost::intrusive_ptr<IMesh> mesh = factoryOf(Factory)->createSkin(&self, driver, controller, root);
    // The factory may return a mesh of another class. The exact type is tested because the static
    // cast relies on it, and a mesh that fails the test is still returned, just not attached to
    // the root.
    if (mesh && root && mesh->getType() == EMT_SKINNED)
        root->attachSkin(static_cast<CSkinnedMesh*>(mesh.get()));
    return mesh;
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructMorph(video::IVideoDriver* driver, SController* controller,
                                                             CRootSceneNode* root) const
{
    if (!meshRecordsChecked(*this))
        return nullptr;
    CColladaDatabase self(*this);
    boost::intrusive_ptr<IMesh> mesh = factoryOf(Factory)->createMorph(&self, driver, controller, root);
    // The same guard as for skins: only a mesh that reports itself as morphing is cast and added
    // to the root.
    if (mesh && root && mesh->getType() == EMT_MORPHING)
        root->addMorphingMesh(static_cast<CMorphingMesh*>(mesh.get()));
    return mesh;
}

// Does not attach the result to the root, as constructSkin does; the root is just passed on to the
// mesh.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructModularSkin(SInstanceModularSkin* instance,
                                                                   CRootSceneNode* root) const
{
    if (!meshRecordsChecked(*this))
        return nullptr;
    CColladaDatabase self(*this);
    return factoryOf(Factory)->createModularSkin(&self, instance, root);
}

// ---- coronas ----

scene::ISceneNode* CColladaDatabase::constructCoronas(SCoronas* record, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const
{
    if (!record)
        return nullptr;
    // The record's name is read by the node: it must end inside the file.
    const CResFile* file = getResFile();
    // A handle without a file is refused too, since there are no bounds to hold the name against.
    if (!file || !RecordCheck(file->getLoaded()).text(record->Name))
    {
        os::Printer::log("corona record lies outside the resource file", ELL_ERROR);
        return nullptr;
    }
    CColladaDatabase self(*this);
    return factoryOf(Factory)->createCoronas(&self, driver, record, root);
}

scene::ISceneNode* CColladaDatabase::constructCoronas(const char* id, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const
{
    // The id is tested before the lookup, and a record that is not found gives null in the
    // overload above.
    return getRoot() && id ? constructCoronas(getCoronas(id), driver, root) : nullptr;
}

scene::ISceneNode* CColladaDatabase::constructCoronas(SInstanceCoronas* instance, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const
{
    if (!instance || !getRoot())
        return nullptr;
    scene::ISceneNode* node = constructCoronas(getCoronas(afterMark(instance->Url)), driver, root);
    // A node of a factory of the game's own may be of another class: only ours takes materials.
    CCoronasSceneNode* coronas = dynamic_cast<CCoronasSceneNode*>(node);
    // Covers two cases: a null node, for which the cast gives null as well, and a node of a
    // foreign class, which is returned without materials.
    if (!coronas)
        return node;
    // Only the material index of each binding is read: the record of this file, through the
    // root; the last one made stays.
    SCollada* file = getRoot();
    // With 4 materials and bindings 2, 9, 0, the 9 is skipped, 2 is set and then replaced by 0. A
    // material that comes out null does not replace the one set before it.
    for (SInstanceMaterial& binding : instance->Materials)
    {
        if (binding.MaterialIndex < 0 || binding.MaterialIndex >= file->Materials.size())
            continue;
        SMaterial* record = getMaterial(binding.MaterialIndex);
        if (boost::intrusive_ptr<video::CMaterial> material =
                root ? root->getMaterial(record, driver) : constructMaterial(driver, record, nullptr))
            coronas->setMaterial(material);
    }
    return node;
}

// Hands the query to the factory, so a game can resolve lights in its own way. The URL is not
// checked here; the default lookup accepts null.
scene::ISceneNode* CColladaDatabase::getExternalLightSceneNode(const boost::intrusive_ptr<video::CMaterial>& material,
                                                               std::uint16_t parameter, std::uint32_t element,
                                                               const char* url) const
{
    CColladaDatabase self(*this);
    return factoryOf(Factory)->getExternalLightSceneNode(&self, material, parameter, element, url);
}

scene::ISceneNode*
CColladaDatabase::getExternalLightSceneNode(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                            std::uint16_t parameter, std::uint32_t element, const char* url) const
{
    CColladaDatabase self(*this);
    return factoryOf(Factory)->getExternalLightSceneNode(&self, renderer, parameter, element, url);
}

} // namespace collada
} // namespace korin
