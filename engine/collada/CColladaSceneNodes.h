#pragma once
// Scene nodes made from the node, camera and light records of a resource file, and the root of
// a scene built from a file. Each keeps the file loaded through its copy of the database handle.

#include <list>
#include <map>
#include <vector>

#include "engine/collada/CCameraSceneNode.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CLightSceneNode.h"

namespace korin {
namespace collada {

// The common part of objects built from a file.
class IObject
{
public:
    explicit IObject(const CColladaDatabase& database, const char* uid = "") : Database(database), UID(uid ? uid : "") {}
    virtual ~IObject() = default;
    const CColladaDatabase& getDatabase() const { return Database; }

protected:
    CColladaDatabase Database;
    const char* UID;
};

class CSceneNode : public scene::CEmptySceneNode, public collada::IObject
{
public:
    CSceneNode(const CColladaDatabase& database, SNode* record);

    const char* getUID() const override;
    const char* getScopeID() const override;
    const char* getUserPropertyStr() const override;
    // The node's user-property record, null without one; the by-name look-up stays the node's.
    using ISceneNode::getUserProperty;
    Text* getUserProperty() const;
    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_NODE; }
    void resetTransform(bool recursive) override;
    // The union of the world boxes of the meshes below; false, the box untouched, when none.
    bool computeBoundingBox(core::aabbox3d<float>& box) const;

protected:
    ~CSceneNode() override = default;
    SNode* Record;
};

class CLightSceneNode : public scene::CLightSceneNode, public collada::IObject
{
public:
    CLightSceneNode(const CColladaDatabase& database, SLight& record);
    const char* getUID() const override { return UID; }
    SLight* getLightID() const { return Record; }

protected:
    ~CLightSceneNode() override = default;
    SLight* Record;
};

// An image record as an object: its texture (one reference) and the record.
class CImage : public IReferenceCounted, public IObject
{
public:
    CImage(const CColladaDatabase& database, SImage& record);
    ~CImage() override;
    const boost::intrusive_ptr<video::ITexture>& getTexture() const { return Texture; }
    SImage* getRecord() const { return Record; }
    const char* getName() const { return UID; }

private:
    boost::intrusive_ptr<video::ITexture> Texture;
    SImage* Record;
};

class CMorphingMesh;
class CParticleSystemSceneNode;
class CSkinnedMesh;

class CRootSceneNode : public CSceneNode
{
public:
    explicit CRootSceneNode(const CColladaDatabase& database);

    // The scene keeps one reference on each camera and light it lists, so that a node taken
    // out of the tree leaves no dangling entry; they are released with the scene.
    void addCamera(CCameraSceneNode* camera);
    void addLight(CLightSceneNode* light);
    void addMorphingMesh(CMorphingMesh* mesh) { MorphingMeshes.push_back(mesh); }
    void removeMorphingMesh(CMorphingMesh* mesh);
    // Binds the skin to this scene at once when it is loaded, else when loading ends (its joints
    // may not exist yet).
    void attachSkin(CSkinnedMesh* mesh);
    // The first morphing mesh of that id (exact), null when none.
    CMorphingMesh* getMorphingMesh(const char* id) const;
    // Particle systems are listed, not held.
    void addParticleSystem(CParticleSystemSceneNode* node) { ParticleSystems.push_back(node); }
    // The first particle system of that UID, ignoring case; null when none.
    CParticleSystemSceneNode* getParticleSystem(const char* uid) const;
    // The first image of that name, else one made from the record of that id (and kept).
    boost::intrusive_ptr<CImage> getImage(const char* name);
    // Light parameters bound once every node of the scene exists.
    void addURLToResolve(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer, std::uint16_t parameter,
                         std::uint32_t element, const res::String& url);
    void addURLToResolve(const boost::intrusive_ptr<video::CMaterial>& material, std::uint16_t parameter,
                         std::uint32_t element, const res::String& url);
    std::size_t getURLToResolveCount() const { return URLLinks.size(); }

    boost::intrusive_ptr<video::CMaterial> hasMaterial(const char* id) const;
    boost::intrusive_ptr<video::CMaterial> getMaterial(SMaterial* record, video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> getMaterial(const char* id, video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> addMaterial(SMaterial* record, video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> addMaterial(const char* id, video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    std::uint32_t getMaterialCount() const override { return static_cast<std::uint32_t>(Materials.size()); }
    // The scene's materials live as long as the scene: nothing is removed.
    void removeMaterial(const boost::intrusive_ptr<video::CMaterial>&) {}

    // Image-list textures: a material parameter registered under an image-list animation
    // takes (as its element 0) every texture given to that animation afterwards.
    void addIFLAnimation(SAnimation* animation, boost::intrusive_ptr<video::CMaterial> material,
                         std::uint16_t parameter);
    void setIFLAnimationValue(SAnimation* animation, boost::intrusive_ptr<video::ITexture> texture);
    // The parameters registered under the animation (none when it has no entry).
    std::size_t getIFLAnimationParameterCount(SAnimation* animation) const;

    // The scene node's attributes, then "Source": the resource file's name. Reading back takes
    // the scene node's attributes only (the base's deserializeAttributes).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    CLightSceneNode* getLight(const char* uid) const;

    // The resource file's name; null without a file.
    const char* getUID() const override { return Database.getFileName(); }
    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_ROOT; }
    // Registers nothing of its own; its children register.
    bool onRegisterSceneNode() override { return true; }

    // After the nodes are built: cameras find their targets, transforms and the box are made.
    void onPostLoad();
    // Binds every collected light parameter to its light node (of this scene first, else the
    // factory's), then forgets the links; one that names no light is logged and left.
    void resolveURLs();
    bool isLoaded() const { return Loaded; }

protected:
    ~CRootSceneNode() override;

private:
    struct SMaterialInfo
    {
        SMaterial* record;
        boost::intrusive_ptr<video::CMaterial> material;
    };
    std::list<CCameraSceneNode*> Cameras;
    std::list<SMaterialInfo> Materials;
    std::list<CLightSceneNode*> Lights;
    std::list<CMorphingMesh*> MorphingMeshes;
    std::list<CParticleSystemSceneNode*> ParticleSystems;
    std::vector<boost::intrusive_ptr<CSkinnedMesh>> SkinsToAttach;
    std::list<boost::intrusive_ptr<CImage>> Images;
    struct SURLLink
    {
        bool IsRenderer;
        const res::String* URL;
        boost::intrusive_ptr<video::CMaterialRenderer> Renderer;
        boost::intrusive_ptr<video::CMaterial> Material;
        std::uint16_t Parameter;
        std::uint32_t Element;
    };
    std::list<SURLLink> URLLinks;
    struct CMaterialParameterInfo
    {
        boost::intrusive_ptr<video::CMaterial> Material;
        std::uint16_t Parameter;
    };
    std::map<SAnimation*, std::vector<CMaterialParameterInfo>> IFLAnimations;
    bool Loaded = false;
};

} // namespace collada
} // namespace korin
