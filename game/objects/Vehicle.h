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
    ~Vehicle() override;

    using Character::Load;
    virtual void Load(Structs::Vehicle& record);
    // The vehicle's own record fields as loaded (the character's are in the character); null
    // before Load.
    const Structs::Vehicle* GetVehicleRecord() const { return m_vehicleRecord; }

private:
    Structs::Vehicle* m_vehicleRecord = nullptr;
};
