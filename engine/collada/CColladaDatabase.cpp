/*
 * Implements a counted handle on a cached Collada resource file, plus the calls that turn its
 * records into scene objects. The constructors here take one reference on the file and release()
 * gives it back, unloading the file when only the cache still holds it and auto-unload is on.
 * Lookups go from the file's root to a library, by index or by id, and return pointers to the
 * records themselves. Effects and materials are built by the handle's factory, or by the default
 * one if it has none. The static builders at the end load a file, build through a temporary handle
 * and leave the file cached.
 */
#include "engine/collada/CColladaDatabase.h"

#include <cstring>

#include "engine/IDevice.h"
#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/RecordCheck.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"

namespace korin {
namespace collada {

namespace {

// The process-wide default factory lives as long as the program.
CColladaFactory TheDefaultFactory;

// Read afresh on each call and possibly null; each user in this source tests for that before going
// on.
CResFileManager* manager() { return CResFileManager::Inst; }

// Null on either side is no match, so a record without an id is not found even when a null id is
// asked for.
bool sameId(const char* recordId, const char* id) { return recordId && id && std::strcmp(recordId, id) == 0; }

// Not every library is walked by the load step: the array and each id are checked against
// the file's regions before they are read.
template <class T>
T* findById(const CResFile* file, const Library<T>& library, const char* id)
{
    if (!file)
        return nullptr;
    // The array is checked before the loop touches a record, and a library that fails the check
    // counts as one without a match.
    const RecordCheck check(file->getLoaded());
    if (!check.library(library))
        return nullptr;
    // The id's text is checked before the compare because strcmp reads on until it meets a
    // terminator. Records are tried in file order, so of two with the same id the first wins.
    for (T& record : library)
        if (check.text(record.Id) && sameId(record.Id.get(), id))
            return &record;
    return nullptr;
}

} // namespace

// This is an address constant, so the pointer is already set when dynamic initialisers of other
// sources run.
CColladaFactory* const CColladaDatabase::DefaultFactory = &TheDefaultFactory;

// A null path, an absent manager or a failed load leaves an empty handle. The reference taken in
// the body is the handle's own, apart from the one the cache holds, and release() relies on it.
CColladaDatabase::CColladaDatabase(const char* path, CColladaFactory* factory)
    : File(manager() && path ? manager()->load(path, false, nullptr) : nullptr), Factory(factory)
{
    if (File)
        File->grab();
}

CColladaDatabase::CColladaDatabase(io::IReadFile* file, CColladaFactory* factory)
    : CColladaDatabase(file, false, factory)
{
}

CColladaDatabase::CColladaDatabase(io::IReadFile* file, bool inPlace, CColladaFactory* factory)
    : File(manager() && file ? manager()->load(file, false, nullptr, inPlace) : nullptr), Factory(factory)
{
    if (File)
        File->grab();
}

// A null other is allowed: the cache is then asked for the path with a null file beside it.
CColladaDatabase::CColladaDatabase(const CColladaDatabase* other, const char* path, CColladaFactory* factory)
    : File(manager() && path ? manager()->get(other ? other->File : nullptr, path, true) : nullptr), Factory(factory)
{
    if (File)
        File->grab();
}

// Wraps a file that is already loaded. The handle takes its own reference, so whatever the caller
// holds on the file stays the caller's to drop.
CColladaDatabase::CColladaDatabase(CResFile* file, CColladaFactory* factory) : File(file), Factory(factory)
{
    if (File)
        File->grab();
}

CColladaDatabase::CColladaDatabase(const CColladaDatabase& other) : File(other.File), Factory(other.Factory)
{
    if (File)
        File->grab();
}

CColladaDatabase& CColladaDatabase::operator=(const CColladaDatabase& other)
{
    if (this != &other)
    {
        // The incoming file is grabbed before the old one is released, so when both handles share
        // a file its count rises and falls back instead of dipping towards the unload limit.
        if (other.File)
            other.File->grab();
        release();
        File = other.File;
        Factory = other.Factory;
    }
    return *this;
}

CColladaDatabase::~CColladaDatabase() { release(); }

// Gives back the handle's reference and unloads the file if it was the last handle. With the cache
// and two handles the count is 3: the first release leaves 2 and the file stays, the second leaves
// 1, the cache's own, and the file is unloaded if AutoUnload is set.
void CColladaDatabase::release()
{
    CResFile* file = File;
    // Cleared first, so the handle is already empty while the steps below run, and a second call
    // does nothing.
    File = nullptr;
    if (!file || file->getReferenceCount() == 0)
        return;
    file->drop();
    // Only the cache holds it now: the last handle is gone. The streaming manager lets go of
    // the segments it keeps of this file first.
    CResFileManager* files = manager();
    if (files && files->AutoUnload && file->getReferenceCount() == 1)
    {
        if (CAnimationStreamingManager::Instance)
        {
            // The temporary handle below ends in release() too, and this extra reference keeps it
            // from unloading the file a second time. The count goes from 1 to 2 here and to 3 with
            // the temporary, whose end brings it back to 2, not to the 1 that triggers unloading.
            // The drop afterwards restores 1.
            file->grab();
            CAnimationStreamingManager::Instance->release(CColladaDatabase(file, Factory));
            file->drop();
        }
        files->unload(file->getName().c_str(), false);
    }
}

void CColladaDatabase::logIndexOutside(int index)
{
    os::Printer::logf(ELL_WARNING, "Collada record index %d lies outside its library", index);
}

SCollada* CColladaDatabase::getRoot() const { return File ? File->getRoot() : nullptr; }

const char* CColladaDatabase::getFileName() const { return File ? File->getName().c_str() : nullptr; }

const char* CColladaDatabase::getVersion() const { return getRoot()->Version.get(); }

Library<SSceneInstance>* CColladaDatabase::getScene() const { return &getRoot()->Scene; }

// The getters by index go straight through the root, so the handle must have a file. The
// constructEffect and constructMaterial overloads that take an index test the root and the range
// before they call them.
SAnimation* CColladaDatabase::getAnimation(int index) const { return &getRoot()->Animations[index]; }
SAnimationClip* CColladaDatabase::getAnimationClip(int index) const { return &getRoot()->Clips[index]; }
SCamera* CColladaDatabase::getCamera(int index) const { return &getRoot()->Cameras[index]; }
SLight* CColladaDatabase::getLight(int index) const { return &getRoot()->Lights[index]; }
SImage* CColladaDatabase::getImage(int index) const { return &getRoot()->Images[index]; }
SEffect* CColladaDatabase::getEffect(int index) const { return &getRoot()->Effects[index]; }
SMaterial* CColladaDatabase::getMaterial(int index) const { return &getRoot()->Materials[index]; }
SGeometry* CColladaDatabase::getGeometry(int index) const { return &getRoot()->Geometries[index]; }
SController* CColladaDatabase::getController(int index) const { return &getRoot()->Controllers[index]; }
SForce* CColladaDatabase::getForce(int index) const { return &getRoot()->Forces[index]; }
SEmitter* CColladaDatabase::getEmitter(int index) const { return &getRoot()->Emitters[index]; }
SCoronas* CColladaDatabase::getCoronas(int index) const { return &getRoot()->Coronas[index]; }

SVisualScene* CColladaDatabase::getVisualScene(int index) const
{
    SCollada* root = getRoot();
    // With three scenes, indices 0 to 2 pass and 3 gives null. getNode() leans on this check when
    // it asks for scene 0 of a file that may have none.
    if (!root || index < 0 || index >= root->VisualScenes.size())
        return nullptr;
    return &root->VisualScenes[index];
}

// The getters by id read the root before findById runs, so they too need a handle with a file.
// find(), getDefaultValue() and the construct calls by id test getRoot() first for that reason.
SAnimation* CColladaDatabase::getAnimation(const char* id) const { return findById(File, getRoot()->Animations, id); }
SAnimationClip* CColladaDatabase::getAnimationClip(const char* id) const { return findById(File, getRoot()->Clips, id); }
SImage* CColladaDatabase::getImage(const char* id) const { return findById(File, getRoot()->Images, id); }
SEffect* CColladaDatabase::getEffect(const char* id) const { return findById(File, getRoot()->Effects, id); }
SMaterial* CColladaDatabase::getMaterial(const char* id) const { return findById(File, getRoot()->Materials, id); }
SGeometry* CColladaDatabase::getGeometry(const char* id) const { return findById(File, getRoot()->Geometries, id); }
SVisualScene* CColladaDatabase::getVisualScene(const char* id) const { return findById(File, getRoot()->VisualScenes, id); }
SCamera* CColladaDatabase::getCamera(const char* id) const { return findById(File, getRoot()->Cameras, id); }
SLight* CColladaDatabase::getLight(const char* id) const { return findById(File, getRoot()->Lights, id); }
SForce* CColladaDatabase::getForce(const char* id) const { return findById(File, getRoot()->Forces, id); }
SEmitter* CColladaDatabase::getEmitter(const char* id) const { return findById(File, getRoot()->Emitters, id); }
SCoronas* CColladaDatabase::getCoronas(const char* id) const { return findById(File, getRoot()->Coronas, id); }

SController* CColladaDatabase::getController(const char* id) const { return findById(File, getRoot()->Controllers, id); }

SNode* CColladaDatabase::getNode(const char* id) const
{
    // Only the first visual scene is searched; a node that exists only in a later one is not
    // found.
    SVisualScene* scene = getVisualScene(0);
    CResFile* file = getResFile();
    return scene && file ? findCheckedNode(RecordCheck(file->getLoaded()), scene->Nodes, id) : nullptr;
}

SNode* CColladaDatabase::getNode(const char* id, SNode* from) const
{
    if (!from)
        return nullptr;
    // The start node itself counts as a match and is tried before its children are searched.
    if (sameId(from->Id.get(), id))
        return from;
    CResFile* file = getResFile();
    return file ? findCheckedNode(RecordCheck(file->getLoaded()), from->Children, id) : nullptr;
}

// Looks for the id in the libraries whose bits are set in mask, from the lowest bit up, and stops
// at the first hit. The mask then tells the caller which type the untyped result has. With mask
// 48, materials (16) are tried before geometries (32); if only a geometry has the id, mask comes
// back as 32. Bits above 128 select nothing.
void* CColladaDatabase::find(const char* id, unsigned& mask) const
{
    if (!getRoot())
        return nullptr;
    void* found = nullptr;
    unsigned bit = 0;
    if ((mask & 1) && (found = getAnimation(id)))
        bit = 1;
    else if ((mask & 2) && (found = getAnimationClip(id)))
        bit = 2;
    else if ((mask & 4) && (found = getImage(id)))
        bit = 4;
    else if ((mask & 8) && (found = getEffect(id)))
        bit = 8;
    else if ((mask & 16) && (found = getMaterial(id)))
        bit = 16;
    else if ((mask & 32) && (found = getGeometry(id)))
        bit = 32;
    else if ((mask & 64) && (found = getController(id)))
        bit = 64;
    else if ((mask & 128) && (found = getVisualScene(id)))
        bit = 128;
    // On a miss the mask keeps the caller's value, so the returned null is the only sign of
    // failure.
    if (found)
        mask = bit;
    return found;
}

// Finds the value a channel has without animation and points out at it inside the loaded record.
// Nothing is copied, so the pointer serves only while the file stays loaded. On failure out stays
// null.
bool CColladaDatabase::getDefaultValue(const char* target, int channelType, void** out, const void* key) const
{
    *out = nullptr;
    if (!getRoot())
        return false;
    // Types 1 to 4 give the position, 5 to 9 the rotation, 10 to 13 the scale and 20 the
    // visibility. Type 7, for example, fails the test for 4, passes the one for 9 and yields
    // Rotation.
    if ((channelType >= 1 && channelType <= 13) || channelType == 20)
    {
        SNode* node = getNode(target);
        if (!node)
            return false;
        if (channelType <= 4)
            *out = node->Position;
        else if (channelType <= 9)
            *out = node->Rotation;
        else if (channelType <= 13)
            // Single-axis tracks take their other axes from the whole default, as the position
            // and rotation ones do: a pointer to one axis would let them read past the scale.
            *out = node->Scale;
        else
            *out = &node->Visible;
        return true;
    }
    if (channelType == 14)
    {
        SController* controller = getController(target);
        // The kind must be known to be a morph before Data may be cast to SMorph below.
        if (!controller || controller->Kind != ECT_MORPH || !controller->Data || !key)
            return false;
        SMorph* morph = static_cast<SMorph*>(controller->Data.get());
        // The first byte at key is the index of the morph target. With three targets, bytes 0 to 2
        // select a weight and 3 is refused by the next test.
        const unsigned index = *static_cast<const unsigned char*>(key);
        if (!morph->Weights || static_cast<std::int32_t>(index) >= morph->Targets.size())
            return false;
        *out = &morph->Weights[index];
        return true;
    }
    if (channelType == 16)
    {
        SLight* light = getLight(target);
        if (!light)
            return false;
        *out = light->Color;
        return true;
    }
    if (channelType == 62)
    {
        SMaterial* material = getMaterial(target);
        if (!material)
        {
            os::Printer::logf(ELL_WARNING, "Material \"%s\" not found.", target ? target : "");
            return false;
        }
        std::uint32_t wanted = 0;
        if (key)
            std::memcpy(&wanted, key, 4);
        for (const SMaterialParam& parameter : material->Parameters)
            if (parameter.Key == wanted)
                os::Printer::log("TODO - SetParam Default Values", ELL_INFORMATION);
    }
    return false;
}

// Pushes the record onto the front of a list whose head lies in the file's root, so every handle
// on the same file sees it, although this method is const. Linking C to a list A, B gives C, A, B.
// A record may be linked only once: doing it again while it is the head would make it its own
// successor.
void CColladaDatabase::linkInstanceMaterial(SInstanceMaterial* record) const
{
    SCollada* root = getRoot();
    if (!root || !record)
        return;
    // The old head must be stored in the record before the head is replaced, or the rest of the
    // list would be lost.
    record->Next = root->InstanceMaterials;
    root->InstanceMaterials.set(record);
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaDatabase::constructEffect(video::IVideoDriver* driver,
                                                                                 SEffect* effect,
                                                                                 CRootSceneNode* root) const
{
    // The factory is given a pointer to a handle that is not const, so it gets a copy; the copy
    // also holds its own reference on the file during the call.
    CColladaDatabase self(*this);
    CColladaFactory* factory = Factory ? Factory : DefaultFactory;
    // A null effect is passed on with an empty id, which leaves the factory to decide what to
    // build for it.
    return factory->createMaterialRenderer(&self, driver, effect, effect && effect->Id ? effect->Id.get() : "",
                                           getFileName(), root);
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaDatabase::constructEffect(video::IVideoDriver* driver, int index,
                                                                                 CRootSceneNode* root) const
{
    // A handle without a file builds nothing, not even the pink stand-in.
    SCollada* file = getRoot();
    // An index outside the library ends here with null and does not reach the factory.
    return file && inLibrary(file->Effects, index) ? constructEffect(driver, getEffect(index), root) : nullptr;
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaDatabase::constructEffect(video::IVideoDriver* driver,
                                                                                 const char* id,
                                                                                 CRootSceneNode* root) const
{
    // Unlike a bad index, an unknown id still reaches the factory, as a null effect.
    return getRoot() ? constructEffect(driver, getEffect(id), root) : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver,
                                                                           SMaterial* material,
                                                                           CRootSceneNode* root) const
{
    if (!material)
        return nullptr;
    // Files the material names are found next to the resource file.
    CResFileManager* files = manager();
    // If the manager, its device or the file system is absent, no folder is added and the material
    // is built all the same.
    io::IFileSystem* fileSystem =
        files && files->getDevice() ? files->getDevice()->getFileSystem().get() : nullptr;
    core::stringc folder;
    bool added = false;
    if (fileSystem && File)
    {
        folder = fileSystem->getFileDir(File->getName());
        if (!folder.empty())
        {
            // The separator is added only where it is missing: "data/props" becomes "data/props/",
            // while a name ending in either kind of slash is kept. The test for an empty folder
            // above has to come first, since back() needs a character to read.
            if (folder.back() != '/' && folder.back() != '\\')
                folder += "/";
            // The result is kept so that the end of the call removes the folder only if this call
            // added it.
            added = fileSystem->addFolderFileArchive(folder.c_str(), true, true);
        }
    }
    CColladaDatabase self(*this);
    CColladaFactory* factory = Factory ? Factory : DefaultFactory;
    boost::intrusive_ptr<video::CMaterial> result = factory->createMaterial(&self, driver, material, root);
    // Taken off only after the factory has returned, because the folder has to be searchable while
    // the material is being built. The same string is used for adding and removing.
    if (added)
        fileSystem->removeFileArchive(folder.c_str());
    return result;
}

boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver, int index,
                                                                           CRootSceneNode* root) const
{
    SCollada* file = getRoot();
    // A handle without a file and an index outside the library both turn into a null material, for
    // which the main overload returns null before it touches the file system.
    return constructMaterial(driver, file && inLibrary(file->Materials, index) ? getMaterial(index) : nullptr, root);
}

boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver, const char* id,
                                                                           CRootSceneNode* root) const
{
    return constructMaterial(driver, getRoot() ? getMaterial(id) : nullptr, root);
}

} // namespace collada
} // namespace korin

namespace korin {
namespace collada {

namespace {

// Loads the file (asynchronous loading off) and builds from a handle on it with the manager's
// auto-unload off, so that the file stays cached while the handle is released; null when the
// file cannot be loaded.
template <class Result, class Load, class Build>
Result* buildFromFile(Load load, CColladaFactory* factory, Build build)
{
    CResFileManager* files = manager();
    CResFile* file = files ? load(*files) : nullptr;
    if (!file)
        return nullptr;
    // The earlier setting is remembered instead of assuming it was on, so a caller that had
    // switched it off finds it still off.
    const bool autoUnload = files->AutoUnload;
    files->AutoUnload = false;
    Result* result = nullptr;
    {
        // The inner block ends the handle's life before the flag is restored. If the handle
        // outlived that step, its release could find only the cache's reference left and unload
        // the file just built from.
        const CColladaDatabase database(file, factory ? factory : CColladaDatabase::DefaultFactory);
        result = build(database);
    }
    files->AutoUnload = autoUnload;
    return result;
}

auto byPath(const char* path)
{
    // The lambda keeps the bare pointer, so the string must outlive the buildFromFile call that
    // runs it. A null path gives a null file, which buildFromFile turns into a null result.
    return [path](CResFileManager& files) { return path ? files.load(path, false, nullptr) : nullptr; };
}

auto byFile(io::IReadFile* file, bool inPlace)
{
    return [file, inPlace](CResFileManager& files) { return file ? files.load(file, false, nullptr, inPlace) : nullptr; };
}

} // namespace

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, const char* path, CColladaFactory* factory)
{
    // Without a flag from the caller, the scene is built with its animator.
    return constructScene(driver, path, true, factory);
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, const char* path, bool withAnimator,
                                                 CColladaFactory* factory)
{
    // Capturing by reference works because buildFromFile runs the lambda before it returns. The
    // node pointer it gives is handed on unchanged, with no grab or drop on the way.
    return buildFromFile<CRootSceneNode>(byPath(path), factory, [&](const CColladaDatabase& database) {
        return database.constructScene(driver, withAnimator);
    });
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, io::IReadFile* file, bool withAnimator,
                                                 bool inPlace, CColladaFactory* factory)
{
    return buildFromFile<CRootSceneNode>(byFile(file, inPlace), factory, [&](const CColladaDatabase& database) {
        return database.constructScene(driver, withAnimator);
    });
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, io::IReadFile* file, bool withAnimator,
                                                 CColladaFactory* factory)
{
    return constructScene(driver, file, withAnimator, false, factory);
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, io::IReadFile* file, const char* id,
                                                bool inPlace, CColladaFactory* factory)
{
    // Same path as for a whole scene, but the temporary handle builds from the id given.
    return buildFromFile<CRootSceneNode>(byFile(file, inPlace), factory, [&](const CColladaDatabase& database) {
        return database.constructNode(driver, id);
    });
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, io::IReadFile* file, const char* id,
                                                CColladaFactory* factory)
{
    return constructNode(driver, file, id, false, factory);
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, const char* path, const char* id,
                                                CColladaFactory* factory)
{
    return buildFromFile<CRootSceneNode>(byPath(path), factory, [&](const CColladaDatabase& database) {
        return database.constructNode(driver, id);
    });
}

ISceneNodeAnimator* CColladaDatabase::constructAnimator(io::IReadFile* file, bool inPlace, CColladaFactory* factory)
{
    // An animator needs no video driver, so this lambda captures nothing and works from the handle
    // alone.
    return buildFromFile<ISceneNodeAnimator>(byFile(file, inPlace), factory, [](const CColladaDatabase& database) {
        return database.constructAnimator();
    });
}

ISceneNodeAnimator* CColladaDatabase::constructAnimator(io::IReadFile* file, CColladaFactory* factory)
{
    return constructAnimator(file, false, factory);
}

ISceneNodeAnimator* CColladaDatabase::constructAnimator(const char* path, CColladaFactory* factory)
{
    return buildFromFile<ISceneNodeAnimator>(byPath(path), factory, [](const CColladaDatabase& database) {
        return database.constructAnimator();
    });
}

} // namespace collada
} // namespace korin
