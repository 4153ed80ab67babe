// The character's thrown and launched weapons: a grenade taken into the hand, the ballistic
// throw toward an aim point or along the view, putting the grenade away; rockets carried in the
// left hand, loaded onto the launcher and fired, from the shoulder, a turret or a tank.
//
// The world's pools are expected to hold a free object when one is asked for; an empty pool
// leaves the character as it was (nothing taken, nothing fired).

#include <cmath>
#include <cstdlib>

#include "engine/core/quaternion.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/Grenade.h"
#include "game/objects/Rocket.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelStats.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

// Action id kept in m_actionId while a throw is under way; StartAction_ThrowGrenade tests it
// together with m_heldGrenade, so the id alone does not mean that a grenade is in the hand.
constexpr int k_throwGrenade = 15;
constexpr int k_sightsExitMs = 250;
// The tank gun's firing sound, played for the player.
constexpr int k_tankRocketSound = 4714;
// The shot of a rocket from a turret.
constexpr int k_turretRocketSound = 4709;
// A turret's rocket leaves from below the gunner's eyes.
constexpr float k_turretRocketDrop = 75.f;
// A throw at a point nearer than this horizontally has no direction to divide by: it goes
// along the view.
constexpr float k_minThrowReach = 1.f;
// Scales a random tenth to an angle in radians: the scatter of a throw has ten possible headings,
// 36 degrees apart.
constexpr float k_twoPi = 6.2831853f;

// Null before the game instance exists or when it has no HUD, so callers test the result.
Hud* gameHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// A non-null result also serves as the sign of a multiplayer match in ShootRocket, which picks its
// rocket metatype by it.
WorldSynchronizer* synchronizer()
{
    return Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr;
}

// The IsCharacter test is what makes the static_cast valid; null and other kinds of object both
// give null.
Character* asCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

void drawOverlay(GameObject& object, bool on)
{
    if (SceneObject* scene = object.GetSceneObject())
        SceneObject::EnableDrawOverlay(scene->GetRootNode(), on);
}

} // namespace

// ---- grenades

int Character::GrenadeMetatypeOfType(int type)
{
    // The reverse of the mapping at the end of PerformAction_ThrowGrenade: a type added here needs
    // its line there too, or its count is not reduced. Any type not tested, -1 included, falls
    // through to the last metatype.
    if (type == GetConstant(25, 2))
        return GetConstant(38, 793);
    if (type == GetConstant(25, 1))
        return GetConstant(38, 791);
    return GetConstant(38, 786);
}

bool Character::AttachHeld(GameObject& item, const char* ownNode)
{
    // While the first-person arms have the camera the item hangs on them, under one fixed node
    // name; ownNode counts just for the character's own body.
    if (m_arms && m_arms->HasCameraFocus())
        return item.AttachToObject(m_arms, "HandGunHoldLeft");
    return item.AttachToObject(this, ownNode);
}

// Puts a given grenade into the hand. The position is set before UpdateRoom so that the room is
// worked out from where the character stands, not from where the grenade lay before.
void Character::TakeGrenade(Grenade& grenade)
{
    m_heldGrenade = &grenade;
    grenade.SetOwner(this);
    grenade.SetPosition(m_position);
    // Respawning puts the record's flags back: it comes before the player's hand flag, which
    // would otherwise be lost with a grenade taken from the pool.
    if (grenade.IsUnspawned())
        grenade.Respawn();
    if (IsMainCharacter())
    {
        grenade.SetFlags(grenade.GetFlags() | GetConstant(19, 6));
        drawOverlay(grenade, true);
    }
    grenade.UpdateRoom(true);
    AttachHeld(grenade, "HandGunHold");
    // The flag is false while the grenade is in the hand; PerformAction_ThrowGrenade activates the
    // same object again with true once it flies.
    grenade.Activate(this, false);
}

void Character::TakeGrenade(int metatype)
{
    // A grenade already in the hand stays there: taking another would overwrite the one pointer
    // through which it can be thrown or released.
    if (m_heldGrenade || !m_world)
        return;
    // The cast turns both an empty pool and an object of another class into null, and both end in
    // the log line.
    if (Grenade* grenade = dynamic_cast<Grenade*>(m_world->GetAvailableGrenade(metatype)))
        TakeGrenade(*grenade);
    else
        appDebugLog("Character: no free grenade of metatype %d\n", metatype);
}

// Undoes TakeGrenade without a throw: the object goes back by Unspawn rather than delete, and the
// character's grenade count is not touched.
void Character::ReleaseGrenade()
{
    if (!m_heldGrenade)
        return;
    if (IsMainCharacter())
    {
        // Clears just the hand flag and leaves the record's other flags as they are; TakeGrenade
        // sets it for the main character alone, hence the same test here.
        m_heldGrenade->SetFlags(m_heldGrenade->GetFlags() & ~GetConstant(19, 6));
        drawOverlay(*m_heldGrenade, false);
    }
    m_heldGrenade->Detach();
    m_heldGrenade->Unspawn(false);
    m_heldGrenade = nullptr;
    m_actionGrenadeType = -1;
}

// When StartAction_ThrowGrenade has already filled the hand, the metatype overload returns at
// once, so this takes a grenade just where none is held yet.
void Character::PerformAction_GrabGrenade() { TakeGrenade(GrenadeMetatypeOfType(m_actionGrenadeType)); }

// Returns true on each path, also when the pool had nothing to give; whether there is a grenade to
// throw shows in m_heldGrenade.
bool Character::StartAction_ThrowGrenade(Grenade* grenade, int type)
{
    // A second start during a running throw changes nothing. With the same action id but an empty
    // hand the method goes on and tries to take a grenade.
    if (m_actionId == k_throwGrenade && m_heldGrenade)
        return true;
    if (IsMainCharacter() && m_arms && m_arms->GetKillCamTimeLeft() > 0)
        m_arms->StopKillCam();
    ExitIronSight(k_sightsExitMs);
    if (grenade)
    {
        TakeGrenade(*grenade);
        m_actionId = k_throwGrenade;
        // Remembered until the throw, where a handed-over grenade uses the lock target whatever
        // the auto-aim setting (except for the cannon metatype) and is thrown with fuse -1.
        m_givenGrenade = true;
        return true;
    }
    // -1 asks for the selected type. The choice is stored because the fuse rule in
    // PerformAction_ThrowGrenade reads it later.
    m_actionGrenadeType = type == -1 ? m_selectedGrenadeType : type;
    TakeGrenade(GrenadeMetatypeOfType(m_actionGrenadeType));
    m_actionId = k_throwGrenade;
    m_givenGrenade = false;
    return true;
}

vector3d<float> Character::GetFrameVelocity() const
{
    // No world or a frame of 0 ms gives a zero velocity instead of a division by zero.
    const int frameMs = m_world ? m_world->GetWorldDT() : 0;
    if (frameMs <= 0)
        return vector3d<float>(0.f, 0.f, 0.f);
    // Movement per frame becomes movement per second: 5 units in a 20 ms frame are 5 * (1000 / 20)
    // = 250 units a second.
    return m_positionDelta * (1000.f / static_cast<float>(frameMs));
}

vector3d<float> Character::ThrowAlongView(float speed) const
{
    // The camera counts just while the arms have its focus; otherwise the throw follows the
    // character's facing.
    korin::scene::ICameraSceneNode* camera =
        m_arms && m_arms->HasCameraFocus() && m_world && m_world->GetSceneManager()
            ? m_world->GetSceneManager()->getActiveCamera()
            : nullptr;
    if (camera)
    {
        vector3d<float> view = camera->getTarget() - camera->getAbsolutePosition();
        // Normalised before the lift is added, so that the lift does not depend on how far away
        // the camera's target is.
        view.normalize();
        // The lift tilts a level view up by about 27 degrees (0.5 up per 1 forward), on a turret
        // by about 14 (0.25 per 1). The second normalize keeps the lift from adding speed.
        view.Y += m_onTurret ? 0.25f : 0.5f;
        view.normalize();
        // The character's own movement is added, so a throw on the run carries farther; the branch
        // by facing leaves it out.
        return view * speed + GetFrameVelocity();
    }
    vector3d<float> view = GetDirection();
    view.Y += 0.5f;
    view.normalize();
    return view * speed;
}

// Chooses an aim, turns it into a start velocity and a fuse, asks the synchronizer in a match,
// then lets go of the grenade and charges it to the count. The speed argument matters just for
// throws along the view; aimed throws work out their own.
void Character::PerformAction_ThrowGrenade(int speed)
{
    Grenade* grenade = dynamic_cast<Grenade*>(m_heldGrenade);
    if (!grenade || !m_world)
        return;
    const bool main = IsMainCharacter();
    if (main)
    {
        grenade->SetFlags(grenade->GetFlags() & ~GetConstant(19, 6));
        drawOverlay(*grenade, false);
        m_world->GetLevelStats().ClearKillsWithOneMagazine();
    }
    const float throwSpeed = static_cast<float>(speed == -1 ? GetConstant(24, 18) : speed);
    // Read once up front, since the request to the synchronizer and the count at the end both
    // depend on it.
    const int metatype = grenade->GetMetatypeId();
    const bool cannon = metatype == GetConstant(38, 786);

    // The aim: a target character, a point, or neither (along the view).
    Character* target = nullptr;
    vector3d<float> point;
    bool aimed = false;
    if (main)
    {
        Hud* hud = gameHud();
        const GameSettings* settings = GameSettings::GetInstance();
        // The two ways of aiming exclude each other: with auto-aim on and nothing locked the throw
        // goes along the view, even if a destination marker is showing.
        if ((m_givenGrenade || (settings && settings->IsAutoAimGrenade())) && !cannon)
        {
            if (hud && hud->HasLockTarget())
            {
                // A locked object that is no character leaves target null but still supplies the
                // point, so it is aimed at like a bare place.
                target = asCharacter(hud->m_lockTarget.object);
                point = hud->m_lockTarget.object->GetPosition();
                aimed = true;
            }
        }
        else if (GameObject* marker = m_world->GetGrenadeDest(); marker && marker->IsVisible())
        {
            // The position is read before the marker is switched off.
            point = marker->GetPosition();
            aimed = true;
            m_world->ActivateGrenadeDest(false);
            if (cannon && hud)
                hud->DeactivateActionButton(0);
        }
    }
    else if (m_shootTarget)
    {
        target = m_shootTarget;
        point = m_shootTarget->GetPosition();
        aimed = true;
    }
    else if (m_detectedEnemy && WasVisible(m_detectedEnemy) && m_awarenessInfo)
    {
        target = m_detectedEnemy;
        // Aims at where the enemy was last seen, not at where it is now.
        point = m_awarenessInfo->GetLastVisiblePos(m_detectedEnemy);
        aimed = true;
    }

    vector3d<float> velocity;
    // In milliseconds; -1 means that no time was chosen here, and is passed on to Throw as it is.
    int fuse = -1;
    bool alongView = !aimed;
    if (aimed)
    {
        vector3d<float> d = point - grenade->GetPosition();
        float length = d.getLength();
        const float reach = static_cast<float>(GetConstant(24, 12));
        if (length > reach)
        {
            // Scales all three components, so the direction stays and just the distance shrinks:
            // with a reach of 2000, an aim 2500 away is multiplied by 0.8.
            d *= reach / length;
            length = reach;
        }
        if (!IsAPlayerCharacter())
        {
            d.normalize();
            // A character that is no player aims short, at four fifths of the distance: 1000 units
            // become 800. The scatter is then added on top.
            d *= 0.8f * length;
            vector3d<float> offset(0.f, 0.f,
                                   static_cast<float>(GetConstant(24, 10)) * static_cast<float>(std::rand() % 10) / 10.f);
            const float turn = static_cast<float>(std::rand() % 10) / 10.f * k_twoPi;
            const float c = std::cos(turn), s = std::sin(turn);
            // Moves the aim sideways by 0 to 0.9 of the scatter constant, in ten steps, along the
            // random heading; the height is left alone.
            d += vector3d<float>(offset.Z * s, 0.f, offset.Z * c);
        }
        if (target)
            target->m_incomingGrenade = grenade;

        // The flight is solved in two parts: a constant horizontal speed over h gives the time,
        // and the vertical speed is then fitted to that time.
        const float h = std::sqrt(d.X * d.X + d.Z * d.Z);
        const float dy = d.Y;
        // Horizontal speed grows with distance. Were the constants 500 and 20, a throw over 1000
        // units would start at 500 + 10 * 20 = 700.
        float v = static_cast<float>(GetConstant(24, 17)) + h * 0.01f * static_cast<float>(GetConstant(24, 19));
        // For a higher target with a single visible point the speed is scaled by a percentage.
        // Below 100 that means a longer flight and so a higher arc; the floor of 0.01 keeps the
        // factor above zero.
        if (target && dy > 0.f && GetNumVisiblePoints(target) == 1)
            v *= std::max(0.01f, static_cast<float>(GetConstant(24, 20)) * 0.01f);
        // Written as a negation so that a NaN speed is turned away along with zero and negative
        // ones; both h and v are divisors below.
        if (h < k_minThrowReach || !(v > 0.f))
            alongView = true;
        else
        {
            float t = h / v;
            const int defaultFuse = grenade->GetDefaultExplodeTime();
            if (!target)
                fuse = defaultFuse;
            else
            {
                const float limit = static_cast<float>(defaultFuse) * 0.001f;
                if (t <= limit)
                {
                    // The full fuse stays for characters that are no player, except with the
                    // grenade type tested here. Otherwise the fuse equals the flight time: 900
                    // units at 600 a second take 1.5 s, so 1500 ms.
                    const bool keepDefault = !IsAPlayerCharacter() && m_actionGrenadeType != GetConstant(25, 1);
                    fuse = keepDefault ? defaultFuse : static_cast<int>(t * 1000.f);
                }
                else if (limit > 0.f)
                {
                    // The flight would outlast the fuse: thrown faster, the grenade goes off on
                    // landing rather than in the air.
                    t = limit;
                    v = h / limit;
                    fuse = -1;
                }
            }
            // d.X / h and d.Z / h form the horizontal unit direction, so the two components
            // together have the speed v.
            velocity.X = d.X * v / h;
            velocity.Z = d.Z * v / h;
            // Solves dy = vy * t + g * t * t / 2 for vy, with g signed. For a level throw of 1.5 s
            // and a gravity of -980 this gives 1102.5 / 1.5 = 735 upward.
            velocity.Y = (dy - 0.5f * grenade->GetGravity() * t * t) / t;
        }
    }
    if (alongView)
    {
        velocity = ThrowAlongView(throwSpeed);
        fuse = -1;
    }

    // Detached before its position is sent and before Throw, so that it no longer hangs on the
    // hand when it starts to fly.
    grenade->Detach();
    if (m_givenGrenade)
        fuse = -1;
    // Without a synchronizer the throw goes straight ahead. A refused request puts the grenade
    // back and returns before the count is reduced.
    if (WorldSynchronizer* sync = synchronizer())
        if (!sync->RequestThrowGrenade(metatype, this, grenade->GetPosition(), velocity, fuse))
        {
            grenade->Unspawn(false);
            m_heldGrenade = nullptr;
            return;
        }
    grenade->Throw(this, velocity, fuse);
    grenade->Activate(this, true);

    int type = -1;
    // A handed-over grenade of this metatype leaves type at -1 and costs the character nothing.
    if (metatype == GetConstant(38, 793))
        type = m_givenGrenade ? -1 : GetConstant(25, 2);
    else if (metatype == GetConstant(38, 791))
        type = GetConstant(25, 1);
    else if (cannon)
        type = GetConstant(25, 0);
    // A handed-over grenade of a type the character has none of leaves the count at 0.
    if (type >= 0 && GetNumGrenades(type) > 0)
        SetNumGrenades(GetNumGrenades(type) - 1, type);
    // The grenade now flies on its own; with the pointer kept, ReleaseGrenade would pull it out of
    // the air.
    m_heldGrenade = nullptr;
    m_actionGrenadeType = -1;
}

// ---- rockets

void Character::TakeRocket()
{
    // Takes the rocket that is shown in the hand; LoadRocket later moves it to the launcher and
    // ShootRocket trades it for the one that flies.
    if (!m_world)
        return;
    const bool main = IsMainCharacter();
    Rocket* rocket = dynamic_cast<Rocket*>(m_world->GetAvailableRocket(GetConstant(38, main ? 1305 : 1306)));
    if (!rocket)
    {
        appDebugLog("Character: no free rocket to take into the hand\n");
        return;
    }
    m_heldRocket = rocket;
    rocket->SetOwner(this);
    rocket->Respawn();
    // The same test as in AttachHeld, so that the script instruction fits the model on which the
    // rocket hangs.
    const bool arms = m_arms && m_arms->HasCameraFocus();
    AttachHeld(*rocket, "HandLeftGunHold");
    rocket->ProcessScriptInstruction(GetConstant(58, arms ? 226 : 343), GetConstant(19, 6));
    rocket->Activate(this, false);
}

// Moves the rocket from the hand to the launcher. With no weapon, or none that takes it, the
// rocket goes back and the empty pointer makes a following ShootRocket do nothing.
void Character::LoadRocket()
{
    if (!m_heldRocket)
        return;
    m_heldRocket->Detach();
    Weapon* weapon = GetCurrentWeapon();
    if (!weapon || !m_heldRocket->AttachToObject(weapon, "HoldRocket"))
    {
        m_heldRocket->Unspawn(false);
        m_heldRocket = nullptr;
    }
}

// Swaps the carried rocket for a flying one of another metatype where needed, gives it a start
// point and a direction, and throws it.
void Character::ShootRocket()
{
    if (!m_heldRocket || !m_world)
        return;
    const bool main = IsMainCharacter();
    const bool match = synchronizer() != nullptr;
    // The turret is tested before the match, so the main character's turret rocket is the same in
    // both modes.
    const int metatype = !main      ? GetConstant(38, match ? 1307 : 1308)
                         : m_onTurret ? GetConstant(38, 1313)
                                      : GetConstant(38, match ? 1311 : 1312);
    // Without a flying rocket to take (the held one going back to the pool may be it) the
    // character keeps the one it holds.
    if (m_heldRocket->GetMetatypeId() != metatype && m_world->CountAvailableObject(metatype) == 0)
    {
        appDebugLog("Character: no free rocket of metatype %d to fire\n", metatype);
        return;
    }
    m_heldRocket->Detach();
    korin::core::CMatrix4<float> orientation;
    bool oriented = false;
    if (!m_onTurret)
        if (SceneObject* scene = m_heldRocket->GetSceneObject())
            if (korin::scene::ISceneNode* node = scene->GetRootNode())
            {
                // Copied before Unspawn gives the held rocket back; the flying rocket's model
                // takes over this rotation below.
                orientation = node->getAbsoluteTransformation();
                oriented = true;
            }
    // Returned before the next request, so that the pool can hand the same object out again when
    // the metatypes agree.
    m_heldRocket->Unspawn(false);
    m_heldRocket = nullptr;

    Rocket* rocket = dynamic_cast<Rocket*>(m_world->GetAvailableRocket(metatype));
    if (!rocket)
    {
        appDebugLog("Character: no free rocket of metatype %d to fire\n", metatype);
        return;
    }
    m_heldRocket = rocket;
    rocket->SetOwner(this);
    rocket->Respawn();
    // InitRoom runs while the rocket is at the character's position; it is moved to the muzzle
    // after that.
    rocket->SetPosition(m_position);
    rocket->InitRoom();

    vector3d<float> origin = m_position;
    if (m_onTurret)
    {
        origin.Y -= k_turretRocketDrop;
        ++m_world->GetLevelStats().m_airStrikes;
    }
    else if (Weapon* weapon = GetCurrentWeapon())
        origin = weapon->ComputeBulletOrigin();
    rocket->SetPosition(origin);
    if (oriented)
        if (korin::scene::ISceneNode* node = rocket->FindDummy("Rocket"))
            node->setRotation(korin::core::quaternion(orientation));

    // Facing is the fallback. A focused camera comes first, then the line from the muzzle to the
    // shoot target's torso.
    vector3d<float> direction = GetDirection();
    korin::scene::ICameraSceneNode* camera =
        m_arms && m_arms->HasCameraFocus() && m_world->GetSceneManager() ? m_world->GetSceneManager()->getActiveCamera()
                                                                           : nullptr;
    // The vector runs from the camera, not from the muzzle, so the rocket flies parallel to the
    // view.
    if (camera)
        direction = camera->getTarget() - camera->getAbsolutePosition();
    else if (m_shootTarget)
        direction = m_shootTarget->GetTorsoPosition() - origin;

    if (WorldSynchronizer* sync = synchronizer())
        if (!sync->RequestThrowRocket(GetConstant(38, 1306), this, rocket->GetPosition(), direction))
        {
            rocket->Unspawn(false);
            m_heldRocket = nullptr;
            return;
        }
    if (m_onTurret && !(m_world && m_world->IsInRailMode()))
        PlaySound(k_turretRocketSound, false, false, 0, 1.0f);
    rocket->Throw(this, direction);
    rocket->Activate(this, true);
    // Cleared once the rocket flies, so the next TakeRocket or LoadRocket does not touch it.
    m_heldRocket = nullptr;
}

// Skips the hand and the launcher: a rocket from the pool is made the held one just so that
// ShootRocket, which returns at once without one, can do the rest.
void Character::FireTankRocket()
{
    if (!m_world)
        return;
    const bool main = IsMainCharacter();
    Rocket* rocket = dynamic_cast<Rocket*>(m_world->GetAvailableRocket(GetConstant(38, main ? 1305 : 1306)));
    // Comes before the null test, so the main character hears the gun even when the pool had no
    // rocket.
    if (main)
        if (SoundManager* sound = SoundManager::s_instance)
            sound->PlayEx(k_tankRocketSound, nullptr, false, 1.0f, 1.0f, 0, true, nullptr, -1);
    if (!rocket)
        return;
    m_heldRocket = rocket;
    rocket->SetPosition(m_position);
    if (rocket->IsUnspawned())
        rocket->Respawn();
    rocket->Activate(this, false);
    ShootRocket();
}
