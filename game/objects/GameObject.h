#pragma once
// A level object as the HUD sees it: its class, metatype and flags, its position, rotation and
// owner, whether it is a character or unspawned, its bounding box projected to the screen and
// the trigger the player sends when touching it. Level objects are not built yet: the base
// answers nothing (class and metatype 0, no owner, spawned, not on the screen) and a trigger
// does nothing; position, rotation and flags hold what is written.

#include "engine/core/rect.h"
#include "engine/core/vector3d.h"

class SceneRoom;

class GameObject
{
public:
    // A rectangle projected to viewport pixels; not valid when the projection failed.
    struct ScreenRect
    {
        float x0 = 0.f;
        float y0 = 0.f;
        float x1 = 0.f;
        float y1 = 0.f;
        bool valid = false;

        bool Contains(float x, float y) const { return valid && x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };

    GameObject();
    virtual ~GameObject();

    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    virtual int GetClassId() const;
    virtual int GetMetatypeId() const;
    // True for the character and vehicle classes.
    virtual bool IsCharacter() const;
    virtual bool IsUnspawned() const;
    // The bounding box projected to viewport pixels (x0, y0, x1, y1); false when the object
    // has no box on the screen. Objects are not drawn yet: false.
    virtual bool CalculateScreenBoundingBox(korin::core::rect<float>& box);
    const korin::core::vector3d<float>& GetPosition() const { return m_position; }
    void SetPosition(const korin::core::vector3d<float>& position) { m_position = position; }
    // Euler angles in radians (x, yaw, z).
    const korin::core::vector3d<float>& GetRotation() const { return m_rotation; }
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }
    // The object that carries this one (a thrower, a wielder); null when none.
    virtual GameObject* GetOwner() const;
    // Sends a trigger event to the object.
    virtual void Trigger(GameObject* by, int event, GameObject* other);

    // Used by the HUD menus
    // A human character of the allied faction, of the enemy faction; neither until
    // characters are built.
    virtual bool IsAllyCharacter() const { return false; }
    virtual bool IsEnemyCharacter() const { return false; }
    // The room the object is in; null until rooms are built.
    virtual SceneRoom* GetRoom() const { return nullptr; }

protected:
    korin::core::vector3d<float> m_position;
    korin::core::vector3d<float> m_rotation;
    int m_flags = 0;
};
