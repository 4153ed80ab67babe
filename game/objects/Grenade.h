#pragma once
// A thrown hand grenade: pooled by the object manager, thrown by a character (or replayed by the
// match synchroniser), it flies under gravity, spins, bounces off the rooms and level objects,
// comes to rest, warns the player when it lands nearby, and tells its automat through condition
// 56/248 when it is time to explode. The explosion itself is its automat's (level data).

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class Character;

// Clears flag 19/3 of an object (when it has it) for one ray test of a thrown or launched
// object, and puts it back afterwards: a projectile does not hit its own thrower.
class HiddenFromRay
{
public:
    explicit HiddenFromRay(GameObject* object);
    ~HiddenFromRay();
    HiddenFromRay(const HiddenFromRay&) = delete;
    HiddenFromRay& operator=(const HiddenFromRay&) = delete;

    // The object a ray meets for a thrower: a character's first-person arms when it has them.
    static GameObject* BodyOf(GameObject* thrower);

private:
    GameObject* m_object = nullptr;
    int m_mask = 0;
};

// The thrower's spawned, living enemies other than the main character hear a grenade or a
// rocket at `at` (a character thrower only).
void MakeProjectileHeard(GameObject* thrower, const korin::core::vector3d<float>& at, World* world);

// The mirror image of v about the unit normal n: 2 (n · v) n − v.
korin::core::vector3d<float> GetReflexion(const korin::core::vector3d<float>& v, const korin::core::vector3d<float>& n);
// The part of v along the unit normal n: n (n · v).
korin::core::vector3d<float> GetProjection(const korin::core::vector3d<float>& v, const korin::core::vector3d<float>& n);

class Grenade : public GameObject
{
public:
    static constexpr int k_elevatorCount = 3;

    Grenade() = default;
    Grenade(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    using GameObject::Load;
    // The common fields go to the object; size, fuse, gravity and rest speed to the grenade.
    virtual void Load(Structs::Grenade& record);
    const Structs::Grenade& GetRecord() const { return m_record; }

    void Initialize() override;
    void Respawn() override;
    void Update(int dt) override;
    void ProcessScriptInstruction(int id, int argument) override;
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    int SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const override;
    GameObject* GetThrower() const override { return m_thrower; }
    void ForgetObject(GameObject* deleted) override;
    // The level's elevator of that name (0 … 2); null when the level has none.
    GameObject* GetElevator(int index) const
    {
        return index >= 0 && index < k_elevatorCount ? m_elevators[index] : nullptr;
    }

    // Launches the grenade from the thrower; a fuse of 0 or less takes the default fuse. The
    // caller activates it.
    virtual void Throw(GameObject* thrower, const korin::core::vector3d<float>& velocity, int fuse);

    float GetGravity() const { return m_gravity; }
    int GetDefaultExplodeTime() const { return m_defaultFuse; }
    int GetExplodeTime() const { return m_fuse; }

    // Whether the world's main character is nearer to the grenade than constant 24/5 (the
    // character asked about stands in when the world has no main character).
    virtual bool IsInCharacterRange(Character* character) const;
    // The thrower's living enemies hear the grenade.
    void MakeDetectableSound();

    // Flight state, read by the HUD, the synchroniser and tests.
    bool IsAtRest() const { return m_atRest; }
    bool HasLanded() const { return m_landed; }
    bool HasBounced() const { return m_bounced; }
    bool WasRethrown() const { return m_rethrown; }
    int GetTimer() const { return m_timer; }
    float GetTravelled() const { return m_travelled; }
    float GetRadius() const { return m_radius; }
    float GetRestSpeed() const { return m_restSpeed; }
    const korin::core::vector3d<float>& GetVelocity() const { return m_velocity; }
    const korin::core::vector3d<float>& GetSpin() const { return m_spin; }

protected:
    // Looks up the level's elevators by name.
    void FindElevators();

    // The explosion test of condition 56/248.
    bool ShouldExplode();
    // The platform part of the test for a player who rides a lift zone; true, false, or −1 to
    // go on with the fuse.
    int TestPlatform(const Character& thrower);
    // The elevator test of the main character's grenade: true when it came to lie in one.
    bool LandInElevator();
    // The ray test of one step; the step starts at `from`.
    void Collide(const korin::core::vector3d<float>& from, const korin::core::vector3d<float>& step);

    Structs::Grenade m_record;
    int m_defaultFuse = 0;
    int m_fuse = 0;
    int m_timer = 0;
    float m_gravity = 0.f;
    float m_radius = 0.f;
    float m_restSpeed = 0.f;
    float m_travelled = 0.f;
    bool m_atRest = true;
    bool m_landed = false;
    bool m_bounced = false;
    korin::core::vector3d<float> m_velocity;
    korin::core::vector3d<float> m_spin;
    GameObject* m_thrower = nullptr;
    bool m_rethrown = false;
    bool m_zoneCheckDone = false;
    GameObject* m_elevators[k_elevatorCount] = {};
};
