#pragma once
// A level object as the HUD sees it: its position, rotation and flags word, whether it is a
// character, and its bounding box projected to the screen. Level objects are not built yet:
// nothing creates one outside tests, and no object projects to the screen.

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

    GameObject() = default;
    virtual ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // The bounding box projected to viewport pixels (x0, y0, x1, y1); false when the object
    // has no box on the screen. Objects are not drawn yet: false.
    virtual bool CalculateScreenBoundingBox(korin::core::rect<float>& box);
    // True for the character and vehicle classes.
    virtual bool IsCharacter() const { return false; }

    const korin::core::vector3d<float>& GetPosition() const { return m_position; }
    void SetPosition(const korin::core::vector3d<float>& position) { m_position = position; }
    // Euler angles in radians (x, yaw, z).
    const korin::core::vector3d<float>& GetRotation() const { return m_rotation; }
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }

    // Used by the HUD menus
    // Waiting to (re)spawn: not in play. Level objects are not built yet: spawned.
    virtual bool IsUnspawned() const { return false; }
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
