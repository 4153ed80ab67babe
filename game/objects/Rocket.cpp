/*
 * Flies a projectile from launch to impact. Throw sets the velocity and the shooter, and the
 * shooter pointer then doubles as the in-flight flag, without which Update stops after the base
 * update. In flight, each Update steers towards a target if there is one, moves the rocket, adds
 * up the distance and casts a ray along the step. The result lands in m_hit, which the automat
 * reads as a condition, and Respawn clears the flight state for the next launch.
 */
#include "game/objects/Rocket.h"

#include "game/objects/Grenade.h"

#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/IterationCondition.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::vector3d;

namespace {

Character* asCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

} // namespace

void Rocket::Load(Structs::Rocket& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
    m_speed = static_cast<float>(m_record.speed);
}

void Rocket::Initialize()
{
    GameObject::Initialize();
    if (m_sceneObject)
        m_sceneObject->ComputeBoundingBox();
    m_radius = k_radius;
}

void Rocket::ForgetObject(GameObject* deleted)
{
    GameObject::ForgetObject(deleted);
    // Dropping the shooter also halts the flight, because Update returns early without one.
    if (deleted && m_shooter == deleted)
        m_shooter = nullptr;
}

void Rocket::Respawn()
{
    m_hit = 0;
    if (korin::scene::ISceneNode* node = FindDummy("Rocket"))
        node->setRotation(korin::core::quaternion());
    GameObject::Respawn();
    m_shooter = nullptr;
    m_travelled = 0.f;
    Synchronize3dObject();
}

void Rocket::Throw(GameObject* shooter, const vector3d<float>& direction)
{
    m_owner = nullptr;
    vector3d<float> along = direction;
    along.normalize();
    m_velocity = along * m_speed;
    // The shooter's own motion of the last frame is carried; a frame of no time carries none.
    const int frameMs = m_world ? m_world->GetWorldDT() : 0;
    // Turns the motion of one frame into units per second: 5 units in a 20 ms frame add 5 × 50 =
    // 250.
    if (shooter && frameMs > 0)
        m_velocity += shooter->GetPositionDelta() * (1000.f / static_cast<float>(frameMs));
    m_shooter = shooter;
}

void Rocket::Update(int dt)
{
    GameObject::Update(dt);
    if (!m_shooter)
        return;

    if (GameObject* target = m_target)
    {
        const Character* character = asCharacter(target);
        vector3d<float> to = (character ? character->GetTorsoPosition() : target->GetPosition()) - m_position;
        to.normalize();
        // Homing replaces the whole velocity, including the motion carried over from the shooter.
        // Once the target's position is within 75 units (5625 squared) the target is dropped and
        // this last heading stays.
        m_velocity = to * m_speed;
        if (m_position.getDistanceFromSQ(target->GetPosition()) <= k_homingStopSQ)
            m_target = nullptr;
    }

    // Kept before the move, because the ray below starts here and follows the step.
    const vector3d<float> from = m_position;
    const vector3d<float> step = m_velocity * (static_cast<float>(dt) * 0.001f);
    SetPosition(m_position + step);
    const float length = step.getLength();
    m_travelled += length;
    if (m_travelled > k_maxTravel)
    {
        Unspawn(false);
        NeedsSync();
        return;
    }

    const Character* shooter = asCharacter(m_shooter);
    // Rockets of characters other than the main one pass through everything until they have
    // travelled further than constant 53/0. Other rockets are tested from the start.
    const bool collides = !shooter || shooter->IsMainCharacter() ||
                          m_travelled > static_cast<float>(GetConstant(53, 0));
    if (collides && m_world && length > 0.f)
    {
        PhysicalMap::CollisionResult hit;
        {
            const HiddenFromRay self(this);
            const HiddenFromRay body(HiddenFromRay::BodyOf(m_shooter));
            const IterationConditionFlag filter(GetConstant(19, 3));
            hit = m_world->CollideRay(this, from, step, &filter);
        }
        // The reach is the step plus the radius: a step of 32 with a radius of 60 counts hits
        // nearer than 92.
        bool counts = hit.IsHit() && hit.distance < length + m_radius;
        const bool onObject = hit.type == PhysicalMap::k_hitGameObject && hit.object;
        // An object beyond that reach still counts if its bounding volume already contains the
        // rocket's new position.
        if (!counts && onObject)
        {
            aabbox3d<float> box(m_position, m_position);
            hit.object->GetBoundingVolume(box);
            counts = box.isPointInside(m_position);
        }
        m_hit = counts ? 1 : 0;
        // After a hit on anything but a game object the rocket is set one radius in front of the
        // surface; after a hit on an object it stays at the end of its step.
        if (counts && !onObject)
        {
            vector3d<float> n =
                (hit.triangle.pointB - hit.triangle.pointA).crossProduct(hit.triangle.pointC - hit.triangle.pointA);
            n.normalize();
            // In front of the surface as the rocket came, whatever the winding of the triangle.
            if (n.dotProduct(step) > 0.f)
                n = -n;
            SetPosition(hit.position + n * m_radius);
        }
    }
    NeedsSync();
}

void Rocket::ProcessScriptInstruction(int id, int argument)
{
    if (id == GetConstant(58, 75))
    {
        MakeDetectableSound();
        return;
    }
    GameObject::ProcessScriptInstruction(id, argument);
}

void Rocket::MakeDetectableSound() { MakeProjectileHeard(m_shooter, m_position, m_world); }

int Rocket::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    if (condition == GetConstant(56, 57))
        return m_hit;
    return GameObject::SA_CheckCondition(state, condition);
}

int Rocket::SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const
{
    // The class's own condition is answered first.
    int count = GameObject::SA_FieldConditions(out, capacity);
    // Taken off the base's list because SA_CheckCondition answers this condition from m_hit.
    count = WithoutFieldCondition(out, count, GetConstant(56, 57));
    return count;
}
