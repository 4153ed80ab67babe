#pragma once
// A scripted car or truck. It is a character, so that it can follow objectives, take damage and
// run a state automat; while its automat is in the driving move state it drives itself toward
// its movement objective: a rate-limited wheel, acceleration to a top speed, a body leaning on
// two springs (pitch from acceleration, roll from turning, both kicked by hits), a tilt to the
// slope under its front wheels, and a looped engine sound pitched by its speed. On command it
// stops and bursts into explosions.

#include "game/characters/Character.h"
#include "src/libs/tamber/src/Handle.h"

class Vehicle : public Character
{
public:
    // One damped spring: the body's angle at full travel (radians), stiffness, damping per
    // second, and its target, position (both −1 to 1) and velocity.
    struct Spring
    {
        float maxAngle = 0.f;
        float stiffness = 0.f;
        float damping = 0.f;
        float target = 0.f;
        float position = 0.f;
        float velocity = 0.f;

        void Update(int dt);
        void Impulse(float value) { velocity += value; }
    };

    // Throttle values.
    static constexpr float k_throttleDrive = 1.f;
    static constexpr float k_throttleBrake = -5.f;
    // Explosions follow each other this far apart (ms).
    static constexpr int k_explosionInterval = 400;

    Vehicle() = default;
    Vehicle(int classId, GameObject* owner, World& world) : Character(classId, owner, world) {}
    ~Vehicle() override;

    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    void SA_OnFocusGain(StateAutomat::State& state) override;
    void SA_OnUpdate(StateAutomat::State& state, int dt) override;
    void SA_OnFocusLost(StateAutomat::State& state) override;
    void Initialize() override;
    void Update(int dt) override;
    void On3dObjectChanged() override;
    void Unspawn(bool flag) override;
    void Respawn() override;
    bool IsObjectiveReached() override;

    using Character::Load;
    virtual void Load(Structs::Vehicle& record);
    // The vehicle's own record fields as loaded (the character's are in the character); null
    // before Load.
    const Structs::Vehicle* GetVehicleRecord() const { return m_vehicleRecord; }

    void UpdateDrivingAI(int dt);
    void UpdatePhysics(int dt);
    void UpdateSound(int dt);
    using GameObject::StopSound;
    void StopSound();
    void StopAndExplode();

    float GetSpeed() const { return m_speed; }
    float GetSteer() const { return m_steer; }
    float GetThrottle() const { return m_throttle; }
    float GetEnginePitch() const { return m_enginePitch; }
    float GetTopSpeedFactor() const { return m_topSpeed; }
    float GetSteerLimit() const { return m_steerLimit; }
    float GetArrivalDistance() const { return m_arrivalDistance; }
    bool IsDriving() const { return m_driving; }
    bool IsExploding() const { return m_exploding; }
    bool IsSoundOn() const { return m_soundOn; }
    int GetExplosionTimer() const { return m_explosionTimer; }
    const Spring& GetPitchSpring() const { return m_pitchSpring; }
    const Spring& GetRollSpring() const { return m_rollSpring; }
    korin::scene::ISceneNode* GetBodyNode() const { return m_bodyNode; }
    const tamber::EmitterHandle& GetEngineEmitter() const { return m_engineEmitter; }

protected:
    void UpdateBodyLean(int dt, float headingAtStart);
    void UpdateExplosions(int dt);

    float m_topSpeed = 0.f;
    float m_acceleration = 0.f;
    // Radians, and radians per second.
    float m_steerLimit = 0.f;
    float m_steerRate = 0.f;
    float m_steerReturnRate = 0.f;
    float m_arrivalDistance = 0.f;
    float m_passDistance = 0.f;
    float m_hitPitchImpulse = 0.f;
    float m_hitRollImpulse = 0.f;
    float m_throttle = 0.f;
    float m_steer = 0.f;
    // The speed as the animation's speed: the driving animation's motion times this.
    float m_speed = 0.f;
    PhysicalMap::CollisionResult m_frontFloor;
    Spring m_pitchSpring;
    Spring m_rollSpring;
    float m_previousSpeed = 0.f;
    bool m_hasSprings = false;
    korin::scene::ISceneNode* m_bodyNode = nullptr;
    korin::scene::ISceneNode* m_wheelNodes[2] = {};
    bool m_exploding = false;
    bool m_driving = false;
    int m_explosionTimer = 0;
    tamber::EmitterHandle m_engineEmitter;
    int m_engineSound = -1;
    // 0 to 99 ms: a stopped engine sound is started again when it wraps.
    int m_soundTimer = 0;
    float m_enginePitch = 1.f;
    bool m_soundOn = true;
    int m_engineSoundParam = 25;

private:
    Structs::Vehicle* m_vehicleRecord = nullptr;
};
