// The soldier as the dope sheets' events see it: the "fire" event of its shooting animations
// fires its current weapon, the melee and kick events strike, the grenade events grab and throw
// the grenade of its action and the rocket event takes a rocket into the hand or loads it.

#include "game/characters/Character.h"
#include "game/objects/Weapon.h"
#include "game/world/SceneObject.h"

namespace {

class CharacterAnimEvents : public AnimScript::Character
{
public:
    explicit CharacterAnimEvents(::Character& character) : m_character(character) {}

    bool IsHuman() const override { return m_character.IsHuman(); }
    bool HasCurrentWeapon() const override { return m_character.GetCurrentWeapon() != nullptr; }
    int GetCurrentWeaponAmmo() const override
    {
        const Weapon* weapon = m_character.GetCurrentWeapon();
        return weapon ? weapon->GetAmmo() : 0;
    }
    int GetWeaponAmmo() const override { return m_character.GetWeaponAmmo(); }
    // The first of the event's two sounds: no weapon setting asks for the second.
    bool UsesSecondShootSound() const override { return false; }
    // The event fires the shot itself; the weapon's animation only shows it.
    void PlayWeaponShootAnim() override
    {
        Weapon* weapon = m_character.GetCurrentWeapon();
        if (!weapon)
            return;
        weapon->ShowShot();
        if (SceneObject* scene = weapon->GetSceneObject())
            scene->SetAnimLoopEnabled(false);
    }
    void StartBlood(bool head) override { m_character.StartBlood(head); }
    void PerformAction_Shoot(int sound) override { m_character.PerformAction_Shoot(sound); }
    void PerformAction_Melee() override { m_character.PerformAction_Melee(); }
    void PerformAction_Kick() override { m_character.PerformAction_Kick(); }
    void PerformAction_ThrowGrenade(int speed) override { m_character.PerformAction_ThrowGrenade(speed); }
    void PerformAction_GrabGrenade() override { m_character.PerformAction_GrabGrenade(); }
    bool HasRocketInHand() const override { return m_character.HasRocketInHand(); }
    void LoadRocket() override { m_character.LoadRocket(); }
    void TakeRocket() override { m_character.TakeRocket(); }

private:
    ::Character& m_character;
};

} // namespace

AnimScript::Character* Character::GetAnimEvents()
{
    if (!m_animEvents)
        m_animEvents = std::make_unique<CharacterAnimEvents>(*this);
    return m_animEvents.get();
}
