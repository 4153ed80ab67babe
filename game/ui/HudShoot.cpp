// The shooting roll: which of the targets under the reticle a bullet of the player hits. The
// character prepares the shot once (the targets under the reticle, nearest first) and rolls
// every bullet: one random point in the weapon's spread cone around the aim point, tested
// against the head, chest and legs of each of those targets.

#include <cmath>
#include <cstdlib>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/objects/Weapon.h"
#include "game/ui/HUDMath.h"
#include "game/ui/HUDWidgets.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"

namespace {

constexpr float k_degreesToRadians = 0.017453292f;

// Edges count as inside. Y grows downwards, so the upper left corner holds the smaller values of
// both axes.
bool insideRect(const korin::core::rect<float>& r, float x, float y)
{
    return x >= r.UpperLeftCorner.X && x <= r.LowerRightCorner.X && y >= r.UpperLeftCorner.Y &&
           y <= r.LowerRightCorner.Y;
}

} // namespace

// A null target or a full list is ignored without a report. The check before the increment keeps
// the writes inside m_reticleTargets.
void Hud::AddReticleTarget(LockTarget* target)
{
    if (target && m_reticleTargetCount < k_maxReticleTargets)
        m_reticleTargets[m_reticleTargetCount++] = target;
}

// Compares squared distances, which order the same way as distances and need no square root. Equal
// distances and incomplete records answer false, so the sort in PrepareShoot leaves such
// neighbours as they are.
bool Hud::CompareGameObjectDistanceFromMainCharacter(const LockTarget* a, const LockTarget* b) const
{
    if (!a || !b || !a->object || !b->object || !m_attachedCharacter)
        return false;
    const korin::core::vector3d<float>& player = m_attachedCharacter->GetPosition();
    return a->object->GetPosition().getDistanceFromSQ(player) < b->object->GetPosition().getDistanceFromSQ(player);
}

void Hud::PrepareShoot()
{
    // Cleared before the early returns below: if the reticle or the viewport scale is not
    // available, the list stays empty and both ShootRoll functions report no hit.
    ClearReticleTargets();
    if (m_screenTargetCount <= 0)
        return;
    const ReticleTargetter* targetter = dynamic_cast<ReticleTargetter*>(m_controls[k_reticleTargetter]);
    float sx = 0.f;
    float sy = 0.f;
    if (!targetter || !GetViewportScale(sx, sy))
        return;
    const korin::core::rect<float> area = targetter->GetReticleTargetterRect();
    // The reticle's rectangle is brought into the space of the target rectangles by the viewport
    // scale. With a scale of 1.5, a left edge at 200 becomes 300.
    const float x0 = area.UpperLeftCorner.X * sx;
    const float y0 = area.UpperLeftCorner.Y * sy;
    const float x1 = area.LowerRightCorner.X * sx;
    const float y1 = area.LowerRightCorner.Y * sy;
    for (int i = 0; i < m_screenTargetCount; ++i)
    {
        const korin::core::rect<float>& r = m_screenTargets[i].rectangle;
        // Two rectangles overlap when each starts before the other ends, on both axes. The
        // comparisons are strict: with the reticle from 300 to 400, a target ending at x 300 is
        // left out and one ending at 301 is added. The list stores pointers into m_screenTargets,
        // not copies, so later changes to those records show in the rolls.
        if (y0 < r.LowerRightCorner.Y && r.UpperLeftCorner.Y < y1 && r.LowerRightCorner.X > x0 &&
            r.UpperLeftCorner.X < x1)
            AddReticleTarget(&m_screenTargets[i]);
    }
    if (m_screenTargetCount > 1)
    {
        // Nearest first. At most five entries: an insertion sort, which stays in bounds
        // whatever the comparison answers for records without an object.
        for (int i = 1; i < m_reticleTargetCount; ++i)
            for (int j = i; j > 0 && CompareGameObjectDistanceFromMainCharacter(m_reticleTargets[j], m_reticleTargets[j - 1]);
                 --j)
            {
                // Swaps neighbours until the entry meets one that is not farther. Squared
                // distances 9, 4, 1 become 4, 9, 1 after the first pass and 1, 4, 9 after the
                // second.
                LockTarget* held = m_reticleTargets[j];
                m_reticleTargets[j] = m_reticleTargets[j - 1];
                m_reticleTargets[j - 1] = held;
            }
    }
}

// Rolls one bullet that can hit several targets, and returns how many entries of results it
// filled. The caller provides room for k_maxReticleTargets entries; those past the returned count
// are not written. Needs the list from PrepareShoot.
int Hud::ShootRoll(ShootResult* results)
{
    Character* player = m_attachedCharacter;
    if (!results || m_reticleTargetCount <= 0 || !player)
        return 0;
    float sx = 0.f;
    float sy = 0.f;
    if (!GetViewportScale(sx, sy))
        return 0;

    // The aim point in HUD pixels: the screen's centre through the sights, else the reticle's
    // arms (which the draw lifts by the recoil).
    HUDControl::Point aim;
    if (player->IsInIronSight())
    {
        const Application* app = Application::s_instance;
        aim = HUDControl::Point(app->GetScreenWidth() / 2.f, app->GetScreenHeight() / 2.f);
    }
    else
    {
        const HUDControl* targetter = m_controls[k_reticleTargetter];
        if (!targetter)
            return 0;
        aim = targetter->GetAbsolutePosition();
    }

    // One point for every target of this bullet: uniform in radius (no area correction), so
    // the shots gather near the aim point.
    const Weapon* weapon = player->GetCurrentWeapon();
    // Without a weapon the cone is 0, so the radius below is 0 and the bullet goes exactly to the
    // aim point.
    const int cone = weapon ? clampToInt(static_cast<double>(weapon->GetConeRadius())) : 0;
    // The roll gives 0 to 0.99 of the cone in steps of a hundredth, and the angle is a whole
    // degree from 0 to 359. With a cone of 40, a roll of 50 and an angle of 90, the point lies 20
    // below the aim point.
    const float radius = static_cast<float>(std::rand() % 100) / 100.f * static_cast<float>(cone);
    const float angle = static_cast<float>(std::rand() % 360) * k_degreesToRadians;
    const korin::core::vector2d<float> p(std::cos(angle) * radius + sx * aim.X, std::sin(angle) * radius + sy * aim.Y);

    int count = 0;
    for (int i = 0; i < m_reticleTargetCount && count < k_maxReticleTargets; ++i)
    {
        const LockTarget* target = m_reticleTargets[i];
        // A target that fails a test is skipped, not treated as cover: the bullet goes on to the
        // farther ones. IsCharacter must hold before the cast below.
        if (!target || !target->object || !IsInShootRange(target->object, 0) ||
            !insideRect(target->rectangle, p.X, p.Y) || !target->object->IsCharacter())
            continue;
        Character* character = static_cast<Character*>(target->object);
        // 0 is the head, 1 the chest, 2 the legs; −1 means that the point met none of them.
        int part = -1;
        // The head is tested first, so it wins where it overlaps the chest. A head hit outside the
        // range of check 3 still counts, but as a chest hit.
        if (player->CheckHeadShotHit(character, p))
            part = IsInShootRange(character, 3) ? 0 : 1;
        else
        {
            GameObject::ScreenRect chest;
            character->GetChestScreenRect(chest);
            // A character without a valid chest rectangle takes a chest hit, since the point is
            // already known to be inside its target rectangle.
            if (!chest.valid || chest.Contains(p.X, p.Y))
                part = 1;
            else
            {
                GameObject::ScreenRect legs;
                character->GetLegsScreenRect(legs);
                if (legs.Contains(p.X, p.Y))
                    part = 2;
            }
        }
        // The point is inside the target's rectangle but beside the body. The character is told of
        // the near miss, no result is used up, and the next target is tried.
        if (part < 0)
        {
            character->ReceivedCloseBullet(player);
            continue;
        }
        results[count].target = character;
        results[count].part = part;
        ++count;
    }
    return count;
}

// Rolls a bullet for a single target: the point is spread over the reticle's rectangle instead of
// the weapon's cone, and the nearest target whose rectangle holds it decides the outcome. Without
// a hit the default result is returned.
Hud::ShootResult Hud::ShootRoll()
{
    ShootResult result;
    Character* player = m_attachedCharacter;
    const ReticleTargetter* targetter = dynamic_cast<ReticleTargetter*>(m_controls[k_reticleTargetter]);
    float sx = 0.f;
    float sy = 0.f;
    if (m_reticleTargetCount <= 0 || !player || !targetter || !GetViewportScale(sx, sy))
        return result;
    const korin::core::rect<float> area = targetter->GetReticleTargetterRect();
    const float x0 = area.UpperLeftCorner.X * sx;
    const float y0 = area.UpperLeftCorner.Y * sy;
    const float x1 = area.LowerRightCorner.X * sx;
    const float y1 = area.LowerRightCorner.Y * sy;
    // Ten steps on each axis, from 0 to 0.9 of the side. With x0 300 and x1 400, x is one of 300,
    // 310 and so on up to 390, so the right and bottom edges are not reached.
    const float x = x0 + static_cast<float>(std::rand() % 10) / 10.f * (x1 - x0);
    const float y = y0 + static_cast<float>(std::rand() % 10) / 10.f * (y1 - y0);

    for (int i = 0; i < m_reticleTargetCount; ++i)
    {
        const LockTarget* target = m_reticleTargets[i];
        if (!target || !target->object || !IsInShootRange(target->object, 0) || !insideRect(target->rectangle, x, y))
            continue;
        // An object that is not a character stops the bullet, so nothing behind it is hit.
        if (!target->object->IsCharacter())
            return result;
        Character* character = static_cast<Character*>(target->object);
        int part = -1;
        CustomSceneManager* scene = GetSceneManager();
        korin::core::vector2d<float> centre;
        float r = 0.f;
        // The head needs a human in the range of check 3 whose head can be projected. If one of
        // these fails, the point is still tested against the chest and the legs.
        if (scene && character->IsHuman() && IsInShootRange(character, 3) &&
            ProjectHead(*player, *character, *scene, centre, r))
        {
            const float dx = x - centre.X;
            const float dy = y - centre.Y;
            // Compares squares to avoid the root; a point on the circle counts as a head hit.
            if (dx * dx + dy * dy <= r * r)
                part = 0;
        }
        if (part < 0)
        {
            GameObject::ScreenRect chest;
            character->GetChestScreenRect(chest);
            if (!chest.valid || chest.Contains(x, y))
                part = 1;
        }
        if (part < 0)
        {
            GameObject::ScreenRect legs;
            character->GetLegsScreenRect(legs);
            if (legs.Contains(x, y))
                part = 2;
        }
        if (part >= 0)
        {
            result.target = character;
            result.part = part;
        }
        // Reached with or without a part hit: the first character whose rectangle holds the point
        // ends the roll, even when the bullet passes beside its body.
        return result;
    }
    return result;
}

// Finds the head's circle on the screen by projecting two world points, the head's centre and a
// point beside it; their distance on the screen is the radius, which therefore follows the
// perspective. On false, radius is unchanged, but centre may already have been written.
bool Hud::ProjectHead(const Character& player, const Character& target, CustomSceneManager& scene,
                      korin::core::vector2d<float>& centre, float& radius) const
{
    const korin::core::vector3d<float> head = target.GetHeadPosition();
    const korin::core::vector3d<float> toHead = head - player.GetHeadPosition();
    // Sideways: perpendicular to the horizontal line from the player's head to the target's.
    korin::core::vector3d<float> side(-toHead.Z, 0.f, toHead.X);
    // Unit length makes the offset below depend on size alone. A toHead with X 3 and Z 4 gives the
    // side (−4, 0, 3), normalized to (−0.8, 0, 0.6).
    side.normalize();
    const float size = GetConstant(6, 5) * 0.1f;
    korin::core::vector2d<float> edge;
    if (!scene.GetScreenPosition(head, centre) || !scene.GetScreenPosition(head + side * size, edge))
        return false;
    radius = (edge - centre).getLength();
    return true;
}

// Draws the hit areas of the targets from the last PrepareShoot: head blue, chest green, legs red.
// The head's circle appears as its bounding square, so the corners lie outside the area that the
// single-target roll tests. Shooting ranges are not considered here.
void Hud::DrawReticleTargetsDebug()
{
    CustomSceneManager* scene = GetSceneManager();
    const Character* player = m_attachedCharacter;
    if (!scene || !player || !GameSettings::GetInstance()->IsShowVisualDebug())
        return;
    const korin::video::SColor blue(255, 0, 0, 255);
    const korin::video::SColor green(255, 0, 255, 0);
    const korin::video::SColor red(255, 255, 0, 0);
    for (int i = 0; i < m_reticleTargetCount; ++i)
    {
        const LockTarget* target = m_reticleTargets[i];
        if (!target || !target->object || !target->object->IsCharacter())
            continue;
        const Character* character = static_cast<const Character*>(target->object);
        korin::core::vector2d<float> centre;
        float r = 0.f;
        if (character->IsHuman() && ProjectHead(*player, *character, *scene, centre, r))
            scene->RenderDebug(korin::core::rect<float>(centre.X - r, centre.Y - r, centre.X + r, centre.Y + r), blue);
        GameObject::ScreenRect chest;
        character->GetChestScreenRect(chest);
        if (chest.valid)
            scene->RenderDebug(korin::core::rect<float>(chest.x0, chest.y0, chest.x1, chest.y1), green);
        GameObject::ScreenRect legs;
        character->GetLegsScreenRect(legs);
        if (legs.valid)
            scene->RenderDebug(korin::core::rect<float>(legs.x0, legs.y0, legs.x1, legs.y1), red);
    }
}
