#pragma once
// The projectile of a rocket launcher or a tank gun: pooled, fired by a character (or replayed by
// the match synchroniser, or dropped by an air strike), it flies straight or homes on its target
// until it hits something or has flown too far; its automat reads the hit (condition 56/57) and
// plays the explosion (level data).

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class Rocket : public GameObject
{
public:
    // Collision radius given at initialisation.
    static constexpr float k_radius = 60.f;
    // The farthest a rocket flies before it unspawns by itself.
    static constexpr float k_maxTravel = 10000.f;
    // Within this distance (squared) of its target a homing rocket flies straight on.
    static constexpr float k_homingStopSQ = 5625.f;

    Rocket() = default;
    Rocket(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    using GameObject::Load;
    // The common fields go to the object; the speed to the rocket.
    virtual void Load(Structs::Rocket& record);
    const Structs::Rocket& GetRecord() const { return m_record; }

    void Initialize() override;
    void Respawn() override;
    void Update(int dt) override;
    void ProcessScriptInstruction(int id, int argument) override;
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    int SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const override;
    GameObject* GetThrower() const override { return m_shooter; }
    void ForgetObject(GameObject* deleted) override;

    // Launches the rocket along the direction at its speed, carrying the shooter's motion of the
    // last world frame; the shooter starts the flight.
    virtual void Throw(GameObject* shooter, const korin::core::vector3d<float>& direction);
    // The shooter's living enemies hear the rocket.
    void MakeDetectableSound();

    float GetRadius() const { return m_radius; }
    float GetSpeed() const { return m_speed; }
    float GetTravelled() const { return m_travelled; }
    bool HasHit() const { return m_hit != 0; }
    const korin::core::vector3d<float>& GetVelocity() const { return m_velocity; }

protected:
    Structs::Rocket m_record;
    float m_radius = k_radius;
    float m_speed = 0.f;
    float m_travelled = 0.f;
    int m_hit = 0;
    korin::core::vector3d<float> m_velocity;
    GameObject* m_shooter = nullptr;
};
