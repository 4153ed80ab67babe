/*
 * Steps a time through the chosen animation of a sprite bank and paints the frame that the time
 * falls on. Update turns elapsed milliseconds into ticks and hands over to UpdateFrame, which
 * wraps or holds the time; Draw reads the result. Without bank data or a chosen animation, both
 * leave everything as it is.
 */
#include "game/ui/AnimObject.h"

#include <cmath>

#include "game/app/FileManager.h"
#include "game/ui/HUDMath.h"

float PlayPolicy_Onetime(float, float, float t) { return t; }

float PlayPolicy_Loop(float start, float end, float t)
{
    const float length = end - start;
    if (t >= 0.f)
        return std::fmod(t, length);
    // A negative time wraps from the end: with length 10, −13 gives fmod(−3, 10) = −3, which the
    // next step lifts to 7.
    float wrapped = std::fmod(t + length, length);
    if (wrapped < 0.f)
        wrapped += length;
    return wrapped;
}

float FSelect(float a, float b, float c) { return a >= 0.f ? b : c; }

AnimObject::AnimObject() : m_ownsBank(false) { Reset(); }

AnimObject::AnimObject(int bankId) : AnimObject() { Load(bankId, -1); }

AnimObject::~AnimObject() { Unload(); }

void AnimObject::Reset()
{
    m_time = 0.f;
    m_x = m_y = m_z = 0.f;
    m_rotation = 0.f;
    m_anim = -1;
    m_speed = 1.f;
    m_loop = 0;
}

void AnimObject::Load(int bankId, int)
{
    Unload();
    m_sprite.Load(bankId);
    m_ownsBank = m_sprite.GetData() != nullptr;
}

void AnimObject::UseBank(void* data, int size)
{
    Unload();
    m_sprite.Take(data, size);
}

void AnimObject::Unload()
{
    // The bank is given back before Forget, while the sprite still knows its data.
    if (m_ownsBank && FileManager::s_mgr)
        FileManager::s_mgr->_Unload(m_sprite.GetData());
    m_ownsBank = false;
    m_sprite.Forget();
}

void AnimObject::SetClip(const korin::core::rect<int>& clip)
{
    if (m_sprite.GetData() && m_anim >= 0)
        m_sprite.SetClip(clip);
}

void AnimObject::SetAnim(int anim)
{
    if (anim == m_anim)
        return;
    const int before = m_anim < 0 ? -1 : m_sprite.GetAnimDuration(m_anim);
    // Animations of equal length continue at the same time, so a cycle does not jump.
    if (before != m_sprite.GetAnimDuration(anim))
        m_time = 0.f;
    m_anim = anim;
    m_loop = k_loopForever;
}

void AnimObject::SetAnim(int anim, int loop)
{
    SetAnim(anim);
    // Set last, because SetAnim(int) puts k_loopForever here whenever the animation changes.
    m_loop = loop;
}

void AnimObject::Update(int dt)
{
    // The step in ticks: 50 ms gives 1.5.
    m_speed = dt / k_tickMs;
    UpdateFrame();
}

void AnimObject::UpdateFrame()
{
    if (!m_sprite.GetData() || m_anim < 0)
        return;
    const float duration = static_cast<float>(m_sprite.GetAnimDuration(m_anim));
    // An empty animation has no time to run through.
    if (duration <= 0.f)
    {
        m_time = 0.f;
        return;
    }
    const float t = m_time + m_speed;
    // Loop 0 runs to the end and is then held on the last tick by the clamp below; other values
    // wrap.
    m_time = m_loop == 0 ? PlayPolicy_Onetime(0.f, duration, t) : PlayPolicy_Loop(0.f, duration, t);
    if (m_time >= duration)
        m_time = duration - 1.f;
    else if (m_time < 0.f)
        m_time = 0.f;
}

void AnimObject::Draw()
{
    if (!m_sprite.GetData() || m_anim < 0)
        return;
    const int aframe = m_sprite.GetAFrame(m_anim, static_cast<int>(m_time));
    m_sprite.PaintAFrame(m_anim, aframe, clampToInt(m_x + 0.5), clampToInt(m_y + 0.5), clampToInt(m_rotation + 0.5),
                         0, nullptr, nullptr);
}

bool AnimObject::IsAnimOver() const
{
    const int duration = m_sprite.GetAnimDuration(m_anim);
    // An animation of one tick or less never counts as over. For longer ones the test asks whether
    // repeating the last step would pass the end, since the stored time itself stays below the
    // duration.
    if (duration <= 1)
        return false;
    if (m_speed < 0.f)
        return m_time + m_speed <= 0.f;
    if (m_speed > 0.f)
        return m_time + m_speed >= static_cast<float>(duration);
    return false;
}

bool AnimObject::IsPlayingAnim() const { return !IsAnimOver() && m_sprite.GetAnimDuration(m_anim) > 1; }

int AnimObject::GetNumFramesInAnim(int anim) const { return m_sprite.GetAnimDuration(anim == -1 ? m_anim : anim); }

int AnimObject::GetNumKeyFramesInAnim(int anim) const
{
    return m_sprite.GetNumberOfAFrames(anim == -1 ? m_anim : anim);
}
