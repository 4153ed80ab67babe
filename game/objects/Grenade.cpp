/*
 * Moves a thrown grenade through the level and decides when it should explode. Respawn readies a
 * pooled grenade, Throw sets it flying, and Update then integrates one step per frame and passes
 * it to Collide, which bounces the grenade or marks it landed. The flags written there feed
 * ShouldExplode, which the state automat polls through SA_CheckCondition. The elapsed time and the
 * zone check are cleared by Respawn, not by Throw, so a second throw without a respawn continues
 * on the time already used.
 */
#include "game/objects/Grenade.h"

#include <cmath>
#include <cstdlib>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/TriggerZone.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::vector3d;

namespace {

// The bounce sound of a grenade on anything but a level object.
constexpr int k_bounceSound = 4844;
// A hit whose normal rises more than this is a floor: the grenade lands on it.
constexpr float k_floorNormalY = 0.7f;
// A grid floor farther than this from the grenade's height is no floor under it.
constexpr float k_platformFloorGap = 300.f;
// The elevators of the levels that have them; absent elsewhere.
constexpr const char* k_elevatorNames[Grenade::k_elevatorCount] = {"M6ElevatorA_01", "M6ElevatorB_01",
                                                                    "M9ElevatorA_01"};

// −0.1 to 0.098 radians per frame.
float randomSpin() { return static_cast<float>(std::rand() % 100) * 0.01f * 2.f * 0.1f - 0.1f; }

Character* asCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

} // namespace

// m_object is set only when a masked flag was present, so the destructor cannot switch the flag on
// for an object that never had it. The object must outlive this guard, because the destructor
// writes to it.
HiddenFromRay::HiddenFromRay(GameObject* object) : m_mask(GetConstant(19, 3))
{
    if (object && (object->GetFlags() & m_mask) != 0)
    {
        m_object = object;
        object->SetFlags(object->GetFlags() & ~m_mask);
    }
}

HiddenFromRay::~HiddenFromRay()
{
    if (m_object)
        m_object->SetFlags(m_object->GetFlags() | m_mask);
}

// A thrower that is no character, or has no arms, is returned unchanged, and so is null, which the
// constructor accepts.
GameObject* HiddenFromRay::BodyOf(GameObject* thrower)
{
    Character* character = asCharacter(thrower);
    FPArms* arms = character ? character->GetFPArms() : nullptr;
    return arms ? static_cast<GameObject*>(arms) : thrower;
}

void MakeProjectileHeard(GameObject* thrower, const vector3d<float>& at, World* world)
{
    Character* character = asCharacter(thrower);
    if (!character || !world)
        return;
    int count = 0;
    Character* const* enemies = world->GetCharacterEnemies(character, count);
    for (int i = 0; i < count && enemies; ++i)
    {
        Character* enemy = enemies[i];
        if (!enemy || enemy->IsUnspawned() || !enemy->IsAlive() || enemy->IsMainCharacter())
            continue;
        // The position reported is the thrower's, while the squared distance is measured from
        // `at`: a grenade that lands beside an enemy counts as near yet points to whoever threw
        // it.
        enemy->AddDetectedSound(character->GetPosition(), at.getDistanceFromSQ(enemy->GetPosition()), 3);
    }
}

vector3d<float> GetReflexion(const vector3d<float>& v, const vector3d<float>& n) { return n * (2.f * n.dotProduct(v)) - v; }

vector3d<float> GetProjection(const vector3d<float>& v, const vector3d<float>& n) { return n * n.dotProduct(v); }

void Grenade::Load(Structs::Grenade& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
    m_defaultFuse = m_fuse = m_record.fuseTime;
    m_gravity = static_cast<float>(m_record.gravity);
    // The record's size is a diameter: size 20 gives radius 10.
    m_radius = static_cast<float>(m_record.size) * 0.5f;
    m_restSpeed = static_cast<float>(m_record.restSpeed);
}

void Grenade::Initialize()
{
    GameObject::Initialize();
    FindElevators();
}

void Grenade::FindElevators()
{
    GameObjectList* list = m_world ? m_world->GetGameObjectList() : nullptr;
    for (int i = 0; i < k_elevatorCount; ++i)
        m_elevators[i] = list ? list->GetGameObjectByName(k_elevatorNames[i]) : nullptr;
}

void Grenade::ForgetObject(GameObject* deleted)
{
    GameObject::ForgetObject(deleted);
    if (!deleted)
        return;
    // These are raw pointers into the level, so each one to the deleted object is dropped before
    // LandInElevator or the throw logic can use it again.
    for (GameObject*& elevator : m_elevators)
        if (elevator == deleted)
            elevator = nullptr;
    if (m_thrower == deleted)
        m_thrower = nullptr;
}

void Grenade::Respawn()
{
    // A pooled grenade outlives a checkpoint restart, which deletes the level's elevators and
    // loads them anew: the next throw lands in the new ones.
    FindElevators();
    m_travelled = 0.f;
    m_landed = false;
    // Resting keeps Update from moving the grenade until Throw clears the flag.
    m_atRest = true;
    m_thrower = nullptr;
    m_timer = 0;
    m_zoneCheckDone = false;
    Activate(nullptr, false);
    GameObject::Respawn();
    UpdateRoom(false);
}

void Grenade::Throw(GameObject* thrower, const vector3d<float>& velocity, int fuse)
{
    // The grenade no longer follows a hand.
    m_owner = nullptr;
    m_atRest = m_landed = m_bounced = false;
    m_velocity = velocity;
    // Has to be read before m_thrower is overwritten: a thrower left from an earlier throw is what
    // marks a rethrow, and Respawn clears it.
    m_rethrown = m_thrower != nullptr;
    m_thrower = thrower;
    m_travelled = 0.f;
    m_spin.Y = 0.f;
    m_spin.X = randomSpin();
    m_spin.Z = randomSpin();
    m_fuse = fuse > 0 ? fuse : m_defaultFuse;
}

bool Grenade::IsInCharacterRange(Character* character) const
{
    const GameObject* main = m_world ? m_world->GetMainCharacter() : nullptr;
    if (!main)
        main = character;
    if (!main)
        return false;
    const float range = static_cast<float>(GetConstant(24, 5));
    // Both sides are squared, which spares a square root; a grenade exactly at the range is
    // outside it.
    return main->GetPosition().getDistanceFromSQ(m_position) < range * range;
}

void Grenade::Update(int dt)
{
    GameObject::Update(dt);
    // Counted before the rest test below, so the fuse of an active grenade goes on burning after
    // it has stopped moving.
    if (IsActive())
        m_timer += dt;
    if (m_atRest)
        return;

    Character* main = m_world ? m_world->GetMainCharacter() : nullptr;
    if (m_landed && !(main && main->m_onTurret) && IsInCharacterRange(main))
        if (Hud* hud = Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr)
            hud->AddGrenadeInProximity(this);

    // dt is in milliseconds, velocity and gravity in seconds. With gravity −1000 and dt 20, the
    // vertical speed changes by −20 and that change moves the grenade −0.4 in this frame.
    const float t = static_cast<float>(dt) * 0.001f;
    m_velocity.Y += m_gravity * t;
    const vector3d<float> step = m_velocity * t;
    const vector3d<float> from = m_position;
    SetPosition(m_position + step);
    m_travelled += step.getLength();
    // The damping is per call and does not scale with dt: after 14 updates about half of the spin
    // is left.
    m_spin *= 0.95f;
    SetRotation(m_rotation + m_spin);

    // An enemy's grenade clears the thrower's cover before it can hit anything.
    Character* thrower = asCharacter(m_thrower);
    const bool collides = !thrower || thrower->IsMainCharacter() ||
                          m_travelled > static_cast<float>(GetConstant(24, 14));
    if (collides)
    {
        // Tried before Collide, so an elevator's box takes the grenade before any surface can
        // bounce it. LandInElevator requests the sync itself, since this return skips the one at
        // the end.
        if (thrower && thrower->IsMainCharacter() && !thrower->GetFollowObject() && LandInElevator())
            return;
        Collide(from, step);
    }

    if (CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr)
        ChangeRoom(scene->UpdateRoomByPortal(from, m_position, m_room));
    NeedsSync();
}

bool Grenade::LandInElevator()
{
    for (GameObject* elevator : m_elevators)
    {
        if (!elevator)
            continue;
        aabbox3d<float> box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
        elevator->GetBoundingVolume(box);
        if (!box.isPointInside(m_position))
            continue;
        m_landed = true;
        SetPosition(box.getCenter());
        NeedsSync();
        return true;
    }
    return false;
}

void Grenade::Collide(const vector3d<float>& from, const vector3d<float>& step)
{
    if (!m_world)
        return;
    const float length = step.getLength();
    // A step of no length has no direction to extend and nothing to cross.
    if (!(length > 0.f))
        return;
    // Lengthened by the radius so that the surface stops the ball and not its centre: a step of 10
    // with radius 5 tests a ray of 15.
    const vector3d<float> ray = step + step * (m_radius / length);

    // Declared outside the block because the thrower's flag is restored at the closing brace,
    // straight after the ray test, while the result is still needed.
    PhysicalMap::CollisionResult hit;
    {
        // Until the first bounce the thrower is no obstacle of its own grenade.
        const HiddenFromRay body(m_bounced ? nullptr : HiddenFromRay::BodyOf(m_thrower));
        const IterationConditionFlag filter(GetConstant(19, 3));
        hit = m_world->CollideRay(this, from, ray, &filter);
    }
    if (!hit.IsHit())
        return;

    // A hit on an object gives no bounce and leaves the velocity as it is; for a player's grenade,
    // m_landed alone makes ShouldExplode true.
    if (hit.type == PhysicalMap::k_hitGameObject && hit.object)
    {
        m_landed = true;
        return;
    }

    PlaySound(k_bounceSound, false, false, 0, 1.0f);
    m_bounced = true;
    vector3d<float> n = (hit.triangle.pointB - hit.triangle.pointA).crossProduct(hit.triangle.pointC - hit.triangle.pointA);
    n.normalize();
    // The side of the surface the grenade came from, whatever the winding of the triangle.
    if (n.dotProduct(ray) > 0.f)
        n = -n;
    // The centre is set one radius off the surface, on the side it came from, so the next ray does
    // not start inside the wall.
    SetPosition(hit.position + n * m_radius);
    if (n.Y > k_floorNormalY)
    {
        m_landed = true;
        if (GetMetatypeId() == GetConstant(38, 786))
            SnapOnFloor(true);
    }
    // GetReflexion mirrors about the normal, so the negative factor turns the result away from the
    // surface and halves the speed. On a flat floor (3, −4, 0) mirrors to (−3, −4, 0) and leaves
    // as (1.5, 2, 0).
    m_velocity = GetReflexion(m_velocity, n) * -0.5f;
    // The old spin is replaced, not scaled: each axis turns the opposite way at a random 0 to
    // 0.495 radians per frame.
    const float sx = m_spin.X > 0.f ? -0.5f : 0.5f;
    const float sz = m_spin.Z > 0.f ? -0.5f : 0.5f;
    m_spin.X = sx * static_cast<float>(std::rand() % 100) * 0.01f;
    m_spin.Z = sz * static_cast<float>(std::rand() % 100) * 0.01f;
    // Compared after the halving, so a rest speed of 100 stops a grenade that struck at less than
    // 200.
    if (m_velocity.getLength() < m_restSpeed)
    {
        m_velocity = vector3d<float>(0.f, 0.f, 0.f);
        m_spin = vector3d<float>(0.f, 0.f, 0.f);
        m_atRest = true;
    }
}

void Grenade::ProcessScriptInstruction(int id, int argument)
{
    if (id == GetConstant(58, 75))
    {
        MakeDetectableSound();
        return;
    }
    GameObject::ProcessScriptInstruction(id, argument);
}

void Grenade::MakeDetectableSound() { MakeProjectileHeard(m_thrower, m_position, m_world); }

int Grenade::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    if (condition == GetConstant(56, 44))
        return m_fuse;
    if (condition == GetConstant(56, 248))
        return ShouldExplode() ? 1 : 0;
    return GameObject::SA_CheckCondition(state, condition);
}

// Conditions answered in SA_CheckCondition must be removed here too; each call hands its new count
// to the next.
int Grenade::SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const
{
    // The class's own conditions are answered first.
    int count = GameObject::SA_FieldConditions(out, capacity);
    count = WithoutFieldCondition(out, count, GetConstant(56, 44));
    count = WithoutFieldCondition(out, count, GetConstant(56, 248));
    return count;
}

// A player's grenade explodes on landing or by the platform test, otherwise by its fuse. Other
// throwers' grenades wait for the fuse, unless the thrower is the main character. Asking is not
// free of effects, as TestPlatform may set m_zoneCheckDone.
bool Grenade::ShouldExplode()
{
    Character* thrower = asCharacter(m_thrower);
    if (thrower && thrower->IsAPlayerCharacter())
    {
        if (m_landed)
            return true;
        const int platform = TestPlatform(*thrower);
        if (platform >= 0)
            return platform == 1;
    }
    if (m_timer >= m_fuse)
        return true;
    return m_landed && thrower && thrower->IsMainCharacter();
}

int Grenade::TestPlatform(const Character& thrower)
{
    GameObject* followed = thrower.GetFollowObject();
    if (m_zoneCheckDone || !followed || followed->GetClassId() != GetConstant(21, 14))
        return -1;
    // The cast relies on the class id test above.
    const TriggerZone* zone = static_cast<const TriggerZone*>(followed);
    if (zone->GetNumZones() < 1)
        return -1;
    const aabbox3d<float>& box = zone->GetZone(0);
    // Over the platform: within its box seen from above, or, for a zone given an explicit
    // height, anywhere at or above the box's top.
    const bool over = (m_position.X >= box.MinEdge.X && m_position.X <= box.MaxEdge.X && m_position.Z >= box.MinEdge.Z &&
                       m_position.Z <= box.MaxEdge.Z) ||
                      (zone->GetZoneSizeY() >= 0 && m_position.Y >= box.MaxEdge.Y);
    if (over)
    {
        // Above the platform, only a main character's grenade that has sunk to the arms' floor
        // height or lower explodes at once.
        const FPArms* arms = thrower.GetFPArms();
        if (thrower.IsMainCharacter() && arms && m_position.Y <= arms->GetFollowFloorY())
            return 1;
        return -1;
    }
    // Beside a platform still in motion it explodes at once. With a length of 1000, time 998 still
    // counts as moving and 999 as finished.
    if (const SceneObject* scene = followed->GetSceneObject())
        if (scene->IsLooping() || scene->GetTime() < scene->GetAnimLength() - 1)
            return 1;
    std::uint32_t tile = 0;
    const PhysicalMap::CollisionResult floor = CollideGridFloor(m_position, tile, -1);
    if (!floor.IsHit() || floor.index < 0 || std::fabs(floor.position.Y - m_position.Y) > k_platformFloorGap)
        return 1;
    // A floor lies close enough, so the fuse decides, and this test is skipped until the next
    // Respawn. With the grenade at height 1000, a floor at 800 leads here, while one at 650
    // explodes it above.
    m_zoneCheckDone = true;
    return -1;
}
