/*
 * Sets up and frees a character's own storage and answers small questions about its flags, name
 * and base animation. The main-character test rests on a flag bit, and the human test, the
 * awareness pause and the grenade aim point build on it. Base animations come from the spawn point
 * that owns the character when it supplies one, else from GameObject.
 */
#include "game/characters/Character.h"

#include <cstring>

#include "game/app/Constants.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

namespace {

// The melee cooldown belongs to the melee, which tables made for other subjects may lack: a
// constant the table does not hold reads 0 here instead of stopping.
int constantOrZero(int group, int index)
{
    if (!g_constants || group < 0 || static_cast<std::size_t>(group) >= g_constants->size())
        return 0;
    const ConstantGroup& values = (*g_constants)[static_cast<std::size_t>(group)];
    return index >= 0 && static_cast<std::size_t>(index) < values.size() ? values[static_cast<std::size_t>(index)] : 0;
}

} // namespace

// ---- life cycle

Character::Character() { InitFireEmitters(); }

Character::Character(int classId, GameObject* owner, World& world)
    : GameObject(classId, owner, world), m_meleeCooldown(constantOrZero(6, 22))
{
    InitFireEmitters();
}

Character::~Character()
{
    // This frees the slot array alone; the weapon objects listed in it belong to the world.
    delete[] m_weapons;
    delete[] m_ammo;
    delete[] m_maxAmmo;
    delete[] m_sounds;
    delete[] m_weaponAvailable;
    delete[] m_displayName;
    delete[] m_groupName;
    delete[] m_grenades;
    delete[] m_maxGrenades;
    delete[] m_followTargetName;
    delete[] m_playerDamageBonus;
    delete[] m_bodyPartResistance;
    delete[] m_slaveStances;
    InitFireEmitters();
}

void Character::SetRotation(const korin::core::vector3d<float>& rotation)
{
    // Starting from the current rotation keeps X and Z: (0.1, 1, 0) given (0.5, 2, 0.3) becomes
    // (0.1, 2, 0).
    korin::core::vector3d<float> kept = m_rotation;
    kept.Y = rotation.Y;
    GameObject::SetRotation(kept);
}

namespace {

// The spawn point that made the character, when its owner is one.
const SpawnPoint* spawnPointOwner(const GameObject* owner)
{
    return owner && owner->GetClassId() == GetConstant(21, 11) ? dynamic_cast<const SpawnPoint*>(owner) : nullptr;
}

} // namespace

const char* Character::GetBaseAnim() const
{
    if (const SpawnPoint* point = spawnPointOwner(m_owner))
        if (point->GetRecord().baseAnim)
            return point->GetRecord().baseAnim;
    return GameObject::GetBaseAnim();
}

int Character::GetBaseAnimId() const
{
    // An id of 0 counts as valid, so only a negative one falls back to the object's own.
    if (const SpawnPoint* point = spawnPointOwner(m_owner))
        if (point->GetBaseAnimId() >= 0)
            return point->GetBaseAnimId();
    return GameObject::GetBaseAnimId();
}

void Character::InitFireEmitters()
{
    m_fireEmitters[0] = tamber::EmitterHandle();
    m_fireEmitters[1] = tamber::EmitterHandle();
}

void Character::SetCharacterName(const char* name)
{
    delete[] m_displayName;
    m_displayName = nullptr;
    if (!name)
        return;
    // The extra byte holds the terminator, which the copy brings along: a name of six characters
    // takes seven bytes.
    const std::size_t n = std::strlen(name);
    m_displayName = new char[n + 1];
    std::memcpy(m_displayName, name, n + 1);
}

void Character::SlaveStance::Init(SceneObject* object, int a, int b, int c, int d, int distance)
{
    // The distance is kept even without a scene object; only the four mixes become −1.
    cycleDistance = distance;
    if (!object)
    {
        forwardRight = forwardLeft = backwardRight = backwardLeft = -1;
        return;
    }
    // a and b are the forward and backward animations, c and d the right and left ones, so
    // backwardLeft mixes b with d.
    const int ia = object->FindAnim(a);
    const int ib = object->FindAnim(b);
    const int ic = object->FindAnim(c);
    const int id = object->FindAnim(d);
    forwardRight = object->FindMixedAnim(ia, ic);
    forwardLeft = object->FindMixedAnim(ia, id);
    backwardRight = object->FindMixedAnim(ib, ic);
    backwardLeft = object->FindMixedAnim(ib, id);
}

bool Character::IsMainCharacter() const
{
    // No flags, no constant to read (doubles run without a constants table).
    return m_characterFlags != 0 && (m_characterFlags & static_cast<std::uint32_t>(GetConstant(7, 8))) != 0;
}

bool Character::HasCharacterFlag(int flagConstant) const
{
    // The argument is an index into constants group 7, and the value read there is the bit mask.
    // Without flags the table is not read.
    return m_characterFlags != 0 && (m_characterFlags & static_cast<std::uint32_t>(GetConstant(7, flagConstant))) != 0;
}

bool Character::IsHuman() const { return m_headNode != nullptr || IsMainCharacter(); }

// A requested pause of 350 ms becomes 100 for the main character and stays 350 for others.
void Character::SetAwarenessTimer(int ms) { m_awarenessTimer = IsMainCharacter() ? 100 : ms; }

bool Character::HasGrenadeAimPoint() const
{
    // The HUD's grenade aim shows the world's destination marker where the finger points.
    const GameObject* marker = IsMainCharacter() && m_world ? m_world->GetGrenadeDest() : nullptr;
    // Another character, a missing world and a missing marker all arrive here as null and answer
    // false.
    return marker && marker->IsVisible();
}
