#include "game/characters/Character.h"

#include "game/app/Constants.h"

Character::~Character() { delete m_record; }

void Character::Load(Structs::Character& record)
{
    GameObject::Load(record);
    if (!m_record)
        m_record = new Structs::Character;
    m_characterFlags = static_cast<std::uint32_t>(record.characterFlags);
    m_teamMask = static_cast<std::uint32_t>(record.teamMask);
    m_health = static_cast<float>(record.health);
    m_showHealthBar = record.showHealthBar != 0;
    Structs::TakeRecord(*m_record, record);
}

bool Character::IsMainCharacter() const
{
    // No flags, no constant to read (doubles run without a constants table).
    return m_characterFlags != 0 && (m_characterFlags & static_cast<std::uint32_t>(GetConstant(7, 8))) != 0;
}

Weapon* Character::GetCurrentWeapon() const { return nullptr; }
FPArms* Character::GetFPArms() const { return nullptr; }
bool Character::HasWeaponSlots() const { return false; }
int Character::GetAmmo(int) const { return 0; }
int Character::GetNumGrenades(int) const { return 0; }
int Character::GetCurrentGrenadeId() const { return -1; }
int Character::GetActiveCommand() const { return -1; }
bool Character::CanChangeStance() const { return false; }
bool Character::IsCrouched() const { return false; }
bool Character::IsInIronSight() const { return false; }
bool Character::IsPerformingAction() const { return false; }
bool Character::IsPerformingAction_Shoot() const { return false; }
bool Character::IsPerformingAction_Reload() const { return false; }
bool Character::IsPerformingAction_GrabGrenade() const { return false; }
bool Character::IsPerformingAction_SwitchWeapon() const { return false; }
bool Character::IsPerformingAction_SwapWeapon() const { return false; }
bool Character::CanExitCoverFront() const { return false; }
bool Character::IsExitingCover() const { return false; }
bool Character::HasGrenadeAimPoint() const { return false; }
Character* Character::CheckMelee(bool, bool) { return nullptr; }
bool Character::HasEnemyInMelee() const { return false; }

void Character::Move(const korin::core::vector3d<float>&) {}
void Character::PressTrigger() {}
void Character::ReleaseTrigger() {}
void Character::Crouch() {}
void Character::Stand() {}
void Character::EnterIronSight(int) {}
void Character::ExitIronSight(int) {}
void Character::StartAction_Reload() {}
void Character::EndAction_Reload() {}
void Character::StartAction_Melee() {}
void Character::StartAction_Generic(int) {}
void Character::StartAction_PickWeapon(int) {}
void Character::StartAction_SwitchWeapon() {}
void Character::StartAction_GrabGrenade(int) {}
void Character::StartAction_ReleaseGrenade() {}
void Character::StartAction_ThrowGrenade(Grenade*, int) {}
void Character::StartAction_ThrowGrenadeFromScreenPos() {}
void Character::SwitchGrenade() {}
void Character::FireTankRocket() {}
void Character::StartExitCoverFront() {}
void Character::AddGrenades(int, int) {}
void Character::ResetAll() {}

