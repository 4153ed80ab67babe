/*
 * Turns a type code or a type name into a scene node or an animator built with fixed default
 * arguments. The name overloads look the name up in a table and pass the resulting code to the
 * overload that holds the switch, where an unknown code ends in null. The manager and the cursor
 * control are handed on to the objects that take them. A new node is attached to the given parent
 * and a new animator to the given target, but the two factories differ in who owns the result
 * afterwards.
 */
#include "engine/scene/CDefaultSceneNodeFactory.h"

#include <cmath>
#include <cstring>

#include "engine/core/os.h"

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
#include "engine/scene/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/CSceneNodeAnimatorCameraMaya.h"
#include "engine/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/CSceneNodeAnimatorDelete.h"
#include "engine/scene/CSceneNodeAnimatorFlyCircle.h"
#include "engine/scene/CSceneNodeAnimatorFlyStraight.h"
#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/CSceneNodeAnimatorRotation.h"
#include "engine/scene/CSceneNodeAnimatorTexture.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "engine/scene/CSkyBoxSceneNode.h"
#include "engine/scene/CTextSceneNode.h"
#include "engine/scene/geometryCreator.h"

namespace korin {
namespace scene {

namespace {
// Position, normal and texture coordinates.
constexpr std::uint32_t DefaultVertexFormat = 0x60003;
// Number of names in SceneNodeAnimatorTypeNames without the closing null, 3 + 3 + 3 = 9. The
// lookups below bound their index by this constant and not by the null, so adding a name means
// raising it too.
constexpr unsigned int AnimatorTypeCount = 9;
} // namespace

// The position of a name is the numeric value of its type, because the lookups cast between index
// and E_SCENE_NODE_ANIMATOR_TYPE in both directions. Reordering names without the same change to
// the enumeration would pair them with the wrong types.
const char* const SceneNodeAnimatorTypeNames[] = {"flyCircle", "flyStraight", "followSpline",
                                                  "rotation",  "texture",     "deletion",
                                                  "collisionResponse", "cameraFPS", "cameraMaya",
                                                  nullptr};

// The raw manager and cursor pointers must stay valid while the factory is in use, since no
// reference is taken on them; the file system is kept alive by its intrusive pointer.
CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                                                   const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
    : Manager(manager), CursorControl(cursorControl), FileSystem(fileSystem)
{
    // An index passed to the getters is a position in this list, not an enumeration value: index 0
    // is the cube whatever number ESNT_CUBE has. Being listed does not mean being creatable, as
    // shadowVolume resolves to its type but addSceneNode answers null for it.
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
    // The text belongs to the entry in Types, so the pointer is good only while the factory lives
    // and the caller must not free it.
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
    // Comparing a std::string with a null character pointer is undefined, so a null name goes
    // straight to ESNT_UNKNOWN.
    if (name)
        for (const SSceneNodeTypePair& pair : Types)
            if (pair.Name == name)
                return pair.Type;
    return ESNT_UNKNOWN;
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(const char* typeName, ISceneNode* parent)
{
    // An unlisted or null name becomes ESNT_UNKNOWN, which the switch sends to its default branch,
    // so the result is null and the parent is left untouched.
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
        // The three camera types share this node and differ only in the animator added below; the
        // plain camera gets none.
        CCameraSceneNode* camera =
            new CCameraSceneNode(-1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 100), false);
        // Creating a camera has a side effect: it is made the manager's active camera at once,
        // before its animator and parent are attached.
        if (Manager)
            Manager->setActiveCamera(camera);
        ISceneNodeAnimator* animator = nullptr;
        if (type == ESNT_CAMERA_FPS)
            animator = new CSceneNodeAnimatorCameraFPS(CursorControl, 100.f, 500.f, 0.f, nullptr, 0, false);
        else if (type == ESNT_CAMERA_MAYA)
            animator = new CSceneNodeAnimatorCameraMaya(CursorControl, -1500.f, 200.f, 1500.f);
        if (animator)
        {
            camera->addAnimator(animator);
            // The camera holds the animator through addAnimator, so the reference from new is
            // given up here; keeping it would leak the animator.
            animator->drop();
        }
        node = camera;
        break;
    }
    case ESNT_TERRAIN:
        node = new CTerrainSceneNode(FileSystem.get(), -1, 4, 17, ETPS_17, core::vector3d<float>(0, 0, 0),
                                     core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1));
        break;
    default:
        // Shadow volumes are not made here; unknown codes neither.
        return nullptr;
    }
    // With a parent, the parent keeps the node alive and the creation reference is released, so
    // the caller gets a borrowed pointer and must not drop it. Without a parent that reference
    // passes to the caller.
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
    // Unlike the node factory, this one shares ownership of the cursor control. The destructor
    // gives the reference back under the same null test, so the two must change together.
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
    // The index is the type value itself: 3 gives the type named rotation, while 9 is past the
    // table and gives ESNAT_UNKNOWN.
    return index < AnimatorTypeCount ? static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(index) : ESNAT_UNKNOWN;
}

const char* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(unsigned int index) const
{
    return index < AnimatorTypeCount ? SceneNodeAnimatorTypeNames[index] : nullptr;
}

const char* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const
{
    // Rejects codes on both sides of the table, so ESNAT_UNKNOWN or a stray cast value gives null
    // instead of an out-of-range read.
    return type >= 0 && static_cast<unsigned int>(type) < AnimatorTypeCount ? SceneNodeAnimatorTypeNames[type] : nullptr;
}

E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getTypeFromName(const char* name) const
{
    // strcmp cannot take null, so a null name skips the loop, and the loop ends before the closing
    // null of the table.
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

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                                             ISceneNode* target)
{
    // Read once, so the animators that take a time are given the same moment the deletion time is
    // counted from.
    const std::uint32_t now = os::Timer::getTime();
    ISceneNodeAnimator* animator = nullptr;
    switch (type)
    {
    case ESNAT_FLY_CIRCLE:
        animator = new CSceneNodeAnimatorFlyCircle(now, core::vector3d<float>(0, 0, 0), 10.f, 0.001f,
                                                   core::vector3d<float>(0, 1, 0));
        break;
    case ESNAT_FLY_STRAIGHT:
        animator = new CSceneNodeAnimatorFlyStraight(core::vector3d<float>(0, 0, 0),
                                                     core::vector3d<float>(100, 100, 100), 10000, true, now);
        break;
    case ESNAT_FOLLOW_SPLINE:
        animator = new CSceneNodeAnimatorFollowSpline(
            0, {core::vector3d<float>(0, 0, 0), core::vector3d<float>(10, 5, 10)}, 1.f, 0.5f);
        break;
    case ESNAT_ROTATION:
        // A turn of 0.3 radians about X.
        animator = new CSceneNodeAnimatorRotation(now, core::quaternion(std::sin(0.15f), 0, 0, std::cos(0.15f)));
        break;
    case ESNAT_TEXTURE:
        animator = new CSceneNodeAnimatorTexture({}, 250, true, now);
        break;
    case ESNAT_DELETION:
        // The deadline is absolute, not a delay: with the timer at 12000 the animator is given
        // 17000.
        animator = new CSceneNodeAnimatorDelete(Manager, now + 5000);
        break;
    case ESNAT_COLLISION_RESPONSE:
        // The one case that passes the target to the constructor as well as attaching to it below;
        // the target may be null here.
        animator = new CSceneNodeAnimatorCollisionResponse(Manager, nullptr, target, core::vector3d<float>(30, 60, 30),
                                                           core::vector3d<float>(0, -100, 0),
                                                           core::vector3d<float>(0, 0, 0), 0.0005f);
        break;
    case ESNAT_CAMERA_FPS:
        // The arguments of both camera animators match those in
        // CDefaultSceneNodeFactory::addSceneNode, so a camera behaves the same whichever factory
        // equips it; change them in both places.
        animator = new CSceneNodeAnimatorCameraFPS(CursorControl, 100.f, 500.f, 0.f, nullptr, 0, false);
        break;
    case ESNAT_CAMERA_MAYA:
        animator = new CSceneNodeAnimatorCameraMaya(CursorControl, -1500.f, 200.f, 1500.f);
        break;
    default:
        return nullptr;
    }
    // There is no drop after attaching, unlike in addSceneNode: the creation reference goes to the
    // caller with or without a target, and the caller has to release it.
    if (target)
        target->addAnimator(animator);
    return animator;
}

} // namespace scene
} // namespace korin
