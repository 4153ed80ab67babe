/*
 * Builds the arms from their record, resets them on respawn, converts between the arms' place and
 * their owner's, and routes script instructions. Load must come first: it takes the model nodes
 * and spawns the eyelids, which Initialize and Respawn then attach and hide. An instruction is
 * offered to the owner, then to the arms, and last to the base object.
 */
#include "game/characters/FPArms.h"

#include <cmath>

#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectManager.h"
#include "game/sound/SoundManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/world/CustomCameraSceneNode.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

// Where the arms sit from the owner, and where the owner sits from the arms (the owner's
// offset lies 9.7 units to the right: the body stands beside the view, not under it).
const vector3d<float> k_armsOffset(-5.f, 61.8f, -23.9f);
const vector3d<float> k_ownerOffset(4.7f, 61.8f, -23.9f);

// The pitch and yaw are kept in radians, but the vector's rotate calls take degrees.
constexpr float k_radToDeg = 57.29577951308232f;

vector3d<float> turnedOffset(vector3d<float> offset, float totalPitch, float yaw)
{
    // Pitch comes before yaw, while the offset is still in the rig's own axes. It swings part of
    // the 61.8 height into Z, so looking up or down changes the horizontal distance even though
    // the height is dropped afterwards. With both angles 0 the arms' offset comes out as (-5, 0,
    // -23.9).
    offset.rotateYZBy(totalPitch * k_radToDeg);
    offset.rotateXZBy(yaw * k_radToDeg);
    offset.Y = 0.f;
    return offset;
}

} // namespace

FPArms::~FPArms()
{
    if (m_weaponCamera)
    {
        // Detach from the scene first: drop gives up the arms' own reference, after which the
        // pointer must not be used.
        m_weaponCamera->remove();
        m_weaponCamera->drop();
    }
    // The sound engine may let the last step's emitter go once nobody holds it.
    m_stepEmitter = tamber::EmitterHandle();
}

Character* FPArms::GetOwnerCharacter() const
{
    return m_owner && m_owner->IsCharacter() ? static_cast<Character*>(m_owner) : nullptr;
}

void FPArms::Load(Structs::FPArms& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
    TakeModelNodes();
    m_stepInterval = m_record.stepInterval;
    m_sprintStepDistance = m_record.sprintStepDistance;
    m_runStepDistance = m_record.runStepDistance;
    m_sprintStepVolume = m_record.sprintStepVolume;
    m_runStepVolume = m_record.runStepVolume;
    // The eyelids close over the view in some states; a level without them still plays.
    if (m_record.eyelidsMetatype != -1 && m_world)
    {
        if (GameObjectManager* manager = m_world->GetGameObjectManager())
            m_eyelids = manager->SpawnGameObject(m_record.eyelidsMetatype, this);
        if (!m_eyelids)
            appDebugLog("FPArms: the eyelids metatype %d makes no object; the arms go without\n",
                        m_record.eyelidsMetatype);
    }
    if (SoundManager* sound = SoundManager::s_instance)
        for (int id = k_firstStepSound; id < k_firstStepSound + k_stepSoundCount; ++id)
            sound->LoadSound(id);
}

void FPArms::Initialize()
{
    GameObject::Initialize();
    if (m_eyelids)
    {
        m_eyelids->AttachToObject(this, "FPSCamCutscene_Dummy");
        m_eyelids->SetVisible(false);
    }
}

void FPArms::Respawn()
{
    GameObject::Respawn();
    if (m_eyelids)
    {
        // The owner and the attachment are set again around the eyelids' own respawn, and they
        // start hidden.
        m_eyelids->SetOwner(this);
        m_eyelids->Respawn();
        m_eyelids->AttachToObject(this, "FPSCamCutscene_Dummy");
        m_eyelids->SetVisible(false);
    }
    m_fieldOfView = m_defaultFieldOfView;
    if (m_camera)
        m_camera->setFOV(m_defaultFieldOfView);
    m_killCamTimeLeft = 0;
    m_killCount = 0;
    // -1 stands for no kill yet in this life.
    m_lastKillTime = -1;
    m_killCamCooldown = GetConstant(37, 3);
}

vector3d<float> FPArms::ArmsOffset(float totalPitch, float yaw) { return turnedOffset(k_armsOffset, totalPitch, yaw); }

vector3d<float> FPArms::OwnerOffset(float totalPitch, float yaw) { return turnedOffset(k_ownerOffset, totalPitch, yaw); }

void FPArms::SnapOwnerToThis()
{
    if (Character* owner = GetOwnerCharacter())
        owner->SnapToFPArm(OwnerOffset(m_pitch, m_yaw));
}

bool FPArms::PassesToOwner(int id) const
{
    // These are positions in constant table 58, not instruction ids; the id is compared with the
    // values stored there.
    static constexpr int k_ownerIds[] = {299, 101, 97, 100, 289, 122, 188, 59, 265,
                                         268, 267, 87,  200, 140, 138, 77,  189};
    for (const int index : k_ownerIds)
        if (id == GetConstant(58, index))
            return true;
    return false;
}

void FPArms::ProcessScriptInstruction(int id, int argument)
{
    if (PassesToOwner(id))
    {
        if (m_owner)
            m_owner->ProcessScriptInstruction(id, argument);
        // Returns even without an owner, so the instruction is dropped rather than run on the
        // arms.
        return;
    }
    // The character's own instructions, by the range of their values as the table orders them.
    if ((id >= GetConstant(58, 270) && id <= GetConstant(58, 232)) || id == GetConstant(58, 227) ||
        id == GetConstant(58, 177))
    {
        if (Character* owner = GetOwnerCharacter())
            owner->ProcessScriptInstruction(id, argument);
        return;
    }
    if (RunArmsInstruction(id, argument))
        return;
    GameObject::ProcessScriptInstruction(id, argument);
}
