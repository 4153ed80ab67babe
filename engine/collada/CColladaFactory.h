#pragma once
// The factory through which Collada resources become engine objects. A game installs its own
// subclass to build some of them differently.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/IReferenceCounted.h"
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

// One effect of a renderer under construction with the handle of the file it lies in.
struct SEffectEntry
{
    CColladaDatabase Database;
    SEffect* Effect;
};
typedef std::vector<SEffectEntry> SEffectList;

class CColladaFactory : public IReferenceCounted
{
public:
    CColladaFactory() = default;

    // The name a renderer of the effect gets (the effect id by default): every file using
    // the same name shares one renderer.
    virtual const char* getEffectName(CColladaDatabase* database, const char* effectId, const char* contextName);
    // Effects built into the same renderer after the first; none by default.
    virtual void getAdditionalEffects(CColladaDatabase* database, SEffect* effect, SEffectList& list);
    // The renderer of an effect: an existing one of its name, else a new one; the pink
    // wire-frame renderer for a missing record.
    virtual boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(CColladaDatabase* database,
                                                                                  video::IVideoDriver* driver,
                                                                                  SEffect* effect, const char* effectId,
                                                                                  const char* contextName,
                                                                                  CRootSceneNode* root);
    // A material of the record's renderer with the record's values.
    virtual boost::intrusive_ptr<video::CMaterial> createMaterial(CColladaDatabase* database, video::IVideoDriver* driver,
                                                                  SMaterial* material, CRootSceneNode* root);

    // The nodes of a scene (one reference for the caller each).
    virtual CRootSceneNode* createScene(CColladaDatabase* database);
    virtual scene::ISceneNode* createNode(CColladaDatabase* database, SNode* record);
    virtual CCameraSceneNode* createCameraNode(CColladaDatabase* database, SCamera* record);
    virtual CLightSceneNode* createLight(CColladaDatabase* database, SLight* record);

protected:
    ~CColladaFactory() override = default;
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
// The name used in messages for a file parameter type; "unknown" outside the table.
const char* getParameterString(int type);

} // namespace collada
} // namespace korin
