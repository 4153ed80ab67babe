#pragma once
// The factory through which Collada resources become engine objects. A game installs its own
// subclass to build some of them differently.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/SBufferConfig.h"
#include "engine/core/processBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"

namespace korin {
namespace video {
class IVideoDriver;
}

namespace scene {
class ISceneNode;
}

namespace collada {

struct SEffect;
struct SMaterial;
class CCameraSceneNode;
class CLightSceneNode;
class CSceneNodeAnimator;
class IMesh;

// One effect of a renderer under construction with the handle of the file it lies in.
struct SEffectEntry
{
    CColladaDatabase Database;
    SEffect* Effect;
};
// The list lives only while one renderer is built: it takes its room from the process buffer
// heap, with the heap's excess enabled for as long as it lives.
typedef std::vector<SEffectEntry, core::SProcessBufferAllocator<SEffectEntry>> SEffectList;

class CColladaFactory
{
public:
    // The factory has no state of its own: a game derives from it and keeps its instance (a
    // static one, as the default factory is) for as long as handles use it.
    CColladaFactory() = default;
    virtual ~CColladaFactory() = default;

    // The operations follow one another in the order of the factory's slots.

    // The animator of a file's clip library (one reference for the caller).
    virtual CSceneNodeAnimator* createAnimator(CColladaDatabase* database, SLibraryAnimationClips* clips);
    virtual CLightSceneNode* createLight(CColladaDatabase* database, SLight* record);
    // Effects built into the same renderer after the first; none by default.
    virtual void getAdditionalEffects(CColladaDatabase* database, SEffect* effect, SEffectList& list);
    // The name a renderer of the effect gets (the effect id by default): every file using
    // the same name shares one renderer.
    virtual const char* getEffectName(CColladaDatabase* database, const char* effectId, const char* contextName);
    // The renderer of an effect record alone, with no name to share it by: none by default (a
    // game's factory may answer here; materials are built through the named one below).
    virtual boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(CColladaDatabase* database,
                                                                                  video::IVideoDriver* driver,
                                                                                  SEffect* effect,
                                                                                  CRootSceneNode* root);
    // The renderer of an effect: an existing one of its name, else a new one; the pink
    // wire-frame renderer for a missing record.
    virtual boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(CColladaDatabase* database,
                                                                                  video::IVideoDriver* driver,
                                                                                  SEffect* effect, const char* effectId,
                                                                                  const char* contextName,
                                                                                  CRootSceneNode* root);
    // The material the root already holds for the record, else a material of the record's
    // renderer (named with the record's effect file as context) with the record's values.
    virtual boost::intrusive_ptr<video::CMaterial> createMaterial(CColladaDatabase* database, video::IVideoDriver* driver,
                                                                  SMaterial* material, CRootSceneNode* root);
    // The attribute map of an instance material for one buffer of a mesh: the one the record
    // caches unless forced, else a new one (cached when the record has none). Null on a driver
    // without vertex bindings (the null driver).
    virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    createMaterialVertexAttributeMap(CColladaDatabase* database, SInstanceMaterial* instance,
                                     const boost::intrusive_ptr<IMesh>& mesh,
                                     const boost::intrusive_ptr<video::CMaterial>& material, std::uint32_t meshBuffer,
                                     bool force);
    // Meshes (a new mesh with one reference, or null) and their buffers' configurations.
    virtual SBufferConfig getVertexBufferConfig(CColladaDatabase* database, SGeometry* geometry);
    virtual SBufferConfig getIndexBufferConfig(CColladaDatabase* database, SGeometry* geometry);
    virtual bool isSharingMeshBuffers(CColladaDatabase* database, SGeometry* geometry);
    virtual boost::intrusive_ptr<IMesh> createGeometry(CColladaDatabase* database, video::IVideoDriver* driver,
                                                       SGeometry* geometry);
    virtual boost::intrusive_ptr<IMesh> createMorph(CColladaDatabase* database, video::IVideoDriver* driver,
                                                    SController* controller, CRootSceneNode* root);
    // The nodes of a scene (one reference for the caller each).
    virtual scene::ISceneNode* createNode(CColladaDatabase* database, SNode* record);
    // The node of a record that has a billboard block: it turns towards the camera.
    virtual scene::ISceneNode* createBillboard(const CColladaDatabase& database, SNode* record);
    virtual CCameraSceneNode* createCameraNode(CColladaDatabase* database, SCamera* record);
    // The nodes that draw a mesh; the user property is not used.
    virtual scene::ISceneNode* createMeshNode(CColladaDatabase* database, const boost::intrusive_ptr<IMesh>& mesh,
                                              Text* userProperty);
    virtual scene::ISceneNode* createSkinNode(CColladaDatabase* database, const boost::intrusive_ptr<IMesh>& mesh,
                                              Text* userProperty);
    virtual scene::ISceneNode* createModularSkinNode(CColladaDatabase* database,
                                                     const boost::intrusive_ptr<IMesh>& mesh, Text* userProperty);
    virtual CRootSceneNode* createScene(CColladaDatabase* database);
    virtual boost::intrusive_ptr<IMesh> createSkin(CColladaDatabase* database, video::IVideoDriver* driver,
                                                   SController* controller, CRootSceneNode* root);
    virtual boost::intrusive_ptr<IMesh> createModularSkin(CColladaDatabase* database, SInstanceModularSkin* instance,
                                                          CRootSceneNode* root);
    // A corona node of the record (its material comes from the instance afterwards).
    virtual scene::ISceneNode* createCoronas(CColladaDatabase* database, video::IVideoDriver* driver,
                                             SCoronas* record, CRootSceneNode* root);
    // The particle-system node of an emitter record: billboards, or a mesh drawn per particle;
    // the node without a particle system for other render types and shapes.
    virtual scene::ISceneNode* createParticleSystem(CColladaDatabase* database, video::IVideoDriver* driver,
                                                    SEmitter* emitter, res::vector<res::String>* strings,
                                                    CRootSceneNode* root);
    // Force nodes at the identity, their values copied from the record's block.
    virtual scene::ISceneNode* createParticleSystemGravityForce(CColladaDatabase* database, SForce* force);
    virtual scene::ISceneNode* createParticleSystemWindForce(CColladaDatabase* database, SForce* force);
    virtual scene::ISceneNode* createParticleSystemDeflectorForce(CColladaDatabase* database, SForce* force);
    // The light node a light parameter's URL names outside its file (by default the node of
    // that UID in the device's scene, when it is a light).
    virtual scene::ISceneNode* getExternalLightSceneNode(CColladaDatabase* database,
                                                         const boost::intrusive_ptr<video::CMaterial>& material,
                                                         std::uint16_t parameter, std::uint32_t element,
                                                         const char* url);
    virtual scene::ISceneNode* getExternalLightSceneNode(CColladaDatabase* database,
                                                         const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                                         std::uint16_t parameter, std::uint32_t element,
                                                         const char* url);
};

// Builds one renderer named `name` from the effects, with the profile the driver draws with;
// null for a driver without one.
boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(CColladaDatabase* database,
                                                                      video::IVideoDriver* driver, const char* name,
                                                                      const SEffectList& effects, CRootSceneNode* root);
// Sets a renderer parameter's default value from an effect parameter.
bool setMaterialParameter(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer, unsigned short parameter,
                          SNewParam& value, CRootSceneNode* root);
boost::intrusive_ptr<video::CMaterial> createMaterial(CColladaDatabase* database, video::IVideoDriver* driver,
                                                      const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                                      SMaterial& record, CRootSceneNode* root);
// The light node of the device's scene whose UID is the URL after its '#' (the whole URL
// without one); null when there is none or it is no light.
scene::ISceneNode* getExternalLightSceneNodeDefault(const char* url);
// The name used in messages for a file parameter type; "unknown" outside the table.
const char* getParameterString(int type);

} // namespace collada
} // namespace korin
