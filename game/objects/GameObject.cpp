#include "game/objects/GameObject.h"

#include "game/objects/Grenade.h"
#include "game/objects/Weapon.h"

GameObject::GameObject() {}
GameObject::~GameObject() {}
int GameObject::GetClassId() const { return 0; }
int GameObject::GetMetatypeId() const { return 0; }
bool GameObject::IsCharacter() const { return false; }
bool GameObject::IsUnspawned() const { return false; }
bool GameObject::CalculateScreenBoundingBox(korin::core::rect<float>&) { return false; }
GameObject* GameObject::GetOwner() const { return nullptr; }
void GameObject::Trigger(GameObject*, int, GameObject*) {}
PhysicalMap::CollisionResult GameObject::CollideSelf(const korin::core::vector3d<float>&,
                                                     const korin::core::vector3d<float>&)
{
    return PhysicalMap::CollisionResult();
}
void GameObject::Unspawn(bool) {}
void GameObject::Respawn() {}

int Weapon::GetAmmo() const { return 0; }
int Weapon::GetMaxAmmo() const { return 0; }
int Weapon::GetAmmoType() const { return 0; }
bool Weapon::IsReloadComplete() const { return true; }
bool Weapon::IsUsingFPArmWeaponCamera() const { return false; }

bool Grenade::IsInCharacterRange(Character*) const { return false; }
