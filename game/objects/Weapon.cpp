#include "game/objects/Weapon.h"

#include "game/app/DataStream.h"

Weapon::~Weapon() { delete m_record; }

void Weapon::Load(Structs::Weapon& record)
{
    GameObject::Load(record);
    if (!m_record)
        m_record = new Structs::Weapon;
    m_type = record.weaponType;
    Structs::TakeRecord(*m_record, record);
}

// ---- the match synchroniser's hooks

void Weapon::EncodeWeaponSettings(DataStream& stream) const { stream.WriteInt(GetWeaponId()); }
