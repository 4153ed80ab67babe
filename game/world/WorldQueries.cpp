#include "game/world/World.h"

Character* World::GetMainCharacter() const { return m_mainCharacter; }
void World::UpdateGrenadeDestPos(int, int) {}
void World::ActivateGrenadeDest(bool) {}
korin::core::vector3d<float> World::GetCameraPosition() const { return korin::core::vector3d<float>(0.f, 0.f, 0.f); }
PhysicalMap::CollisionResult World::CollideRay(GameObject*, const korin::core::vector3d<float>&,
                                               const korin::core::vector3d<float>&, const IterationCondition*)
{
    return PhysicalMap::CollisionResult();
}
PhysicalMap::CollisionResult World::CollideRayRooms(SceneRoom*, const korin::core::vector3d<float>&,
                                                    const korin::core::vector3d<float>&, const IterationCondition*, bool)
{
    return PhysicalMap::CollisionResult();
}
bool World::CollideWithGameObject(GameObject*, const korin::core::vector3d<float>&, const korin::core::vector3d<float>&,
                                  const IterationCondition*, PhysicalMap::CollisionResult&)
{
    return false;
}
void World::GetPickRay(korin::scene::ICameraSceneNode*, int, int, korin::core::vector3d<float>&,
                       korin::core::vector3d<float>&) const
{
}
void World::PlayShotHitSound(int) {}
Character* const* World::GetAllCharacters(int& count) const
{
    count = 0;
    return nullptr;
}
Character* const* World::GetGoodCharacters(int& count) const
{
    count = 0;
    return nullptr;
}
Character* const* World::GetNeutralCharacters(int& count) const
{
    count = 0;
    return nullptr;
}
Character* const* World::GetBadCharacters(int& count) const
{
    count = 0;
    return nullptr;
}
Character* const* World::GetCharacterAllies(const Character*, int& count) const
{
    count = 0;
    return nullptr;
}
Character* const* World::GetCharacterEnemies(const Character*, int& count) const
{
    count = 0;
    return nullptr;
}
void World::CacheCharacters() {}
void World::CacheForceActivateRoomObjs() {}
GameObject* const* World::GetForceActivateRoomObjs(int& count) const
{
    count = 0;
    return nullptr;
}
GameObject* const* World::GetCoverZones(int& count) const
{
    count = 0;
    return nullptr;
}
GameObject* World::GetGameObjectByName(GameObject**, int&, const char*) const { return nullptr; }
void World::OnObjectCreated(GameObject*) {}
void World::OnObjectDeleted(GameObject*) {}
int World::CountAvailableObject(int) const { return 0; }
GameObject* World::GetAvailableObject(int) { return nullptr; }
GameObject* World::GetAvailableObject(const int*, int) { return nullptr; }
GameObject* World::GetAvailableObject(const IterationCondition&) { return nullptr; }
GameObject* World::GetOldestObject(const IterationCondition&, bool) const { return nullptr; }
GameObject* World::GetFarthestBehindObject(const IterationCondition&) const { return nullptr; }
