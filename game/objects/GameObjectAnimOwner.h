#pragma once
// What an animation script asks of the level object whose animation it follows: its class,
// owner and target, its animations, and the calls of the dope-sheet events.

#include "game/world/AnimScript.h"

class GameObject;

class GameObjectAnimOwner : public AnimScript::Owner
{
public:
    explicit GameObjectAnimOwner(GameObject& object) : m_object(object) {}

    GameObject& GetObject() const { return m_object; }

    int GetClassId() const override;
    // A character answers the events of shooting, melee and throws; other objects do not.
    AnimScript::Character* AsCharacter() override;
    AnimScript::Owner* GetOwner() const override;
    // The character holding the first-person arms whose animation the script follows.
    AnimScript::Character* GetArmsOwnerCharacter() override;
    bool IsShowingShot() const override;
    int GetNumAnims() const override;
    int FindAnim(int resourceId) const override;
    float GetAnimSpeedFactor() const override;
    // Sounds and quick-time events go through the object's effects.
    void PlaySound(int id, bool loop, bool positional, int fadeMs, float speed) override;
    void StopSound(int id, int fadeMs) override;
    void PlayStepSound() override;
    void StartQTE(const char* dummyName, int parameter) override;
    void StartQTE(const korin::core::vector2d<float>& position, int parameter) override;
    void EndQTE() override;
    AnimScript::Owner* GetTarget() const override;
    void SetTarget(AnimScript::Owner* target) override;
    void SetTargetByName(const char* name) override;
    void ProcessScriptInstruction(int instruction, int parameter) override;

private:
    GameObject& m_object;
};
