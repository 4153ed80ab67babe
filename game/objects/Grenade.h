#pragma once
// A thrown grenade, made from its record (size, fuse time, gravity, rest speed), which it keeps
// for the flight to come; until then it behaves as a plain level object and is never within a
// character's range.

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class Character;

class Grenade : public GameObject
{
public:
    Grenade() = default;
    Grenade(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    using GameObject::Load;
    // The common fields go to the object; the class's own are kept (see GetRecord).
    virtual void Load(Structs::Grenade& record);
    const Structs::Grenade& GetRecord() const { return m_record; }

    // True while the grenade lies near enough to the character to be thrown back.
    virtual bool IsInCharacterRange(Character* character) const;

    // ---- the match synchroniser's hook: launches the grenade from the thrower (fuse −1: the
    // default). The flight is not built yet: nothing happens.
    virtual void Throw(GameObject* /*thrower*/, const korin::core::vector3d<float>& /*velocity*/, int /*fuseTime*/) {}

protected:
    Structs::Grenade m_record;
};
