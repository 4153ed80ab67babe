#pragma once
// An ammunition or grenade pick-up: a trigger zone whose single box sits around the object and
// which hands its items to every character that walks in. Only characters are watched. A
// pick-up handed out by a weapon rack tells the rack each time it is entered.

#include <vector>

#include "game/objects/TriggerZone.h"

class Character;

class PickableObject : public TriggerZone
{
public:
    // The pick-up box's half height, times the object's y scale.
    static constexpr float k_halfHeight = 150.f;

    PickableObject() { m_insideTestOverridden = true; }
    PickableObject(int classId, GameObject* owner, World& world) : TriggerZone(classId, owner, world)
    {
        m_insideTestOverridden = true;
    }

    using TriggerZone::Load;
    // The zone's fields, then the items.
    virtual void Load(Structs::PickableObject& record);
    const Structs::PickableObject* GetPickableRecord() const
    {
        return static_cast<const Structs::PickableObject*>(m_record);
    }

    void Initialize() override;
    void CollectGameObjectPool(GameObjectPool& pool) override;
    void Update(int dt) override;
    void Respawn() override;
    // The pick-up's own box around where it now stands.
    void UpdateZoneBoxFromBoundingVolume() override { ComputeZone(); }
    void OnObjectEnter(GameObject* object) override;
    // Characters only: any other object is never inside.
    bool TestInZone(GameObject* object) const override;
    using TriggerZone::TestInZone;

    // Box 0 around the object: the zone half size times the scale in x and z, 150 times the
    // scale in y.
    void ComputeZone();
    // Gives one item to the character by its kind (constants group 48); true when the kind is
    // one that gives something.
    bool Pick(Character* character, int kind, int amount);

    int GetItemCount() const { return static_cast<int>(m_itemKinds.size()); }
    int GetItemKind(int index) const { return m_itemKinds[static_cast<std::size_t>(index)]; }
    int GetItemAmount(int index) const;
    int GetZoneHalfSize() const { return m_zoneHalfSize; }

protected:
    std::vector<int> m_itemKinds;
    std::vector<int> m_itemAmounts;
    // Read from the record, never used.
    int m_spareValue = -1;
    int m_zoneHalfSize = 0;
};
