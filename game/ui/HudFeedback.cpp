// The HUD's feedback that game code and scripts switch on and off: the damage overlay and
// blood splatters, the flash grenade's white-out, the damage-direction markers and grenade
// arrows, the hit mark, quick-time events (touch and gyroscope), the objective display, the
// dialogue lines, the countdown timer and the frame-rate read-out.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/app/Gyroscope.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/objects/Grenade.h"
#include "game/sound/SoundManager.h"
#include "game/ui/AnimObject.h"
#include "game/ui/HUDWidgets.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuDialog.h"
#include "game/ui/MenuDisplayName.h"
#include "game/ui/MenuHUD.h"
#include "game/ui/MenuManager.h"
#include "game/ui/MenuTrophy.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "src/libs/reel/src/character.h"

namespace
{
constexpr float k_radiansToDegrees = 57.2957763671875f;
// One frame at 30 frames per second. Dividing dt by it turns milliseconds into frames, so the fade
// of the white-out does not depend on how often it is refreshed.
constexpr float k_msPerFrame = 33.333332f;
// The flash grenade's ringing, stopped once the white-out has faded.
constexpr int k_flashSound = 4053;
constexpr int k_flashSoundFade = 3500;
constexpr int k_qteSuccessSound = 4851;
// What the gyroscope must turn, in degrees, to complete a quick-time event.
constexpr float k_qteMotionThreshold = 6.0f;
// Compared with a signed sum of pitch alone, while the motion threshold above is compared with a
// sum of absolute pitch and roll.
constexpr float k_qtePitchThreshold = 3.5f;

// Null until a Gameplay exists, so callers test the result before using it.
World* currentWorld() { return Gameplay::s_instance ? Gameplay::s_instance->GetWorld() : nullptr; }

ObjectiveEngine* objectiveEngine()
{
    World* world = currentWorld();
    return world ? world->GetObjectiveEngine() : nullptr;
}

// An alpha of 0..255 for a fraction (the controls clamp what lies outside).
int alphaOf(float fraction) { return static_cast<int>(fraction * 255.f); }
} // namespace

// ---------------------------------------------------------------------------------------
// Damage

void Hud::RefreshOverlays(int dt)
{
    // A blindness counter of 1 or more holds the white-out at its present alpha. With no player
    // attached the counter is taken as 0 and the fade runs.
    const Character* player = m_attachedCharacter;
    const int blindness = player ? player->m_blindnessCounter : 0;
    if (blindness < 1 && m_flashAlpha > 0.f)
    {
        // A dt of 100 ms counts as 3 frames; with a constant of 50 that would take 3 * 50 * 0.01 =
        // 1.5 off the alpha.
        m_flashAlpha -= static_cast<float>(dt) / k_msPerFrame * static_cast<float>(GetConstant(27, 39)) * 0.01f;
        if (m_flashAlpha < 0.f)
        {
            // At 0 the outer test fails from the next refresh on, so the sound is not told to stop
            // again until Flash() has raised the alpha.
            m_flashAlpha = 0.f;
            if (SoundManager::s_instance)
                SoundManager::s_instance->Stop(k_flashSound, k_flashSoundFade);
        }
    }
    if (HUDControl* flash = m_controls[k_flashOverlay])
        flash->SetAlpha(static_cast<int>(m_flashAlpha));
    RefreshDamage(dt);
}

// Works from the share of health lost. The overlay follows m_displayedDamage, which moves toward
// that share by a fixed step per call whatever the time passed, while the splatters use the share
// directly and so react at once.
void Hud::RefreshDamage(int)
{
    const Character* player = m_attachedCharacter;
    if (!player)
        return;
    // A character without a maximum shows no damage rather than dividing by zero.
    const int maxHealth = player->GetMaxHealthPoints();
    // Percent of health lost: 30 points left of 120 give 75.
    float target = maxHealth > 0 ? (1.f - player->m_health / static_cast<float>(maxHealth)) * 100.f : 0.f;
    // The negated test also catches a NaN, which would fail a plain "target <= 0". Health above
    // the maximum lands here too, and health below zero is capped at 100 in the next branch.
    if (!(target > 0.f))
        target = 0.f;
    else if (target > 100.f)
        target = 100.f;

    const float step = static_cast<float>(GetConstant(27, 31)) * 0.1f;
    // Stops exactly on the target instead of stepping past it, which would make the overlay
    // flicker around the value. With 9 shown, a target of 10 and a step of 1.5, the result is 10.
    if (m_displayedDamage < target)
        m_displayedDamage = m_displayedDamage + step < target ? m_displayedDamage + step : target;
    else if (m_displayedDamage > target)
        m_displayedDamage = m_displayedDamage - step > target ? m_displayedDamage - step : target;

    // God mode hides both controls through their alpha only; the displayed damage goes on being
    // tracked, so the overlay is right as soon as the mode is switched off.
    const bool godMode = GameSettings::GetInstance()->IsInGodMode();
    if (HUDControl* overlay = m_controls[k_damageOverlay])
    {
        overlay->SetAnim(0, overlay->GetCurrentAnimLoop());
        overlay->SetAlpha(godMode ? 0 : alphaOf(m_displayedDamage / 100.f));
    }

    HUDControl* splatters = m_controls[k_damageSplatters];
    AnimObject* anim = splatters ? splatters->GetAnimObject() : nullptr;
    if (!splatters)
        return;
    const float h = target / 100.f;
    // Stays 0 when a quarter of the health or less is lost. Between a quarter and a half, a
    // splatter picked earlier fades: h = 0.375 gives 0.25, an alpha of 63. Both formulas give 127
    // at h = 0.5, so there is no jump between them.
    int alpha = 0;
    if (h >= 0.5f)
    {
        // A negative animation means no splatter is chosen yet. One is picked at random and kept
        // until the loss falls to a quarter or less, where the animation goes back to -1. The
        // count test also keeps the modulo from dividing by zero.
        if (anim && anim->GetAnim() < 0 && anim->GetNumAnims() > 0)
        {
            splatters->SetAnim(std::rand() % anim->GetNumAnims(), 0);
            anim->SetAnimFrame(0);
        }
        const int keyFrames = anim && anim->GetAnim() >= 0 ? anim->GetNumKeyFramesInAnim(-1) : 0;
        if (keyFrames > 0)
        {
            const ASprite& sprite = anim->GetSprite();
            // Spreads the key frames over the upper half of the damage. With 8 key frames, h =
            // 0.75 gives 4, and h = 1 gives 8, which the next test brings back to 7, the last one.
            int wanted = static_cast<int>(static_cast<float>(keyFrames) * (h - 0.5f) * 2.f);
            if (wanted > keyFrames - 1)
                wanted = keyFrames - 1;
            // Compared with the key frame now showing, so the splatters are moved forward but not
            // rewound when some health comes back.
            const int current = sprite.GetAFrame(anim->GetAnim(), static_cast<int>(anim->GetTime()));
            if (wanted > current)
            {
                // The key frame starts when the ones before it have run.
                int start = 0;
                for (int j = 0; j < wanted; ++j)
                    start += sprite.GetAFrameTime(anim->GetAnim(), j);
                anim->SetAnimFrame(start);
            }
        }
        alpha = alphaOf(h);
    }
    else if (h > 0.25f)
        alpha = anim && anim->GetAnim() >= 0 ? alphaOf((h - 0.25f) * 2.f) : 0;
    else if (anim)
        anim->ChangeAnim(-1);
    splatters->SetAlpha(godMode ? 0 : alpha);
}

// Pushes the displayed damage up by a constant at once. RefreshDamage then eases it back to the
// real loss, which makes each hit show as a pulse.
void Hud::DamageOverlay_Hit()
{
    m_displayedDamage += static_cast<float>(GetConstant(27, 34));
    if (m_displayedDamage > 100.f)
        m_displayedDamage = 100.f;
    ResetCameraRecenterTimer();
}

// Blanks both controls immediately. If health is still short of the maximum, the next
// RefreshDamage starts raising the displayed damage again from 0.
void Hud::ClearDamage()
{
    m_displayedDamage = 0.f;
    if (HUDControl* overlay = m_controls[k_damageOverlay])
    {
        overlay->SetAnim(0, overlay->GetCurrentAnimLoop());
        overlay->SetAlpha(0);
    }
    if (HUDControl* splatters = m_controls[k_damageSplatters])
        splatters->SetAlpha(0);
}

// Sets the alpha field and no more; RefreshOverlays hands it to the control and fades it once the
// blindness counter is below 1.
void Hud::Flash() { m_flashAlpha = 255.f; }

// Returns 0 for a constant outside the marker array, and callers take that as "draw nothing". Any
// other result can be used both as a divisor and as a bound for indexing m_damageDirectionMarkers.
int Hud::DamageSectorCount()
{
    const int count = GetConstant(27, 33);
    if (count >= 1 && count <= k_damageDirectionCount)
        return count;
    // The count is asked for again with every hit and render, so the flag keeps a bad constant
    // from filling the log.
    if (!m_sectorFaultLogged)
    {
        appDebugLog("Hud: %d damage sectors; 1 to %d are shown\n", count, k_damageDirectionCount);
        m_sectorFaultLogged = true;
    }
    return 0;
}

// Divides the circle into count equal sectors, with sector 0 centred on 0 degrees. With 8 sectors
// of 45 degrees, 50 falls in sector 1 and 350 in sector 0.
int Hud::DirectionSector(float degrees, int count)
{
    // Converting a NaN or an infinity to int is undefined, and a count of 0 would divide by zero
    // below.
    if (!std::isfinite(degrees) || count <= 0)
        return 0;
    // Whole turns first, so that the rounding below works on a small number.
    degrees = std::fmod(degrees, 360.f);
    // Adding a half before the floor centres the sectors: with 8 of them, sector 0 runs from -22.5
    // up to 22.5 degrees rather than from 0 to 45.
    const int sector = static_cast<int>(std::floor(degrees / 360.f * static_cast<float>(count) + 0.5f));
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again. With 8 sectors, -30 degrees gives -1, which becomes 7.
    return ((sector % count) + count) % count;
}

// Markers of current attackers are restarted before the countdown runs, so a direction stays near
// full strength while its attacker is listed and fades once it no longer is.
void Hud::RefreshDamageDirection(int dt)
{
    if (const Character* player = m_attachedCharacter)
    {
        const int attackers = player->GetNumAttackers();
        for (int i = 0; i < attackers; ++i)
            if (const Character* attacker = player->GetAttacker(i))
                DamageDirectionAdd(GetHorizontalDirectionRelativeToCharacterOrientation(attacker->GetPosition()));
    }
    for (DamageDirection& marker : m_damageDirectionMarkers)
        marker.remaining = marker.remaining > dt ? marker.remaining - dt : 0;
}

void Hud::DamageDirectionAdd(float degrees)
{
    const int count = DamageSectorCount();
    // DirectionSector would turn a non-finite angle into sector 0 and show a hit from straight
    // ahead, so such angles are dropped here.
    if (count == 0 || !std::isfinite(degrees))
        return;
    // The sprite's first marker points two sectors round from straight ahead.
    const int marker = (DirectionSector(degrees, count) + 2) % count;
    // Restarts the marker instead of adding to it, so repeated hits from one side do not prolong
    // it beyond one duration. With 8 sectors, 0 degrees lights marker 2 and -90 degrees (sector 6)
    // lights marker 0.
    m_damageDirectionMarkers[marker].remaining = GetConstant(27, 32);
}

void Hud::DamageDirectionRemoveAll()
{
    for (DamageDirection& marker : m_damageDirectionMarkers)
        marker.remaining = 0;
}

Hud::DamageDirection Hud::GetDamageDirection(int i) const
{
    return i >= 0 && i < k_damageDirectionCount ? m_damageDirectionMarkers[i] : DamageDirection();
}

// One control draws several markers: its animation and alpha are set and it is rendered at once,
// before the next pass overwrites them. The grenade arrows reuse their two controls in the same
// way.
void Hud::RenderDamageDirections()
{
    if (HUDControl* direction = m_controls[k_damageDirection])
    {
        // The same constant DamageDirectionAdd starts a marker with, so the ratio below is 1 for a
        // fresh hit. With 300 left of 1200 it is 0.25, an alpha of 63.
        const int duration = GetConstant(27, 32);
        direction->SetVisible(true);
        for (int i = 0; i < k_damageDirectionCount; ++i)
        {
            direction->SetAnim(i, direction->GetCurrentAnimLoop());
            const int remaining = m_damageDirectionMarkers[i].remaining;
            direction->SetAlpha(duration > 0 ? alphaOf(static_cast<float>(remaining) / static_cast<float>(duration)) : 0);
            direction->Render();
        }
    }

    HUDControl* frag = m_controls[k_grenadeDirection];
    HUDControl* flash = m_controls[k_flashGrenadeDirection];
    if (frag)
        frag->SetVisible(true);
    if (flash)
        flash->SetVisible(true);
    // The sector count is not looked up when no grenade is near, and a count of 0 also protects
    // the modulo in the loop.
    const int count = m_grenadesInProximityCount > 0 ? DamageSectorCount() : 0;
    if (count == 0)
        return;
    const int flashMetatype = GetConstant(38, 791);
    for (Grenade* grenade : m_grenadesInProximity)
    {
        if (!grenade)
            continue;
        HUDControl* arrow = grenade->GetMetatypeId() == flashMetatype ? flash : frag;
        AnimObject* anim = arrow ? arrow->GetAnimObject() : nullptr;
        if (!anim)
            continue;
        const float degrees = GetHorizontalDirectionRelativeToCharacterOrientation(grenade->GetPosition());
        // The same offset of two sectors as for the damage markers, here choosing a frame within
        // the animation instead of the animation itself.
        anim->SetAnimFrame((DirectionSector(degrees, count) + 2) % count);
        arrow->Render();
    }
}

// Puts the mark on the targetter when that is visible, and otherwise back at its own place. The
// position is taken once, at the moment of the call.
void Hud::ShowHitMark()
{
    HUDControl* mark = m_controls[k_hitSuccessX];
    if (!mark)
        return;
    const HUDControl* targetter = m_controls[k_reticleTargetter];
    if (targetter && targetter->IsVisible())
        mark->SetAbsolutePosition(targetter->GetAbsolutePosition());
    else
        mark->ResetRelativePosition();
    mark->SetVisible(true);
    mark->StartBlink(0);
}

void Hud::HideHitMark()
{
    if (HUDControl* mark = m_controls[k_hitSuccessX])
        mark->SetVisible(false);
}

// ---------------------------------------------------------------------------------------
// Quick-time events

void Hud::StartQTE(korin::scene::ISceneNode* node, int type) { StartQTE(node, nullptr, type); }

// The address of the parameter is valid only during this call, which is enough because the shared
// version reads the position before it returns.
void Hud::StartQTE(korin::core::vector2d<float> position, int type) { StartQTE(nullptr, &position, type); }

// Common part of both overloads: a given position wins, and the node is used only when position is
// null. World state and sums are set up even when the HUD has no clickable control.
void Hud::StartQTE(korin::scene::ISceneNode* node, const korin::core::vector2d<float>* position, int type)
{
    // −1 means "no quick-time event": a script cannot start one of it.
    if (type < 0)
    {
        appLog("Hud: quick-time event of type %d refused\n", type);
        return;
    }
    ClickableObject* clickable = dynamic_cast<ClickableObject*>(m_controls[k_clickableQTE]);
    // An event may start while an earlier one still has its target, so the old object and node are
    // released before the new target is set.
    if (clickable && (clickable->GetTargetObject() || clickable->GetTargetNode()))
    {
        clickable->DeActivate();
        clickable->SetObjectToTarget(nullptr);
        clickable->SetNodeToTarget(nullptr);
        clickable->SetVisible(false);
    }

    const Application* app = Application::s_instance;
    const bool gyroscope = app && app->GetGyroscope() && app->IsGyroscopeEnabled() &&
                           GameSettings::GetInstance()->IsGyroscopicAiming();
    // A motion type needs a gyroscope that is present, enabled and chosen for aiming. Without all
    // three, whatever type the script asked for is replaced by this one.
    if (!gyroscope)
        type = GetConstant(50, 0);
    // Motion left over from the previous event would otherwise count toward this one and could
    // complete it at once.
    m_qteGyroscopeAccumulators[0] = 0.f;
    m_qteGyroscopeAccumulators[1] = 0.f;
    m_lastQteType = type;
    m_qteType = type;

    if (clickable)
    {
        clickable->Activate();
        clickable->SetVisible(true);
        clickable->SetAnim(type, clickable->GetCurrentAnimLoop());
        if (position)
            clickable->SetPosToTarget(*position);
        else
            clickable->SetNodeToTarget(node);
    }
    if (World* world = currentWorld())
    {
        // Cleared before the event is reported as running, so that a success left from the last
        // event is not read as the result of this one.
        world->SetQTEResult(false);
        world->SetQTERunning(true);
    }
    if (HUDControl* success = m_controls[k_qteSuccess])
        if (AnimObject* anim = success->GetAnimObject())
            anim->SetAnimFrame(1);
}

// Takes down the running state and the clickable control but leaves the result in the world as it
// is, so it can still be read afterwards.
void Hud::EndQTE()
{
    if (World* world = currentWorld())
        world->SetQTERunning(false);
    if (ClickableObject* clickable = dynamic_cast<ClickableObject*>(m_controls[k_clickableQTE]))
    {
        clickable->DeActivate();
        clickable->SetVisible(false);
        // Clears the node and the tracked screen position.
        clickable->SetNodeToTarget(nullptr);
    }
    // Copied before the reset, so the type that has just ended stays known while -1 says that no
    // event runs.
    m_lastQteType = m_qteType;
    m_qteType = -1;
}

// Records the result and shows or hides the success mark, then ends the event. The mark needs the
// clickable's position and m_qteType, both of which EndQTE changes, so that call has to stay last.
void Hud::QTEClicked(bool success)
{
    if (World* world = currentWorld())
        world->SetQTEResult(success);
    if (HUDControl* mark = m_controls[k_qteSuccess])
    {
        if (success)
        {
            if (const HUDControl* clickable = m_controls[k_clickableQTE])
                mark->SetAbsolutePosition(clickable->GetAbsolutePosition());
            mark->SetAnim(m_qteType, mark->GetCurrentAnimLoop());
            mark->SetVisible(true);
            mark->StartBlink(0);
        }
        else
            mark->SetVisible(false);
    }
    if (success)
        PlaySound(k_qteSuccessSound);
    EndQTE();
}

// Adds up the rotation reported since the event began and finishes the event when the sum passes
// its threshold. It does nothing without a gyroscope or while m_qteType is -1.
void Hud::UpdateGyroscopicQTEInputs()
{
    const Application* app = Application::s_instance;
    const GyroscopeBase* gyroscope = app ? app->GetGyroscope() : nullptr;
    if (!gyroscope || m_qteType < 0)
        return;
    const float pitch = gyroscope->getDPitch() * k_radiansToDegrees;
    const float roll = gyroscope->getDRoll() * k_radiansToDegrees;
    float& motion = m_qteGyroscopeAccumulators[0];
    float& pitchSum = m_qteGyroscopeAccumulators[1];
    const int shake = GetConstant(50, 2);
    // Absolute values make turns to and fro add up instead of cancelling. Pitches of 1.5, -1.5 and
    // 1.5 degrees with a roll of 1 each time reach 7.5, beyond the threshold of 6. The other types
    // keep the sign, so tilting back undoes progress.
    if (m_qteType == shake)
        motion = pitchSum = motion + std::fabs(pitch) + std::fabs(roll);
    else
        pitchSum += pitch;

    // For the pitch types the direction matters: two steps of -2 degrees give -4, which completes
    // the first one, while the second needs a sum above 3.5. Completion is announced through
    // SetEvent; the type is not reset here.
    bool done = false;
    if (m_qteType == shake)
        done = motion > k_qteMotionThreshold;
    else if (m_qteType == GetConstant(50, 6))
        done = pitchSum < -k_qtePitchThreshold;
    else if (m_qteType == GetConstant(50, 3))
        done = pitchSum > k_qtePitchThreshold;
    // Other types are ended by their script.
    if (done)
        SetEvent(GetConstant(57, 38));
}

// ---------------------------------------------------------------------------------------
// Objectives and dialogue

reel::character* Hud::ObjectiveLabel(int index) const
{
    // Returns null when the menu or the numbered label is missing. Callers count up from 1 and
    // take the first null as the end of the labels, so the numbering in the clip must have no
    // gaps.
    RenderFX* fx = m_menuManager ? m_menuManager->GetRenderFX() : nullptr;
    reel::character* menu = m_menuIGM ? m_menuIGM->GetClip() : nullptr;
    if (!fx || !menu)
        return nullptr;
    char name[32];
    // The longest 32-bit number takes 11 characters, so the name always fits the buffer.
    std::snprintf(name, sizeof(name), "labels%i", index);
    return fx->Find(name, menu);
}

void Hud::SetMissionObjectives(int* ids, int& count)
{
    if (!ids || count < 0)
    {
        appLog("Hud: mission objective list refused (%d entries)\n", count);
        return;
    }
    // Stored before the menu is looked at, so the list is kept for MarkObjectiveLabels even when
    // there are no labels to fill yet.
    m_missionObjectiveList.assign(ids, ids + count);

    RenderFX* fx = m_menuManager ? m_menuManager->GetRenderFX() : nullptr;
    if (!fx || !ObjectiveLabel(1))
        return;
    for (int n = 1; reel::character* label = ObjectiveLabel(n); ++n)
        label->set_visible(false);
    const StringMgr* strings = StringMgr::Get();
    for (int i = 0; i < count; ++i)
    {
        // Entry i belongs to label i + 1, the same pairing MarkObjectiveLabels relies on. Entries
        // beyond the last label are skipped. The labels get their text here but stay hidden until
        // an objective marks them.
        reel::character* label = ObjectiveLabel(i + 1);
        if (!label)
            continue;
        if (reel::character* mark = fx->Find("Obj", label))
            fx->GotoFrame(mark, "incomplete", false);
        m_menuManager->SetText("lblObjective", strings ? strings->GetString(ids[i]) : "", label, false);
    }
}

// Puts all labels back to hidden and incomplete, then applies the engine's objectives with ids 0
// to count - 1, so calling it again does not leave old marks behind.
void Hud::InitMissionObjectiveDisplay(int count)
{
    RenderFX* fx = m_menuManager ? m_menuManager->GetRenderFX() : nullptr;
    if (!fx)
        return;
    for (int n = 1; reel::character* label = ObjectiveLabel(n); ++n)
    {
        label->set_visible(false);
        if (reel::character* mark = fx->Find("Obj", label))
            fx->GotoFrame(mark, "incomplete", false);
    }
    const ObjectiveEngine* engine = objectiveEngine();
    if (!engine)
        return;
    for (int k = 0; k < count; ++k)
    {
        // Ids the engine does not hold are skipped.
        const Objective* objective = engine->GetObjective(k);
        if (!objective)
            continue;
        MarkObjectiveLabels(*objective);
    }
}

// One objective can touch two labels, as its text id reveals one and its completed id ticks one
// off. With the list 10, 11 and an objective whose text is 11 and completed id is 10, labels2
// appears and labels1 turns complete.
void Hud::MarkObjectiveLabels(const Objective& objective)
{
    RenderFX* fx = m_menuManager ? m_menuManager->GetRenderFX() : nullptr;
    if (!fx)
        return;
    for (std::size_t j = 0; j < m_missionObjectiveList.size(); ++j)
    {
        reel::character* label = ObjectiveLabel(static_cast<int>(j) + 1);
        if (!label)
            continue;
        if (m_missionObjectiveList[j] == objective.m_textId)
            label->set_visible(true);
        if (m_missionObjectiveList[j] == objective.m_completedId)
            if (reel::character* mark = fx->Find("Obj", label))
                fx->GotoFrame(mark, "complete", false);
    }
}

// Null is accepted and leaves no current objective; the bar's remembered value is still reset, but
// no text is shown and no sound played.
void Hud::SwitchObjective(Objective* objective)
{
    if (objective)
        MarkObjectiveLabels(*objective);
    m_currentObjective = objective;
    // A new objective draws its bar (and icon) afresh.
    m_lastTargetHealth = -1;
    if (!objective)
        return;
    if (m_hintMenu)
    {
        m_hintMenu->SetObjectiveText(objective->m_titleId, objective->m_textId);
        m_hintMenu->StartObjective();
    }
    PlaySound(objective->m_soundId);
}

void Hud::SetObjectiveText(const char* text)
{
    if (!m_hintMenu)
        return;
    m_hintMenu->SetObjectiveText(nullptr, text);
    // A null or empty text closes the objective display instead of showing an empty one.
    if (!text || !text[0])
        m_hintMenu->StopObjective();
    else
        m_hintMenu->StartObjective();
}

void Hud::StartDialog(int line)
{
    // A hint on the screen keeps the dialogue box away.
    if (m_hintMenu && m_hintMenu->status == MenuFX::STATUS_SHOWN)
        return;
    if (m_dialogueMenu)
        m_dialogueMenu->StartDialog(line);
}

void Hud::StopDialog()
{
    if (m_dialogueMenu)
        m_dialogueMenu->StopDialog();
}

void Hud::SetDialogFace(int face)
{
    if (m_dialogueMenu)
        m_dialogueMenu->SetDialogFace(face);
}

void Hud::ShowCheckPtHint()
{
    if (m_hintMenu)
        m_hintMenu->ShowCheckPtHint();
}

void Hud::HideCheckPtHint()
{
    if (m_hintMenu)
        m_hintMenu->HideCheckPtHint();
}

void Hud::ShowTrophy(int trophy)
{
    if (m_trophyMenu)
        m_trophyMenu->StartTrophyDisplay(trophy);
}

void Hud::SetClickableText(int text)
{
    // A negative id is ignored, which leaves the text set before in place.
    if (text >= 0 && m_nameTagMenu)
        m_nameTagMenu->SetClickableText(text);
}

// Shows the health of the objective's target if that is a character, or else the world's progress
// if the objective has a bar for it. Visibility is set on every call, but the clip and icon are
// redone only when the shown number changes.
void Hud::RenderObjectiveTargetBar()
{
    const ObjectiveEngine* engine = objectiveEngine();
    const Objective* objective = engine ? engine->GetCurrentObjective() : nullptr;
    if (!objective)
        return;
    HUDControl* bar = m_controls[k_healthBarTarget];
    HUDControl* background = m_controls[k_healthBarTargetBackground];
    HUDControl* icon = m_controls[k_healthBarTargetIcon];

    float ratio = 0.f;
    int shown = 0;
    bool show = false;
    const World* world = currentWorld();
    const GameObject* target = objective->m_target;
    if (target && target->IsCharacter())
    {
        const Character* character = static_cast<const Character*>(target);
        const int maxHealth = character->GetMaxHealthPoints();
        ratio = maxHealth > 0 ? character->m_health / static_cast<float>(maxHealth) : 0.f;
        shown = static_cast<int>(character->m_health);
        show = true;
    }
    else if (objective->m_hasProgressBar && world && world->GetProgressMax() >= 1)
    {
        // The test for a maximum of at least 1 keeps this from dividing by zero. Progress 3 of 4
        // gives 0.75.
        ratio = static_cast<float>(world->GetProgress()) / static_cast<float>(world->GetProgressMax());
        shown = world->GetProgress();
        show = true;
    }

    if (!show)
    {
        if (bar)
        {
            bar->SetVisible(false);
            bar->DeActivate();
        }
        if (background)
            background->SetVisible(false);
        if (icon)
            icon->SetVisible(false);
        return;
    }
    if (bar)
    {
        bar->SetVisible(true);
        bar->Activate();
    }
    if (background)
        background->SetVisible(true);
    // Compares whole numbers, so health going from 57.9 to 57.2 redraws nothing. SwitchObjective
    // stores -1 to force a redraw for the new objective.
    if (shown == m_lastTargetHealth)
        return;
    m_lastTargetHealth = shown;
    if (bar)
        bar->SetClip(GetConstant(26, 10), ratio);
    if (icon && objective->m_iconSprite >= 0)
    {
        icon->SetVisible(true);
        icon->SetSprite(objective->m_iconSprite);
        icon->SetAnim(objective->m_iconAnim, icon->GetCurrentAnimLoop());
        if (AnimObject* anim = icon->GetAnimObject())
            anim->Restart();
    }
}

// ---------------------------------------------------------------------------------------
// Timer and read-outs

void Hud::StartTimer(int ms)
{
    if (ms < 0)
    {
        StopTimer();
        return;
    }
    // Both are needed: single player counts m_countdownTimer down directly, while multiplayer
    // works it out afresh from the duration and the start time.
    m_countdownTimer = ms;
    m_timerDuration = ms;
    m_timerVisible = true;
    m_timerPaused = false;
    // The application timer's milliseconds wrap with its 32 bits, as the difference does.
    m_timerStart = static_cast<std::int32_t>(Application::RealTime());
}

// -1 means no timer and hides the read-out, whereas 0 is a timer that has run out and is still
// shown.
void Hud::StopTimer() { m_countdownTimer = -1; }

// Holds the countdown in single player only; the multiplayer branch of UpdateTimer does not look
// at the flag.
void Hud::PauseTimer(bool paused) { m_timerPaused = paused; }

// Multiplayer derives the time left from the real-time clock, so neither a pause nor uneven frames
// shift it. Single player subtracts dt and stands still while the game is paused.
void Hud::UpdateTimer(int dt)
{
    if (m_multiplayer)
    {
        if (m_countdownTimer < 0)
            return;
        const std::int32_t now = static_cast<std::int32_t>(Application::RealTime());
        // Subtracting as unsigned gives the right span across the wrap: a start of 2147483000 and
        // a later reading of -2147483296 are 1000 ms apart. This holds for spans below 2^31 ms,
        // about 24 days.
        const std::int64_t elapsed =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(m_timerStart));
        const std::int64_t remaining = static_cast<std::int64_t>(m_timerDuration) - elapsed;
        // Kept between 0 and the duration: a clock reading before the start gives a negative
        // elapsed time, which would otherwise show more time than the timer was given.
        m_countdownTimer = remaining > 0 ? static_cast<std::int32_t>(remaining > m_timerDuration ? m_timerDuration
                                                                                                  : remaining)
                                         : 0;
        return;
    }
    if (Gameplay::s_instance && Gameplay::s_instance->IsPaused())
        return;
    // Ends on 0 and not below, because a negative value would mean that there is no timer.
    if (m_countdownTimer >= 0 && !m_timerPaused)
        m_countdownTimer = m_countdownTimer > dt ? m_countdownTimer - dt : 0;
    // Runs down even while m_timerPaused holds the countdown above.
    if (m_airStrikeRecoveryTimer > 0)
    {
        m_airStrikeRecoveryTimer -= dt;
        if (m_airStrikeRecoveryTimer <= 0)
        {
            // Set before the call, so that a new value stored during the recovery is not
            // overwritten.
            m_airStrikeRecoveryTimer = 0;
            RecoverAirStrike();
        }
    }
}

void Hud::UpdateTimerReadOut()
{
    if (m_matchStartPending)
        return;
    HUDControl* minutes = m_controls[k_timerMin];
    if (!minutes)
        return;
    if (HUDControl* parent = minutes->GetParent())
        parent->SetVisible(m_countdownTimer >= 0 && m_timerVisible);
    // Rounds down to whole seconds: 125999 ms is 125 s, shown as 2 and 5. A stopped timer gives 0,
    // since its value is negative.
    const int seconds = m_countdownTimer > 0 ? m_countdownTimer / 1000 : 0;
    if (Digits* digits = dynamic_cast<Digits*>(minutes))
        digits->SetNumber(seconds / 60);
    if (Digits* digits = dynamic_cast<Digits*>(m_controls[k_timerSec]))
        digits->SetNumber(seconds % 60);
}

void Hud::UpdateFrameRateReadOut()
{
    HUDControl* fps = m_controls[k_fps];
    HUDControl* parent = fps ? fps->GetParent() : nullptr;
    if (!parent)
        return;
    const bool on = GameSettings::GetInstance()->IsShowFPS();
    parent->SetVisible(on);
    if (on)
    {
        const Application* app = Application::s_instance;
        const korin::video::IVideoDriver* driver = app ? app->GetVideoDriver() : nullptr;
        // The digits read 0 while there is no video driver to ask.
        if (Digits* digits = dynamic_cast<Digits*>(fps))
            digits->SetNumber(driver ? driver->getFPS() : 0);
        parent->Activate();
    }
    else
        parent->DeActivate();
}
