// What scripts, animation events and characters ask an object to do around it: area damage
// and flash blindness, sounds from the object, hit and kill statistics, quick-time events,
// bombs and air strikes, the object's screen rectangle, a look-ahead test, and the six-byte
// network record of its position, heading, arms pitch and floor.

#include "game/objects/GameObject.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/korinMath.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/MultiplayerStatsManager.h"
#include "game/objects/Rocket.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelStats.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::vector2d;
using korin::core::vector3d;

namespace {

constexpr int k_flashSound = 4053;
constexpr int k_firstStepSound = 4758;
constexpr int k_stepSoundCount = 4;
// Characters other than the player stay blind this long, whatever the distance.
constexpr int k_otherFlashMs = 6500;
// Degrees to radians as the record's pitch bounds are converted.
constexpr float k_degToRad = 0.017453292f;
// Extra pitch given to a dropped rocket.
constexpr float k_rocketPitch = 0.19634955f;
// Height above the target area from which an air strike's rocket falls.
constexpr float k_airStrikeHeight = 2500.f;
// Aim offset of a spread shot up or down.
constexpr float k_spreadHeight = 250.f;
// A received position farther than this (squared) is taken at once rather than blended.
constexpr float k_syncSnapDistanceSQ = 1000000.f;

// May be null, so callers test the result before reaching for the HUD or the synchronizer.
Gameplay* gameplay() { return Gameplay::s_instance; }

// Null without a Gameplay or when that has no synchronizer. Callers read null as a game without
// network bookkeeping: the trophy check demands it, while the hit and kill counts skip their
// multiplayer part.
WorldSynchronizer* synchronizer()
{
    return gameplay() ? gameplay()->GetWorldSynchronizer() : nullptr;
}

// The character that threw a grenade or shot a rocket.
GameObject* throwerOf(const GameObject& object) { return object.GetThrower(); }

// A pooled rocket flies once its shooter throws it; an object of another class that the pool
// handed out is only placed.
void launch(GameObject& rocket, GameObject& shooter, const vector3d<float>& direction)
{
    // The cast decides whether the object can be thrown. For another class nothing happens here,
    // so position and direction have to be set by the caller beforehand.
    if (Rocket* flying = dynamic_cast<Rocket*>(&rocket))
        flying->Throw(&shooter, direction);
}

// Cuts toward zero, then keeps the result within lo and hi: with -8 and 7, a value of -7.9 gives
// -7 and 9.2 gives 7.
int truncClamp(float v, int lo, int hi)
{
    // Written as a negation so that NaN, which fails every comparison, also ends at lo. Both
    // limits are tested before the cast because converting a float outside the int range is
    // undefined.
    if (!(v >= static_cast<float>(lo)))
        return lo;
    if (v >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(v);
}

} // namespace

// ---- area damage and flash

int GameObject::AreaDamageAmount(const aabbox3d<float>& volume, const vector3d<float>& at,
                                 const vector3d<float>& centre, int damage, int range)
{
    // The largest half extent widens the range, so a big target is reached from farther away. With
    // half extents of 40, 90 and 40 and a range of 210 the reach is 300; 60 damage at distance 100
    // then gives 60 * 200 / 300 = 40.
    const vector3d<float> half = (volume.MaxEdge - volume.MinEdge) * 0.5f;
    const float reach = std::max(half.X, std::max(half.Y, half.Z)) + static_cast<float>(range);
    // A reach of nothing deals nothing (and never divides by it).
    if (!(reach > 0.f))
        return 0;
    const float d2 = (at - centre).getLengthSQ();
    // Compares squares so that the root is taken only for targets inside. A target exactly at the
    // reach gets nothing.
    if (!(reach * reach > d2))
        return 0;
    const float d = std::sqrt(d2);
    const float raw = static_cast<float>(damage) * (reach - d) / reach;
    // Only a negative damage value can end here, since the distance is already known to be below
    // the reach.
    if (raw < 0.f)
        return 0;
    const int amount = static_cast<int>(raw);
    // Whoever stands inside the reach is always hit.
    return amount == 0 ? 1 : amount;
}

// Offers damage to each spawned character by its distance from this object, with no test for walls
// or teams. Objects with flag 18, the ones that MP_SyncStateFrom moves from received records, deal
// none here.
void GameObject::DamageCharactersInRange(int damage, int range)
{
    if (!m_world || HasFlag(18))
        return;
    int count = 0;
    Character* const* characters = m_world->GetAllCharacters(count);
    int humansKilled = 0;
    for (int i = 0; i < count; ++i)
    {
        Character* character = characters[i];
        if (!character || character->IsUnspawned())
            continue;
        aabbox3d<float> volume;
        character->GetBoundingVolume(volume);
        // Only the size comes from the volume; the distance is measured between the two positions.
        const int amount = AreaDamageAmount(volume, character->GetPosition(), m_position, damage, range);
        if (amount <= 0)
            continue;
        // A true result from DamageHealth is counted as a kill, and only humans add to the trophy
        // count.
        if (HandDamage(*character, amount) && character->IsHuman())
            ++humansKilled;
    }
    const GameObject* thrower = IsClass(5) ? throwerOf(*this) : nullptr;
    // The count is local to one call, so a single blast has to kill at least four humans. It must
    // also be a class 5 object thrown by the main character, with no synchronizer present.
    if (thrower && thrower->IsMainCharacter() && !synchronizer() && humansKilled > 3)
        if (GameSettings* settings = GameSettings::GetInstance())
            settings->UnlockTrophy(GetConstant(68, 17));
}

bool GameObject::HandDamage(GameObject& character, int amount)
{
    // Every amount is handed over: the character itself records the attacker of a hit that
    // deals nothing.
    if (!character.IsCharacter())
        return false;
    // The IsCharacter test above is what permits this static cast. This object is passed as the
    // attacker, not its thrower; IncHits and IncKills follow the chain back to the thrower.
    return static_cast<Character&>(character).DamageHealth(this, static_cast<float>(amount), Character::DAMAGE_NORMAL);
}

void GameObject::HandFlash(GameObject& character, int durationMs)
{
    if (character.IsCharacter())
        static_cast<Character&>(character).Flash(this, durationMs);
}

// Filters the characters by state, team, distance and line of sight, then blinds the rest for a
// time that shrinks with distance. The tests run in order, and any failure moves on to the next
// character.
void GameObject::FlashCharactersInRange(int radius)
{
    if (!m_world)
        return;
    const GameObject* thrower = IsClass(5) ? throwerOf(*this) : nullptr;
    const Character* throwerCharacter = thrower ? dynamic_cast<const Character*>(thrower) : nullptr;
    int count = 0;
    Character* const* characters = m_world->GetAllCharacters(count);
    // Both the distance and the sight ray start at this raised point, while the on-screen test
    // further down uses the unraised position.
    const vector3d<float> source = m_position + vector3d<float>(0.f, static_cast<float>(GetConstant(24, 6)), 0.f);
    for (int i = 0; i < count; ++i)
    {
        Character* character = characters[i];
        if (!character || static_cast<const GameObject*>(character)->HasState(2) || character->IsUnspawned() || !character->IsHuman())
            continue;
        const bool main = character->IsMainCharacter();
        // The main character stays a candidate even when it is not shootable.
        if (!character->IsShootable() && !main)
            continue;
        // Enemies are spared a flash thrown by their own team. Teammates of the thrower that are
        // not enemy characters can still be blinded.
        if (throwerCharacter && throwerCharacter->GetTeamMask() == character->GetTeamMask() &&
            character->IsEnemyCharacter())
            continue;
        if (!character->CanBeFlashed())
            continue;
        const vector3d<float> ray = character->GetHeadPosition() - source;
        const float d = ray.getLength();
        // Passing this also proves the radius is above zero, because a length is never negative;
        // the division for the duration relies on it.
        if (!(static_cast<float>(radius) > d))
            continue;
        Hud* hud = gameplay() ? gameplay()->GetHud() : nullptr;
        // Depends on range alone: the HUD is told before the wall and screen tests, so it reacts
        // even when no blindness follows.
        if (main && hud)
            hud->Flash();
        // The ray runs from the raised source to the head, and anything it hits shields the
        // character.
        if (m_world->CollideRay(this, source, ray, nullptr).IsHit())
            continue;
        float base = static_cast<float>(k_otherFlashMs);
        if (main)
        {
            // Without a sync record the player is blinded only if this object's position projects
            // strictly inside the viewport. With one, that test is skipped and another base time
            // applies.
            if (!character->GetSyncRecord())
            {
                CustomSceneManager* scene = m_world->GetSceneManager();
                vector2d<float> p;
                if (!scene || !scene->GetScreenPosition(m_position, p) || !scene->getVideoDriver())
                    continue;
                const korin::core::rect<std::int32_t> view = scene->getVideoDriver()->getCurrentViewport();
                const float w = static_cast<float>(view.LowerRightCorner.X - view.UpperLeftCorner.X);
                const float h = static_cast<float>(view.LowerRightCorner.Y - view.UpperLeftCorner.Y);
                if (!(p.X > 0.f && p.X < w && p.Y > 0.f && p.Y < h))
                    continue;
                base = static_cast<float>(GetConstant(24, 8));
            }
            else
                base = static_cast<float>(GetConstant(24, 9));
            if (SoundManager::s_instance)
                SoundManager::s_instance->PlayEx(k_flashSound, nullptr, false, 1.f, 1.f, 0, false, nullptr, -1);
        }
        // Linear falloff: a character other than the player at distance 250 of a radius of 1000
        // gets 0.75 * 6500 = 4875 ms.
        const float duration = (1.f - d / static_cast<float>(radius)) * base;
        if (!(duration > 0.f))
            continue;
        HandFlash(*character, static_cast<int>(duration));
        // The rooms around a blinded character stay active while it cannot see.
        character->SetFlag(11, true);
    }
    // Comes after the loop so that it sees flag 11 on every character blinded in this call.
    m_world->CacheForceActivateRoomObjs();
}

// ---- sounds

void GameObject::PlaySound(int id, bool loop, bool farFlag, int fadeMs, float pitch)
{
    // While the world is skipping, the loop id below is not recorded either.
    if (m_world && m_world->IsSkipping())
        return;
    if (SoundManager* sounds = SoundManager::s_instance)
    {
        // Sounds of the main character, of what it owns and of objects with flag 14 are played
        // without a position, and farFlag is not used for them.
        if (HasFlag(14) || IsOrIsOwnedByMainCharacter())
            sounds->PlayEx(id, nullptr, loop, 1.f, pitch, fadeMs, false, nullptr, -1);
        else
            sounds->PlayEx(id, &m_position, loop, 1.f, pitch, fadeMs, farFlag, nullptr, -1);
    }
    // Only the latest loop is remembered. Starting a second one replaces the id without stopping
    // the first, which then has to be stopped by its own id.
    if (loop)
        m_loopingSound = id;
}

void GameObject::StopSound(int id, int fadeMs)
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->Stop(id, fadeMs);
    // Stopping some other sound leaves the remembered loop alone; -1 means none.
    if (id == m_loopingSound)
        m_loopingSound = -1;
}

// Plays steps only for objects driven by received records, with a volume worked out here from the
// distance to the main character.
void GameObject::PlayStepSound()
{
    if (!m_syncRecord || !HasFlag(18) || !m_world)
        return;
    const Character* main = m_world->GetMainCharacter();
    if (!main)
        return;
    // Volume falls linearly to 0 at k. If the constant were 20, k would be 2000 and a step 500
    // away would play at 0.75.
    const float d = (main->GetPosition() - m_position).getLength();
    const float k = static_cast<float>(GetConstant(6, 37)) * 100.f;
    // Without a hearing distance a remote step is heard at volume 0 (and never divides by it).
    float volume = k > 0.f ? 1.f - d / k : 0.f;
    volume = std::min(1.f, std::max(0.f, volume));
    // Picks one of the ids 4758 to 4761.
    const int id = k_firstStepSound + std::rand() % k_stepSoundCount;
    if (SoundManager::s_instance)
        SoundManager::s_instance->PlayEx(id, &m_position, false, volume, 1.f, 0, false, nullptr, -1);
}

// ---- the screen and the heading

GameObject::ScreenRect GameObject::CalculateScreenBoundingBox() const
{
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    if (!scene)
        return ScreenRect();
    aabbox3d<float> volume(vector3d<float>(-1.f, -1.f, -1.f), vector3d<float>(1.f, 1.f, 1.f));
    GetBoundingVolume(volume);
    vector3d<float> corners[8];
    volume.getEdges(corners);
    vector2d<float> points[8];
    int count = 0;
    // The count advances only when a corner projects, so the next corner overwrites a failed slot
    // and the first count entries are all valid. With no corner projected, the count passed on is
    // 0.
    for (const vector3d<float>& corner : corners)
        if (scene->GetScreenPosition(corner, points[count]))
            ++count;
    return BoundScreenPoints(points, count);
}

bool GameObject::CalculateScreenBoundingBox(korin::core::rect<float>& box)
{
    const ScreenRect rect = static_cast<const GameObject*>(this)->CalculateScreenBoundingBox();
    // The caller's box is left untouched on failure.
    if (!rect.valid)
        return false;
    box = korin::core::rect<float>(rect.x0, rect.y0, rect.x1, rect.y1);
    return true;
}

// Compares headings in the ground plane only; height is ignored. The angle is in radians and
// applies to each side, so 0.5 accepts a cone 1 radian wide.
bool GameObject::IsObjInFront(const GameObject* object, float angle) const
{
    if (!object)
        return false;
    const vector3d<float>& p = object->GetPosition();
    // Subtracting a quarter turn makes heading 0 point along +Z: an object straight along +Z gives
    // atan2 = PI / 2 and so 0.
    const float a = std::atan2(p.Z - m_position.Z, p.X - m_position.X) - korin::core::PI / 2.f;
    return std::fabs(GetAngleDeltaRad(m_rotation.Y, a)) < angle;
}

// ---- statistics

void GameObject::IncHits(GameObject* target, float amount)
{
    // Recurses, so every thrower up the chain gets its own count before this object does.
    if ((IsClass(5) || IsClass(9)))
        if (GameObject* thrower = throwerOf(*this))
            thrower->IncHits(target, amount);
    // A grenade or rocket counts as the hitter itself, after its thrower's count.
    if (WorldSynchronizer* sync = synchronizer())
        if (MultiplayerStatsManager* stats = sync->GetStatsManager())
            stats->IncHit(this, target, amount);
}

// Unlike IncHits, credits a single killer: the last one reached by following throwers from this
// object.
void GameObject::IncKills(GameObject* victim, bool headShot, bool melee)
{
    GameObject* killer = this;
    int steps = 0;
    // A chain of throwers that loops back is walked once around.
    while (killer && (killer->IsClass(5) || killer->IsClass(9)) && steps++ < 64)
    {
        GameObject* thrower = throwerOf(*killer);
        if (!thrower)
            break;
        // A kill through a thrown or fired object ends the main character's run of kills with one
        // magazine.
        if (thrower->IsMainCharacter() && m_world)
            m_world->GetLevelStats().ClearKillsWithOneMagazine();
        killer = thrower;
        // Once a thrower is found, the kill came from a projectile and can't count as melee.
        melee = false;
    }
    if (killer && killer->IsMainCharacter() && m_world)
    {
        m_world->GetLevelStats().IncKills();
        // A flash kill needs the victim to be still blind when the kill is counted.
        if (const Character* character = victim ? dynamic_cast<const Character*>(victim) : nullptr)
            if (character->m_blindnessCounter > 0)
                m_world->GetLevelStats().IncFlashKills();
    }
    if (WorldSynchronizer* sync = synchronizer())
    {
        // The synchronizer counts the kill even when there is no statistics manager.
        sync->CountKill(killer, victim, headShot);
        if (MultiplayerStatsManager* stats = sync->GetStatsManager())
            stats->IncKill(killer, victim, headShot, melee);
    }
}

// ---- quick-time events

void GameObject::StartQTE(const char* dummyName, int type)
{
    if (Hud* hud = gameplay() ? gameplay()->GetHud() : nullptr)
        hud->StartQTE(FindDummy(dummyName), type);
}

// Places the event at a fixed screen point, where the overload above ties it to a scene node.
void GameObject::StartQTE(float x, float y, int type)
{
    if (Hud* hud = gameplay() ? gameplay()->GetHud() : nullptr)
        hud->StartQTE(vector2d<float>(x, y), type);
}

void GameObject::EndQTE()
{
    if (Hud* hud = gameplay() ? gameplay()->GetHud() : nullptr)
        hud->EndQTE();
}

// ---- bombs

void GameObject::DropBomb(int bitsOrRadius, bool homing)
{
    if (!m_world)
        return;
    // For this metatype the first argument is a radius and homing is ignored; for the others it is
    // a set of gun bits, or 0 for the cannon.
    if (m_metatype == GetConstant(38, 1))
    {
        GameObject* rocket = m_world->GetAvailableRocket(GetConstant(38, 516));
        if (!rocket)
            return;
        vector3d<float> direction = GetDirection();
        direction.rotateXZBy(static_cast<double>(std::rand() % 360));
        // Takes 0 to 99 percent of the radius: a radius of 500 and a roll of 40 give 200. Because
        // the distance is drawn evenly, not the area, impacts crowd toward the centre.
        const float distance = static_cast<float>(bitsOrRadius) * static_cast<float>(std::rand() % 100) / 100.f;
        rocket->SetPosition(m_position + direction * distance + vector3d<float>(0.f, k_airStrikeHeight, 0.f));
        rocket->Respawn();
        launch(*rocket, *this, vector3d<float>(0.f, -1.f, 0.f));
        return;
    }
    if (bitsOrRadius == 0)
    {
        DropBomb(GetConstant(38, 1374), "TankCanon", homing, false);
        return;
    }
    const struct
    {
        int bit;
        const char* node;
        bool spread;
    } guns[] = {{2, "GunLeft", false}, {4, "GunRight", false}, {3, "GunLeft", true}, {5, "GunRight", true}};
    // Every matching entry fires, so one call can launch up to four rockets, and a plain and a
    // spread shot can leave the same node.
    for (const auto& gun : guns)
        if (bitsOrRadius & GetConstant(31, gun.bit))
            DropBomb(GetConstant(38, 1310), gun.node, homing, gun.spread);
}

void GameObject::DropBomb(int metatype, const char* dummyName, bool homing, bool spread)
{
    if (!m_world)
        return;
    korin::scene::ISceneNode* node = FindDummy(dummyName);
    // Without the launching node there is nowhere to fire from; the rocket stays in the pool.
    if (!node)
        return;
    GameObject* rocket = m_world->GetAvailableRocket(metatype);
    if (!rocket)
        return;
    const vector3d<float> muzzle = node->getAbsolutePosition();
    // An unguided rocket with a target respawns at the target's position and is moved to the
    // muzzle afterwards. Keep this order: whatever Respawn takes from the position comes from the
    // target's place.
    rocket->SetPosition(m_target && !homing ? m_target->GetPosition() : muzzle);
    rocket->Respawn();
    rocket->SetPosition(muzzle);
    // A rocket still without a room joins the target's, or failing that the room picked at the
    // target's position.
    if (!rocket->GetRoom() && m_target)
    {
        SceneRoom* room = m_target->GetRoom();
        if (!room)
            if (CustomSceneManager* scene = m_world->GetSceneManager())
                room = scene->PickRoom(m_target->GetPosition());
        if (room)
            room->AddObject(rocket);
    }
    if (m_target && !homing)
        rocket->SetFlag(2, false);
    // A character aims at what it shoots at; anything else at its target.
    GameObject* shootTarget = nullptr;
    if (const Character* self = IsCharacter() ? dynamic_cast<const Character*>(this) : nullptr)
        shootTarget = self->m_shootTarget;
    // The shoot target wins over m_target for aiming only; the placement and room steps above use
    // m_target.
    GameObject* aim = shootTarget ? shootTarget : m_target;
    vector3d<float> direction;
    if (aim)
    {
        vector3d<float> point = aim->GetPosition();
        // Even odds of aiming 250 above or below the target.
        if (spread)
            point.Y += (std::rand() & 1) ? k_spreadHeight : -k_spreadHeight;
        direction = point - rocket->GetPosition();
    }
    else
        direction = GetDirection() + vector3d<float>(0.f, -0.5f, 0.f);
    // A homing shot with nothing to aim at gets no target and is simply launched along the
    // direction.
    if (homing && aim)
        rocket->SetTarget(aim);
    rocket->SetDirection(direction, k_rocketPitch);
    launch(*rocket, *this, direction);
}

// ---- the network record

SyncStateGameObject* GameObject::MP_CreateSyncState(int& size)
{
    // Frees the previous record, so pointers returned by earlier calls become invalid. The object
    // keeps using the new record through m_syncRecord, and the caller must not delete it.
    delete m_syncRecord;
    m_syncRecord = new SyncStateGameObject();
    size = SyncStateGameObject::k_size;
    return m_syncRecord;
}

// Packs the state into six bytes; height is not among them. If the guard fails, the record keeps
// its old bytes.
void GameObject::MP_SyncStateTo(SyncStateGameObject& record) const
{
    if (!HasState(9) && !(m_syncRecord && !HasFlag(18)))
        return;
    std::uint8_t* b = record.bytes;
    // Truncated toward zero; the low 16 bits only (a far position wraps).
    const auto low16 = [](float v) {
        if (!std::isfinite(v))
            return std::uint16_t(0);
        const double t = std::trunc(static_cast<double>(v));
        // Bounded because converting a double beyond the 64-bit range is undefined. As for
        // wrapping, 40000 is sent as 0x9C40 and read back as -25536.
        const long long i = t > 9.0e18 ? 0 : (t < -9.0e18 ? 0 : static_cast<long long>(t));
        return static_cast<std::uint16_t>(static_cast<unsigned long long>(i) & 0xFFFFu);
    };
    const std::uint16_t x = low16(m_position.X);
    const std::uint16_t z = low16(m_position.Z);
    // Low byte first, written out by hand so that the layout does not depend on the machine's byte
    // order.
    b[0] = static_cast<std::uint8_t>(x & 0xFF);
    b[1] = static_cast<std::uint8_t>(x >> 8);
    b[2] = static_cast<std::uint8_t>(z & 0xFF);
    b[3] = static_cast<std::uint8_t>(z >> 8);

    const float pi = korin::core::PI;
    const float a = GetAngleDeltaRad(0.f, m_rotation.Y);
    // Maps -PI to -128 and PI to 127 in steps of about 1.4 degrees. Heading 0 gives -0.5, which
    // truncates to 0 and reads back as about 0.012 radians.
    const float q = (a + pi) * 255.f / (2.f * pi) - 128.f;
    b[4] = static_cast<std::uint8_t>(static_cast<std::int8_t>(truncClamp(q, -128, 127)));

    // An object without first-person arms keeps the pitch bits already in the record.
    std::uint8_t low = b[5] & 0x0F;
    if (const Character* character = IsCharacter() ? dynamic_cast<const Character*>(this) : nullptr)
        if (const GameObject* arms = character->GetFPArms())
        {
            const float p = GetAngleDeltaRad(0.f, arms->GetRotation().X);
            const float lo = static_cast<float>(GetConstant(6, 43)) * k_degToRad;
            const float hi = static_cast<float>(GetConstant(6, 36)) * k_degToRad;
            // Spreads the pitch range over -8 to 7. Equal bounds would divide by zero, so they
            // give the lowest step.
            const float v = hi != lo ? (p - lo) * 15.f / (hi - lo) - 8.f : -8.f;
            low = static_cast<std::uint8_t>(truncClamp(v, -8, 7)) & 0x0F;
        }
    // A floor the nibble cannot carry is sent as unknown rather than as another floor.
    const int floor = GetFloorIndex();
    // The reader treats this nibble as signed, which leaves 0 to 7 for floors and makes 0x0F come
    // back as -1.
    const std::uint8_t high = (m_floor.type == PhysicalMap::k_hitFloor && floor >= 0 && floor <= 7)
                                  ? static_cast<std::uint8_t>(floor)
                                  : 0x0F;
    // Floor 3 with pitch step -1 packs to 0x3F.
    b[5] = static_cast<std::uint8_t>((high << 4) | low);
}

// The reverse of MP_SyncStateTo, for objects that have a record and flag 18. It applies the ground
// position and heading; the pitch and floor bits are only stored, for the two getters below.
void GameObject::MP_SyncStateFrom(const SyncStateGameObject& record)
{
    if (!m_syncRecord || !HasFlag(18))
        return;
    // The caller may pass this object's own record, which then needs no copy.
    if (m_syncRecord != &record)
        *m_syncRecord = record;
    const std::uint8_t* b = record.bytes;
    const float x = static_cast<float>(static_cast<std::int16_t>(b[0] | (b[1] << 8)));
    const float z = static_cast<float>(static_cast<std::int16_t>(b[2] | (b[3] << 8)));
    // With the blend finished the position is taken directly. Below 1 it changes here only for a
    // jump of more than 1000 units: offsets of 800 and 700 give 1130000 and snap.
    if (m_syncBlend >= 1.f)
    {
        m_position.X = x;
        m_position.Z = z;
    }
    else
    {
        const float dx = x - m_position.X;
        const float dz = z - m_position.Z;
        // Far off, blending would slide through walls: the object jumps.
        if (dx * dx + dz * dz > k_syncSnapDistanceSQ)
        {
            m_position.X = x;
            m_position.Z = z;
        }
    }
    const float pi = korin::core::PI;
    float yaw = (static_cast<float>(static_cast<std::int8_t>(b[4])) + 128.f) * 2.f * pi / 255.f - pi;
    // Absorbs rounding at the ends, where -128 and 127 decode to -PI and PI.
    yaw = std::min(pi, std::max(-pi, yaw));
    m_rotation.Y = yaw;
    // Runs after the move so that a missing room is looked up from the new position.
    if (!m_room)
        UpdateRoom(false);
}

// Returns the raw step from -8 to 7, not an angle. Shifting the low nibble to the top lets the
// signed shift back extend its sign: 0x3F becomes 0xF0, then -1.
int GameObject::GetSyncArmsPitch(const SyncStateGameObject& record)
{
    // Four bits, two's complement.
    return static_cast<int>(static_cast<std::int8_t>(static_cast<std::uint8_t>(record.bytes[5] << 4)) >> 4);
}

// The signed shift drops the pitch bits and extends the sign, so 0x3F gives 3 and a high nibble of
// 0x0F gives -1 for unknown.
int GameObject::GetSyncFloorIndex(const SyncStateGameObject& record)
{
    return static_cast<int>(static_cast<std::int8_t>(record.bytes[5]) >> 4);
}

// False when there is no synchronizer, so a game without one does not count as the server.
bool GameObject::MP_IsNetworkServer() const
{
    WorldSynchronizer* sync = synchronizer();
    return sync && sync->IsServer();
}
