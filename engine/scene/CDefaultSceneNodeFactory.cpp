#include "engine/scene/CDefaultSceneNodeFactory.h"

#include <cstring>

#include "engine/gui/ICursorControl.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CDummyTransformationSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CParticleSystemSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSkyBoxSceneNode.h"
#include "engine/scene/CTextSceneNode.h"
#include "engine/scene/geometryCreator.h"

namespace korin {
namespace scene {

namespace {
// Position, normal and texture coordinates.
constexpr std::uint32_t DefaultVertexFormat = 0x60003;
constexpr unsigned int AnimatorTypeCount = 9;
} // namespace

const char* const SceneNodeAnimatorTypeNames[] = {"flyCircle", "flyStraight", "followSpline",
                                                  "rotation",  "texture",     "deletion",
                                                  "collisionResponse", "cameraFPS", "cameraMaya",
                                                  nullptr};

CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                                                   const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
    : Manager(manager), CursorControl(cursorControl), FileSystem(fileSystem)
{
    Types = {{ESNT_CUBE, "cube"},
             {ESNT_SPHERE, "sphere"},
             {ESNT_TEXT, "text"},
             {ESNT_TERRAIN, "terrain"},
             {ESNT_SKY_BOX, "skyBox"},
             {ESNT_SHADOW_VOLUME, "shadowVolume"},
             {ESNT_MESH, "mesh"},
             {ESNT_LIGHT, "light"},
             {ESNT_EMPTY, "empty"},
             {ESNT_DUMMY_TRANSFORMATION, "dummyTransformation"},
             {ESNT_CAMERA, "camera"},
             {ESNT_BILLBOARD, "billBoard"},
             {ESNT_ANIMATED_MESH, "animatedMesh"},
             {ESNT_PARTICLE_SYSTEM, "particleSystem"},
             {ESNT_CAMERA_MAYA, "cameraMaya"},
             {ESNT_CAMERA_FPS, "cameraFPS"}};
}

E_SCENE_NODE_TYPE CDefaultSceneNodeFactory::getCreateableSceneNodeType(unsigned int index) const
{
    return index < Types.size() ? Types[index].Type : ESNT_UNKNOWN;
}

const char* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(unsigned int index) const
{
    return index < Types.size() ? Types[index].Name.c_str() : nullptr;
}

const char* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const
{
    for (const SSceneNodeTypePair& pair : Types)
        if (pair.Type == type)
            return pair.Name.c_str();
    return nullptr;
}

E_SCENE_NODE_TYPE CDefaultSceneNodeFactory::getTypeFromName(const char* name) const
{
    if (name)
        for (const SSceneNodeTypePair& pair : Types)
            if (pair.Name == name)
                return pair.Type;
    return ESNT_UNKNOWN;
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(const char* typeName, ISceneNode* parent)
{
    return addSceneNode(getTypeFromName(typeName), parent);
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent)
{
    video::IVideoDriver* driver = Manager ? Manager->getVideoDriver() : nullptr;
    ISceneNode* node = nullptr;
    switch (type)
    {
    case ESNT_CUBE:
        node = new CMeshSceneNode(createCubeMesh(DefaultVertexFormat, driver, 1.f), -1);
        break;
    case ESNT_SPHERE:
        node = new CMeshSceneNode(createSphereMesh(DefaultVertexFormat, driver, 5.f, 16, 16), -1);
        break;
    case ESNT_TEXT:
        node = new CTextSceneNode(-1, nullptr, Manager ? Manager->getSceneCollisionManager() : nullptr,
                                  core::vector3d<float>(0, 0, 0), L"example", video::SColor(100, 255, 255, 255));
        break;
    case ESNT_SKY_BOX:
        node = new CSkyBoxSceneNode(driver, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1);
        break;
    case ESNT_MESH:
        node = new CMeshSceneNode(nullptr, -1);
        break;
    case ESNT_LIGHT:
        node = new CLightSceneNode(true);
        break;
    case ESNT_EMPTY:
        node = new CEmptySceneNode(-1);
        break;
    case ESNT_DUMMY_TRANSFORMATION:
        node = new CDummyTransformationSceneNode(-1);
        break;
    case ESNT_BILLBOARD:
        node = new CBillboardSceneNode(driver, -1, core::vector3d<float>(0, 0, 0), core::dimension2d<float>(0, 0),
                                       video::SColor(0xFFFFFFFF), video::SColor(0xFFFFFFFF));
        break;
    case ESNT_ANIMATED_MESH:
        node = new CAnimatedMeshSceneNode(nullptr, -1);
        break;
    case ESNT_PARTICLE_SYSTEM:
        node = new CParticleSystemSceneNode(true, -1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 0),
                                            core::vector3d<float>(1, 1, 1));
        break;
    case ESNT_CAMERA:
    case ESNT_CAMERA_MAYA:
    case ESNT_CAMERA_FPS:
    {
        // The Maya and first-person camera animators are not built yet: those types give a plain
        // camera, still made the active one.
        CCameraSceneNode* camera =
            new CCameraSceneNode(-1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 100), false);
        if (Manager)
            Manager->setActiveCamera(camera);
        node = camera;
        break;
    }
    default:
        // Terrain and shadow volumes are not made here; unknown codes neither.
        return nullptr;
    }
    if (parent)
    {
        parent->addChild(node);
        node->drop();
    }
    return node;
}

CDefaultSceneNodeAnimatorFactory::CDefaultSceneNodeAnimatorFactory(CSceneManager* manager,
                                                                   gui::ICursorControl* cursorControl)
    : Manager(manager), CursorControl(cursorControl)
{
    if (CursorControl)
        CursorControl->grab();
}

CDefaultSceneNodeAnimatorFactory::~CDefaultSceneNodeAnimatorFactory()
{
    if (CursorControl)
        CursorControl->drop();
}

unsigned int CDefaultSceneNodeAnimatorFactory::getCreatableSceneNodeAnimatorTypeCount() const
{
    return AnimatorTypeCount;
}

E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorType(unsigned int index) const
{
    return index < AnimatorTypeCount ? static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(index) : ESNAT_UNKNOWN;
}

const char* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(unsigned int index) const
{
    return index < AnimatorTypeCount ? SceneNodeAnimatorTypeNames[index] : nullptr;
}

const char* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const
{
    return type >= 0 && static_cast<unsigned int>(type) < AnimatorTypeCount ? SceneNodeAnimatorTypeNames[type] : nullptr;
}

E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getTypeFromName(const char* name) const
{
    if (name)
        for (unsigned int i = 0; i < AnimatorTypeCount; ++i)
            if (std::strcmp(SceneNodeAnimatorTypeNames[i], name) == 0)
                return static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(i);
    return ESNAT_UNKNOWN;
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(const char* typeName, ISceneNode* target)
{
    return createSceneNodeAnimator(getTypeFromName(typeName), target);
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE, ISceneNode*)
{
    // None of the standard animator classes exists in this engine yet.
    return nullptr;
}

} // namespace scene
} // namespace korin
