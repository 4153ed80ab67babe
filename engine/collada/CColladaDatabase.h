#pragma once
// The value handle through which everything reads a loaded binary resource file and builds
// engine objects from it: the file (one reference held by the handle) and the factory that
// turns its records into objects.

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/SColladaRecords.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"

namespace korin {
namespace io {
class IReadFile;
}
namespace video {
class IVideoDriver;
}
namespace scene {
class ISceneNode;
}
namespace collada {

class CColladaFactory;
class CImage;
class IMesh;
class CCameraSceneNode;
class CLightSceneNode;
class CResFile;
class CRootSceneNode;
class ISceneNodeAnimator;

class CColladaDatabase
{
public:
    // Opens (or finds) the file through the resource-file manager; the factory is the one
    // given (the default one where a null factory is given to the static helpers).
    CColladaDatabase(const char* path, CColladaFactory* factory = nullptr);
    CColladaDatabase(io::IReadFile* file, CColladaFactory* factory = nullptr);
    CColladaDatabase(io::IReadFile* file, bool inPlace, CColladaFactory* factory);
    // A file named relative to the folder of another handle's file.
    CColladaDatabase(const CColladaDatabase* other, const char* path, CColladaFactory* factory);
    // A handle on a file the caller already has (a reference is taken).
    CColladaDatabase(CResFile* file, CColladaFactory* factory);
    CColladaDatabase(const CColladaDatabase& other);
    CColladaDatabase& operator=(const CColladaDatabase& other);
    // The last handle of a file unloads it when the manager's auto-unload is on.
    ~CColladaDatabase();

    bool isValid() const { return File != nullptr; }
    CResFile* getResFile() const { return File; }
    SCollada* getRoot() const;
    const char* getFileName() const;
    CColladaFactory* getFactory() const { return Factory; }

    const char* getVersion() const;
    Library<SSceneInstance>* getScene() const;

    // By index (the caller keeps the index inside the library).
    SAnimation* getAnimation(int index) const;
    SAnimationClip* getAnimationClip(int index) const;
    SCamera* getCamera(int index) const;
    SLight* getLight(int index) const;
    SImage* getImage(int index) const;
    SEffect* getEffect(int index) const;
    SMaterial* getMaterial(int index) const;
    SGeometry* getGeometry(int index) const;
    SController* getController(int index) const;
    SForce* getForce(int index) const;
    SEmitter* getEmitter(int index) const;
    SCoronas* getCoronas(int index) const;
    // Null when the file has no visual scene at that index.
    SVisualScene* getVisualScene(int index) const;

    // By id: the first record of the library whose id equals it byte for byte; null if none.
    SAnimation* getAnimation(const char* id) const;
    SAnimationClip* getAnimationClip(const char* id) const;
    SImage* getImage(const char* id) const;
    SEffect* getEffect(const char* id) const;
    SMaterial* getMaterial(const char* id) const;
    SGeometry* getGeometry(const char* id) const;
    SController* getController(const char* id) const;
    SVisualScene* getVisualScene(const char* id) const;
    SCamera* getCamera(const char* id) const;
    SLight* getLight(const char* id) const;
    SForce* getForce(const char* id) const;
    SEmitter* getEmitter(const char* id) const;
    SCoronas* getCoronas(const char* id) const;

    // A node of the first visual scene, depth first in pre-order; null when none has the id.
    SNode* getNode(const char* id) const;
    SNode* getNode(const char* id, SNode* from) const;
    // The record of the first library named by the mask bits (1 animations, 2 clips, 4 images,
    // 8 effects, 16 materials, 32 geometries, 64 controllers, 128 visual scenes) that has the
    // id; the mask then holds that bit alone. Null, the mask unchanged, when none has it.
    void* find(const char* id, unsigned& mask) const;
    // The address inside the records of a target's unanimated value for a channel type
    // (position, rotation, scale and its parts, morph weight `key`, light colour, visibility);
    // false, out null, for other types and missing records.
    bool getDefaultValue(const char* target, int channelType, void** out, const void* key) const;
    // The same for a channel (its target, type and key) or an animation's channel 0.
    bool getDefaultValue(const SChannel* channel, void** out) const;
    bool getDefaultValue(const SAnimation* animation, void** out) const;

    // Animations for blending: the first animation whose channel 0 targets the id (byte for
    // byte) with a matching type (position types match each other, as do the two rotation
    // types and the texture-transform group) and, for other types, the same key byte.
    SAnimation* getAnimation(const char* target, SChannel::Type type, unsigned char key) const;
    // The same type, the key name equal ignoring case.
    SAnimation* getAnimation(const char* target, SChannel::Type type, const char* keyName) const;
    // The animation of this file matching a channel (or animation) of another file.
    SAnimation* getBlendableAnimation(const SChannel* channel) const;
    SAnimation* getBlendableAnimation(const SAnimation* animation) const;
    // The segment holding a time (start <= time < end), the last one for a later time; null
    // without segments.
    SAnimationSegment* getAnimationSegment(int time) const;
    SLibraryAnimationClips* getAnimationClipLibrary() const;
    // The shared track that evaluates an animation, by its channel type and key type; null
    // when none fits.
    static IAnimationTrackEx* getAnimationTrackEx(const SAnimation* animation);

    // Puts an instance material at the head of the root's list (released with the file).
    void linkInstanceMaterial(SInstanceMaterial* record) const;

    // The material renderer of an effect (by record, index or id); the pink wire-frame
    // renderer for a missing record.
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, SEffect* effect,
                                                                   CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, int index,
                                                                   CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, const char* id,
                                                                   CRootSceneNode* root = nullptr) const;
    // A material of the record, its files resolved beside the resource file; null for none.
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver, SMaterial* material,
                                                             CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver, int index,
                                                             CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver, const char* id,
                                                             CRootSceneNode* root = nullptr) const;

    // A scene of the file: a root holding every visual scene the scene record names, with
    // cameras aimed; null without a file.
    CRootSceneNode* constructScene(video::IVideoDriver* driver) const;
    // With withAnimator, the file's animator (constructAnimator) is added to the root.
    CRootSceneNode* constructScene(video::IVideoDriver* driver, bool withAnimator) const;
    // The animator of the file's clip library playing every animation that has a track, with
    // the file's events; null for a file without animations, image lists and events (one
    // reference for the caller).
    ISceneNodeAnimator* constructAnimator() const;
    // The same for a file loaded by path; null when it cannot be loaded.
    static ISceneNodeAnimator* constructAnimator(const char* path, CColladaFactory* factory = nullptr);
    // Whether index names a record of the library; one that does not is logged.
    template <class T>
    static bool inLibrary(const Library<T>& library, int index)
    {
        if (index >= 0 && index < library.size())
            return true;
        logIndexOutside(index);
        return false;
    }
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, SVisualScene* scene, CRootSceneNode* root) const;
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, int index, CRootSceneNode* root) const;
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, const char* id, CRootSceneNode* root) const;
    // A node with its instances, then its child nodes (one reference for the caller).
    scene::ISceneNode* constructNode(video::IVideoDriver* driver, SNode* record, CRootSceneNode* root) const;
    // A new root holding the node (URLs are not resolved); null for no record.
    CRootSceneNode* constructNode(video::IVideoDriver* driver, SNode* record) const;
    CRootSceneNode* constructNode(video::IVideoDriver* driver, const char* id) const;
    CCameraSceneNode* constructCamera(SCamera* record, CRootSceneNode* root) const;
    CCameraSceneNode* constructCamera(int index, CRootSceneNode* root) const;
    CCameraSceneNode* constructCamera(const char* id, CRootSceneNode* root) const;
    // Camera instances of nodes are built through their id: this form builds nothing.
    CCameraSceneNode* constructCamera(SInstanceCamera* instance, CRootSceneNode* root) const;
    CLightSceneNode* constructLight(SLight* record, CRootSceneNode* root) const;
    CLightSceneNode* constructLight(int index, CRootSceneNode* root) const;
    CLightSceneNode* constructLight(const char* id, CRootSceneNode* root) const;

    // Helpers that load a file themselves (asynchronous loading off; the file stays cached)
    // and build from it with the factory (the default one when null): the scene (with the
    // file's animator unless told otherwise), one node under a new root, or the animator.
    // Null when the file cannot be loaded or holds nothing to build. The resource-file
    // manager's auto-unload is off while they build.
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, const char* path, CColladaFactory* factory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, const char* path, bool withAnimator,
                                          CColladaFactory* factory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, io::IReadFile* file, bool withAnimator,
                                          bool inPlace, CColladaFactory* factory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, io::IReadFile* file, bool withAnimator,
                                          CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, io::IReadFile* file, const char* id,
                                         bool inPlace, CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, io::IReadFile* file, const char* id,
                                         CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, const char* path, const char* id,
                                         CColladaFactory* factory);
    static ISceneNodeAnimator* constructAnimator(io::IReadFile* file, bool inPlace, CColladaFactory* factory);
    static ISceneNodeAnimator* constructAnimator(io::IReadFile* file, CColladaFactory* factory);

    // The material record `id` of the file `path` (relative to this file's folder); null when
    // either is missing.
    SMaterial* getMaterial(const char* path, const char* id) const;

    // Meshes of geometry records (null for a record that builds none).
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, SGeometry* geometry) const;
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, int index) const;
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, const char* id) const;
    // A geometry of another file, named relative to this file's folder.
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, const char* path, const char* id) const;
    // The instance's mesh with the instance's materials and their attribute maps.
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, SInstanceGeometry* instance,
                                                  CRootSceneNode* root) const;
    // Meshes of controller records: skins and morphs (null for other kinds).
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, SController* controller,
                                                    CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, int index, CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, const char* id,
                                                    CRootSceneNode* root) const;
    // The instance's mesh with its materials, initialised with `keepProcessBuffers`.
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, SInstanceController* instance,
                                                    CRootSceneNode* root, bool keepProcessBuffers) const;
    boost::intrusive_ptr<IMesh> constructSkin(video::IVideoDriver* driver, SController* controller,
                                              CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructMorph(video::IVideoDriver* driver, SController* controller,
                                               CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructModularSkin(SInstanceModularSkin* instance, CRootSceneNode* root) const;
    // An image record as an object holding the record's texture; null for no record.
    boost::intrusive_ptr<CImage> constructImage(SImage* image, CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<CImage> constructImage(int index, CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<CImage> constructImage(const char* id, CRootSceneNode* root = nullptr) const;
    // Coronas, particle systems and forces (one reference for the caller each; null for none).
    scene::ISceneNode* constructCoronas(SCoronas* record, video::IVideoDriver* driver, CRootSceneNode* root) const;
    scene::ISceneNode* constructCoronas(const char* id, video::IVideoDriver* driver, CRootSceneNode* root) const;
    scene::ISceneNode* constructCoronas(SInstanceCoronas* instance, video::IVideoDriver* driver,
                                        CRootSceneNode* root) const;
    scene::ISceneNode* constructEmitter(SEmitter* record, video::IVideoDriver* driver,
                                        res::vector<res::String>* strings, CRootSceneNode* root) const;
    // By index (checked against the library) and by id.
    scene::ISceneNode* constructEmitter(int index, video::IVideoDriver* driver, res::vector<res::String>* strings,
                                        CRootSceneNode* root) const;
    scene::ISceneNode* constructEmitter(const char* id, video::IVideoDriver* driver,
                                        res::vector<res::String>* strings, CRootSceneNode* root) const;
    scene::ISceneNode* constructEmitter(SInstanceEmitter* instance, video::IVideoDriver* driver,
                                        CRootSceneNode* root) const;
    scene::ISceneNode* constructForce(SForce* record, CRootSceneNode* root) const;
    scene::ISceneNode* constructForce(int index, CRootSceneNode* root) const;
    scene::ISceneNode* constructForce(const char* id, CRootSceneNode* root) const;
    scene::ISceneNode* constructForce(SInstanceForce* instance, CRootSceneNode* root) const;

    // The light node of a light parameter whose URL names no light of this file.
    scene::ISceneNode* getExternalLightSceneNode(const boost::intrusive_ptr<video::CMaterial>& material,
                                                 std::uint16_t parameter, std::uint32_t element,
                                                 const char* url) const;
    scene::ISceneNode* getExternalLightSceneNode(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                                 std::uint16_t parameter, std::uint32_t element,
                                                 const char* url) const;

    // The engine's default factory, used where none is given.
    static CColladaFactory* const DefaultFactory;

private:
    void release();
    static void logIndexOutside(int index);

    CResFile* File;
    CColladaFactory* Factory;
};

} // namespace collada
} // namespace korin
