#pragma once
// A level object as the HUD sees it: its class, metatype and flags, its position and its
// owner, whether it is unspawned, and the trigger the player sends when touching it. Level
// objects are not built yet: the base answers nothing (class and metatype 0, no owner,
// spawned) and a trigger does nothing; position and flags hold what is written.

#include "engine/core/vector3d.h"

class GameObject
{
public:
    GameObject();
    virtual ~GameObject();

    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    virtual int GetClassId() const;
    virtual int GetMetatypeId() const;
    virtual bool IsCharacter() const;
    virtual bool IsUnspawned() const;
    const korin::core::vector3d<float>& GetPosition() const { return m_position; }
    void SetPosition(const korin::core::vector3d<float>& position) { m_position = position; }
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }
    // The object that carries this one (a thrower, a wielder); null when none.
    virtual GameObject* GetOwner() const;
    // Sends a trigger event to the object.
    virtual void Trigger(GameObject* by, int event, GameObject* other);

protected:
    korin::core::vector3d<float> m_position;
    int m_flags = 0;
};
