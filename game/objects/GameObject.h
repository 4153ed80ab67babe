#pragma once
// A level object as the HUD sees it: its class, metatype and flags, its position, rotation and
// owner, whether it is a character or unspawned, its bounding box projected to the screen and
// the trigger the player sends when touching it. Level objects are not built yet: the base
// answers nothing (class and metatype 0, no owner, spawned, not on the screen) and a trigger
// does nothing; position, rotation and flags hold what is written.

#include <cstdint>

#include "engine/core/rect.h"
#include "engine/core/vector3d.h"
#include "game/characters/PhysicalMap.h"

class GameObjectList;
class GameObjectPool;
class ScenePortal;
class SceneObject;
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
    // The room the object is in; null while it is in none.
    virtual SceneRoom* GetRoom() const { return m_room; }

    // Used by the rooms and the scene manager's room walk
    // Whether the scene manager draws the object this frame: not without a 3D object, and no
    // object has one until objects are built.
    virtual bool ShouldRender() const { return false; }
    // The object's 3D object; null when it has none.
    virtual SceneObject* GetSceneObject() const { return nullptr; }
    // Called once the scene manager registered the object's 3D object for drawing.
    virtual void OnRegisteredForRendering() {}
    // The room and the doorway portal the object is recorded in (the rooms keep them).
    void SetRoom(SceneRoom* room) { m_room = room; }
    ScenePortal* GetPortal() const { return m_portal; }
    void SetPortal(ScenePortal* portal) { m_portal = portal; }
    // The neighbours in the world's object list.
    GameObject* GetPrev() const { return m_prev; }
    GameObject* GetNext() const { return m_next; }

protected:
    friend class GameObjectList;

    GameObject* m_prev = nullptr;
    GameObject* m_next = nullptr;
    SceneRoom* m_room = nullptr;
    ScenePortal* m_portal = nullptr;
    korin::core::vector3d<float> m_position;
    korin::core::vector3d<float> m_rotation;
    int m_flags = 0;

public:
    // ---- used by the objectives
    // The object's name in the level; null when it has none (objects are not built yet).
    virtual const char* GetName() const { return nullptr; }
    // Shows or hides the object; activates it (by another object, or none) or deactivates it.
    // Objects are not built yet: nothing happens.
    virtual void SetVisible(bool /*visible*/) {}
    virtual void Activate(GameObject* /*by*/, bool /*active*/) {}
    // Whether any trigger reached the object since the last call (the pending triggers are
    // cleared); objects are not built yet: false.
    virtual bool TriggeredAny() { return false; }

    // ---- world queries, rays and shared 3D objects
    // The segment start → start + segment against the object's bounding volume. Objects are
    // not built yet: nothing is hit (distance −1, kind −1).
    virtual PhysicalMap::CollisionResult CollideSelf(const korin::core::vector3d<float>& start,
                                                     const korin::core::vector3d<float>& segment);
    // Takes the object out of the level (it stays in the list for reuse); not built: nothing.
    virtual void Unspawn(bool flag);
    // Puts an unspawned object back into the level; not built: nothing.
    virtual void Respawn();
    // World time (ms) of its last spawn; how long it has lived and since when it was last
    // updated; whether the last world tick updated it. Not built: spawned at 0, never aged,
    // updated every frame (so nothing looks idle enough to be reused).
    virtual int GetSpawnTime() const { return 0; }
    virtual int GetLifeTime() const { return 0; }
    virtual int GetTimeSinceLastUpdate() const { return 0; }
    virtual bool WasUpdatedLastFrame() const { return true; }
    // Detaches every spawned object it owns, and itself from the node it is attached to; not
    // built: nothing is attached.
    virtual void DetachOwnedObjects() {}
    virtual void Detach() {}
    // The path-finding index of the floor under it; −1 on none.
    virtual int GetFloorIndex() const { return -1; }

    // ---- used by the world's construction
    // The object's state bits (constants group 20). Objects are not built yet: the state holds
    // what is set, and nothing sets the constructor's value.
    int GetState() const { return m_state; }
    void SetStateBits(int bits) { m_state |= bits; }
    void ClearStateBits(int bits) { m_state &= ~bits; }
    // Adds what pooled objects this object will spawn; the base needs none.
    virtual void CollectGameObjectPool(GameObjectPool& pool) { (void)pool; }
    // Loads the base animation into the 3D object; the base has none.
    virtual void PreloadBaseAnimations() {}
    // Marks which animation layers use the 3D object's animation set; nothing without one.
    virtual void InitAnimationUsage() {}
    // The player's character.
    virtual bool IsMainCharacter() const { return false; }

protected:
    int m_state = 0;
};
