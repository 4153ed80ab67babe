#include "game/objects/GameObject.h"

#include "game/objects/Grenade.h"
#include "game/objects/Weapon.h"

GameObject::GameObject() {}
GameObject::~GameObject() {}
int GameObject::GetClassId() const { return 0; }
int GameObject::GetMetatypeId() const { return 0; }
int GameObject::GetFlags() const { return 0; }
bool GameObject::IsCharacter() const { return false; }
bool GameObject::IsUnspawned() const { return false; }
korin::core::vector3d<float> GameObject::GetPosition() const { return korin::core::vector3d<float>(0.f, 0.f, 0.f); }
GameObject* GameObject::GetOwner() const { return nullptr; }
void GameObject::Trigger(GameObject*, int, GameObject*) {}

int Weapon::GetType() const { return 0; }
int Weapon::GetAmmo() const { return 0; }
int Weapon::GetMaxAmmo() const { return 0; }
int Weapon::GetAmmoType() const { return 0; }
bool Weapon::IsReloadComplete() const { return true; }
bool Weapon::IsUsingFPArmWeaponCamera() const { return false; }

bool Grenade::IsInCharacterRange(Character*) const { return false; }
