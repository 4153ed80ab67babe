// A level object's two set-up phases: Load takes the level record over and makes the 3D
// object; Initialize runs once every object of the level exists. Also the object's 3D object
// from the world's pools, its base animation and its animation scripts.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/multiplayer/Comms.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectAnimOwner.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/Structs.h"
#include "game/objects/Weapon.h"
#include "engine/scene/ISceneNode.h"
#include "game/characters/Character.h"
#include "game/world/AnimScript.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

constexpr float k_pi = 3.14159265358979f;
// Pooled instances of a resource: weapons and the like (more while connected, one for the
// player's own), everything else.
constexpr int k_weaponPoolSize = 5;
constexpr int k_weaponPoolSizeConnected = 9;
constexpr int k_weaponPoolSizeMainCharacter = 1;
constexpr int k_objectPoolSize = 8;
// A network-driven character plays its main animation on these nodes only; its legs follow
// the background animators.
const char* const k_upperBodyNodes[] = {"Bip01_Spine1",     "Bip01_Neck",      "Bip01_Head",     "Bip01_HeadNub",
                                        "Bip01_L_Clavicle", "Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand",
                                        "HandLeftGunHold",  "Bip01_R_Clavicle", "Bip01_R_UpperArm", "Bip01_R_Forearm",
                                        "Bip01_R_Hand",     "HandGunHold"};

// False as well when there is no application or no Comms yet, so callers fall back to their
// offline values.
bool networkUp()
{
    Comms* comms = Application::s_instance ? Application::s_instance->GetComms() : nullptr;
    return comms && comms->IsActive();
}

// Lower-cases the string in place.
char* lowerCase(char* text)
{
    // Null is passed through, so an absent name needs no check by the caller. The cast to unsigned
    // char is needed because tolower is undefined for negative character values.
    for (char* p = text; p && *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

// A missing file manager and a null name both give -1, the value the callers here treat as no
// resource.
int resourceIdOf(const char* name) { return FileManager::s_mgr && name ? FileManager::s_mgr->_GetId(name) : -1; }

} // namespace

// ---- the level record

void GameObject::Load(Structs::GameObjectBasic& record)
{
    m_metatype = record.metatype;
    // The old name is released with delete[], so what Take hands over has to be a new[] array or
    // null, and from here on it belongs to this object. The other strings taken below follow the
    // same rule.
    delete[] m_name;
    m_name = Structs::Take(record.name);
    // Both copies are set because Initialize starts again from the initial flags. A flag change
    // that has to outlast Load must be written to both.
    m_flags = m_initialFlags = static_cast<std::uint32_t>(record.flags);
    m_triggers = 0;

    m_position = m_initialPosition = vector3d<float>(static_cast<float>(record.position.x),
                                                     static_cast<float>(record.position.y),
                                                     static_cast<float>(record.position.z));
    // The record holds degrees and the object radians: 90 becomes about 1.571.
    m_rotation = m_initialRotation = m_lastRotation =
        vector3d<float>(static_cast<float>(record.rotation.x), static_cast<float>(record.rotation.y),
                        static_cast<float>(record.rotation.z)) *
        (k_pi / 180.f);
    // Stored x, z, y.
    m_scale = vector3d<float>(static_cast<float>(record.scale.x), static_cast<float>(record.scale.z),
                              static_cast<float>(record.scale.y)) *
              0.01f;
    delete[] m_initialTargetName;
    m_initialTargetName = Structs::Take(record.targetName);

    const bool ownedByPlayer = m_owner && m_owner->IsMainCharacter();
    // This must come before the mesh is made, since SetUp3DObject reads flag 6 to turn on the draw
    // overlay. The initial flags get the bit too, or Initialize would drop it.
    if ((IsClass(17) || IsClass(15)) && ownedByPlayer)
    {
        SetFlag(6, true);
        m_initialFlags |= static_cast<std::uint32_t>(GetConstant(19, 6));
    }
    if (m_world && m_metatype == GetConstant(38, 206))
        m_world->MP_AddBomb(this);

    // CreateAndAddMesh also returns null when it took over an instance another object had used, so
    // m_sceneObject may be set although the set-up is skipped.
    if (record.mesh != -1)
        if (SceneObject* object = CreateAndAddMesh(record.mesh))
            SetUp3DObject(*object, record, ownedByPlayer);
    // Released only now, because SetUp3DObject reads the distances from the record.
    record.lodDistances.clear();
    record.lodDistances.shrink_to_fit();

    // Scale and rotation must be set by this point: the default box is built from both.
    if (m_sceneObject && m_useMeshBox)
    {
        const korin::core::aabbox3d<float>& box = m_sceneObject->GetInitialBoundingBox();
        m_localBox.Set(box.MinEdge, box.MaxEdge);
    }
    else
        SetDefaultLocalBox();

    // The prefix has to be ready before the automat is loaded below, which is given it. Lower case
    // matters because prefix and base name are later joined into resource names.
    delete[] m_animPrefix;
    m_animPrefix = lowerCase(Structs::Take(record.animPrefix));
    delete[] m_baseAnim;
    m_baseAnim = lowerCase(Structs::Take(record.baseAnim));

    m_textureVariant = record.textureVariant;
    // Two negative values ask for a random variant: -1 picks 0 or 1, -2 picks 0 to 3. Other values
    // are used as they stand.
    if (m_textureVariant == -1)
        m_textureVariant = std::rand() % 2;
    else if (m_textureVariant == -2)
        m_textureVariant = std::rand() % 4;
    if (m_sceneObject)
        m_sceneObject->UpdateTex(m_textureVariant);

    m_conditionValue = record.conditionValue;
    m_defaultScriptArgument = record.defaultScriptArgument;

    // An empty block leaves the present automat in place; otherwise the old one is deleted and
    // replaced.
    if (!record.automat.empty())
    {
        delete m_automat;
        m_automat = new StateAutomat(*this, nullptr);
        m_automat->Load(record.automat.data(), static_cast<int>(record.automat.size()), m_animPrefix);
    }
    record.automat.clear();
    record.automat.shrink_to_fit();

    // Characters and class 3 take neither of the two plain-object steps below, the state
    // animations and the animation script.
    const bool plainObject = !IsCharacter() && !IsClass(3);
    if (plainObject)
        ResolveStateAnims();
    // Without an automat no state loads the base animation's names: they are loaded here.
    if (m_baseAnim && m_baseAnim[0] && !m_automat)
    {
        // The resolver is a throwaway: it is wanted for what it loads, not for what it holds.
        GameObjectStateAnimId base;
        base.ResolveAnims(m_baseAnim, *this);
    }
    // Comes after the animations are resolved, because the script file is found through the name
    // of the 3D object's animation 2.
    if (plainObject)
        InitAnimScripts();

    // Kept for Initialize, which passes it to InitMotion.
    delete[] m_motionNodeName;
    m_motionNodeName = Structs::Take(record.motionNode);
    // Only the flags lose the obstruction: the initial flags keep it, and the object obstructs
    // once Initialize takes them (a character's local obstructors read it there too).
    SetFlag(21, false);
    m_meleeDamage = record.meleeDamage;
    m_exposedValue = record.exposedValue;
    m_loopTargets = record.loopTargets != 0;
    delete[] m_followNodeName;
    m_followNodeName = Structs::Take(record.followNodeName);
    m_movementType = record.movementType;
    m_obstructsCharacters = record.obstructsCharacters != 0;
    // A negative size means that the record gives none, and the object's present value stays; 0 is
    // a real size and is taken. The same holds for the other two axes.
    if (record.zoneSizeX >= 0)
        m_zoneSizeX = record.zoneSizeX;
    if (record.zoneSizeZ >= 0)
        m_zoneSizeZ = record.zoneSizeZ;
    if (record.zoneSizeY >= 0)
        m_zoneSizeY = record.zoneSizeY;
}

void GameObject::SetUp3DObject(SceneObject& object, Structs::GameObjectBasic& record, bool ownedByPlayer)
{
    // A class 17 or 15 object owned by the main character keeps the factor 1, as does any object
    // when there is no application. The others take the application's online or offline distance
    // scale.
    float factor = 1.f;
    if (!((IsClass(17) || IsClass(15)) && ownedByPlayer) && Application::s_instance)
        factor = networkUp() ? Application::s_instance->GetObjectDistanceScaleOnline()
                             : Application::s_instance->GetObjectDistanceScale();
    // An empty list is passed as null with a count of 0.
    object.InitLOD(factor, record.lodDistances.empty() ? nullptr : record.lodDistances.data(),
                   static_cast<int>(record.lodDistances.size()));
    // These nodes are removed before the root is fetched, so the settings below are applied to the
    // model as it remains.
    if (IsClass(3))
        for (const char* prefix : {"Bip01_L_Thigh", "Bip01_R_Thigh", "Bip01_Footsteps", "Bip01_Neck"})
            object.RemoveNodeByPrefix(prefix);
    korin::scene::ISceneNode* root = object.GetRootNode();
    const bool batched = object.GetSegmentGroup() != nullptr;
    if (!root)
        return;
    // Objects with a segment group are left out here and at the fog, both of which are set through
    // the root node.
    if (HasFlag(22) && !batched)
        SceneObject::DisableLighting(root);
    if (HasFlag(24))
        SceneObject::EnableAutomaticCullingFrustum(root, true);
    // The world is used without a check: CreateAndAddMesh hands out an object to set up only when
    // there is a world.
    if (!batched && !HasFlag(20) && !(m_world->GetWorldFlags() & GetConstant(72, 2)))
        SceneObject::EnableFog(root, true);
    if (HasFlag(6))
        SceneObject::EnableDrawOverlay(root, true);
    if (HasFlag(15))
        object.EnableGlow(true);
}

void GameObject::SetDefaultLocalBox()
{
    // A box of 100 units scaled by the object's scale, turned by its yaw.
    const float sx = 50.f * m_scale.X;
    // A record scale of 200 became 2 in Load, which gives a half side of 100 here.
    const float sy = 50.f * m_scale.Y;
    const float sz = 50.f * m_scale.Z;
    const float yaw = m_rotation.Y;
    // Without yaw the corners need no turning, and the box is simply symmetric about the origin.
    if (yaw == 0.f)
    {
        m_localBox.Set(vector3d<float>(-sx, -sy, -sz), vector3d<float>(sx, sy, sz));
        return;
    }
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    float minX = 0.f, maxX = 0.f, minZ = 0.f, maxZ = 0.f;
    // The four corners are turned in the x-z plane and the box is drawn around them, so it stays
    // aligned with the axes and grows. With scale 1 and a yaw of 45 degrees, the corner (50, -50)
    // lands at about (70.7, 0), and the box reaches from -70.7 to 70.7 on both axes. The height is
    // unaffected by yaw.
    const float corners[4][2] = {{-sx, -sz}, {sx, -sz}, {sx, sz}, {-sx, sz}};
    for (int i = 0; i < 4; ++i)
    {
        const float x = corners[i][0] * c - corners[i][1] * s;
        const float z = corners[i][0] * s + corners[i][1] * c;
        // The first corner starts all four extremes; the others only widen them.
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minZ = i == 0 ? z : std::min(minZ, z);
        maxZ = i == 0 ? z : std::max(maxZ, z);
    }
    m_localBox.Set(vector3d<float>(minX, -sy, minZ), vector3d<float>(maxX, sy, maxZ));
    // Load has already given both rotations the same value, so this changes nothing there. A call
    // from elsewhere would make the current rotation the initial one.
    m_initialRotation = m_rotation;
}

// ---- the 3D object

SceneObject* GameObject::CreateAndAddMesh(int resourceId)
{
    // The pool for the resource is announced first, then an instance is asked of it, and only when
    // none is to be had is a separate one made. Null means either that there is no 3D object or
    // that the instance needs no set-up; m_sceneObject tells the two apart.
    if (!m_world)
        return nullptr;
    // The pool size depends on the owner, so m_owner must be known before the mesh is made. Class
    // 3 announces no pool at all.
    if (IsClass(17) || m_metatype == GetConstant(38, 855))
    {
        const int count = m_owner && m_owner->IsMainCharacter()
                              ? k_weaponPoolSizeMainCharacter
                              : (networkUp() ? k_weaponPoolSizeConnected : k_weaponPoolSize);
        m_world->AddShared3DObject(resourceId, count, 0);
    }
    else if (!IsClass(3))
        m_world->AddShared3DObject(resourceId, k_objectPoolSize, 0);

    GameObject* previousUser = nullptr;
    SceneObject* object = m_world->GetShared3DObject(resourceId, this, &previousUser);
    if (!object)
    {
        object = m_world->Add3DObject(resourceId, true);
        if (!object)
            return nullptr;
        // State 7 marks an object whose instance was made here instead of coming from the shared
        // pool.
        SetState(7, true);
    }
    // Stored before the notice, so that On3dObjectChanged finds the new object in place.
    m_sceneObject = object;
    On3dObjectChanged();
    // An instance taken from another object is set up already.
    return previousUser ? nullptr : object;
}

// ---- initialisation

void GameObject::Initialize()
{
    // Flag changes made since Load are lost here unless they were written to the initial flags as
    // well.
    m_flags = m_initialFlags;
    SetState(0, true);
    // The name is looked up here and not in Load, where a target standing later in the level file
    // would not exist yet.
    SetTargetByName(m_initialTargetName);
    m_triggers = 0;
    Validate3DObject();

    if (m_sceneObject)
    {
        // Flag 7 decides whether the animators are set up as animated, and flag 9 matters only
        // together with it.
        if (HasFlag(7))
        {
            m_sceneObject->InitAnimators(true, HasFlag(9));
            if (!IsClass(3))
                m_sceneObject->SetTransitionBlendingMaxDistance(static_cast<float>(GetConstant(18, 6)));
        }
        else
            m_sceneObject->InitAnimators(false, false);
        if (HasFlag(13))
            m_sceneObject->ForceInterpolation(true);
        if (HasFlag(5) || IsClass(1) || IsClass(3))
            m_sceneObject->InitMotion(m_motionNodeName, false, k_pi / 2.f);
        else
            m_sceneObject->InitMotion(m_motionNodeName, true, 0.f);
        if (IsCharacter() && HasFlag(18))
        {
            // The filter is compiled before the background animators are set up, and its count is
            // taken from the array, so nodes can be added to the table without touching this call.
            m_sceneObject->CompileFilter(const_cast<const char**>(k_upperBodyNodes),
                                         static_cast<int>(sizeof(k_upperBodyNodes) / sizeof(k_upperBodyNodes[0])));
            m_sceneObject->InitBackgroundAnimators(true, true);
            // A script that already exists is kept, so running Initialize again does not make a
            // second one.
            if (!m_backgroundAnimScript)
            {
                const int dope = GetDopeFileId();
                if (dope != -1)
                    m_backgroundAnimScript = new AnimScript(dope, GetAnimOwner());
            }
        }
    }

    if (!IsUnspawned())
    {
        InitFloor();
        InitRoom();
    }
    // The state is asked again because InitFloor and InitRoom have run in between.
    if (IsUnspawned())
        m_spawnTime = m_lastUpdateTime = 1;
    else
        m_spawnTime = m_lastUpdateTime = m_world ? m_world->GetWorldClock() : 0;

    if (m_sceneObject)
    {
        // The 3D object takes the game object's placement first; the root's absolute position is
        // then worked out from it.
        Synchronize3dObject();
        if (korin::scene::ISceneNode* root = m_sceneObject->GetRootNode())
            root->updateAbsolutePosition(false);
    }
    UpdateObstruction();
    NeedsSync();
    // With an automat the choice of animation is left to its states. Without one, animation 0 is
    // started from its beginning with no blending.
    if (!m_automat && m_sceneObject && m_sceneObject->GetOwnAnimator())
        SwitchAnim(0, 0, SceneObject::k_timeRestart);
    // Only the first muzzle of the model is hidden; any further ones stay as the model has them.
    if (m_sceneObject && m_metatype == GetConstant(38, 899))
        if (korin::scene::ISceneNode* muzzle = m_sceneObject->FindFirstNodeByPrefix("muzzle_"))
            muzzle->setVisible(false);
    SnapOnFloor(false);
}

// ---- animations

void GameObject::PreloadBaseAnimations()
{
    // Characters are counted before any name is built: the prefix "sol_" with the base "idle"
    // makes 4 + 4 + 5 = 13, and the comparison with >= keeps one more place for the terminator.
    if (!m_baseAnim || !m_sceneObject)
        return;
    if (std::strlen(m_animPrefix ? m_animPrefix : "") + std::strlen(m_baseAnim) + std::strlen("_bdae") >=
        static_cast<std::size_t>(k_maxPatternName))
        return;
    PreloadBaseAnimationsOf(m_baseAnim, *this, *m_sceneObject, false, m_baseAnimId);
}

bool GameObject::PreloadBaseAnimationsOf(const char* base, GameObject& object, SceneObject& scene, bool skipIfResolved,
                                         std::int32_t& baseAnimId)
{
    // Loads the animations the base name resolves to, then looks up the one named exactly prefix,
    // base and "_bdae". The loading comes first so that FindAnim can find an animation that was
    // only just added.
    GameObjectStateAnimId resolver;
    GameObjectStateAnimId::AnimNames names;
    if (resolver.ResolveAnimNames(base, object, names, skipIfResolved))
        for (int i = 0; i < names.count; ++i)
            if (names.ids[i] >= 0)
                scene.FindAndLoadAnim(names.ids[i]);
    // The prefix "sol_" and the base "walk" give "sol_walk_bdae".
    const std::string name = std::string(object.m_animPrefix ? object.m_animPrefix : "") + base + "_bdae";
    const int id = resourceIdOf(name.c_str());
    // Here baseAnimId keeps its old value. True means only that the resource exists; the id stored
    // is whatever FindAnim answers.
    if (id == -1)
        return false;
    baseAnimId = scene.FindAnim(id);
    return true;
}

void GameObject::InitAnimationUsage()
{
    SceneAnimationSet* set = m_sceneObject ? m_sceneObject->GetAnimationSet() : nullptr;
    if (!set || !m_world)
        return;
    const std::uint32_t animated = static_cast<std::uint32_t>(GetConstant(19, 7));
    const std::uint32_t both = static_cast<std::uint32_t>(GetConstant(19, 9));
    // Bits are added to those the set already has, and none is cleared. Starting from 0, the first
    // flag alone gives 2 and both flags give 3; the second flag alone changes nothing.
    if (m_initialFlags & animated)
    {
        set->SetUsageBits(set->GetUsageBits() | 2);
        if (m_initialFlags & both)
            set->SetUsageBits(set->GetUsageBits() | 1);
    }
}

void GameObject::InitAnimScripts()
{
    // Without a 3D object, or with one that has no resource, the present script is kept.
    if (!m_sceneObject || m_sceneObject->GetResourceId() == -1)
        return;
    delete m_animScript;
    // Cleared at once, because the lookup below may find no file and then no new script takes its
    // place.
    m_animScript = nullptr;
    const int dope = GetDopeFileId();
    if (dope != -1)
        m_animScript = new AnimScript(dope, GetAnimOwner());
}

bool GameObject::GetDopeFileName(const char* path, char* out, int size)
{
    // Derives the script file's name from an animation's path: "data/Soldier/animations/walk.bdae"
    // gives "soldier_animations_dope", and "data/fp/Arms/animations/walk.bdae" gives
    // "arms_animations_fp_dope".
    if (!path || !out || size <= 0)
        return false;
    const bool firstPerson = std::strstr(path, "/fp/") != nullptr;
    const char* animations = std::strstr(path, "/animations/");
    if (!animations)
        return false;
    const char* folder = path;
    // The search stops before the slash that opens "/animations/", so folder ends up at the start
    // of the last directory name before it. A path with no earlier slash is used from its
    // beginning.
    for (const char* p = path; p < animations; ++p)
        if (*p == '/')
            folder = p + 1;
    const int folderLength = static_cast<int>(animations - folder);
    // The precision limits the copy to the folder's characters, since the path goes on after them
    // without a terminator.
    const int length = std::snprintf(out, static_cast<std::size_t>(size), "%.*s_animations_%sdope", folderLength,
                                     folder, firstPerson ? "fp_" : "");
    // snprintf returns the length it needed, so a result equal to the size is already cut short:
    // the 23 characters of "soldier_animations_dope" need a size of 24.
    if (length < 0 || length >= size)
        return false;
    // Only the folder part can hold capitals; the rest comes from the format string.
    for (int i = 0; i < folderLength; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return true;
}

int GameObject::GetDopeFileId() const
{
    // Animation 2 is the one asked for, so there must be at least three. From its name the way
    // leads to a resource id, then to its path, then to the script's name and id; a step that
    // fails gives -1.
    if (!m_sceneObject || m_sceneObject->GetNumAnims() <= 2 || !FileManager::s_mgr)
        return -1;
    const int animation = resourceIdOf(m_sceneObject->GetAnimName(2));
    const char* path = animation != -1 ? FileManager::s_mgr->_GetDvdName(animation) : nullptr;
    char name[k_maxPatternName];
    // A null path is turned down by GetDopeFileName, so it needs no check of its own.
    if (!GetDopeFileName(path, name, sizeof(name)))
        return -1;
    return resourceIdOf(name);
}

void GameObject::SwitchAnim(int id, int blendMs, SceneObject::TimeBehavior behaviour)
{
    if (!m_sceneObject)
        return;
    // While a background selector is present, the request for animation -1 is ignored and the
    // current one goes on.
    if (m_sceneObject->GetBackgroundSelector() && id == -1)
        return;
    m_sceneObject->SwitchAnim(id, blendMs, behaviour);
    // The script follows the animation the 3D object now reports, which need not be the id asked
    // for. No frame is given here; AdvanceAnimScript passes the real one.
    if (m_animScript)
        m_animScript->AdvanceTo(m_sceneObject->GetCurrentMasterAnim(), -1, false);
}

void GameObject::AdvanceAnimScript(bool looped)
{
    if (m_animScript && m_sceneObject)
        m_animScript->AdvanceTo(m_sceneObject->GetCurrentMasterAnim(), m_sceneObject->GetAnimFrame(), looped);
}

GameObjectAnimOwner& GameObject::GetAnimOwner()
{
    // Made on first request and kept, so scripts and targets that ask for this object's owner
    // interface get the same one.
    if (!m_animOwner)
        m_animOwner = new GameObjectAnimOwner(*this);
    return *m_animOwner;
}

// ---- what the animation scripts ask

int GameObjectAnimOwner::GetClassId() const { return m_object.GetClassId(); }

AnimScript::Character* GameObjectAnimOwner::AsCharacter()
{
    // The scripts see a character through its animation events, not as the Character itself. The
    // IsCharacter test is what permits the static cast.
    return m_object.IsCharacter() ? static_cast<Character&>(m_object).GetAnimEvents() : nullptr;
}

AnimScript::Character* GameObjectAnimOwner::GetArmsOwnerCharacter()
{
    GameObject* owner = m_object.GetOwner();
    return owner && owner->IsCharacter() ? static_cast<Character*>(owner)->GetAnimEvents() : nullptr;
}

bool GameObjectAnimOwner::IsShowingShot() const
{
    // The cast gives null for an object that is not a Weapon, and the answer is then false.
    const auto* weapon = dynamic_cast<const Weapon*>(&m_object);
    return weapon && weapon->IsShowingShot();
}

AnimScript::Owner* GameObjectAnimOwner::GetOwner() const
{
    GameObject* owner = m_object.GetOwner();
    // Asking may create the other object's interface, as GetAnimOwner makes it on demand.
    return owner ? &owner->GetAnimOwner() : nullptr;
}

int GameObjectAnimOwner::GetNumAnims() const
{
    const SceneObject* object = m_object.GetSceneObject();
    return object ? object->GetNumAnims() : 0;
}

int GameObjectAnimOwner::FindAnim(int resourceId) const
{
    SceneObject* object = m_object.GetSceneObject();
    // Without a 3D object the answer is -1, while GetNumAnims gives 0.
    return object ? object->FindAnim(resourceId) : -1;
}

float GameObjectAnimOwner::GetAnimSpeedFactor() const { return m_object.GetAnimSpeed(); }

AnimScript::Owner* GameObjectAnimOwner::GetTarget() const
{
    GameObject* target = m_object.GetTarget();
    return target ? &target->GetAnimOwner() : nullptr;
}

void GameObjectAnimOwner::SetTarget(AnimScript::Owner* target)
{
    // The way back from the scripts' view to the game object. Null, or an owner of another kind,
    // fails the cast and clears the target.
    GameObjectAnimOwner* object = dynamic_cast<GameObjectAnimOwner*>(target);
    m_object.SetTarget(object ? &object->GetObject() : nullptr);
}

void GameObjectAnimOwner::SetTargetByName(const char* name) { m_object.SetTargetByName(name); }

void GameObjectAnimOwner::PlaySound(int id, bool loop, bool positional, int fadeMs, float speed)
{
    m_object.PlaySound(id, loop, positional, fadeMs, speed);
}

void GameObjectAnimOwner::StopSound(int id, int fadeMs) { m_object.StopSound(id, fadeMs); }

void GameObjectAnimOwner::PlayStepSound() { m_object.PlayStepSound(); }

void GameObjectAnimOwner::StartQTE(const char* dummyName, int parameter) { m_object.StartQTE(dummyName, parameter); }

void GameObjectAnimOwner::StartQTE(const korin::core::vector2d<float>& position, int parameter)
{
    m_object.StartQTE(position.X, position.Y, parameter);
}

void GameObjectAnimOwner::EndQTE() { m_object.EndQTE(); }

void GameObjectAnimOwner::ProcessScriptInstruction(int instruction, int parameter)
{
    m_object.ProcessScriptInstruction(instruction, parameter);
}
