// The player's actions: the sprite controls raise HUD events, and once per frame the HUD turns
// them into the player character's actions. Also the context buttons that appear when an
// action is possible, the infantry and turret layouts, the action meter, the grenades near
// the player, the air strike and the weapon and ammunition read-outs.

#include <cmath>
#include <cstdio>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Accelerometer.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Grenade.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "game/ui/AnimObject.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/HUDWidgets.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuHUD.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

namespace
{
// Iron sight is entered and left over this many milliseconds.
constexpr int k_ironSightMs = 250;
// Action and weapon-rack buttons stand on this line.
constexpr float k_buttonY = 220.f;
constexpr float k_pi = 3.14159265358979f;
// A line-of-sight test is reused for this many frames.
constexpr int k_accessCacheFrames = 5;
// The sound of a recovered air strike.
constexpr int k_airStrikeSound = 4850;
// The two worlds where touching an object of the trophy's metatype earns it.
constexpr int k_trophyWorldA = 2659;
constexpr int k_trophyWorldB = 2712;

// Both camera interpolations of the scene manager are over (without one, nothing moves).
bool CameraMovesDone()
{
    const CustomSceneManager* scene = Gameplay::s_instance ? Gameplay::s_instance->GetSceneManager() : nullptr;
    return !scene || (scene->IsInterpolationComplete() && scene->IsInterpolationFOVComplete());
}

// A null weapon counts as no turret gun, so a true result also proves that the weapon exists.
// UpdateReadOuts relies on this when it reads the turret's heat without testing the pointer again.
bool isTurretGun(const Weapon* weapon) { return weapon && weapon->GetClassId() == GetConstant(21, 15); }

// The device was shaken: the summed change of the accelerometer's axes, × 1000, exceeds the
// threshold.
bool deviceShaken()
{
    // Without an application or an accelerometer the device counts as never shaken, which leaves
    // the melee events as the only way to strike.
    const AccelerometerBase* accelerometer =
        Application::s_instance ? Application::s_instance->GetAccelerometer()
                                : nullptr;
    if (!accelerometer)
        return false;
    const float change = std::fabs(accelerometer->GetX() - accelerometer->GetPreviousX()) +
                         std::fabs(accelerometer->GetY() - accelerometer->GetPreviousY()) +
                         std::fabs(accelerometer->GetZ() - accelerometer->GetPreviousZ());
    // Only the change between two readings counts, so a tilted but still device gives 0. Changes
    // of 0.1, 0.05 and 0.05 on the three axes add up to 0.2 and are compared as 200. A value equal
    // to the threshold is not yet a shake.
    return change * 1000.f > static_cast<float>(GetConstant(0, 0));
}
} // namespace

// ---------------------------------------------------------------------------------------
// The event mapping

void Hud::UpdateActions(int dt)
{
    // Cleared before the early return below, so a frame without a player also reads as not
    // pressed. UpdateActionsTable sets it again when the trigger is really pulled.
    m_triggerPressedThisFrame = false;
    Character* player = m_attachedCharacter;
    if (!player)
    {
        // The music player's events are handled even when no character is attached. The other
        // events tested in this method are not consumed in such a frame.
        UpdateMusicPlayerEvents();
        return;
    }

    // 1. Pushing out of cover.
    const bool coverPush = ConsumeEvent(40);
    // A push that cannot leave the cover only starts the block time here. A push that can is
    // passed on as coverPush and carried out in UpdateActionsTable.
    if (coverPush && !player->CanExitCoverFront())
    {
        m_coverTimers[k_coverExitBlockTime] = GetConstant(27, 27);
        ResetCameraRecenterTimer();
    }
    // The countdown already runs in the frame that set the timer. It may end below zero, for
    // example 10 left with a dt of 16 gives -6, and then rests there, so readers must test for
    // greater than zero and not for equality.
    if (m_coverTimers[k_coverExitBlockTime] > 0)
        m_coverTimers[k_coverExitBlockTime] -= dt;

    // 2. The trigger is pressed again below while the fire control is held.
    const bool fire = ConsumeEvent(22);
    // Records the control itself, even when the arms' action lock keeps the trigger from being
    // pressed. m_triggerPressedThisFrame tells whether the press went through.
    m_fireEventThisFrame = fire;
    // Must come before UpdateActionsTable, or it would undo that frame's press. Letting go of the
    // fire control therefore needs no handling of its own: the press is simply not repeated.
    player->ReleaseTrigger();

    // 3. The statistics request flips; event 25 stops the objective display.
    if (ConsumeEvent(37))
        m_statisticsRequest = !m_statisticsRequest;
    // The order of the tests matters: in multiplayer event 25 is not consumed here at all, while
    // in single player it is consumed even when there is no hint menu to act on it.
    if (!m_multiplayer && ConsumeEvent(25) && m_hintMenu)
        m_hintMenu->StopObjective();

    // Both events were consumed above, so their results are handed over as values instead of being
    // asked for again.
    UpdateActionsTable(*player, fire, coverPush);
    UpdateActionsAfter(*player);
    UpdateMusicPlayerEvents();
}

// The stance step stands apart from the long chain after it, so a crouch and one chained action
// can happen in the same frame. Within the chain the first matching branch wins, even if its inner
// checks then refuse the action, and events tested further down are not consumed in that frame.
// Moving a branch changes its priority.
void Hud::UpdateActionsTable(Character& player, bool fire, bool coverPush)
{
    Weapon* weapon = player.GetCurrentWeapon();
    const int weaponType = weapon ? weapon->GetType() : -1;
    const bool reloading = player.IsPerformingAction_Reload();
    const bool onTurret = isTurretGun(weapon);
    const FPArms* arms = player.GetFPArms();
    // A character without first-person arms has no lock. A count above zero holds back the trigger
    // and the iron sight, but not the other branches.
    const int actionLock = arms ? arms->m_actionLockCounter : 0;
    // A reload ends for a new action unless the weapon is of the kind whose reload must finish.
    const bool reloadMustFinish = weaponType == GetConstant(71, 23);
    // Does nothing when no reload is running. It does not look at reloadMustFinish itself, so
    // every caller has to test that first.
    auto endReload = [&]() {
        if (reloading)
            player.EndAction_Reload();
    };

    // 4. Crouch, or the push out of cover.
    if (ConsumeEvent(6))
    {
        if ((player.CanChangeStance() && !reloading) || (weapon && !reloadMustFinish))
        {
            // One event serves both directions: the character's present stance decides which way
            // it changes.
            if (player.IsCrouched())
                player.Stand();
            else
                player.Crouch();
            ResetCameraRecenterTimer();
        }
    }
    else if ((coverPush && player.CanExitCoverFront()) || m_coverTimers[k_coverPushTime] > GetConstant(27, 38))
    {
        player.StartExitCoverFront();
        // Cleared so that the limit is not still exceeded in the next frame, which would start the
        // exit a second time.
        m_coverTimers[k_coverPushTime] = 0;
        ResetCameraRecenterTimer();
    }

    // The first raised of the events (57, first) to (57, last), consumed, as an index from 0;
    // −1 when none is raised.
    auto firstRaised = [this](int first, int last) {
        // Stops at the first hit, so later events of the range stay raised. For the range 41 to 43
        // with 42 and 43 raised, it consumes 42, returns 1 and leaves 43 alone.
        for (int n = first; n <= last; ++n)
            if (ConsumeEvent(n))
                return n - first;
        return -1;
    };
    int index = -1;

    // 5. The first action that applies.
    if (fire && actionLock <= 0)
    {
        // Firing wins the chain and would shut out the separate branch for event 9 below, so the
        // event is asked for here too and the rocket can go off in the same frame as the gun.
        if (ConsumeEvent(9))
            player.FireTankRocket();
        player.PressTrigger();
        m_triggerPressedThisFrame = true;
        ResetCameraRecenterTimer();
        // Firing breaks off a reload only while rounds are left in the weapon. With an empty one
        // the reload goes on, since there would be nothing to shoot.
        if (reloading && weapon && weapon->GetAmmo() > 0)
            player.EndAction_Reload();
    }
    else if (ConsumeEvent(31))
    {
        ResetCameraRecenterTimer();
        if (player.GetNumGrenades(GetConstant(25, 2)) > 0)
            ThrowGrenade(-1);
    }
    else if (ConsumeEvent(30))
    {
        ResetCameraRecenterTimer();
        if (player.GetNumGrenades(GetConstant(25, 1)) > 0)
            ThrowGrenade(-1);
    }
    else if (ConsumeEvent(32))
    {
        ResetCameraRecenterTimer();
        if (!reloadMustFinish)
            endReload();
        if (player.GetActiveCommand() != GetConstant(8, 1) && player.GetNumGrenades(player.GetCurrentGrenadeId()) > 0)
            ThrowGrenade(-1);
    }
    else if (ConsumeEvent(4))
    {
        ResetCameraRecenterTimer();
        // The air strike is stocked like a grenade type under this constant. RecoverAirStrike adds
        // one of the same type, so both places must use the same id.
        const int airStrike = GetConstant(25, 0);
        if (player.GetNumGrenades(airStrike) > 0)
        {
            if (!reloadMustFinish)
                endReload();
            ThrowGrenade(airStrike);
        }
    }
    else if (ConsumeEvent(9))
        player.FireTankRocket();
    else if (ConsumeEvent(29))
    {
        ResetCameraRecenterTimer();
        if (!player.IsPerformingAction() && m_grenadesInProximityCount > 0)
        {
            // An emptied slot throws no grenade object: an ordinary throw of the current type.
            const int slot = m_grenadesInProximityCount - 1;
            Grenade* grenade = m_grenadesInProximity[slot];
            player.StartAction_ThrowGrenade(grenade, -1);
            // The thrown grenade leaves the list at once, so UpdateGrenadesInProximity no longer
            // tests its range and can take the throwback button down when no other grenade is
            // near.
            m_grenadesInProximity[slot] = nullptr;
            --m_grenadesInProximityCount;
        }
    }
    else if (ConsumeEvent(27))
    {
        ResetCameraRecenterTimer();
        player.SwitchGrenade();
    }
    else if (ConsumeEvent(28))
    {
        // While a grenade is held ready, this event puts it away instead of switching the weapon.
        // Event 21 below treats a held grenade the same way.
        if (player.IsPerformingAction_GrabGrenade())
            ReleaseGrenade();
        else if (!onTurret)
        {
            ResetCameraRecenterTimer();
            // A weapon whose reload must finish blocks the switch until it has done so. For other
            // weapons the reload is ended first, and then the switch starts.
            if (!player.IsPerformingAction_SwitchWeapon() && !(reloadMustFinish && reloading))
            {
                endReload();
                player.StartAction_SwitchWeapon();
            }
        }
    }
    else if (ConsumeEvent(21))
    {
        if (player.IsPerformingAction_GrabGrenade())
            ReleaseGrenade();
        else
        {
            ResetCameraRecenterTimer();
            // A weapon that is already fully reloaded, or no weapon at all, makes the event end
            // here with only the camera timer reset.
            if (weapon && !weapon->IsReloadComplete())
            {
                // The iron sight is left before the reload starts, over the same time as when the
                // player leaves it by hand.
                if (player.IsInIronSight())
                {
                    ResetCameraRecenterTimer();
                    player.ExitIronSight(k_ironSightMs);
                }
                player.StartAction_Reload();
            }
        }
    }
    else if ((index = firstRaised(41, 43)) >= 0)
    {
        // The event's place in its range is the rack button's number: event 41 picks button 0 and
        // event 43 picks button 2.
        player.StartAction_PickWeapon(index);
        ResetCameraRecenterTimer();
    }
    else if ((index = firstRaised(0, 3)) >= 0)
    {
        // As with the rack, the index is the button number, here 0 to 3 for the events 0 to 3.
        player.StartAction_Generic(index);
        ResetCameraRecenterTimer();
    }
    else if ((ConsumeEvent(35) || m_pendingIronSightToggle) && !onTurret && !reloading)
    {
        // While a weapon of either of these two types is shooting, the wish is only noted. The
        // flag lets a later frame enter this branch without a new event 35.
        if (player.IsPerformingAction_Shoot() &&
            (weaponType == GetConstant(71, 25) || weaponType == GetConstant(71, 5)))
            m_pendingIronSightToggle = true;
        else if (!player.IsPerformingAction_SwitchWeapon() && !player.IsPerformingAction_SwapWeapon() &&
                 player.HasWeaponSlots() && actionLock <= 0 && !player.IsInCutscene())
        {
            ResetCameraRecenterTimer();
            // The weapon decides how the view changes: one with its own arm camera asks for a
            // zoom, the others for a camera move. Either flag also counts as unrest in
            // FindInteractiveObject, which then passes over objects of the metatype that needs a
            // clear view.
            const bool weaponCamera = weapon && weapon->IsUsingFPArmWeaponCamera();
            if (player.IsInIronSight())
            {
                if (weaponCamera)
                    m_ironSightZoom = true;
                else
                {
                    m_ironSightLockWindow = 0;
                    m_ironSightCameraMove = true;
                }
                player.ExitIronSight(k_ironSightMs);
            }
            else
            {
                // The lock window opens on entering the sight. On leaving, it is cleared only for
                // weapons without an arm camera.
                m_ironSightLockWindow = GetConstant(27, 43);
                if (weaponCamera)
                    m_ironSightZoom = true;
                else
                    m_ironSightCameraMove = true;
                player.EnterIronSight(k_ironSightMs);
            }
        }
    }
    else if (ConsumeEvent(33))
    {
        // This completes the throw that GrabGrenade prepared. Without an aim point the event is
        // used up and the grenade stays in hand.
        if (player.HasGrenadeAimPoint())
        {
            player.StartAction_ThrowGrenadeFromScreenPos();
            // The throw ends the grab, so the throw button goes and the movement stick comes back,
            // as ReleaseGrenade does when the grab is called off.
            DesactivateButton(m_controls[k_grenadeThrow], false);
            if (HUDControl* stick = m_controls[k_thumbstickMove])
                stick->Activate();
        }
    }
    else if (ConsumeEvent(5))
    {
    }
    else if (m_meleeAbleEnemy)
    {
        // The enemy was found by UpdateContextButtons. While there is one, this branch is taken
        // even if nothing is pressed, so the branch for HasEnemyInMelee below is not reached.
        if (ConsumeEvent(19) || deviceShaken())
        {
            ResetCameraRecenterTimer();
            if (!player.IsPerformingAction())
            {
                // The target is set before the action starts, so the strike begins with the enemy
                // for whom the button was shown.
                SetMeleeTarget(m_meleeAbleEnemy);
                player.StartAction_Melee();
            }
        }
    }
    else if (player.HasEnemyInMelee())
    {
        // Reset in each frame that reaches this branch, not only when a strike begins, so the
        // camera's recentring is held off while an enemy stays in melee.
        ResetCameraRecenterTimer();
        // Both events are read into variables before the test. Inside the condition, a raised 18
        // would cut the test short and leave 19 raised for a later frame.
        const bool knife = ConsumeEvent(18);
        const bool back = ConsumeEvent(19);
        if ((knife || back || deviceShaken()) && !(reloadMustFinish && reloading))
        {
            endReload();
            player.StartAction_Melee();
        }
    }
}

// These events are handled outside the chain, so they work in the same frame as a shot or another
// action from UpdateActionsTable.
void Hud::UpdateActionsAfter(Character& player)
{
    // 6. Leaving the turret, touching the interactive object.
    if (ConsumeEvent(8))
        player.m_leaveTurretRequest = true;
    // In a cut-scene the touch answers the quick-time event.
    if (ConsumeEvent(38) && (m_inCutScene || !player.IsPerformingAction()) && !player.IsExitingCover())
    {
        // The cast of a missing control gives null, and the target then stays null too. A
        // cut-scene touch needs neither, since it goes to QTEClicked before the marker is looked
        // at.
        HUDControl* control = m_controls[k_clickableObject];
        ClickableObject* marker = dynamic_cast<ClickableObject*>(control);
        GameObject* target = marker ? marker->GetTargetObject() : nullptr;
        if (m_inCutScene)
            QTEClicked(true);
        else if (marker && marker->IsActive() && target && IsObjectAccessible(target, true) && CameraMovesDone())
        {
            target->Trigger(&player, 0, nullptr);
            const Gameplay* play = Gameplay::s_instance;
            // Without a running game the level is -1, which matches neither of the trophy's
            // worlds.
            const int level = play ? play->GetLevelResId() : -1;
            if ((level == k_trophyWorldA || level == k_trophyWorldB) && target->GetMetatypeId() == GetConstant(38, 1333))
                GameSettings::GetInstance()->UnlockTrophy(GetConstant(68, 23));
        }
    }
}

// Depending on the setting, this throws at once or only begins the grab, which event 33 then
// completes. For a busy player nothing is thrown, but a running grab is called off, so asking for
// a throw a second time puts the grenade away.
void Hud::ThrowGrenade(int type)
{
    Character* player = m_attachedCharacter;
    if (!player)
        return;
    if (player->IsPerformingAction())
    {
        if (player->IsPerformingAction_GrabGrenade())
            ReleaseGrenade();
        return;
    }
    if (GameSettings::GetInstance()->IsAutoAimGrenade())
        player->StartAction_ThrowGrenade(nullptr, type);
    else
        GrabGrenade(type);
}

// ---------------------------------------------------------------------------------------
// Context buttons

void Hud::HideClickableObject()
{
    // The target is cleared along with the control. UpdateInteractiveObject activates the marker
    // only when its target differs from the object found, so a target left in place would keep the
    // hidden marker from coming back for the same object.
    HUDControl* control = m_controls[k_clickableObject];
    if (!control)
        return;
    control->DeActivate();
    if (ClickableObject* marker = dynamic_cast<ClickableObject*>(control))
        marker->SetObjectToTarget(nullptr);
}

void Hud::UpdateContextButtons()
{
    Character* player = m_attachedCharacter;
    if (!player)
        return;
    // Fetched first because the melee button and action buttons below depend on it, as does the
    // melee branch of UpdateActionsTable.
    m_meleeAbleEnemy = player->CheckMelee(m_multiplayer, false);

    HUDControl* throwback = m_controls[k_grenadeThrowback];
    const bool throwbackShown = throwback && throwback->IsActive();
    if (HUDControl* meleeBack = m_controls[k_meleeBack])
    {
        if (m_meleeAbleEnemy && !throwbackShown)
            ActivateButton(meleeBack, true);
        else if (meleeBack->IsActive())
            DesactivateButton(meleeBack, false);
    }
    // Outside a cut-scene the marker is taken down in each update and put back at the end if there
    // is still something to touch and no other button is in the way.
    if (!m_inCutScene)
        HideClickableObject();

    HUDControl* exitTurret = m_controls[k_exitTurret];
    // From here on, shown means that the place is taken. It starts true when the throwback or the
    // turret exit button is up, which hides the whole row of action buttons.
    bool shown = throwbackShown || (exitTurret && exitTurret->IsActive());
    for (int i = 0; i < k_actionButtonCount; ++i)
    {
        HUDControl* button = m_actionButtons[i];
        // An icon of -1 marks a button that is not in use, as DeactivateActionButton leaves it.
        if (m_actionIcons[i] == -1 || !button)
            continue;
        if (m_meleeAbleEnemy || shown)
        {
            if (button->IsActive())
                DesactivateButton(button, false);
        }
        else
        {
            if (!button->IsActive())
                ActivateButton(button, true);
            // Only the first button in use is shown. With icons set for buttons 0 and 2, button 0
            // is activated and takes the place, and button 2 is hidden until 0 is given up.
            shown = true;
        }
    }
    if (shown)
        HideClickableObject();
    // The touch marker has the lowest priority, so the search through the room's objects runs only
    // when no melee enemy or button came first.
    if (!m_inCutScene && !m_meleeAbleEnemy && !shown)
        UpdateInteractiveObject(*player);
}

void Hud::UpdateInteractiveObject(Character& player)
{
    ClickableObject* marker = dynamic_cast<ClickableObject*>(m_controls[k_clickableObject]);
    GameObject* best = FindInteractiveObject(player);
    if (!best)
    {
        if (marker && marker->GetTargetObject())
            HideClickableObject();
        return;
    }
    if (marker && marker->GetTargetObject() != best)
    {
        marker->Activate();
        marker->SetObjectToTarget(best);
    }
}

// Returns the nearest object of the player's room that passes all the filters, or null when the
// player has no room or there is no active camera. The cheap tests come first and the
// line-of-sight ray last.
GameObject* Hud::FindInteractiveObject(Character& player)
{
    SceneRoom* room = player.GetRoom();
    CustomSceneManager* scene = GetSceneManager();
    const korin::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (!room || !camera)
        return nullptr;
    // The view looks along the active camera, which the arms steer; an object counts as in
    // front inside a cone that widens with the field of view.
    const korin::core::vector3d<float> eye = camera->getAbsolutePosition();
    korin::core::vector3d<float> view = camera->getTarget() - eye;
    // A camera that stands on its own target has no direction, and a vector of length zero cannot
    // be normalised.
    if (view.getLength() <= 0.f)
        return nullptr;
    view.normalize();
    // The smallest cosine between the view and the direction to an object. A field of view of pi/3
    // gives 1 - 2/3 = 1/3, about 70 degrees to each side, and pi/2 gives 0, the whole half-space
    // in front.
    const float minDot = 1.f - 2.f * camera->getFOV() / k_pi;
    const float maxHeight = static_cast<float>(GetConstant(18, 2));
    const float reach = static_cast<float>(GetConstant(18, 1));
    const korin::core::vector3d<float>& from = player.GetPosition();
    const bool quiet = !player.IsInIronSight() && !m_ironSightCameraMove && !m_ironSightZoom &&
                       !player.IsPerformingAction();

    GameObject* best = nullptr;
    float bestDistance = 0.f;
    // The walk ends at the first object that belongs to another room, so it relies on a room's
    // objects standing next to each other in the list.
    for (GameObject* object = room->GetFirst(); object && object->GetRoom() == room; object = object->GetNext())
    {
        if (!(object->GetFlags() & GetConstant(19, 17)))
            continue;
        if (object->GetClassId() == GetConstant(21, 13))
        {
            // A rack of a weapon the player already has is nothing to take.
            const WeaponRack* rack = dynamic_cast<const WeaponRack*>(object);
            // Only the rack's first button is looked at. A rack without buttons remains a
            // candidate.
            if (rack && rack->GetNumButtons() > 0 && player.IsWeaponUnlocked(rack->GetWeaponIdFromButton(0)))
                continue;
        }
        const korin::core::vector3d<float>& at = object->GetPosition();
        // The height is tested on its own, up as well as down, so that something on another floor
        // is ruled out even if it lies within reach.
        if (std::fabs(at.Y - from.Y) > maxHeight)
            continue;
        const float distance = (at - from).getLength();
        // The comparisons are negated so that a distance that is not a number is rejected as well.
        // Of two equally distant objects the earlier one stays: distances of 3, 2 and 2 choose the
        // second.
        if (!(distance < reach) || (best && !(distance < bestDistance)))
            continue;
        // The direction is measured from the camera's eye, while height and reach above are
        // measured from the player's position.
        korin::core::vector3d<float> toObject = at - eye;
        if (toObject.getLength() <= 0.f)
            continue;
        toObject.normalize();
        if (!(view.dotProduct(toObject) > minDot))
            continue;
        // Objects of this one metatype need a player at rest and a clear line of sight before they
        // are offered. For the others the line of sight is tested only when they are touched, in
        // UpdateActionsAfter.
        if (object->GetMetatypeId() == GetConstant(38, 899) && !(quiet && IsObjectAccessible(object, false)))
            continue;
        best = object;
        bestDistance = distance;
    }
    return best;
}

bool Hud::IsObjectAccessible(GameObject* object, bool force)
{
    if (!object)
        return false;
    // Weapon racks count as accessible without a ray, and this answer does not touch the cached
    // result.
    if (object->GetClassId() == GetConstant(21, 13))
        return true;
    // An answer from frame 100 serves up to frame 105 and is worked out again at 106. The second
    // comparison drops the cache when the frame counter has started again from a lower value. A
    // forced call skips the cache but still refreshes it below.
    if (!force && m_framesSinceStart - m_interactiveObjectCacheFrame <= k_accessCacheFrames &&
        m_framesSinceStart >= m_interactiveObjectCacheFrame)
        return m_interactiveObjectCacheResult;
    World* world = CurrentWorld();
    bool accessible = false;
    if (world)
        {
        // Room geometry only: a wall between the camera and the object hides it. The ray aims
        // at the middle of the object's shape, which its position (its foot) may not be.
        const korin::core::vector3d<float> start = world->GetCameraPosition();
        const SceneObject* shape = object->GetSceneObject();
        const korin::core::vector3d<float> target = shape ? shape->GetBoundingBox().getCenter() : object->GetPosition();
        // The ray is given the whole way from the camera to the target, not a unit direction. A
        // distance above zero is read as a hit, that is, something stands in between.
        accessible = !(world->CollideRay(nullptr, start, target - start, nullptr).distance > 0.f);
    }
    m_interactiveObjectCacheResult = accessible;
    m_interactiveObjectCacheFrame = m_framesSinceStart;
    return accessible;
}

// ---------------------------------------------------------------------------------------
// Action and weapon-rack buttons

void Hud::ActivateActionButton(int icon, int button, int)
{
    // The range is checked before the control is looked up, so a control that was found also
    // proves that the number may index m_actionIcons.
    HUDControl* control = button >= 0 && button < k_actionButtonCount ? FindIndexedControl("Action%i", button) : nullptr;
    if (!control)
        return;
    control->Activate();
    control->SetAutoTouchMapping(true);
    control->SetVisible(true);
    if (AnimObject* anim = control->GetAnimObject())
        anim->SetAnimFrame(icon);
    // The stored icon is what makes UpdateContextButtons consider this button. That method may
    // hide it again when something more important is shown.
    m_actionIcons[button] = icon;
}

namespace
{
// An action or weapon-rack button shows its icon on the buttons' line at x.
void placeButton(HUDControl& control, int icon, int x)
{
    control.SetAnim(icon, 1);
    control.SetAbsolutePosition(HUDControl::Point(static_cast<float>(x), k_buttonY));
}
} // namespace

// Changes the picture and the place of a button without activating it or making it visible.
void Hud::UpdateActionButton(int icon, int button, int x)
{
    HUDControl* control = button >= 0 && button < k_actionButtonCount ? FindIndexedControl("Action%i", button) : nullptr;
    if (!control)
        return;
    placeButton(*control, icon, x);
    m_actionIcons[button] = icon;
    m_actionX[button] = x;
}

void Hud::DeactivateActionButton(int button)
{
    HUDControl* control = button >= 0 && button < k_actionButtonCount ? FindIndexedControl("Action%i", button) : nullptr;
    if (!control)
        return;
    control->DeActivate();
    control->SetAutoTouchMapping(false);
    control->SetVisible(false);
    // Marks the button as free again, so UpdateContextButtons passes over it and GetActionIcon
    // returns -1.
    m_actionIcons[button] = -1;
}

void Hud::DeactivateActionButtons()
{
    for (int i = 0; i < k_actionButtonCount; ++i)
        DeactivateActionButton(i);
}

int Hud::GetActionIcon(int button) const
{
    return button >= 0 && button < k_actionButtonCount ? m_actionIcons[button] : -1;
}

void Hud::ActivateWeaponRackButton(int icon, int button, int x)
{
    HUDControl* control =
        button >= 0 && button < k_weaponRackButtonCount ? FindIndexedControl("Weapon%i", button) : nullptr;
    if (!control)
        return;
    control->Activate();
    control->SetVisible(true);
    // The shared part, including the touch mapping, is left to the update method, so a rack button
    // that changes its icon later follows the same rules.
    UpdateWeaponRackButton(icon, button, x);
}

void Hud::UpdateWeaponRackButton(int icon, int button, int x)
{
    HUDControl* control =
        button >= 0 && button < k_weaponRackButtonCount ? FindIndexedControl("Weapon%i", button) : nullptr;
    if (!control)
        return;
    // Buttons with an icon from this constant upwards are shown but not mapped to touch
    // automatically. It is set again at each update because the icon may have crossed the limit.
    control->SetAutoTouchMapping(icon < GetConstant(71, 22));
    placeButton(*control, icon, x);
    m_weaponRackIcons[button] = icon;
    m_weaponRackX[button] = x;
}

void Hud::DeactivateWeaponRackButtons()
{
    for (int i = 0; i < k_weaponRackButtonCount; ++i)
    {
        if (HUDControl* control = FindIndexedControl("Weapon%i", i))
        {
            control->DeActivate();
            control->SetAutoTouchMapping(false);
            control->SetVisible(false);
            m_weaponRackIcons[i] = -1;
        }
    }
}

int Hud::GetWeaponRackIcon(int button) const
{
    return button >= 0 && button < k_weaponRackButtonCount ? m_weaponRackIcons[button] : -1;
}

void Hud::ActivateMeleeButton() { ActivateButton("Melee", true); }

void Hud::DeactivateMeleeButton() { DesactivateButton("Melee", false); }

// ---------------------------------------------------------------------------------------
// Layouts

void Hud::ActivateNormalDisplay() { SwitchDisplay(false); }

void Hud::ActivateTurretDisplay() { SwitchDisplay(true); }

// Serves both layouts, so that what one turns off the other turns on. A control added for one
// direction needs its counterpart in the other.
void Hud::SwitchDisplay(bool turret)
{
    for (int slot : {0, 7, 3, 5})
        if (turret)
            DesactivateElement(slot);
        else
            ActivateElement(slot);
    World* world = CurrentWorld();
    const bool airStrikeOffered = world && world->IsAirStrikeAvailable();
    if (HUDControl* airStrike = m_controls[k_airstrikeSelector])
    {
        // On a turret the air strike cannot be chosen but stays in view if the world offers it.
        // Back on foot it is activated only if it is still on offer.
        if (turret)
        {
            airStrike->DeActivate();
            airStrike->SetVisible(airStrikeOffered);
        }
        else if (airStrikeOffered)
            airStrike->Activate();
    }
    for (const char* name : {"active_ammo", "ammo_bar", "active_gun_ammo", "slash"})
    {
        if (!turret)
            ActivateButton(name, true);
        else if (HUDControl* control = FindControl(name))
            control->DeActivate();
    }
    if (turret)
        ActivateButton("Fire2", true);
    else
        DesactivateButton("Fire2", false);
    if (HUDControl* slot2 = m_controls[k_weaponSlot2])
        slot2->SetVisible(!turret);
    // The named places are pointed at the other layout's controls, so UpdateReadOuts drives the
    // right reticle without asking which layout is up.
    m_controls[k_reticle] = FindControl(turret ? "ReticleTurret" : "Reticle");
    m_controls[k_reticleBase] = FindControl(turret ? "ReticleTurretBase" : "ReticleBase");
    m_controls[k_reticleTarget] = FindControl(turret ? "ReticleTurretTarget" : "ReticleTarget");
    if (turret)
        ActivateHeatDisplay();
    else
        DeactivateHeatDisplay();
}

void Hud::ActivateHeatDisplay()
{
    ActivateButton("turret_heat", true);
    ActivateButton("turret_heat2", true);
}

void Hud::DeactivateHeatDisplay()
{
    DesactivateButton("turret_heat", false);
    DesactivateButton("turret_heat2", false);
}

void Hud::SetCrouchAnim(bool crouched)
{
    if (HUDControl* crouch = m_controls[k_crouch])
        if (AnimObject* anim = crouch->GetAnimObject())
            anim->SetAnimFrame(crouched ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Grenades

void Hud::GrabGrenade(int type)
{
    // Changes the screen for aiming: the destination marker and the throw button come on and the
    // movement stick goes off. ReleaseGrenade takes back each of these steps, so the two must be
    // kept in step.
    if (World* world = CurrentWorld())
        world->ActivateGrenadeDest(true);
    ActivateButton(m_controls[k_grenadeThrow], true);
    if (HUDControl* stick = m_controls[k_thumbstickMove])
        stick->DeActivate();
    if (m_attachedCharacter)
        m_attachedCharacter->StartAction_GrabGrenade(type);
}

void Hud::ReleaseGrenade()
{
    if (m_attachedCharacter)
        m_attachedCharacter->StartAction_ReleaseGrenade();
    DesactivateButton(m_controls[k_grenadeThrow], false);
    if (HUDControl* stick = m_controls[k_thumbstickMove])
        stick->Activate();
    if (World* world = CurrentWorld())
        world->ActivateGrenadeDest(false);
}

bool Hud::AddGrenadeInProximity(Grenade* grenade)
{
    // Returns true only when the grenade was newly stored. Grenades in multiplayer, those of one
    // metatype and the player's own are not offered for throwing back.
    if (!grenade || m_multiplayer || grenade->GetMetatypeId() == GetConstant(38, 786))
        return false;
    if (m_attachedCharacter && grenade->GetOwner() == m_attachedCharacter)
        return false;
    int free = -1;
    for (int i = 0; i < k_maxGrenadesInProximity; ++i)
    {
        // The loop does not stop at the first free slot, because the same grenade may stand in a
        // later one. With an empty slot 0 and the grenade in slot 1, it notes 0 as free and still
        // returns false at 1.
        if (m_grenadesInProximity[i] == grenade)
            return false;
        if (!m_grenadesInProximity[i] && free == -1)
            free = i;
    }
    if (free == -1)
        return false;
    m_grenadesInProximity[free] = grenade;
    ++m_grenadesInProximityCount;
    // If there is no throwback button, the grenade selector's animation gives the sign instead.
    if (HUDControl* throwback = m_controls[k_grenadeThrowback])
        ActivateButton(throwback, true);
    else if (HUDControl* selector = m_controls[k_grenadeSelector])
        selector->SetAnim(GetConstant(54, 5), 1);
    return true;
}

void Hud::RemoveGrenadeInProximity(Grenade* grenade)
{
    // Empty slots hold null, so a null grenade would match them and lower the count once for each.
    if (!grenade)
        return;
    for (Grenade*& slot : m_grenadesInProximity)
    {
        if (slot == grenade)
        {
            slot = nullptr;
            if (m_grenadesInProximityCount > 0)
                --m_grenadesInProximityCount;
        }
    }
}

void Hud::UpdateGrenadesInProximity(int)
{
    bool any = false;
    for (Grenade*& slot : m_grenadesInProximity)
    {
        if (!slot)
            continue;
        // The pointer is passed by value, so clearing the slot inside the call does not change the
        // argument while the list is still being searched.
        if (slot->IsUnspawned() || !slot->IsInCharacterRange(m_attachedCharacter))
            RemoveGrenadeInProximity(slot);
        else
            any = true;
    }
    if (!any)
    {
        // Brings the count back in line with the list once no slot holds a grenade in range,
        // whatever it was before.
        m_grenadesInProximityCount = 0;
        DesactivateButton(m_controls[k_grenadeThrowback], false);
    }
}

// ---------------------------------------------------------------------------------------
// Action meter and air strike

void Hud::StartActionMeter(int duration)
{
    // Starting again while the meter is running begins a new measure from zero.
    m_actionMeterDuration = duration;
    m_actionMeterElapsed = 0;
    for (NamedControl which : {k_actionMeter, k_actionMeterBG})
        if (HUDControl* control = m_controls[which])
            ActivateButton(control, true);
}

void Hud::StopActionMeter()
{
    // A negative duration means that no meter is running, so stopping twice leaves the controls
    // alone the second time.
    if (m_actionMeterDuration < 0)
        return;
    m_actionMeterDuration = -1;
    m_actionMeterElapsed = 0;
    for (NamedControl which : {k_actionMeter, k_actionMeterBG})
        if (HUDControl* control = m_controls[which])
        {
            control->SetVisible(false);
            control->DeActivate();
        }
}

float Hud::GetActionMeterPct() const
{
    // The test for a duration of zero or less guards the division and covers the stopped state of
    // -1. After that, 500 of 2000 gives 0.25, and 2500 of 2000 is held at 1.
    if (m_actionMeterElapsed == 0 || m_actionMeterDuration <= 0)
        return 0.f;
    const float pct = static_cast<float>(m_actionMeterElapsed) / static_cast<float>(m_actionMeterDuration);
    return pct > 1.f ? 1.f : pct;
}

void Hud::SetAirStrikeRecoveryTimer()
{
    // Starts at the full recovery time. UpdateReadOuts compares what is left with the same
    // constant to choose the selector's frame.
    m_airStrikeRecoveryTimer = GetConstant(24, 1);
    if (HUDControl* selector = m_controls[k_airstrikeSelector])
    {
        selector->SetAnim(GetConstant(54, 5), 1);
        selector->DeActivate();
    }
}

void Hud::RecoverAirStrike()
{
    if (HUDControl* selector = m_controls[k_airstrikeSelector])
    {
        selector->SetAnim(GetConstant(54, 7), 1);
        selector->Activate();
    }
    // The strike is given back even when the layout has no selector to show it.
    if (m_attachedCharacter)
        m_attachedCharacter->AddGrenades(GetConstant(25, 0), 1);
    PlaySound(k_airStrikeSound);
}

// ---------------------------------------------------------------------------------------
// Read-outs

void Hud::UpdateReadOuts()
{
    Character* player = m_attachedCharacter;
    // Without a player there is no weapon either, and the read-outs below fall back to frame 0 or
    // -1, or are left as they are.
    Weapon* weapon = player ? player->GetCurrentWeapon() : nullptr;
    const bool turret = isTurretGun(weapon);
    if (HUDControl* reticle = m_controls[k_reticle])
        reticle->SetVisible(player && player->m_health > 0.f && player->HasWeaponSlots());
    if (HUDControl* selector = m_controls[k_weaponSelector])
        if (AnimObject* anim = selector->GetAnimObject())
            anim->SetAnimFrame(weapon ? weapon->GetType() : 0);
    if (HUDControl* full = m_controls[k_weaponAmmoFull])
    {
        if (weapon)
        {
            full->SetAnim(weapon->GetType(), 1);
            const int clip = weapon->GetMaxAmmo();
            // The full picture is cut to the share of rounds left: 15 of 30 gives 0.5. A weapon
            // with no maximum gives 0 instead of a division by zero.
            full->SetClip(GetConstant(26, 9), clip > 0 ? static_cast<float>(weapon->GetAmmo()) / clip : 0.f);
        }
        else
            full->SetAnim(0, 1);
    }
    if (HUDControl* empty = m_controls[k_weaponAmmoEmpty])
        if (weapon)
            empty->SetAnim(weapon->GetType(), 1);
    // The cast skips a control that is missing or is not a number display. On a turret, as without
    // a weapon, both ammunition numbers are set to -1.
    if (Digits* reserve = dynamic_cast<Digits*>(m_controls[k_activeAmmo]))
        reserve->SetNumber(weapon && !turret ? player->GetAmmo(weapon->GetAmmoType()) : -1);
    if (Digits* clip = dynamic_cast<Digits*>(m_controls[k_activeGunAmmo]))
        clip->SetNumber(weapon && !turret ? weapon->GetAmmo() : -1);
    if (HUDControl* heat = m_controls[k_turretHeat2]; heat && turret)
        heat->SetClip(GetConstant(26, 10), weapon->GetHeat());
    if (Digits* grenades = dynamic_cast<Digits*>(m_controls[k_numGrenades]))
        grenades->SetNumber(player ? player->GetNumGrenades(player->GetCurrentGrenadeId()) : -1);
    if (player)
        SetCrouchAnim(player->IsCrouched());
    if (HUDControl* selector = m_controls[k_grenadeSelector])
        if (AnimObject* anim = selector->GetAnimObject(); anim && player)
        {
            const int type = player->GetCurrentGrenadeId();
            // The frames come in two sets: the type's own number while some are left, and the same
            // number moved on by the constant when there are none.
            anim->SetAnimFrame(type + (player->GetNumGrenades(type) > 0 ? 0 : GetConstant(25, 3)));
        }
    if (HUDControl* airStrike = m_controls[k_airstrikeSelector])
    {
        AnimObject* anim = airStrike->GetAnimObject();
        const int recovery = GetConstant(24, 1);
        if (anim && m_airStrikeRecoveryTimer > 0 && recovery > 0)
        {
            const float done = static_cast<float>(recovery - m_airStrikeRecoveryTimer) / static_cast<float>(recovery);
            // With a recovery of 60000, 15000 left and 20 frames, done is 0.75 and frame 15 is
            // shown. Recovery starts at frame 0.
            anim->SetAnimFrame(static_cast<int>(done * static_cast<float>(anim->GetNumFramesInAnim(anim->GetAnim()))));
        }
    }
}

void Hud::UpdateWeaponSlotReadOuts()
{
    const Character* player = m_attachedCharacter;
    if (!player)
        return;
    // A slot's weapon is out of ammunition when its clip and its reserve are both empty.
    auto empty = [player](int slot) {
        // The sum is taken in a wider type so that two large counts cannot overflow. An empty clip
        // with 5 rounds in reserve still counts as having ammunition.
        return static_cast<long long>(player->GetSlotRounds(slot)) + player->GetAmmo(player->GetSlotAmmoType(slot)) <= 0;
    };
    if (HUDControl* active = m_controls[k_activeWeaponSlot])
        active->SetAnim(player->GetCurrentWeaponSlot(), 1);
    if (HUDControl* first = m_controls[k_weaponSlot1])
        first->SetAnim(empty(0) ? 2 : 1, 1);
    // Picture 0 means that there is no second slot, 1 that it has ammunition and 2 that it is
    // empty. The slot count is tested first, so slot 1 is read only when it exists.
    if (HUDControl* second = m_controls[k_weaponSlot2])
        second->SetAnim(player->GetWeaponSlotCount() <= 1 ? 0 : (empty(1) ? 2 : 1), 1);
}
