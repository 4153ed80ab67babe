#pragma once
// The scripted vehicle: a character whose record adds its engine, steering and springs, kept
// for the driving to come; until then it behaves as a plain level object. It answers as a
// character.

#include "game/characters/Character.h"

class Vehicle : public Character
{
public:
    Vehicle() = default;
    Vehicle(int classId, GameObject* owner, World& world) : Character(classId, owner, world) {}

    using Character::Load;
    virtual void Load(Structs::Vehicle& record);
    const Structs::Vehicle* GetVehicleRecord() const { return static_cast<const Structs::Vehicle*>(m_record); }
};
