#pragma once
// The gameplay state's timed full-screen effects: waking up, a flash-bang, being hurt, looking
// through a scope and the kill camera. At most one runs at a time on the process-wide post
// effects; the gameplay state advances it every world step and this animates the chosen
// effect's values.

#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"

class PostEffects;

namespace korin
{
namespace scene
{
class ISceneNode;
}
} // namespace korin

class PostEffectControl
{
public:
    // What the effects read of the game: the level's objects, characters and camera answer it.
    class Game
    {
    public:
        virtual ~Game() = default;
        virtual bool IsMultiplayer() const = 0;
        // The current viewport's size in pixels.
        virtual void GetViewportSize(int& width, int& height) const = 0;
        // The main character's health and maximum health.
        virtual void GetMainCharacterHealth(float& health, float& maximum) const = 0;
        // The world's current speed factor (1 normal, lower while the kill camera slows it).
        virtual float GetWorldSpeed() const = 0;
        // Whether the main character's arms have kill-camera time left.
        virtual bool HasKillCamTimeLeft() const = 0;
        // A dummy node of the current weapon by name; null when absent or without a weapon.
        virtual korin::scene::ISceneNode* FindWeaponDummy(const char* name) const = 0;
        // A world position in screen pixels.
        virtual korin::core::vector2d<float> GetScreenPosition(const korin::core::vector3d<float>& position) const = 0;
    };

    // Timing and shape of the effects.
    static constexpr float k_wakeUpTotalTime = 5.0f;
    static constexpr float k_wakeUpBaseMultiplier = 4.0f;
    static constexpr float k_wakeUpBaseAmplitude = 0.004f;
    static constexpr float k_wakeUpVariableAmplitude = 0.004f;
    static constexpr float k_flashTotalTime = 8.0f;
    static constexpr float k_hurtTotalTime = 0.5f;
    static constexpr float k_hurtMinAmplitude = 0.002f;
    static constexpr float k_hurtMaxAmplitude = 0.008f;
    static constexpr float k_scopeTransitionTime = 0.15f;
    static constexpr float k_killCamMaxScale = -0.015f;

    explicit PostEffectControl(Game& game);

    // The post-effect object of the loaded level (null: nothing runs).
    void SetPostEffects(PostEffects* effects) { m_effects = effects; }
    PostEffects* GetPostEffects() const { return m_effects; }

    // Effect ids are values of constants group 49.
    void StartPostEffect(int id);
    void StopPostEffect(bool fade);
    void UpdatePostEffect(int dt);

    int GetRunningEffect() const { return m_effectId; }
    int GetEffectTime() const { return m_effectTime; }

private:
    void UpdateWakeUp(float t);
    void UpdateFlash(float t);
    void UpdateHurt(float t);
    void UpdateScope(float t);
    void UpdateKillCam(float t);

    Game& m_game;
    PostEffects* m_effects;
    int m_effectId;
    int m_effectTime;
    korin::scene::ISceneNode* m_scopeCenter;
    korin::scene::ISceneNode* m_scopeBorder;
};
