#pragma once
// A rocket in flight or in a launcher's hand, made from its record (the common one and its
// speed), which it keeps for the flight to come; until then it behaves as a plain level object.

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class Rocket : public GameObject
{
public:
    Rocket() = default;
    Rocket(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    using GameObject::Load;
    // The common fields go to the object; the class's own are kept (see GetRecord).
    virtual void Load(Structs::Rocket& record);
    const Structs::Rocket& GetRecord() const { return m_record; }

    // ---- the match synchroniser's hook: launches the rocket from the shooter. The flight is
    // not built yet: nothing happens.
    virtual void Throw(GameObject* /*shooter*/, const korin::core::vector3d<float>& /*velocity*/) {}

protected:
    Structs::Rocket m_record;
};
