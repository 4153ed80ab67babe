/*
 * Steers a character-based object toward its movement objective and adds body lean, slope tilt,
 * engine sound and explosions. In the driving state, SA_OnUpdate sets throttle and wheel first,
 * turns them into speed and heading, and then lets the base update run with that speed as its
 * animation speed. Update adds what follows from the motion: lean, tilt, bursts and sound read the
 * speed, heading and floor left after Character::Update. Load has to come first, since limits,
 * springs and sound are taken from the record. StopAndExplode sets only flags, which the updates
 * then act on.
 */
#include "game/objects/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/line3d.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/CharacterYaw.h"
#include "game/characters/PathDebugDraw.h"
#include "game/objects/ObjectStates.h"
#include "game/sound/SoundManager.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "src/libs/tamber/src/TamberEngine.h"

using korin::core::quaternion;
using korin::core::vector3d;

namespace {

constexpr float k_pi = 3.14159265358979f;
constexpr float k_degToRad = k_pi / 180.f;
// The floor under the front wheels is searched from this far above the vehicle's floor.
constexpr float k_frontFloorRise = 200.f;
// The engine sound: its fade in and out (ms), the pitch's range and its change per ms.
constexpr int k_engineFadeMs = 2000;
constexpr float k_minEnginePitch = 1.f;
constexpr float k_maxEnginePitch = 2.f;
// This carries the pitch across its whole range, 1 to 2, in 1000 ms.
constexpr float k_enginePitchPerMs = 0.001f;
constexpr int k_soundRetryMs = 100;
// The engine emitter's 3D parameter that takes the record's engine sound parameter.
constexpr int k_engineEmitterParameter = 1;
// Sound positions are in hundredths of a world unit.
constexpr float k_soundScale = 0.01f;
// The sixth debug-draw flag shows the vehicles' objectives.
constexpr int k_visualDebugFlag = 5;
constexpr unsigned k_objectiveLineColour = 0xFF00FF00u;

// Height is left out, so a steep slope does not change when an objective counts as reached.
float horizontalDistance(const vector3d<float>& a, const vector3d<float>& b)
{
    const float dx = b.X - a.X, dz = b.Z - a.Z;
    return std::sqrt(dx * dx + dz * dz);
}

// Turns degrees into radians and percent into a factor: an angle of 9 becomes 0.157, a damping of
// 250 becomes 2.5 per second.
void loadSpring(Vehicle::Spring& spring, int angleDegrees, int stiffness, int dampingPercent)
{
    spring.maxAngle = static_cast<float>(angleDegrees) * k_degToRad;
    spring.stiffness = static_cast<float>(stiffness);
    spring.damping = static_cast<float>(dampingPercent) / 100.f;
}

} // namespace

Vehicle::~Vehicle() { delete m_vehicleRecord; }

// The velocity changes first and the position then moves by the new velocity. The pull grows with
// the square of the distance, and d * |d| keeps its sign: with stiffness 20, d = 0.5 adds 5 per
// second and d = -0.5 takes 5 away.
void Vehicle::Spring::Update(int dt)
{
    const float t = static_cast<float>(dt) / 1000.f;
    const float d = target - position;
    velocity += d * std::fabs(d) * stiffness * t;
    // Damping removes a share of the velocity: 2.5 per second over 40 ms takes off a tenth.
    velocity -= velocity * damping * t;
    position += velocity * t;
    if (position > 1.f || position < -1.f)
    {
        // At the end of its travel the body stops dead; a velocity kept here would have to be
        // cancelled before it could swing back.
        position = position > 0.f ? 1.f : -1.f;
        velocity = 0.f;
    }
}

void Vehicle::Load(Structs::Vehicle& record)
{
    // All reads of `record` below come before TakeRecord, so they do not depend on what that call
    // leaves in it.
    Character::Load(record);
    m_topSpeed = static_cast<float>(record.maxSpeed) / 100.f;
    m_acceleration = static_cast<float>(record.acceleration) / 100.f;
    m_steerLimit = static_cast<float>(record.maxSteer) * k_degToRad;
    m_steerRate = static_cast<float>(record.steerRate) * k_degToRad;
    m_steerReturnRate = static_cast<float>(record.steerReturnRate) * k_degToRad;
    m_arrivalDistance = static_cast<float>(record.arrivalDistance);
    m_passDistance = static_cast<float>(record.passDistance);
    m_hitPitchImpulse = static_cast<float>(record.hitPitchImpulse);
    m_hitRollImpulse = static_cast<float>(record.hitRollImpulse);
    loadSpring(m_pitchSpring, record.pitchSpringAngle, record.pitchSpringStiffness, record.pitchSpringDamping);
    loadSpring(m_rollSpring, record.rollSpringAngle, record.rollSpringStiffness, record.rollSpringDamping);
    // One nonzero angle is enough to want the body node; with both at zero On3dObjectChanged
    // leaves it null and the body never leans.
    m_hasSprings = record.pitchSpringAngle != 0 || record.rollSpringAngle != 0;
    m_engineSound = record.engineSound;
    m_engineSoundParam = record.engineSoundParam;
    // A negative sound index means a silent vehicle; UpdateSound leaves at once for it.
    if (m_engineSound >= 0)
    {
        if (SoundManager::s_instance)
            SoundManager::s_instance->LoadSound(m_engineSound);
        m_engineEmitter = tamber::EmitterHandle();
    }
    // A second Load reuses the allocation, so the pointer given out by GetVehicleRecord stays the
    // same.
    if (!m_vehicleRecord)
        m_vehicleRecord = new Structs::Vehicle;
    Structs::TakeRecord(*m_vehicleRecord, record);
}

int Vehicle::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    return Character::SA_CheckCondition(state, condition);
}

void Vehicle::SA_OnFocusGain(StateAutomat::State& state) { Character::SA_OnFocusGain(state); }

void Vehicle::SA_OnFocusLost(StateAutomat::State& state) { Character::SA_OnFocusLost(state); }

void Vehicle::Initialize() { Character::Initialize(); }

// The nodes belong to the current model, so they are looked up again when it changes. They may be
// null, which the lean and the tilt both test.
void Vehicle::On3dObjectChanged()
{
    Character::On3dObjectChanged();
    m_bodyNode = m_hasSprings ? FindDummy("DummyBody") : nullptr;
    m_wheelNodes[0] = FindDummy("Dummy_Wheel_FP");
    m_wheelNodes[1] = FindDummy("Dummy_Wheel_FD");
}

void Vehicle::SA_OnUpdate(StateAutomat::State& state, int dt)
{
    const Structs::SA_State* record = state.GetRecord();
    const bool drivingState = record && record->type == GetConstant(59, 19);
    if (drivingState)
    {
        m_driving = true;
        RefreshObjectivePositionAndPathfinding(false);
        UpdateDrivingAI(dt);
        UpdatePhysics(dt);
        MoveState* move = dynamic_cast<MoveState*>(&state);
        if (move && m_sceneObject)
        {
            float speed = 1.f, weightZ = 1.f, weightX = 0.f;
            // The wheel angle is handed over as a direction: 0 gives (0, 0, 1), straight ahead,
            // and a turned wheel adds an X part.
            const int anim =
                move->GetAnimFromDir(vector3d<float>(std::sin(m_steer), 0.f, std::cos(m_steer)), false, speed, weightZ, weightX);
            m_motionScale = speed;
            if (anim >= 0 && anim != m_sceneObject->GetCurrentAnim())
            {
                const Structs::GameObjectState* own = move->GetObjectRecord();
                // A blend time of 200 at 50 percent animation speed gives 100.
                const int blend =
                    own ? static_cast<int>(static_cast<float>(own->blendTime) * static_cast<float>(own->animSpeedPercent) * 0.01f) : 0;
                SwitchAnim(anim, blend, SceneObject::k_timeKeep);
                m_stateAnimId = anim;
            }
            // The weights follow the wheel on every tick, also when the animation itself has not
            // changed.
            if (anim >= 0 && m_sceneObject->IsInMixedAnim())
                m_sceneObject->SetMixedAnimWeight(0, weightZ, weightX);
        }
        // This has to be set before the base update below, which then runs with this tick's speed.
        m_animSpeed = m_speed;
        GameSettings* settings = GameSettings::GetInstance();
        if (settings && settings->GetDebugDrawFlag(k_visualDebugFlag) && m_world)
            if (m_world->GetSceneManager())
                SceneDebugDraw(m_world->GetSceneManager())
                .Line(korin::core::line3d<float>(m_position, m_objectivePosition), korin::video::SColor(k_objectiveLineColour));
    }
    else
    {
        m_driving = false;
        const GameObjectState* own = dynamic_cast<const GameObjectState*>(&state);
        // Leaving the driving state does not stop the vehicle by itself: speed and throttle are
        // cleared only by a state with an animation of its own.
        if (own && own->GetAnimId(false, -1) >= 0)
        {
            m_speed = 0.f;
            m_throttle = 0.f;
        }
    }

    GameObject::SA_OnUpdate(state, dt);

    if (drivingState && !CanSnapOnFloor())
    {
        // Without floor snapping the height follows the line to the objective, in proportion to
        // the ground covered: after 10 of 100 toward an objective 50 higher, the vehicle rises by
        // 5. Very small distances are left out, as they are the divisor.
        const float h = horizontalDistance(m_previousPosition, m_objectivePosition);
        if (h > 0.01f)
            m_position.Y += (m_objectivePosition.Y - m_previousPosition.Y) * horizontalDistance(m_previousPosition, m_position) / h;
    }
}

void Vehicle::UpdateDrivingAI(int dt)
{
    // Without a target the throttle is 0, which holds the speed rather than lowering it, as
    // UpdatePhysics has no drag. Braking works at five times the acceleration.
    if (!m_exploding)
        m_throttle = m_target ? k_throttleDrive : 0.f;
    else if (m_speed > 0.f)
        m_throttle = k_throttleBrake;

    const float heading = m_rotation.Y;
    // The wheel aims at the turn still missing, so it straightens by itself as the vehicle lines
    // up with the path point.
    const float wanted = GetAngleDeltaRad(heading, YawToward(m_position, m_pathPoint, heading));
    // A wheel at 0.3 that wants 0.1 is returning and uses the return rate; a wheel at exactly 0
    // never is.
    const bool returning = (m_steer > 0.f && wanted < m_steer) || (m_steer < 0.f && wanted > m_steer);
    const float step = (returning ? m_steerReturnRate : m_steerRate) * static_cast<float>(std::max(dt, 0)) / 1000.f;
    // The step ends at the wanted angle, so the wheel does not swing to and fro around it.
    if (wanted > m_steer)
        m_steer = std::min(m_steer + step, wanted);
    else
        m_steer = std::max(m_steer - step, wanted);
    // The wanted angle may lie far past what the wheel can do: 2 radians with a limit of 0.6 holds
    // it at 0.6.
    m_steer = std::clamp(m_steer, -m_steerLimit, m_steerLimit);
}

void Vehicle::UpdatePhysics(int dt)
{
    const float t = static_cast<float>(dt) / 1000.f;
    m_speed += m_throttle * m_acceleration * t;
    // The lower bound of 0 means braking ends at a standstill and never turns into reversing.
    m_speed = std::max(0.f, std::min(m_speed, m_topSpeed * m_speedFactor));
    // The turn rate needs both wheel and speed, so a standing vehicle cannot turn: 0.25 radians at
    // speed 1 turns it by 1 radian per second.
    m_rotation.Y += 4.f * m_steer * m_speed * t;
}

void Vehicle::Update(int dt)
{
    // Taken before the base update, so that the roll spring sees the turn made during it.
    const float headingAtStart = m_rotation.Y;
    Character::Update(dt);

    // 2.
    UpdateBodyLean(dt, headingAtStart);

    // 3. The slope between the vehicle's floor and the floor under its front wheels.
    if (CanSnapOnFloor() && m_floor.IsHit() && m_wheelNodes[0] && m_wheelNodes[1])
    {
        const vector3d<float> a = m_wheelNodes[0]->getAbsolutePosition();
        const vector3d<float> b = m_wheelNodes[1]->getAbsolutePosition();
        const vector3d<float> p((a.X + b.X) * 0.5f, m_floor.position.Y + k_frontFloorRise, (a.Z + b.Z) * 0.5f);
        m_frontFloor = CollideSafeFloor(p, nullptr, -1, false);
        if (m_frontFloor.IsHit())
        {
            // A rise of 20 over a distance of 200 gives about 0.1 radian. Without a hit the last
            // tilt stays.
            const float slope = std::atan2(m_frontFloor.position.Y - m_floor.position.Y,
                                           horizontalDistance(m_floor.position, m_frontFloor.position));
            // The slope is shared between the world's axes by heading: all on X at heading 0, all
            // on Z after a quarter turn.
            m_rotation.X = slope * std::cos(m_rotation.Y);
            m_rotation.Z = slope * std::sin(m_rotation.Y);
        }
    }

    // 4.
    UpdateExplosions(dt);

    UpdateSound(dt);
}

// The body leans on its springs: hits kick them, acceleration and turning set their targets.
void Vehicle::UpdateBodyLean(int dt, float headingAtStart)
{
    if (!m_bodyNode)
        return;
    if (ShouldFlinch() && m_lastAttacker)
    {
        vector3d<float> d = m_position - m_lastAttacker->GetPosition();
        d.Y = 0.f;
        // Turning by minus the heading brings the hit direction into the vehicle's own axes, where
        // Z feeds pitch and X feeds roll.
        d = TurnByYaw(d, -m_rotation.Y);
        const float length = std::sqrt(d.X * d.X + d.Z * d.Z);
        // An attacker at the same spot gives no direction to normalise; the flinch is still ended
        // below.
        if (length > 0.f)
        {
            d.X /= length;
            d.Z /= length;
            m_pitchSpring.Impulse(-d.Z * m_hitPitchImpulse);
            m_rollSpring.Impulse(d.X * m_hitRollImpulse);
        }
        StopFlinch();
    }
    // A tick of no time has no rate of change: the targets stay.
    if (dt > 0)
    {
        const float t = static_cast<float>(dt) / 1000.f;
        // The target is the acceleration, limited to full travel: a gain of 0.02 in 40 ms gives
        // 0.5.
        m_pitchSpring.target = std::clamp((m_speed - m_previousSpeed) / t, -1.f, 1.f);
        m_rollSpring.target = std::clamp((m_rotation.Y - headingAtStart) / t, -1.f, 1.f);
    }
    m_previousSpeed = m_speed;
    m_pitchSpring.Update(dt);
    m_rollSpring.Update(dt);
    quaternion pitch, roll;
    pitch.set(m_pitchSpring.maxAngle * m_pitchSpring.position, 0.f, 0.f);
    roll.set(0.f, 0.f, m_rollSpring.maxAngle * m_rollSpring.position);
    m_bodyNode->setRotation(pitch * roll);
}

// An exploding vehicle bursts into one pooled explosion per interval while the pool has one free.
void Vehicle::UpdateExplosions(int dt)
{
    if (!m_exploding)
        return;
    // With no free explosion the timer is not reset, so the next update tries again.
    if (m_explosionTimer < 1 && m_world)
    {
        if (GameObject* explosion = m_world->GetAvailableObject(GetConstant(38, 661)))
        {
            const vector3d<float> offset(static_cast<float>(std::rand() % 25), static_cast<float>(std::rand() % 150),
                                         static_cast<float>(std::rand() % 500));
            // The offset is turned with the vehicle, and place and rotation are set before
            // Respawn, so the explosion starts where it belongs.
            explosion->SetPosition(m_position + TurnByYaw(offset, m_rotation.Y));
            explosion->SetRotation(m_rotation);
            explosion->Respawn();
            m_explosionTimer = k_explosionInterval;
        }
    }
    m_explosionTimer -= dt;
}

void Vehicle::UpdateSound(int dt)
{
    if (m_engineSound < 0)
        return;
    if (!m_soundOn)
    {
        StopSound();
        return;
    }
    m_soundTimer += std::max(dt, 0);
    // The wrap to 0 is what permits a start below: with ticks of 40 ms the timer runs 40, 80, 0,
    // so a silent engine is retried every third tick.
    if (m_soundTimer >= k_soundRetryMs)
        m_soundTimer = 0;
    tamber::TamberEngine* engine = tamber::TamberEngine::s_tamberEngine;
    const bool playing = engine && m_engineEmitter.GetId() != -1 && engine->IsPlaying(m_engineEmitter);
    if (!playing && m_soundTimer == 0 && SoundManager::s_instance)
    {
        m_enginePitch = 1.f;
        SoundManager::s_instance->PlayEx(m_engineSound, &m_position, true, 1.f, 1.f, k_engineFadeMs, false, &m_engineEmitter, -1);
        if (engine && m_engineEmitter.GetId() != -1)
            engine->Set3DEmitterParameterf(m_engineEmitter, k_engineEmitterParameter, static_cast<float>(m_engineSoundParam));
    }
    const float top = m_topSpeed * m_speedFactor;
    // Half the top speed gives a pitch of 1.5. The test of `top` also keeps a zero top speed from
    // being divided by.
    float target = m_driving && top > 0.f ? m_speed / top + 1.f : 1.f;
    // Turning strains the engine: a wheel at 0.1 and speed 1 lowers the target by 0.2.
    target -= std::fabs(2.f * m_steer * m_speed);
    target = std::clamp(target, k_minEnginePitch, k_maxEnginePitch);
    const float step = k_enginePitchPerMs * static_cast<float>(std::max(dt, 0));
    if (target > m_enginePitch)
        m_enginePitch = std::min(m_enginePitch + step, target);
    else
        m_enginePitch = std::max(m_enginePitch - step, target);
    if (engine && m_engineEmitter.GetId() != -1)
    {
        engine->SetPitch(m_engineEmitter, m_enginePitch, 0.f);
        const vector3d<float> at = m_position * k_soundScale;
        engine->Set3DEmitterPosition(m_engineEmitter, at.X, at.Y, at.Z);
    }
}

void Vehicle::StopSound()
{
    // Cleared even when nothing is playing, since a raised flag would let UpdateSound start the
    // engine again; Respawn raises it.
    m_soundOn = false;
    tamber::TamberEngine* engine = tamber::TamberEngine::s_tamberEngine;
    if (m_engineSound >= 0 && engine && m_engineEmitter.GetId() != -1 && engine->IsPlaying(m_engineEmitter) &&
        SoundManager::s_instance)
        SoundManager::s_instance->Stop(m_engineSound, k_engineFadeMs);
}

// Within the arrival distance any heading will do; within the pass distance the objective must
// also lie behind. A distance of 0 switches its test off.
bool Vehicle::IsObjectiveReached()
{
    const float d = horizontalDistance(m_position, m_objectivePosition);
    if (m_arrivalDistance > 0.f && d <= m_arrivalDistance)
        return true;
    if (m_passDistance > 0.f && d <= m_passDistance)
    {
        // atan2 measures from the X axis; the quarter turn taken off makes an objective along +Z
        // come out as 0, matching the heading.
        const float toObjective =
            std::atan2(m_objectivePosition.Z - m_position.Z, m_objectivePosition.X - m_position.X) - k_pi * 0.5f;
        return std::fabs(GetAngleDeltaRad(m_rotation.Y, toObjective)) > k_pi * 0.5f;
    }
    return false;
}

// Braking, bursting and fading the sound are left to the next updates; a timer of 0 makes the
// first burst due at once.
void Vehicle::StopAndExplode()
{
    m_soundOn = false;
    m_exploding = true;
    m_explosionTimer = 0;
}

void Vehicle::Respawn()
{
    m_explosionTimer = 0;
    m_soundOn = true;
    m_exploding = false;
    Character::Respawn();
}

void Vehicle::Unspawn(bool flag)
{
    // The engine is stopped here rather than left to a later UpdateSound.
    StopSound();
    Character::Unspawn(flag);
}
