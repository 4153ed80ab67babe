/*
 * Hands ammunition and grenades to characters that walk into a box around the object. Loading
 * copies the item kinds and amounts out of the kept record, and the box is rebuilt from the
 * object's position when it is initialised or respawned. On entry the two lists are walked in
 * parallel and Pick turns each kind into a gift. The pool collection goes over the same kinds to
 * reserve what the grenades need.
 */
#include "game/objects/PickableObject.h"

#include <algorithm>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace {

Hud* CurrentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// Raises the pool's count of a metatype constant to at least `minimum`; a metatype of none
// (negative) asks for nothing.
void RaisePool(GameObjectPool& pool, int metatypeIndex, int minimum)
{
    const int metatype = GetConstant(38, metatypeIndex);
    if (metatype < 0)
        return;
    // Only the shortfall is requested: a count of 3 with a minimum of 8 asks for 5 more, and a
    // count of 8 asks for nothing.
    for (int i = 0; i < pool.GetLength(); ++i)
        if (pool.GetPair(i).metatype == metatype)
        {
            if (pool.GetPair(i).count < minimum)
                pool.Add(minimum - pool.GetPair(i).count, metatype);
            return;
        }
    pool.Add(minimum, metatype);
}

} // namespace

void PickableObject::Load(Structs::PickableObject& record)
{
    // Allocated as the derived type before the zone loads, because GetPickableRecord casts
    // m_record down without a check.
    if (!m_record)
        m_record = new Structs::PickableObject;
    // The zone takes the record over: the items are read from the kept copy.
    TriggerZone::Load(record);
    const Structs::PickableObject& kept = *GetPickableRecord();
    m_itemKinds.assign(kept.itemKinds.begin(), kept.itemKinds.end());
    m_itemAmounts.assign(kept.itemAmounts.begin(), kept.itemAmounts.end());
    m_spareValue = kept.spareValue;
    m_zoneHalfSize = kept.zoneHalfSize;
}

int PickableObject::GetItemAmount(int index) const
{
    return index >= 0 && index < static_cast<int>(m_itemAmounts.size()) ? m_itemAmounts[static_cast<std::size_t>(index)]
                                                                          : 0;
}

void PickableObject::ComputeZone()
{
    const float half = static_cast<float>(m_zoneHalfSize);
    // With a half size of 100 and a scale of 2 on each axis, the box reaches 200 to each side and
    // 300 up and down.
    const korin::core::vector3d<float> extent(half * m_scale.X, k_halfHeight * m_scale.Y, half * m_scale.Z);
    m_zones[0] = korin::core::aabbox3d<float>(m_position - extent, m_position + extent);
    m_zones[0].repair();
    m_zonesPosition = m_position;
}

void PickableObject::Initialize()
{
    TriggerZone::Initialize();
    ComputeZone();
}

void PickableObject::Respawn()
{
    // The zone's respawn clears who was inside.
    TriggerZone::Respawn();
    // Snapping comes before the box, which is built from m_position and would otherwise stay where
    // the object was.
    SnapOnFloor(false);
    ComputeZone();
    NeedsSync();
}

void PickableObject::Update(int dt) { TriggerZone::Update(dt); }

bool PickableObject::TestInZone(GameObject* object) const
{
    return object && object->IsCharacter() && TriggerZone::TestInZone(object);
}

bool PickableObject::Pick(Character* character, int kind, int amount)
{
    if (!character || !m_world)
        return false;
    // Entries 0 and 1 of group 48 are grenades, mapped to entries 2 and 1 of group 25. Kinds from
    // entry 2 up to, but not including, entry 7 go on unchanged as ammunition.
    if (kind == GetConstant(48, 0))
        character->AddGrenades(GetConstant(25, 2), amount);
    else if (kind == GetConstant(48, 1))
        character->AddGrenades(GetConstant(25, 1), amount);
    else if (kind >= GetConstant(48, 2) && kind < GetConstant(48, 7))
        character->AddAmmo(kind, amount);
    else
        return false;
    return true;
}

void PickableObject::OnObjectEnter(GameObject* object)
{
    TriggerZone::OnObjectEnter(object);
    if (object && object->IsCharacter())
    {
        Character* character = static_cast<Character*>(object);
        // Items past the amounts have nothing to give.
        const std::size_t count = std::min(m_itemKinds.size(), m_itemAmounts.size());
        for (std::size_t i = 0; i < count; ++i)
        {
            const int kind = m_itemKinds[i];
            const int amount = m_itemAmounts[i];
            // Pick runs first, so other characters receive the item too; only the HUD message is
            // kept for the main character.
            if (!Pick(character, kind, amount) || !character->IsMainCharacter())
                continue;
            if (Hud* hud = CurrentHud())
                hud->ShowAmmos(kind, amount);
        }
    }
    // The rack that handed the pick-up out learns of every entry.
    if (m_owner && m_world && m_owner->GetClassId() == GetConstant(21, 13))
        m_owner->Trigger(this, 2, nullptr);
}

void PickableObject::CollectGameObjectPool(GameObjectPool& pool)
{
    TriggerZone::CollectGameObjectPool(pool);
    if (!m_world)
        return;
    // Ammunition kinds reserve nothing. A grenade kind listed twice still reserves 4 and 8, since
    // these are minimums.
    for (const int kind : m_itemKinds)
    {
        if (kind == GetConstant(48, 0))
        {
            RaisePool(pool, 793, 4);
            RaisePool(pool, 665, 8);
        }
        else if (kind == GetConstant(48, 1))
        {
            RaisePool(pool, 791, 4);
            RaisePool(pool, 664, 8);
        }
    }
}
