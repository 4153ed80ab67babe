/*
 * Builds the scene graph of a loaded Collada resource file and holds what the built scene shares.
 * constructScene has the factory make a root, then constructVisualScene and constructNode walk the
 * file's node records, check arrays and instance records against the file's regions before
 * following them, and hand new nodes to their parent. Meanwhile the root collects cameras, lights,
 * materials and images, and queues skins and light URLs that need the finished tree. onPostLoad
 * then aims cameras, updates positions and attaches skins and particles; resolveURLs comes after
 * it and binds lights to material parameters.
 */
#include "engine/collada/CColladaSceneNodes.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CMorphingMesh.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/collada/CSkinnedMesh.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/ISceneNodeAnimator.h"
#include "engine/collada/RecordCheck.h"
#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CColladaBillboardSceneNode.h"
#include "engine/scene/CSceneManager.h"

namespace korin {
namespace collada {

namespace {

// A null text reads as "", so callers can compare or copy the result without a null test of their
// own.
const char* text(const Text& t) { return t ? t.get() : ""; }

// The node types whose own bounding box computeBoundingBox takes over directly.
bool isColladaMesh(scene::E_SCENE_NODE_TYPE type)
{
    return type == scene::ESNT_COLLADA_MESH || type == scene::ESNT_COLLADA_SKIN_MESH ||
           type == scene::ESNT_COLLADA_MODULAR_SKIN_MESH;
}

void setTransformFrom(scene::ISceneNode& node, const SNode& record)
{
    node.setPosition(core::vector3d<float>(record.Position[0], record.Position[1], record.Position[2]));
    node.setRotation(core::quaternion(record.Rotation[0], record.Rotation[1], record.Rotation[2], record.Rotation[3]));
    node.setScale(core::vector3d<float>(record.Scale[0], record.Scale[1], record.Scale[2]));
}

} // namespace

// ---- scene node ----

CSceneNode::CSceneNode(const CColladaDatabase& database, SNode* record)
    : scene::CEmptySceneNode(-1), collada::IObject(database, record ? text(record->Id) : ""), Record(record)
{
    // Without a record, as for a root, the node keeps the name and transformation the empty scene
    // node starts with.
    if (!record)
        return;
    setName(text(record->Name));
    setTransformFrom(*this, *record);
}

const char* CSceneNode::getUID() const { return Record ? text(Record->Id) : ""; }

const char* CSceneNode::getScopeID() const { return Record ? text(Record->ScopeId) : ""; }

Text* CSceneNode::getUserProperty() const { return Record ? Record->UserProperty.get() : nullptr; }

const char* CSceneNode::getUserPropertyStr() const
{
    Text* property = getUserProperty();
    // Two things can be null here, the record's pointer to the text and the text itself; both give
    // null, not "" as the ids do.
    return property && *property ? property->get() : nullptr;
}

void CSceneNode::resetTransform(bool recursive)
{
    // Puts back the transformation stored in the file, losing whatever was set since. A node
    // without a record keeps its own but still passes the call on to its children.
    if (Record)
        setTransformFrom(*this, *Record);
    if (recursive)
            for (const ISceneNode& child : getChildren())
            const_cast<ISceneNode&>(child).resetTransform(true);
}

// Merges the boxes of mesh children and, by recursion, of plain Collada nodes; other children are
// skipped, and what hangs below a mesh node is not visited. With no mesh found it returns false
// and leaves `box` untouched, so the caller must test the result or have set the box before.
bool CSceneNode::computeBoundingBox(core::aabbox3d<float>& box) const
{
    bool taken = false;
    for (const ISceneNode& child : getChildren())
    {
        // This start value never reaches the result: either branch below overwrites it, or the
        // child is skipped.
        core::aabbox3d<float> childBox(-1, -1, -1, 1, 1, 1);
        const scene::E_SCENE_NODE_TYPE type = child.getType();
        if (isColladaMesh(type))
            childBox = child.getTransformedBoundingBox();
        else if (type != scene::ESNT_COLLADA_NODE ||
                 !dynamic_cast<const CSceneNode&>(child).computeBoundingBox(childBox))
            continue;
        // The first box replaces what the caller passed in, so old contents are not merged. Later
        // boxes need just their two extreme corners added: (0,0,0)-(1,1,1) joined with
        // (-2,0,0)-(0,3,1) gives (-2,0,0)-(1,3,1).
        if (!taken)
            box = childBox;
        else
        {
            box.addInternalPoint(childBox.MinEdge);
            box.addInternalPoint(childBox.MaxEdge);
        }
        taken = true;
    }
    return taken;
}

// ---- camera ----

CCameraSceneNode::CCameraSceneNode(const CColladaDatabase& database, SCamera& record)
    : scene::CCameraSceneNode(-1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 100)),
      Record(&record), Database(new CColladaDatabase(database))
{
    // UpAxis 0, 1 and 2 select X, Y and Z. Any other value, or a database without a root record,
    // leaves the up vector of the base class.
    if (SCollada* root = database.getRoot())
    {
        switch (root->UpAxis)
        {
        case 0:
            setUpVector(core::vector3d<float>(1, 0, 0));
            break;
        case 1:
            setUpVector(core::vector3d<float>(0, 1, 0));
            break;
        case 2:
            setUpVector(core::vector3d<float>(0, 0, 1));
            break;
        default:
            break;
        }
    }
    if (record.Projection != 0)
    {
        IsOrthogonal = true;
        setAspectRatio(record.AspectRatio);
        // The record gives the horizontal size, and dividing by the aspect ratio turns it into the
        // vertical one: 8 wide at a ratio of 2 gives 4.
        setMAG(record.HorizontalSize / record.AspectRatio);
    }
    else
    {
        // The record holds the horizontal angle in degrees and the camera takes the vertical one
        // in radians. The ratio applies to the tangent of the half angle, not to the angle: 90
        // degrees at a ratio of 1.5 gives tan 45 = 1, then 1 / 1.5 = 0.667, whose arctangent is
        // 33.7 degrees, so the result is 67.4 degrees or about 1.18 radians.
        setFOV(2.0f * std::atan(std::tan(record.HorizontalSize * 0.017453292f * 0.5f) / record.AspectRatio));
    }
    setNearValue(record.Near);
    setFarValue(record.Far);
}

CCameraSceneNode::~CCameraSceneNode()
{
    // Gives back the reference held on the target. The database is the camera's own copy, made in
    // the constructor, so it is deleted here.
    setTargetNode(nullptr);
    delete Database;
}

void CCameraSceneNode::setTargetNode(scene::ISceneNode* node)
{
    // The new node is grabbed before the old one is dropped: when both are the same node and this
    // is its last reference, the other order would free it before it is stored again.
    if (node)
        node->grab();
    if (TargetNode)
        TargetNode->drop();
    TargetNode = node;
}

bool CCameraSceneNode::onRegisterSceneNode()
{
    if (TargetNode)
    {
        // The target point is read again at each registration, so the camera follows a target node
        // that moves.
        setTarget(TargetNode->getAbsolutePosition());
        updateAbsolutePosition(false);
        // The relative rotation follows the direction to the target, read as Euler angles in
        // radians; it is not marked changed, since the view comes from position and target.
        // A target on the camera gives no direction: the rotation stays.
        const core::vector3d<float> toTarget = TargetNode->getAbsolutePosition() - getAbsolutePosition();
        if (toTarget != core::vector3d<float>(0, 0, 0))
            Rotation.set(toTarget.X, toTarget.Y, toTarget.Z);
    }
    else if (Record)
    {
        // Without a target node the camera looks along its own negative Z axis: a point 100 units
        // down that axis is taken through the absolute transformation and becomes the target.
        core::vector3d<float> ahead(0, 0, -100);
        getAbsoluteTransformation().transformVect(ahead);
        setTarget(ahead);
    }
    // Comes last, so that the base class works with the target set above and not with the one from
    // the previous registration.
    return scene::CCameraSceneNode::onRegisterSceneNode();
}

// ---- light ----

CLightSceneNode::CLightSceneNode(const CColladaDatabase& database, SLight& record)
    : scene::CLightSceneNode(false), collada::IObject(database, text(record.Id)), Record(&record)
{
    video::CLight* light = getLight().get();
    if (!light)
        return;
    // One factor scales all four channels, alpha included: an Intensity of 255 gives 1 and leaves
    // Color as stored, 51 gives a fifth of it.
    const float scale = record.Intensity / 255.0f;
    const video::SColorf colour(record.Color[0] * scale, record.Color[1] * scale, record.Color[2] * scale,
                                record.Color[3] * scale);
    light->setSpecularColor(colour);
    // Attenuation, then the spot's cone angle and falloff: read only when all lie inside the
    // file at a float's alignment.
    const std::uint64_t wanted = record.Kind == 2 ? 5 : 3;
    const CResFile* file = database.getResFile();
    const float* values = file && RecordCheck(file->getLoaded()).at(record.Parameters, wanted * sizeof(float))
                              ? record.Parameters.get()
                              : nullptr;
    switch (record.Kind)
    {
    case 0:
        light->setType(video::ELT_AMBIENT);
        light->setAmbientColor(colour);
        light->setDiffuseColor(video::SColorf(0, 0, 0, 0));
        // Takes back the specular colour set for every kind above, so that an ambient light adds
        // nothing but its ambient part.
        light->setSpecularColor(video::SColorf(0, 0, 0, 0));
        break;
    case 1:
    case 2:
        light->setType(record.Kind == 1 ? video::ELT_POINT : video::ELT_SPOT);
        light->setDiffuseColor(colour);
        // When the parameters could not be read the light keeps the attenuation it was made with;
        // its type and colours are still set.
        if (values)
            light->setAttenuation(core::vector3d<float>(values[0], values[1], values[2]));
        // Indices 3 and 4 may be read for Kind 2 alone: 5 floats (20 bytes) were checked for it,
        // but just 3 (12 bytes) for a point light.
        if (values && record.Kind == 2)
        {
            light->setOuterConeAngle(values[3]);
            light->setFalloff(values[4]);
        }
        break;
    case 3:
        light->setType(video::ELT_DIRECTIONAL);
        light->setDiffuseColor(colour);
        break;
    default:
        break;
    }
    doLightRecalc();
}

// ---- root ----

CRootSceneNode::CRootSceneNode(const CColladaDatabase& database) : CSceneNode(database, nullptr)
{
    // The base class was given a null record, so the id getters of CSceneNode return "" for a root
    // and resetTransform leaves its own transformation as it is.
    setAutomaticCulling(scene::EAC_OFF);
}

CRootSceneNode::~CRootSceneNode()
{
    // A camera aimed at a node above it holds a reference on that node while the node holds
    // the camera: the aim is given up first, or neither would ever be freed.
    for (CCameraSceneNode* camera : Cameras)
        camera->setTargetNode(nullptr);
    // Gives up the tree's references. Cameras and lights live on past this, because the two lists
    // below hold references of their own, so the loops that follow still work on valid nodes.
    removeAll();
    URLLinks.clear();
    IFLAnimations.clear();
    // Returns the references taken in addCamera and addLight. The materials and images need no
    // such loop, as their lists hold smart pointers.
    for (CCameraSceneNode* camera : Cameras)
        camera->drop();
    for (CLightSceneNode* light : Lights)
        light->drop();
    Lights.clear();
    Images.clear();
    Materials.clear();
    Cameras.clear();
    // A morphing mesh may outlive its scene (held by a caller): it forgets the scene instead of
    // taking itself off a list that is gone.
    for (CMorphingMesh* mesh : MorphingMeshes)
        mesh->forgetRoot();
    MorphingMeshes.clear();
}

void CRootSceneNode::addIFLAnimation(SAnimation* animation, boost::intrusive_ptr<video::CMaterial> material,
                                     std::uint16_t parameter)
{
    // One animation can drive several material parameters: each call appends a pair, and
    // setIFLAnimationValue later sets the texture on all of them.
    IFLAnimations[animation].push_back(CMaterialParameterInfo{std::move(material), parameter});
}

void CRootSceneNode::setIFLAnimationValue(SAnimation* animation, boost::intrusive_ptr<video::ITexture> texture)
{
    // Looking up an animation that nothing was bound to leaves an empty list in the map;
    // getIFLAnimationParameterCount still reports 0 for it.
    for (CMaterialParameterInfo& info : IFLAnimations[animation])
        if (info.Material)
            info.Material->setParameter(info.Parameter, 0, texture);
}

std::size_t CRootSceneNode::getIFLAnimationParameterCount(SAnimation* animation) const
{
    const auto found = IFLAnimations.find(animation);
    return found == IFLAnimations.end() ? 0 : found->second.size();
}

void CRootSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    CSceneNode::serializeAttributes(out, options);
    if (out)
        out->addString("Source", getUID(), true);
}


void CRootSceneNode::addCamera(CCameraSceneNode* camera)
{
    // `camera` must not be null. This reference is separate from the one the tree holds, so the
    // pointer in the list stays valid even if the camera is taken out of the tree.
    camera->grab();
    Cameras.push_back(camera);
}

void CRootSceneNode::addLight(CLightSceneNode* light)
{
    light->grab();
    Lights.push_back(light);
}

void CRootSceneNode::removeMorphingMesh(CMorphingMesh* mesh)
{
    // The list holds plain pointers without a reference, so a mesh has to leave it before it is
    // destroyed. A mesh that is not in the list is ignored.
    const auto found = std::find(MorphingMeshes.begin(), MorphingMeshes.end(), mesh);
    if (found != MorphingMeshes.end())
        MorphingMeshes.erase(found);
}

CMorphingMesh* CRootSceneNode::getMorphingMesh(const char* id) const
{
    for (CMorphingMesh* mesh : MorphingMeshes)
        if (id && std::strcmp(mesh->getId(), id) == 0)
            return mesh;
    return nullptr;
}

// Unlike the lookups of meshes, images, lights and materials in this class, this one ignores case:
// "Smoke" finds "smoke".
CParticleSystemSceneNode* CRootSceneNode::getParticleSystem(const char* uid) const
{
    for (CParticleSystemSceneNode* node : ParticleSystems)
        if (uid && strcasecmp(node->getUID(), uid) == 0)
            return node;
    return nullptr;
}

// Returns the image already made under this name, so that its users share one object, and
// constructs it on first request. A failed construction is not remembered, so the next request
// tries again.
boost::intrusive_ptr<CImage> CRootSceneNode::getImage(const char* name)
{
    for (const boost::intrusive_ptr<CImage>& image : Images)
        if (name && std::strcmp(image->getName(), name) == 0)
            return image;
    boost::intrusive_ptr<CImage> image = Database.isValid() ? Database.constructImage(name) : nullptr;
    if (image)
        Images.push_back(image);
    return image;
}

void CRootSceneNode::addURLToResolve(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                     std::uint16_t parameter, std::uint32_t element, const res::String& url)
{
    // Only the address of the URL is stored, so the string has to stay in place until resolveURLs
    // has run. The light it names may not be built yet, which is why the lookup waits.
    URLLinks.push_back(SURLLink{true, &url, renderer, nullptr, parameter, element});
}

void CRootSceneNode::addURLToResolve(const boost::intrusive_ptr<video::CMaterial>& material, std::uint16_t parameter,
                                     std::uint32_t element, const res::String& url)
{
    URLLinks.push_back(SURLLink{false, &url, nullptr, material, parameter, element});
}

void CRootSceneNode::resolveURLs()
{
    for (const SURLLink& link : URLLinks)
    {
        const char* url = link.URL->c_str();
        // A URL such as "#lamp1" is first looked up as "lamp1" among the lights of this scene. If
        // that fails, or there is no leading '#', the database is asked for an external light with
        // the whole URL.
        scene::ISceneNode* node = url[0] == '#' ? getLight(url + 1) : nullptr;
        if (!node)
            node = link.IsRenderer ? Database.getExternalLightSceneNode(link.Renderer, link.Parameter, link.Element, url)
                                   : Database.getExternalLightSceneNode(link.Material, link.Parameter, link.Element, url);
        // An external lookup hands back a general scene node, so its type is tested before the
        // cast.
        scene::CLightSceneNode* light = node && node->getType() == scene::ESNT_LIGHT
                                            ? static_cast<scene::CLightSceneNode*>(node)
                                            : nullptr;
        if (!light)
        {
            // The parameter stays as it was. The list is cleared after the loop, so a failed link
            // is not tried again.
            os::Printer::log("failed to resolve light parameter", ELL_ERROR);
            continue;
        }
        if (link.IsRenderer)
            link.Renderer->setParameter(link.Parameter, link.Element, light->getLight());
        else
            link.Material->setParameter(link.Parameter, link.Element, light->getLight());
    }
    URLLinks.clear();
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::hasMaterial(const char* id) const
{
    // Materials are matched by the text of their id, not by record address, so two records with
    // equal ids share the material made first.
    for (const SMaterialInfo& info : Materials)
        if (info.record && id && std::strcmp(text(info.record->Id), id) == 0)
            return info.material;
    return nullptr;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(SMaterial* record, video::IVideoDriver* driver)
{
    if (!record)
        return nullptr;
    boost::intrusive_ptr<video::CMaterial> material = hasMaterial(text(record->Id));
    // Without a driver nothing can be made, so the call turns into a plain lookup and gives null
    // for a material not built yet.
    return material || !driver ? material : addMaterial(record, driver);
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(const char* id, video::IVideoDriver* driver)
{
    boost::intrusive_ptr<video::CMaterial> material = hasMaterial(id);
    return material || !driver ? material : addMaterial(id, driver);
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::addMaterial(SMaterial* record, video::IVideoDriver* driver)
{
    // Does not look for an existing entry; getMaterial does that before it calls this. Calling it
    // twice for one record would list two materials, of which hasMaterial returns the first.
    boost::intrusive_ptr<video::CMaterial> material = Database.constructMaterial(driver, record, this);
    if (material)
        Materials.push_back(SMaterialInfo{record, material});
    return material;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::addMaterial(const char* id, video::IVideoDriver* driver)
{
    unsigned mask = 16;
    SMaterial* record = Database.isValid() ? static_cast<SMaterial*>(Database.find(id, mask)) : nullptr;
    return record ? addMaterial(record, driver) : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(std::uint32_t index) const
{
    // Counts the caller's index down while walking the list: for index 2 the first two entries are
    // passed and the third is returned. An index past the end gives null.
    for (const SMaterialInfo& info : Materials)
        if (index-- == 0)
            return info.material;
    return nullptr;
}

CLightSceneNode* CRootSceneNode::getLight(const char* uid) const
{
    for (CLightSceneNode* light : Lights)
        if (uid && std::strcmp(light->getUID(), uid) == 0)
            return light;
    return nullptr;
}

void CRootSceneNode::attachSkin(CSkinnedMesh* mesh)
{
    if (!mesh)
        return;
    // A skin can be met while the tree is still being built, before all its joints exist. Until
    // onPostLoad has finished it waits in the queue; after that it is attached at once.
    if (Loaded)
        mesh->attach(this);
    else
        SkinsToAttach.push_back(mesh);
}

// Must run when the tree is complete, since camera targets and skin joints are looked up in it.
// The order inside counts as well: absolute positions are updated before skins and particle
// systems attach, and Loaded is set after the queue is emptied, so attachSkin stops queuing only
// then.
void CRootSceneNode::onPostLoad()
{
    for (CCameraSceneNode* camera : Cameras)
    {
        SCamera* record = camera->getCameraRecord();
        // The URL's first character is skipped below, so "#target1" looks up "target1". A camera
        // with no target URL is passed over and goes on looking along its own axis.
        const char* url = record ? text(record->TargetUrl) : "";
        if (!url[0])
            continue;
        // The node the URL names, or none. The scene itself is no target: the reference the
        // camera would hold keeps the scene alive, so its release could never run.
        scene::ISceneNode* target = getSceneNodeFromUID(url + 1);
        camera->setTargetNode(target != this ? target : nullptr);
    }
    updateAbsolutePosition(true);
    for (const boost::intrusive_ptr<CSkinnedMesh>& skin : SkinsToAttach)
        skin->attach(this);
    SkinsToAttach.clear();
    // After the transformations, so that a deflector starts from where its node stands.
    for (CParticleSystemSceneNode* particles : ParticleSystems)
        particles->attach(this);
    // The result is not needed: in a scene without meshes Box just keeps its former value.
    computeBoundingBox(Box);
    Loaded = true;
    setFlags(EF_BOX_DIRTY, true);
}

} // namespace collada
} // namespace korin

namespace korin {
namespace collada {

// ---- factory ----

CRootSceneNode* CColladaFactory::createScene(CColladaDatabase* database) { return new CRootSceneNode(*database); }

scene::ISceneNode* CColladaFactory::createNode(CColladaDatabase* database, SNode* record)
{
    return new CSceneNode(*database, record);
}

scene::ISceneNode* CColladaFactory::createBillboard(const CColladaDatabase& database, SNode* record)
{
    return new CBillboardSceneNode(database, record);
}

CCameraSceneNode* CColladaFactory::createCameraNode(CColladaDatabase* database, SCamera* record)
{
    // The constructor takes the record by reference and reads it at once, so a null record has to
    // end here; constructCamera and constructLight pass the null on.
    return record ? new CCameraSceneNode(*database, *record) : nullptr;
}

CLightSceneNode* CColladaFactory::createLight(CColladaDatabase* database, SLight* record)
{
    return record ? new CLightSceneNode(*database, *record) : nullptr;
}

// ---- building scenes ----

namespace {

// Drops the first character whatever it is: "#node1" gives "node1". The test for an empty text
// keeps the pointer from stepping past the terminator.
const char* afterMark(const Text& url) { return url && url.get()[0] ? url.get() + 1 : ""; }

// Moves ownership of a new node to its parent: addChild takes a reference, then the creation
// reference is dropped. A null child is allowed, so the result of a failed construction can be
// passed straight in.
void adopt(scene::ISceneNode* parent, scene::ISceneNode* child)
{
    if (!child)
        return;
    parent->addChild(child);
    child->drop();
}

// The scene records are not walked by the load step: every array and instance record they
// point at is checked against the file's regions here before it is followed.
const res::File* regionsOf(const CColladaDatabase& database)
{
    // Null without a file, which the checks below treat just like a record outside the file. The
    // regions belong to the file, so the pointer must not outlive it.
    const CResFile* file = database.getResFile();
    return file ? &file->getLoaded() : nullptr;
}

// Has to succeed before a record array is looped over, because the loop trusts the array's count
// and address.
template <class T>
bool arrayInFile(const CColladaDatabase& database, const Library<T>& records)
{
    const res::File* regions = regionsOf(database);
    if (regions && RecordCheck(*regions).library(records))
        return true;
    os::Printer::log("scene records lie outside the resource file", ELL_ERROR);
    return false;
}

// The target URL of an instance record that names it by URL (a visual scene, camera, light or
// force), past its '#'. A file may place such a record at any offset, so it is copied out
// rather than read in place; "" (logged) when the record lies outside the file, "" when its
// text does.
template <class T>
const char* instanceUrl(const CColladaDatabase& database, const Ptr32<void>& instance)
{
    const res::File* regions = regionsOf(database);
    if (!regions || !RecordCheck(*regions).at(instance, sizeof(T)))
    {
        os::Printer::log("scene instance record lies outside the resource file", ELL_ERROR);
        return "";
    }
    T record;
    // The returned pointer leads into the file's text and not into this local copy, so it stays
    // valid after the return for as long as the file does.
    std::memcpy(&record, instance.get(), sizeof record);
    return RecordCheck(*regions).text(record.Url) ? afterMark(record.Url) : "";
}

// The texts and arrays an instance record names, each inside the file.
template <class T>
bool namesInFile(const RecordCheck& check, const T& record)
{
    // Serves record types whose only references are a URL and a material list. A type that names
    // more needs an overload of its own, as for geometry and emitters, or the rest would go
    // unchecked.
    return check.text(record.Url) && check.library(record.Materials);
}
bool namesInFile(const RecordCheck& check, const SInstanceGeometry& record)
{
    return check.text(record.ExternalFile) && check.text(record.Url) && check.library(record.Materials);
}
bool namesInFile(const RecordCheck& check, const SInstanceEmitter& record)
{
    return check.text(record.Url) && check.library(record.Materials) && check.library(record.Strings);
}
bool namesInFile(const RecordCheck&, const SInstanceModularSkin&) { return true; }
bool namesInFile(const RecordCheck& check, const SInstanceForce& record) { return check.text(record.Url); }

// Instance records read in place: refused unless whole, aligned and inside the file, with
// what they name.
template <class T>
T* instanceRecord(const CColladaDatabase& database, const Ptr32<void>& instance)
{
    const res::File* regions = regionsOf(database);
    // The address is read again as a pointer to T, so that the check covers the size and alignment
    // of T. The order of the test matters: namesInFile reads the record itself, so it may run only
    // after the record is known to lie inside the file.
    const Ptr32<T> typed{instance.Value};
    if (regions && RecordCheck(*regions).at(typed) && namesInFile(RecordCheck(*regions), *typed))
        return typed.get();
    os::Printer::log("scene instance record lies outside the resource file", ELL_ERROR);
    return nullptr;
}

} // namespace

namespace {

// Every visual scene the file's scene record names, built under the root, which then aims its
// cameras, places its nodes and binds its light parameters.
void buildScene(const CColladaDatabase& database, video::IVideoDriver* driver, CRootSceneNode* root)
{
    // The caller has made sure that there is a root record. All visual scenes go under the same
    // root, so the two closing calls run one time, after the last scene, when nodes and lights
    // from every scene can be found.
    SCollada* file = database.getRoot();
    if (arrayInFile(database, file->Scene))
        for (SSceneInstance& instance : file->Scene)
            if (instance.Type == 6 && instance.Instance)
                database.constructVisualScene(driver, instanceUrl<SInstanceVisualScene>(database, instance.Instance),
                                              root);
    root->onPostLoad();
    root->resolveURLs();
}

} // namespace

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver) const
{
    if (!getRoot())
        return nullptr;
    // The factory takes a pointer to a non-const database, so it gets a copy. That copy ends with
    // this function: what a factory makes must copy the database, not keep the pointer.
    CColladaDatabase self(*this);
    CColladaFactory* factory = Factory ? Factory : DefaultFactory;
    CRootSceneNode* root = factory->createScene(&self);
    if (root)
        buildScene(*this, driver, root);
    return root;
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, bool withAnimator) const
{
    CRootSceneNode* root = constructScene(driver);
    if (root && withAnimator)
        if (ISceneNodeAnimator* animator = constructAnimator())
        {
            // The root holds the animator from here on, so the creation reference is dropped.
            root->addAnimator(animator);
            animator->drop();
        }
    return root;
}

CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver, int index,
                                                       CRootSceneNode* root) const
{
    SCollada* file = getRoot();
    // The index is checked against the library before the record is fetched; an index out of range
    // gives null and leaves a passed root unchanged.
    return file && inLibrary(file->VisualScenes, index) ? constructVisualScene(driver, getVisualScene(index), root)
                                                        : nullptr;
}

CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver, const char* id,
                                                       CRootSceneNode* root) const
{
    return constructVisualScene(driver, getRoot() ? getVisualScene(id) : nullptr, root);
}

CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver, SVisualScene* scene,
                                                       CRootSceneNode* root) const
{
    // Adds the scene's top nodes to the given root, or to a new one that then belongs to the
    // caller. onPostLoad is not called here, since more scenes may follow under the same root;
    // until it runs, skins stay queued and cameras are not aimed.
    if (!scene)
        return nullptr;
    if (!root)
    {
        CColladaDatabase self(*this);
        root = (Factory ? Factory : DefaultFactory)->createScene(&self);
        if (!root)
            return nullptr;
    }
    // A name that does not end inside the file is left out.
    const res::File* regions = regionsOf(*this);
    // When several visual scenes share one root, each sets the name again and the last one stays.
    root->setName(regions && RecordCheck(*regions).text(scene->Name) ? text(scene->Name) : "");
    if (!arrayInFile(*this, scene->Nodes))
        return root;
    // A node that is refused comes back null and adopt skips it, so its siblings are still built.
    for (SNode& node : scene->Nodes)
        adopt(root, constructNode(driver, &node, root));
    return root;
}

namespace {

// The nesting of the node being built and the nodes a whole construction may still make: a
// hostile file may nest deeply or point a child array back at an ancestor's, which would recurse
// without end or make nodes without bound.
thread_local int ConstructDepth = 0;
// Counted per thread, so constructions on different threads do not use up each other's allowance.
thread_local int ConstructBudget = 0;
thread_local bool ConstructCut = false;
constexpr int MaxNodeDepth = 64;
// 1 << 18 is 262144 nodes.
constexpr int MaxNodesPerConstruction = 1 << 18;

struct SConstructLevel
{
    SConstructLevel()
    {
        // Only the outermost level refills the budget and rearms the log message; the nested
        // levels below it share both.
        if (ConstructDepth++ == 0)
        {
            ConstructBudget = MaxNodesPerConstruction;
            ConstructCut = false;
        }
    }
    // Runs on every way out of constructNode, so the depth is back at its old value after a
    // refused node too and the next outermost call starts from 0.
    ~SConstructLevel() { --ConstructDepth; }
    SConstructLevel(const SConstructLevel&) = delete;
    SConstructLevel& operator=(const SConstructLevel&) = delete;
};

} // namespace

// Builds one node, hangs the nodes of its instances under it and then recurses into its child
// records. The result carries its creation reference, which the callers here pass on through
// adopt; null means the record was refused or the factory made nothing.
scene::ISceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, SNode* record, CRootSceneNode* root) const
{
    // A count the file cannot hold is refused before anything is made for it.
    if (!record || !arrayInFile(*this, record->Instances) || !arrayInFile(*this, record->Children))
        return nullptr;
    // The node keeps its id, name, scope id and user property texts: they must end inside the
    // file (skins look their joints up by scope id).
    const res::File* regions = regionsOf(*this);
    const auto textsInFile = [&record](const RecordCheck& check) {
        // UserProperty points at a text pointer, not at the text, so the place it points to is
        // checked before it is dereferenced. A record without one passes.
        return check.text(record->Id) && check.text(record->Name) && check.text(record->ScopeId) &&
               (!record->UserProperty || (check.at(record->UserProperty) && check.text(*record->UserProperty)));
    };
    if (!regions || !textsInFile(RecordCheck(*regions)))
    {
        os::Printer::log("scene records lie outside the resource file", ELL_ERROR);
        return nullptr;
    }
    const SConstructLevel level;
    // Depth 64 is still built and depth 65 is refused. The depth is tested first, so a node
    // refused for its depth takes nothing from the budget.
    if (ConstructDepth > MaxNodeDepth || --ConstructBudget < 0)
    {
        // Logged one time per outermost call; a file that runs into the limit could otherwise
        // write a line for each remaining node.
        if (!ConstructCut)
            os::Printer::log("scene nodes nest too deeply or too many: the rest is not built", ELL_ERROR);
        ConstructCut = true;
        return nullptr;
    }
    CColladaDatabase self(*this);
    CColladaFactory* factory = Factory ? Factory : DefaultFactory;
    // The billboard node reads its block at every update: a block outside the file is refused
    // here and the node built as an ordinary one.
    bool billboard = record->Billboard.Value != 0;
    if (billboard && !RecordCheck(*regions).at(record->Billboard))
    {
        os::Printer::log("billboard block lies outside the resource file", ELL_ERROR);
        billboard = false;
    }
    scene::ISceneNode* node = billboard ? factory->createBillboard(self, record) : factory->createNode(&self, record);
    if (!node)
        return nullptr;
    for (SNodeInstance& instance : record->Instances)
    {
        if (!instance.Instance)
            continue;
        switch (instance.Type)
        {
        case ENIT_CAMERA:
            // The camera ends up with two holders: constructCamera has put it on the root's list
            // with a reference, and adopt turns the creation reference into the tree's. Lights
            // work the same way.
            adopt(node, constructCamera(instanceUrl<SInstanceCamera>(*this, instance.Instance), root));
            break;
        case ENIT_LIGHT:
            adopt(node, constructLight(instanceUrl<SInstanceLight>(*this, instance.Instance), root));
            break;
        case ENIT_CONTROLLER: {
            SInstanceController* controller = instanceRecord<SInstanceController>(*this, instance.Instance);
            // Leaves the switch, not the loop: a refused instance is skipped and the node's other
            // instances are still built.
            if (!controller)
                break;
            const boost::intrusive_ptr<IMesh> mesh = constructController(driver, controller, root, true);
            if (!mesh)
                break;
            // A controller does not have to yield a skinned mesh, so the kind of node is chosen by
            // the type of the mesh and not by the type of the instance.
            const bool skinned = mesh->getType() == EMT_SKINNED || mesh->getType() == EMT_MODULAR_SKINNED;
            scene::ISceneNode* child = skinned ? factory->createSkinNode(&self, mesh, record->UserProperty.get())
                                               : factory->createMeshNode(&self, mesh, record->UserProperty.get());
            if (child)
            {
                child->setRenderingLayer(controller->RenderingLayer);
                child->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
            }
            adopt(node, child);
            break;
        }
        case ENIT_GEOMETRY: {
            SInstanceGeometry* geometry = instanceRecord<SInstanceGeometry>(*this, instance.Instance);
            if (!geometry)
                break;
            const boost::intrusive_ptr<IMesh> mesh = constructGeometry(driver, geometry, root);
            scene::ISceneNode* child = mesh ? factory->createMeshNode(&self, mesh, record->UserProperty.get()) : nullptr;
            if (child)
                child->setRenderingLayer(geometry->RenderingLayer);
            adopt(node, child);
            break;
        }
        case ENIT_EMITTER: {
            SInstanceEmitter* emitter = instanceRecord<SInstanceEmitter>(*this, instance.Instance);
            if (!emitter)
                break;
            scene::ISceneNode* child = constructEmitter(emitter, driver, root);
            if (child)
            {
                child->setRenderingLayer(emitter->RenderingLayer);
                // The factory returns a general scene node, so init is called only if it really is
                // a particle system. This happens before the node joins the tree.
                if (CParticleSystemSceneNode* particles = dynamic_cast<CParticleSystemSceneNode*>(child))
                    particles->init();
            }
            adopt(node, child);
            break;
        }
        case ENIT_CORONAS:
            if (SInstanceCoronas* coronas = instanceRecord<SInstanceCoronas>(*this, instance.Instance))
                adopt(node, constructCoronas(coronas, driver, root));
            break;
        case ENIT_FORCE:
            if (SInstanceForce* force = instanceRecord<SInstanceForce>(*this, instance.Instance))
                adopt(node, constructForce(force, root));
            break;
        case ENIT_MODULAR_SKIN: {
            SInstanceModularSkin* skin = instanceRecord<SInstanceModularSkin>(*this, instance.Instance);
            if (!skin)
                break;
            const boost::intrusive_ptr<IMesh> mesh = constructModularSkin(skin, root);
            scene::ISceneNode* child =
                mesh ? factory->createModularSkinNode(&self, mesh, record->UserProperty.get()) : nullptr;
            if (child)
            {
                child->setRenderingLayer(skin->RenderingLayer);
                child->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
            }
            adopt(node, child);
            break;
        }
        default:
            break;
        }
    }
    // Set here for whatever node the factory returned, so the file's name, transformation and
    // visibility apply even if the node's own constructor does not read them.
    node->setName(text(record->Name));
    setTransformFrom(*node, *record);
    node->setVisible(record->Visible != 0);
    // The children follow after the instances, so a node's own cameras, lights and meshes come
    // before its child nodes in the list.
    for (SNode& child : record->Children)
        adopt(node, constructNode(driver, &child, root));
    return node;
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, const char* id) const
{
    return constructNode(driver, getRoot() ? getNode(id) : nullptr);
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, SNode* record) const
{
    // A single node still gets a root, because its cameras, lights and skins need one to register
    // with. The caller owns that root, and it is returned even if the node itself was refused, in
    // which case it is empty.
    if (!record || !getRoot())
        return nullptr;
    CColladaDatabase self(*this);
    CRootSceneNode* root = (Factory ? Factory : DefaultFactory)->createScene(&self);
    if (!root)
        return nullptr;
    adopt(root, constructNode(driver, record, root));
    root->onPostLoad();
    return root;
}

CCameraSceneNode* CColladaDatabase::constructCamera(SCamera* record, CRootSceneNode* root) const
{
    if (!record)
        return nullptr;
    CColladaDatabase self(*this);
    CCameraSceneNode* camera = (Factory ? Factory : DefaultFactory)->createCameraNode(&self, record);
    // Being on the root's list is what lets onPostLoad aim the camera at its target. Without a
    // root the caller gets a camera that is not aimed.
    if (camera && root)
        root->addCamera(camera);
    return camera;
}

CCameraSceneNode* CColladaDatabase::constructCamera(const char* id, CRootSceneNode* root) const
{
    return constructCamera(getRoot() ? getCamera(id) : nullptr, root);
}

CCameraSceneNode* CColladaDatabase::constructCamera(int index, CRootSceneNode* root) const
{
    SCollada* file = getRoot();
    // The index is tested before the record is fetched, so one out of range gives null and nothing
    // is added to the root.
    return file && inLibrary(file->Cameras, index) ? constructCamera(getCamera(index), root) : nullptr;
}

CCameraSceneNode* CColladaDatabase::constructCamera(SInstanceCamera*, CRootSceneNode*) const { return nullptr; }

CLightSceneNode* CColladaDatabase::constructLight(SLight* record, CRootSceneNode* root) const
{
    if (!record)
        return nullptr;
    CColladaDatabase self(*this);
    CLightSceneNode* light = (Factory ? Factory : DefaultFactory)->createLight(&self, record);
    // The root's list is where getLight searches, so a light has to be on it for resolveURLs to
    // bind it to a material by its id.
    if (light && root)
        root->addLight(light);
    return light;
}

CLightSceneNode* CColladaDatabase::constructLight(const char* id, CRootSceneNode* root) const
{
    return constructLight(getRoot() ? getLight(id) : nullptr, root);
}

CLightSceneNode* CColladaDatabase::constructLight(int index, CRootSceneNode* root) const
{
    SCollada* file = getRoot();
    return file && inLibrary(file->Lights, index) ? constructLight(getLight(index), root) : nullptr;
}

} // namespace collada
} // namespace korin
