#pragma once
// One animated instance of a sprite bank: the bank it owns (loaded through the file manager),
// the animation that plays, the time within it in ticks of 1/30 s, the play policy and the
// paint position.

#include "engine/core/rect.h"
#include "game/ui/ASprite.h"

// Play policies: the time as it is, or wrapped into [0, end − start).
float PlayPolicy_Onetime(float start, float end, float t);
float PlayPolicy_Loop(float start, float end, float t);
// b when a ≥ 0, else c.
float FSelect(float a, float b, float c);

// Owners delete sprites as AnimObject and nothing derives from it, so the destructor need not
// be virtual.
class AnimObject final
{
public:
    // The policy that SetAnim(int) gives: loop.
    static constexpr int k_loopForever = 16777215;
    // Milliseconds of one animation tick.
    static constexpr float k_tickMs = 33.333332f;

    AnimObject();
    explicit AnimObject(int bankId);
    // The bank goes back to the file manager.
    ~AnimObject();

    AnimObject(const AnimObject&) = delete;
    AnimObject& operator=(const AnimObject&) = delete;

    void Reset();
    void Load(int bankId, int);
    void Unload();

    void SetPosition(float x, float y, float z)
    {
        m_x = x;
        m_y = y;
        m_z = z;
    }
    void SetRotation(float rotation) { m_rotation = rotation; }
    void SetClip(const korin::core::rect<int>& clip);

    void ChangeAnim(int anim) { m_anim = anim; }
    void ChangeAnim(const char*) {}
    void SetAnim(int anim);
    void SetAnim(int anim, int loop);
    void Restart() { m_time = 0.f; }
    void SetAnimFrame(int t) { m_time = static_cast<float>(t); }

    virtual void Update(int dt);
    void UpdateFrame();
    void Draw();

    bool IsAnimOver() const;
    bool IsPlayingAnim() const;

    void SetAlpha(int alpha) { m_sprite.SetAlpha(alpha); }
    int GetAlpha() const { return m_sprite.GetAlpha(); }
    void SetHudScale(float x, float y) { m_sprite.SetHudScale(x, y); }
    void SetScale(float x, float y) { m_sprite.SetScale(x, y); }

    int GetNumAnims() const { return m_sprite.GetNumberOfAnims(); }
    // Duration in ticks; −1 means the current animation.
    int GetNumFramesInAnim(int anim) const;
    // Animation frames; −1 means the current animation.
    int GetNumKeyFramesInAnim(int anim) const;

    int GetAnim() const { return m_anim; }
    float GetTime() const { return m_time; }
    int GetLoop() const { return m_loop; }
    float GetSpeed() const { return m_speed; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    ASprite& GetSprite() { return m_sprite; }
    const ASprite& GetSprite() const { return m_sprite; }
    // Places the sprite over a bank already in memory (not owned, not given back).
    void UseBank(void* data, int size);

private:
    float m_x;
    float m_y;
    float m_z;
    float m_rotation;
    int m_anim;
    float m_time;
    int m_loop;
    float m_speed;
    ASprite m_sprite;
    // The bank came from the file manager and goes back to it.
    bool m_ownsBank;
};
