// Auto-aim and target locks: the visible enemies as screen targets with their detection
// points, the detection zones around them, the range tests, the lock and the melee target, and
// the per-frame step that moves the reticle's target marker and its look.

#include <cmath>

#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SColor.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/objects/Weapon.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/HUDWidgets.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"

namespace {

// The constants of one detection zone, group 27.
struct ZoneConstants
{
    // Percent; below 0 the rectangle's own ellipse whatever the zone scale.
    int percent;
    // Floor for the full width of the ellipse, in render target pixels. It is applied after the
    // scaled rectangle width and the added width are summed.
    int minimumWidth;
    int minimumHeight;
    // Added to the rectangle's width after that width has been scaled, so it enlarges a distant,
    // small target proportionally more than a close one.
    int addedWidth;
    int addedHeight;
};

// UpdateAutoAim uses kind 0 to pick lock candidates and kind 2 for the target under the targetter,
// while RefreshLockTarget uses kind 1 to decide whether an existing lock holds. Only kinds 0 and 1
// have separate iron sight values.
ZoneConstants zoneConstants(int kind, bool ironSight)
{
    switch (kind)
    {
    case 0:
        return ironSight ? ZoneConstants{GetConstant(27, 10), GetConstant(27, 6), GetConstant(27, 8),
                                         GetConstant(27, 2), GetConstant(27, 4)}
                         : ZoneConstants{GetConstant(27, 9), GetConstant(27, 5), GetConstant(27, 7),
                                         GetConstant(27, 1), GetConstant(27, 3)};
    case 1:
        return ironSight ? ZoneConstants{GetConstant(27, 21), GetConstant(27, 17), GetConstant(27, 19),
                                         GetConstant(27, 13), GetConstant(27, 15)}
                         : ZoneConstants{GetConstant(27, 20), GetConstant(27, 16), GetConstant(27, 18),
                                         GetConstant(27, 12), GetConstant(27, 14)};
    case 2:
        return ZoneConstants{GetConstant(27, 54), GetConstant(27, 52), GetConstant(27, 53), GetConstant(27, 50),
                             GetConstant(27, 51)};
    // The negative percent makes the caller use a factor of 1, and the zeros add nothing, so an
    // unknown kind tests the ellipse inscribed in the target's rectangle.
    default:
        return ZoneConstants{-1, 0, 0, 0, 0};
    }
}

// Null goes in and comes out as null, so callers can test the result alone. The static cast relies
// on IsCharacter telling the truth about the object's type.
Character* asCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

} // namespace

// ---- shared helpers of the touch controls, the aim and the shot

bool Hud::GetViewportSize(float& width, float& height) const
{
    const Application* app = Application::s_instance;
    korin::video::IVideoDriver* driver = app ? app->GetVideoDriver() : nullptr;
    if (!driver)
    {
        // Tests and tools without a device: the driver the world draws with.
        const CustomSceneManager* scene = GetSceneManager();
        driver = scene ? scene->getVideoDriver() : nullptr;
    }
    const korin::video::IRenderTarget* target = driver ? driver->getCurrentRenderTarget() : nullptr;
    // A zero-sized target counts as a failure, so on success both values are above zero. On
    // failure width and height are left as the caller set them.
    if (target && target->getSize().Width > 0 && target->getSize().Height > 0)
    {
        width = static_cast<float>(target->getSize().Width);
        height = static_cast<float>(target->getSize().Height);
        m_viewportFaultLogged = false;
        return true;
    }
    // This runs every frame through UpdateAutoAim, so a run of failures is logged once, and the
    // next valid size arms the message again.
    if (!m_viewportFaultLogged)
    {
        appDebugLog("Hud: the render target has no size; aiming and shots are skipped\n");
        m_viewportFaultLogged = true;
    }
    return false;
}

// Gives render target pixels per screen unit: a target 1600 wide over a screen 800 wide gives sx =
// 2. Control positions are multiplied by it to compare with target rectangles, and target points
// are divided by it to place controls. Both factors are positive on success, so callers may divide
// without a test.
bool Hud::GetViewportScale(float& sx, float& sy) const
{
    float width = 0.f;
    float height = 0.f;
    if (!GetViewportSize(width, height))
        return false;
    const Application* app = Application::s_instance;
    const int screenWidth = app ? app->GetScreenWidth() : 0;
    const int screenHeight = app ? app->GetScreenHeight() : 0;
    if (screenWidth <= 0 || screenHeight <= 0)
    {
        if (!m_viewportFaultLogged)
        {
            appDebugLog("Hud: the screen has no size; aiming and shots are skipped\n");
            m_viewportFaultLogged = true;
        }
        return false;
    }
    sx = width / static_cast<float>(screenWidth);
    sy = height / static_cast<float>(screenHeight);
    return true;
}

CustomSceneManager* Hud::GetSceneManager() const
{
    return Gameplay::s_instance ? Gameplay::s_instance->GetSceneManager() : nullptr;
}

Weapon* Hud::GetPlayerWeapon() const { return m_attachedCharacter ? m_attachedCharacter->GetCurrentWeapon() : nullptr; }

bool Hud::IsPlayerInIronSight() const { return m_attachedCharacter && m_attachedCharacter->IsInIronSight(); }

// On false the distance is not written, so a caller that ignores the result must initialise it
// first.
bool Hud::DistanceToPlayer(const GameObject* object, float& distance) const
{
    if (!object || !m_attachedCharacter)
        return false;
    distance = object->GetPosition().getDistanceFrom(m_attachedCharacter->GetPosition());
    return true;
}

// ---- screen targets and locks

void Hud::AddScreenTarget(const LockTarget& target)
{
    // Targets beyond the capacity are dropped without notice, so earlier awareness slots take
    // precedence when the array is full.
    if (m_screenTargetCount < k_maxScreenTargets)
        m_screenTargets[m_screenTargetCount++] = target;
}

void Hud::ClearScreenTargets()
{
    // Only the count goes back to zero. Old records stay in the array and must not be read past
    // the count.
    m_screenTargetCount = 0;
    // The reticle targets point into the screen targets, which are about to be rewritten.
    ClearReticleTargets();
}

void Hud::RefreshScreenTargets()
{
    ClearScreenTargets();
    Character* player = m_attachedCharacter;
    if (!player)
        return;
    // The index is an awareness slot: visible enemies may stand in any of them, so every slot is
    // asked, not only as many as there are enemies.
    for (int i = 0; i < k_maxVisibleEnemies; ++i)
    {
        Character* enemy = player->GetVisibleEnemy(i);
        // A dead enemy can still be listed as visible. Without the health test it would become a
        // lock candidate again.
        if (!enemy || enemy->m_health <= 0.f)
            continue;
        LockTarget record;
        if (CreateLockTarget(enemy, record))
            AddScreenTarget(record);
    }
}

// Builds the rectangle and the points one object offers to the aim, in render target pixels. It
// returns false when the object has no screen rectangle or a character yields no point. The record
// may already have been overwritten by then, so use it only after true.
bool Hud::CreateLockTarget(GameObject* object, LockTarget& record)
{
    if (!object)
        return false;
    korin::core::rect<float> box;
    if (!object->CalculateScreenBoundingBox(box))
        return false;
    // Starting from a fresh record keeps points of an earlier object from surviving, since the
    // code below only appends.
    record = LockTarget();
    record.object = object;
    record.rectangle = box;
    Character* character = asCharacter(object);
    if (!character)
    {
        // Anything but a character offers one point, the middle of its rectangle: corners at 100
        // and 300 give 200. Its zone scale stays at the record's default.
        record.points[0] = korin::core::vector2d<float>((box.UpperLeftCorner.X + box.LowerRightCorner.X) * 0.5f,
                                                        (box.UpperLeftCorner.Y + box.LowerRightCorner.Y) * 0.5f);
        record.pointCount = 1;
        return true;
    }
    CustomSceneManager* scene = GetSceneManager();
    if (scene)
    {
        // Skips a position that has no screen projection and stops at the array's capacity, so the
        // stored points are contiguous and pointCount is the next free slot.
        auto append = [&](const korin::core::vector3d<float>& position) {
            korin::core::vector2d<float> p;
            if (record.pointCount < k_maxLockPoints && scene->GetScreenPosition(position, p))
                record.points[record.pointCount++] = p;
        };
        // The torso goes in first and without a range test, so a character beyond the weapon's
        // reach can still be a target. The knees and the head need a weapon that reaches them.
        append(character->GetTorsoPosition());
        if (character->IsHuman())
        {
            korin::core::vector3d<float> first;
            korin::core::vector3d<float> second;
            if (character->GetKneesPositions(first, second))
            {
                if (IsInShootRange(object, 1))
                    append(first);
                if (IsInShootRange(object, 2))
                    append(second);
            }
            if (IsInShootRange(object, 3))
                append(character->GetHeadPosition());
        }
    }
    record.zoneScale = character->GetAutoLockZoneScale();
    // A rectangle alone is not enough for a character, because the lock has to follow one of the
    // points.
    return record.pointCount > 0;
}

// The rectangle and the old points stay in the record, so they mean nothing while the object is
// null.
void Hud::ClearLockTarget()
{
    m_lockTarget.object = nullptr;
    m_lockTarget.pointCount = 0;
    ClearMeleeTarget();
}

// Keeps a copy, so the lock outlives the next rewrite of the screen targets. An object that is not
// a character gives the player a null shoot target.
void Hud::SetLockTarget(const LockTarget& target)
{
    m_lockTarget = target;
    if (m_attachedCharacter)
        m_attachedCharacter->SetShootTarget(asCharacter(target.object));
}

// Leaves m_lockTarget as it is. The second step of UpdateAutoAim builds the lock record for this
// character on each frame it runs.
void Hud::SetMeleeTarget(Character* target)
{
    m_meleeTarget = target;
    if (m_attachedCharacter)
        m_attachedCharacter->SetShootTarget(target);
}

// Decides whether the present lock survives. With keep false an ordinary lock is dropped at once.
// With keep true it must pass the life, range and zone tests, and its record is rebuilt because
// target and camera may have moved. A living melee target holds its lock in either case.
void Hud::RefreshLockTarget(bool keep)
{
    if (!HasLockTarget())
        return;
    GameObject* object = m_lockTarget.object;
    // Objects that are not characters have no health to ask for, so they count as alive.
    bool alive = true;
    // A character the player no longer sees is treated like a dead one, which ends the lock.
    if (Character* character = asCharacter(object))
        alive = character->m_health > 0.f && m_attachedCharacter && m_attachedCharacter->IsInVisibles(character);
    // The zone test is skipped here, since a melee target may be off screen. Its record was
    // already rebuilt earlier in the frame.
    if (m_meleeTarget)
    {
        if (!alive)
            ClearLockTarget();
        return;
    }
    bool kept = false;
    // While the iron sight window is open an old lock is never carried over, so only a candidate
    // found in that window can be locked.
    if (keep && alive && m_ironSightLockWindow == 0 && IsInAutoLockRange(object, m_lockTarget.chosenPoint))
    {
        LockTarget record;
        if (CreateLockTarget(object, record))
        {
            // The new record may have fewer points than the one the lock followed.
            record.chosenPoint = m_lockTarget.chosenPoint < record.pointCount ? m_lockTarget.chosenPoint : 0;
            m_lockTarget = record;
            const HUDControl* reticle = m_controls[k_reticle];
            float sx = 0.f;
            float sy = 0.f;
            if (reticle && GetViewportScale(sx, sy))
            {
                // The reticle reports screen units and the rectangle is in render target pixels,
                // hence the scaling before the comparison.
                const HUDControl::Point at = reticle->GetAbsolutePosition();
                kept = IsPointInHUDDetectionZone(record.rectangle, korin::core::vector2d<float>(at.X * sx, at.Y * sy), 1,
                                                 record.zoneScale);
            }
        }
    }
    // Each failure above ends here, including a missing reticle or a viewport without a size.
    if (!kept)
        ClearLockTarget();
}

// Answers for the match rules, the flash and the weapon only. The player's own auto-aim setting is
// checked separately by UpdateAutoAim.
bool Hud::InAutoAimMode() const
{
    if (m_multiplayer && !GameSettings::GetInstance()->Multiplayer().IsAutoLock())
        return false;
    // Only the full value switches the aim off; 254 would not. UpdateAutoAim also resets the
    // reticle's look at the same value, so a flashed player gets no hint of a target.
    if (m_flashAlpha == 255.f)
        return false;
    const Weapon* weapon = GetPlayerWeapon();
    return weapon && weapon->HasAutoAim();
}

// Tests a point against an ellipse centred on the rectangle. With percent 50, scale 100, a
// rectangle 200 wide, 20 added and a minimum of 80, the width is 0.5 * 200 + 20 = 120, so the half
// width is 60. Points on the edge count as inside.
bool Hud::IsPointInHUDDetectionZone(const korin::core::rect<float>& area, const korin::core::vector2d<float>& point,
                                    int kind, int scale) const
{
    float width = 0.f;
    float height = 0.f;
    if (!GetViewportSize(width, height))
        return false;
    // Points outside the render target are never in a zone. Written as a negated range, the test
    // also turns away NaN coordinates.
    if (!(point.X >= 0.f && point.X <= width && point.Y >= 0.f && point.Y <= height))
        return false;
    const ZoneConstants zone = zoneConstants(kind, IsPlayerInIronSight());
    // Both percent and scale are percentages, hence the two factors of 0.01. A negative percent
    // ignores the scale as well.
    const double a = zone.percent < 0 ? 1.0 : zone.percent * 0.01 * scale * 0.01;
    const double rectWidth = static_cast<double>(area.LowerRightCorner.X) - area.UpperLeftCorner.X;
    const double rectHeight = static_cast<double>(area.LowerRightCorner.Y) - area.UpperLeftCorner.Y;
    const double halfWidth = std::fmax(zone.addedWidth + a * rectWidth, static_cast<double>(zone.minimumWidth)) / 2.0;
    const double halfHeight = std::fmax(zone.addedHeight + a * rectHeight, static_cast<double>(zone.minimumHeight)) / 2.0;
    // A zone without width or height holds no point.
    if (!(halfWidth > 0.0) || !(halfHeight > 0.0))
        return false;
    const double dx = point.X - (static_cast<double>(area.UpperLeftCorner.X) + area.LowerRightCorner.X) / 2.0;
    const double dy = point.Y - (static_cast<double>(area.UpperLeftCorner.Y) + area.LowerRightCorner.Y) / 2.0;
    // Each axis is measured in units of its own half size. An offset of half the half width and
    // half the half height gives 0.25 + 0.25 = 0.5, which is inside.
    return dx * dx / (halfWidth * halfWidth) + dy * dy / (halfHeight * halfHeight) <= 1.0;
}

// The point index is ignored, so all points of a target share one range. Objects that are not
// characters have no limits and pass even without a player.
bool Hud::IsInAutoLockRange(GameObject* object, int) const
{
    const Character* character = asCharacter(object);
    if (!object)
        return false;
    if (!character)
        return true;
    float d = 0.f;
    if (!DistanceToPlayer(object, d))
        return false;
    if (d < character->GetAutoLockDistanceMin())
        return false;
    const float maximum = character->GetAutoLockDistanceMax();
    // A maximum of zero or less means no upper limit: with a minimum of 2 and a maximum of 0, a
    // distance of 50 passes.
    return maximum <= 0.f || d <= maximum;
}

// Mode 3 is the head and has to pass a second, head shot range on top of the weapon's range. The
// other modes test the weapon's range alone. No weapon or no player means out of range.
bool Hud::IsInShootRange(GameObject* object, int mode) const
{
    const Weapon* weapon = GetPlayerWeapon();
    float d = 0.f;
    if (!weapon || !DistanceToPlayer(object, d) || d > weapon->GetShootingRange())
        return false;
    if (mode != 3)
        return true;
    return d <= (IsPlayerInIronSight() ? weapon->GetHeadShotRangeIronSight() : weapon->GetHeadShotRangeHip());
}

// Tests the character's flags against a mask from the constants. Objects that are not characters
// never qualify.
bool Hud::IsLockableDuringIronSightTransntion(GameObject* object) const
{
    const Character* character = asCharacter(object);
    return character && (character->GetFlags() & GetConstant(7, 0)) != 0;
}

// Only raises the animation, so within a frame the highest number wins whatever the call order.
// After 3 for a target under the reticle, a later 1 or 2 for the lock changes nothing.
void Hud::SetReticleAnim(int anim)
{
    HUDControl* targetter = m_controls[k_reticleTargetter];
    if (targetter && targetter->GetCurrentAnim() < anim)
        targetter->SetAnim(anim, 1);
}

// The way back down, because SetReticleAnim refuses lower numbers.
void Hud::ResetReticleAnim()
{
    if (HUDControl* targetter = m_controls[k_reticleTargetter])
        targetter->SetAnim(0, 1);
}

HUDControl::Point Hud::GetReticlePosRelativeToCenter() const
{
    const HUDControl* reticle = m_controls[k_reticle];
    const HUDControl* targetter = m_controls[k_reticleTargetter];
    if (!reticle || !targetter)
        return HUDControl::Point();
    return HUDEngine::GetVectorBetween(reticle->GetAbsolutePosition(), targetter->GetAbsolutePosition());
}

// Converts to the pixel space of the target rectangles. Without a reticle or a viewport size the
// result is a default point, which callers cannot tell from a real position.
HUDControl::Point Hud::GetAbsPixelsPositionForReticle() const
{
    const HUDControl* reticle = m_controls[k_reticle];
    float sx = 0.f;
    float sy = 0.f;
    if (!reticle || !GetViewportScale(sx, sy))
        return HUDControl::Point();
    const HUDControl::Point at = reticle->GetAbsolutePosition();
    return HUDControl::Point(at.X * sx, at.Y * sy);
}

bool Hud::IsClickableIconActive() const
{
    const HUDControl* clickable = m_controls[k_clickableObject];
    return clickable && clickable->IsActive();
}

void Hud::ClearAttachedWeapon()
{
    if (ReticleTargetter* targetter = dynamic_cast<ReticleTargetter*>(m_controls[k_reticleTargetter]))
        targetter->AttachWeapon(nullptr);
}

// ---- the frame's step

void Hud::UpdateAutoAim()
{
    // An early return here leaves the targets, the lock and the controls as the last complete step
    // set them.
    HUDControl* reticle = m_controls[k_reticle];
    Character* player = m_attachedCharacter;
    float sx = 0.f;
    float sy = 0.f;
    if (!reticle || !player || !GetViewportScale(sx, sy))
        return;
    HUDControl* targetter = m_controls[k_reticleTargetter];
    CustomSceneManager* scene = GetSceneManager();

    // 1. The reticle and the frame's targets.
    const HUDControl::Point reticlePoint = reticle->GetAbsolutePosition();
    const korin::core::vector2d<float> reticleViewport(reticlePoint.X * sx, reticlePoint.Y * sy);
    RefreshScreenTargets();
    // Decides between two modes for the whole step: automatic searches for a lock and turns the
    // view, the other only reports what is under the reticle.
    const bool automatic = GameSettings::GetInstance()->IsAutoAim() && InAutoAimMode();
    m_objectUnderReticle = nullptr;
    LockTarget best;
    float bestScreen = 0.f;
    float bestWorld = 0.f;
    // Has to come before the target loop, or a higher animation from the previous frame would
    // block this frame's lower one.
    ResetReticleAnim();

    // 2. A melee target keeps the lock on itself, at the screen's side when it is off screen.
    if (m_meleeTarget)
    {
        LockTarget record;
        if (!CreateLockTarget(m_meleeTarget, record))
        {
            const Application* app = Application::s_instance;
            const float width = app ? static_cast<float>(app->GetScreenWidth()) : 0.f;
            const float height = app ? static_cast<float>(app->GetScreenHeight()) : 0.f;
            record = LockTarget();
            record.object = m_meleeTarget;
            // Without a record from the projection, the point goes to the middle of a side edge.
            // On a screen of 960 by 640 a direction of 90 gives (960, 320) and 270 gives (0, 320).
            const float direction = GetHorizontalDirectionRelativeToCharacterOrientation(m_meleeTarget->GetPosition());
            record.points[0] = korin::core::vector2d<float>(direction < 180.f ? width : 0.f, height / 2.f);
            record.pointCount = 1;
            record.chosenPoint = 0;
        }
        SetLockTarget(record);
    }

    // 3. Candidates and the target under the reticle.
    const bool ironSight = player->IsInIronSight();
    HUDControl* ironSightBase = m_controls[k_reticleBaseIronSightTransition];
    for (int i = 0; i < m_screenTargetCount; ++i)
    {
        // Without auto-aim the loop only looks for the object under the reticle, so the first hit
        // ends it. With auto-aim later targets may still be better locks.
        if (!automatic && m_objectUnderReticle)
            break;
        const LockTarget& target = m_screenTargets[i];
        if (scene && GameSettings::GetInstance()->IsShowVisualDebug())
            scene->RenderDebug(target.rectangle, korin::video::SColor(255, 255, 255, 255));

        // No candidates are gathered with a melee target or on the frame the trigger is pressed.
        // During the iron sight window the zone test is replaced by a test of each point against
        // the transition base.
        if (automatic && !m_meleeTarget && !m_triggerPressedThisFrame &&
            (m_ironSightLockWindow != 0 ||
             IsPointInHUDDetectionZone(target.rectangle, reticleViewport, 0, target.zoneScale)))
        {
            float worldDistance = 0.f;
            DistanceToPlayer(target.object, worldDistance);
            for (int k = 0; k < target.pointCount && k < k_maxLockPoints; ++k)
            {
                // Points 1 and 2 need downward steering and point 3 upward steering. Step 4 clears
                // both flags when nothing is under the reticle, so the next frame then starts from
                // point 0 alone unless they are set again.
                if ((k == 1 || k == 2) && !m_lookDownSteering)
                    continue;
                if (k == 3 && !m_lookUpSteering)
                    continue;
                HUDControl::Point point = target.points[k];
                if (sx > 1.f)
                    point.X /= sx;
                if (sy > 1.f)
                    point.Y /= sy;
                if (m_ironSightLockWindow != 0 &&
                    !(IsLockableDuringIronSightTransntion(target.object) && ironSightBase &&
                      ironSightBase->TestInZone(point) && IsInAutoLockRange(target.object, k)))
                    continue;
                const float screenDistance = HUDEngine::GetVectorBetween(point, reticlePoint).getLength();
                bool take = false;
                // The first point in range is taken, then any point closer to the reticle: 25
                // replaces 40. A best distance of exactly 0 cannot be beaten this way.
                if ((!best.object || (bestScreen > 0.f && bestScreen > screenDistance)) &&
                    IsInAutoLockRange(target.object, k))
                    take = true;
                else if (best.object && bestWorld > worldDistance)
                {
                    // A nearer character whose chest covers the point of the farther one.
                    if (const Character* character = asCharacter(target.object))
                    {
                        GameObject::ScreenRect chest;
                        character->GetChestScreenRect(chest);
                        const korin::core::vector2d<float>& chosen = best.points[best.chosenPoint];
                        take = chest.Contains(chosen.X, chosen.Y);
                    }
                }
                if (take)
                {
                    // The copy, its point and both distances must change together, since the next
                    // comparison reads all of them.
                    best = target;
                    best.chosenPoint = k;
                    bestScreen = screenDistance;
                    bestWorld = worldDistance;
                }
            }
        }

        // The first target in slot order wins. One that is in the zone but out of range only
        // raises the look to 1, and the search goes on.
        if (!m_objectUnderReticle && targetter)
        {
            const HUDControl::Point at = targetter->GetAbsolutePosition();
            if (IsPointInHUDDetectionZone(target.rectangle, korin::core::vector2d<float>(at.X * sx, at.Y * sy), 2,
                                          target.zoneScale))
            {
                if (IsInShootRange(target.object, 0))
                {
                    SetReticleAnim(3);
                    m_reticleOverTarget = true;
                    m_objectUnderReticle = target.object;
                }
                else
                    SetReticleAnim(1);
            }
        }
    }

    // 4.
    if (!m_objectUnderReticle)
    {
        m_reticleOverTarget = false;
        m_lookUpSteering = false;
        m_lookDownSteering = false;
    }

    // 5. The reticle's arms show with a hip weapon or on a turret.
    const Weapon* weapon = player->GetCurrentWeapon();
    if (targetter)
    {
        const int type = weapon ? weapon->GetType() : 0;
        // Type 0 above stands in only when there is no weapon, and the weapon test here already
        // rules that case out.
        const bool hipWeapon = weapon && !ironSight && type != GetConstant(71, 25) && type != GetConstant(71, 5) &&
                               type != GetConstant(71, 23);
        targetter->SetVisible((hipWeapon || player->GetTurret()) && !IsCustomizingInterface());
    }

    HUDControl* reticleTarget = m_controls[k_reticleTarget];
    // 6. Without auto-aim the arms follow the reticle.
    if (!automatic)
    {
        // Drops an ordinary lock at once, but a living melee target keeps its own.
        RefreshLockTarget(false);
        if (reticleTarget)
            reticleTarget->DeActivate();
        if (targetter)
            targetter->SetAbsolutePosition(reticlePoint);
    }
    else
    {
        // 7. The lock does not move during a shot.
        if (player->IsPerformingAction_Shoot())
            return;
        // A new candidate replaces the lock outright. Only when none was found does the old lock
        // have to prove itself. With a melee target there is never a candidate, so the second
        // branch applies.
        if (best.object)
            SetLockTarget(best);
        else
            RefreshLockTarget(true);
        HUDControl* reticleReturn = m_controls[k_reticleReturn];
        if (HasLockTarget())
        {
            bool place = true;
            if (IsInShootRange(m_lockTarget.object, 0))
                SetReticleAnim(2);
            else
            {
                SetReticleAnim(1);
                // In iron sight a lock out of range neither moves the marker nor resets the
                // recenter timer; from the hip it does both.
                place = !ironSight;
            }
            if (place)
            {
                ResetCameraRecenterTimer();
                if (reticleTarget)
                {
                    const int chosen = m_lockTarget.chosenPoint >= 0 && m_lockTarget.chosenPoint < k_maxLockPoints
                                           ? m_lockTarget.chosenPoint
                                           : 0;
                    const korin::core::vector2d<float>& p = m_lockTarget.points[chosen];
                    reticleTarget->Activate();
                    // Divides by the scale because controls are placed in screen units: with sx =
                    // 2, pixel 800 becomes 400.
                    reticleTarget->SetAbsolutePosition(HUDControl::Point(p.X / sx, p.Y / sy));
                }
                if (reticleReturn)
                    reticleReturn->DeActivate();
            }
        }
        else
        {
            if (reticleTarget)
                reticleTarget->DeActivate();
            if (reticleReturn)
                reticleReturn->Activate();
        }

        // 8. The reticle's base shows what the aim does; dragging the reticle turns the view.
        if (ReticleTargetter* targetter = dynamic_cast<ReticleTargetter*>(m_controls[k_reticleTargetter]))
        {
            targetter->SetFiring(false);
            if (m_triggerPressedThisFrame)
                targetter->SetFiring(true);
        }
        HUDControl* bases[3] = {m_controls[k_reticleBaseMeleeTransition], ironSightBase,
                                m_controls[k_reticleBase]};
        // Stays -1 on the frame the trigger is pressed, which matches no index and hides all three
        // bases. Otherwise melee comes before the iron sight window, and that before the plain
        // base. The numbers are indices into the array above.
        int shown = -1;
        if (!m_triggerPressedThisFrame)
            shown = m_meleeTarget ? 0 : m_ironSightLockWindow != 0 ? 1 : 2;
        for (int b = 0; b < 3; ++b)
        {
            if (!bases[b])
                continue;
            if (b == shown)
                bases[b]->Activate();
            else
                bases[b]->DeActivate();
        }
        // The view waits for the auto-aim delay to run out, except in the iron sight window or
        // with a melee target. It does not turn on the frame of the trigger press.
        if (!m_triggerPressedThisFrame && (m_autoAimDelayTimer == 0 || m_ironSightLockWindow != 0 || m_meleeTarget))
        {
            korin::core::vector2d<float> axes;
            if (Thumbstick* stick = dynamic_cast<Thumbstick*>(reticle))
                axes = stick->Get_Thumbstick_AxisValues();
            // A stick near its centre ends the melee hold: (0.06, 0.06) has length 0.085 and
            // releases, (0.08, 0.08) has 0.113 and holds. A reticle that is not a thumbstick reads
            // as centred if the axes default to zero.
            if (m_meleeTarget && std::sqrt(axes.X * axes.X + axes.Y * axes.Y) < 0.1f)
            {
                // Cleared before the strike begins, so this branch runs once for each melee target
                // and not on every frame the stick rests.
                ClearMeleeTarget();
                if (player->HasEnemyInMelee())
                {
                    ResetCameraRecenterTimer();
                    const bool busyReloading = player->IsPerformingAction_Reload();
                    // A weapon of this type is not interrupted while reloading, so no strike
                    // starts. With others the reload is ended first, then the melee action begins.
                    if (!(weapon && weapon->GetType() == GetConstant(71, 23) && busyReloading))
                    {
                        if (busyReloading)
                            player->EndAction_Reload();
                        player->StartAction_Melee();
                    }
                }
            }
            if (ironSight)
            {
                // The constant is a percentage: 60 would turn an axis value of 0.5 into 0.3,
                // slowing the view in iron sight.
                const float scale = GetConstant(27, 41) * 0.01f;
                axes.X *= scale;
                axes.Y *= scale;
            }
            // Added rather than assigned, so camera input already gathered is kept.
            m_cameraInputX += axes.X;
            m_cameraInputY += axes.Y;
        }
    }

    // 9.
    if (m_flashAlpha == 255.f)
        ResetReticleAnim();
}
