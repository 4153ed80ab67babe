/*
 * Runs a timed effect from an id, a millisecond clock and, for the scope, two weapon nodes.
 * StartPostEffect records the id and zeroes the clock; the first update after it sees time 0 and
 * activates the matching effect in PostEffects. Each update computes values from the clock and
 * writes them into that effect's parameter object. The update functions end their own effect
 * through StopPostEffect, but an open scope waits for a caller to stop it, then plays its closing
 * and ends itself.
 */
#include "game/world/PostEffectControl.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/ISceneNode.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/world/PostEffects.h"

namespace {

constexpr float k_pi = 3.14159265f;
// The screen the scope's lens is made for.
constexpr float kScreenWidth = 800.0f;
constexpr float kScreenHeight = 480.0f;

// Effect ids of constants group 49.
int flashId() { return GetConstant(49, 0); }
int hurtId() { return GetConstant(49, 1); }
int killCamId() { return GetConstant(49, 2); }
int scopeId() { return GetConstant(49, 3); }
int wakeUpId() { return GetConstant(49, 4); }

// The cast is unchecked, so T must be the value type PostEffects stores under that effect. Without
// effects the result is null and the callers skip their writes.
template <class T> T* paramOf(PostEffects* effects, PostEffects::EPostEffects effect)
{
    return effects ? static_cast<T*>(effects->GetEffectParam(effect)) : nullptr;
}

} // namespace

PostEffectControl::PostEffectControl(Game& game)
    : m_game(game), m_effects(nullptr), m_effectId(-1), m_effectTime(0), m_scopeCenter(nullptr), m_scopeBorder(nullptr)
{
}

void PostEffectControl::StartPostEffect(int id)
{
    if (!m_effects)
        return;
    appDebugLog("StartPostEffect(%d)---------------\n", id);
    if (id == 3)
        return;
    if (id == scopeId())
    {
        if (m_game.IsMultiplayer())
            return;
        // The lens texture is laid out for screens of the 800 : 480 shape: any other shape
        // (1024 × 600 among them) keeps the scope shut, as does a viewport without pixels.
        int width = 0, height = 0;
        m_game.GetViewportSize(width, height);
        // The size test comes first and guards the division. 1280 × 768 gives 1.6667 and passes;
        // 1024 × 600 gives 1.7067, off by 0.04.
        if (width <= 0 || height <= 0 ||
            std::fabs(static_cast<float>(width) / static_cast<float>(height) - kScreenWidth / kScreenHeight) > 0.005f)
            return;
    }
    m_effectId = id;
    m_effectTime = 0;
}

void PostEffectControl::StopPostEffect(bool fade)
{
    if (!m_effects)
        return;
    // A set m_scopeCenter means the lens is open. Once it is null, the same call falls through to
    // the immediate stop, which is how the closing lens ends itself.
    if (fade && m_effectId == scopeId() && m_scopeCenter)
    {
        // The lens closes over the transition time, then stops itself.
        m_scopeCenter = m_scopeBorder = nullptr;
        // 1, not 0: at time 0 UpdateScope would look the nodes up again and reopen the lens.
        m_effectTime = 1;
        return;
    }
    m_scopeCenter = m_scopeBorder = nullptr;
    m_effectId = -1;
    m_effects->DesactivateEffect();
}

void PostEffectControl::UpdatePostEffect(int dt)
{
    if (m_effectId == -1)
        return;
    const float t = static_cast<float>(m_effectTime) * 0.001f;
    if (m_effectId == wakeUpId())
        UpdateWakeUp(t);
    else if (m_effectId == flashId())
        UpdateFlash(t);
    else if (m_effectId == hurtId())
        UpdateHurt(t);
    else if (m_effectId == scopeId())
        UpdateScope(t);
    else if (m_effectId == killCamId())
        UpdateKillCam(t);
    // Advancing after the animation lets the first update see exactly 0 whatever dt is, which the
    // activation tests rely on.
    m_effectTime += dt;
}

void PostEffectControl::UpdateWakeUp(float t)
{
    if (t == 0.0f && m_effects)
        m_effects->ActivateEffect(PostEffects::k_blur);
    if (auto* blur = paramOf<PostEffects::EffectParamBlur>(m_effects, PostEffects::k_blur))
    {
        const float p = t / k_wakeUpTotalTime;
        // At 2.5 s p is 0.5: the scale is 4 − 3 × 0.5 = 2.5 and the offset 0.004 × 1 + 0.004 × 0.5
        // = 0.006.
        blur->scale = k_wakeUpBaseMultiplier - (k_wakeUpBaseMultiplier - 1.0f) * p;
        blur->blurOffsetX = blur->blurOffsetY =
            k_wakeUpBaseAmplitude * std::sin(k_pi * t) + k_wakeUpVariableAmplitude * (1.0f - p);
    }
    if (t >= k_wakeUpTotalTime)
        StopPostEffect(true);
}

void PostEffectControl::UpdateFlash(float t)
{
    if (t == 0.0f && m_effects)
        m_effects->ActivateEffect(PostEffects::k_flash);
    if (auto* flash = paramOf<PostEffects::EffectParamFlash>(m_effects, PostEffects::k_flash))
    {
        // Rises linearly from −1 at the start through 0 at 4 s to 1 at 8 s.
        const float v = 2.0f * t / k_flashTotalTime - 1.0f;
        flash->threshold.X = flash->threshold.Y = flash->threshold.Z = v;
    }
    if (t >= k_flashTotalTime)
        StopPostEffect(true);
}

void PostEffectControl::UpdateHurt(float t)
{
    if (t == 0.0f && m_effects)
        m_effects->ActivateEffect(PostEffects::k_photo);
    if (auto* photo = paramOf<PostEffects::EffectParamPhoto>(m_effects, PostEffects::k_photo))
    {
        float health = 0.0f, maximum = 0.0f;
        m_game.GetMainCharacterHealth(health, maximum);
        // Without a maximum the shake stays at its full-health size.
        const float h = maximum > 0.0f ? health / maximum : 1.0f;
        // Half health gives 0.002 + 0.006 × 0.5 = 0.005. The sine covers half a period in 0.5 s,
        // so the shake starts at 0, peaks at 0.25 s and returns to 0.
        const float amplitude = k_hurtMinAmplitude + (k_hurtMaxAmplitude - k_hurtMinAmplitude) * (1.0f - h);
        photo->offsetX = photo->offsetY = amplitude * std::sin(2.0f * k_pi * t);
    }
    if (t >= k_hurtTotalTime)
        StopPostEffect(true);
}

void PostEffectControl::UpdateScope(float t)
{
    const float a = t / k_scopeTransitionTime;
    if (t == 0.0f)
    {
        if (m_effects)
            m_effects->ActivateEffect(PostEffects::k_lens);
        m_scopeCenter = m_game.FindWeaponDummy("ScopeCenter");
        m_scopeBorder = m_game.FindWeaponDummy("ScopeBorder");
    }
    auto* lens = paramOf<PostEffects::EffectParamLens>(m_effects, PostEffects::k_lens);
    // Closing, or a weapon without the centre node: the scale runs from −0.125 back to 0 within
    // 0.15 s, then the effect stops.
    if (!m_scopeCenter)
    {
        if (lens)
            lens->scale = -0.125f * (1.0f - a);
        if (t >= k_scopeTransitionTime)
            StopPostEffect(true);
        return;
    }
    if (!lens)
        return;
    lens->scale = -0.125f * std::min(a, 1.0f);
    const korin::core::vector2d<float> c = m_game.GetScreenPosition(m_scopeCenter->getAbsolutePosition());
    const korin::core::vector2d<float> b =
        m_scopeBorder ? m_game.GetScreenPosition(m_scopeBorder->getAbsolutePosition()) : c;
    // Without a border node the distance is 0 and uvScale keeps its last value. A border 70 pixels
    // from the centre gives 140 / 70 = 2.
    const float distance = static_cast<float>((b - c).getLength());
    if (distance > 0.0f)
        lens->uvScale = 140.0f / distance;
    lens->offsetX = (256.0f - c.X) / 512.0f;
    lens->offsetY = (256.0f - c.Y) / 512.0f;
}

void PostEffectControl::UpdateKillCam(float t)
{
    if (t == 0.0f && m_effects)
        m_effects->ActivateEffect(PostEffects::k_radialBlur);
    if (auto* radial = paramOf<PostEffects::EffectParamRadialBlur>(m_effects, PostEffects::k_radialBlur))
    {
        // A constant of 25 gives −0.75; a world speed of 0.625 then gives −0.375 / −0.75 = 0.5,
        // half of k_killCamMaxScale.
        const float slowest = static_cast<float>(GetConstant(37, 7)) * 0.01f - 1.0f;
        // A kill-cam speed of 100 % never slows the world: no blur.
        radial->scale = slowest != 0.0f ? k_killCamMaxScale * (m_game.GetWorldSpeed() - 1.0f) / slowest : 0.0f;
    }
    if (!m_game.HasKillCamTimeLeft())
        StopPostEffect(true);
}
