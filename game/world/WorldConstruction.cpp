#include "game/world/World.h"

#include "game/world/WorldDescriptor.h"

World::World() {}

World::World(const WorldDescriptor&, bool) {}

World::~World() {}

void World::InitWorld1(const WorldDescriptor&, bool) {}
void World::InitWorld2(const WorldDescriptor&, bool) {}
void World::InitWorld3(const WorldDescriptor&, bool) {}
void World::InitWorld4(const WorldDescriptor&, bool) {}
void World::InitWorld5(const WorldDescriptor&, bool) {}
void World::InitWorld6(const WorldDescriptor&, bool) {}
void World::InitWorld7(const WorldDescriptor&, bool) {}
void World::InitWorld8(const WorldDescriptor&, bool) {}
void World::InitWorld9(const WorldDescriptor&, bool) {}
void World::InitWorld10(const WorldDescriptor&, bool) {}
void World::InitWorld11(const WorldDescriptor&, bool) {}
void World::InitWorld12(const WorldDescriptor&, bool) {}
void World::InitWorld13(const WorldDescriptor&, bool) {}
void World::InitWorld14(const WorldDescriptor&, bool) {}
void World::InitWorldStep(int, const WorldDescriptor&, bool) {}
SceneObject* World::Add3DObject(int, bool) { return nullptr; }
void World::CollectGameObjectPool(GameObjectPool&) {}
void World::SpawnGameObjectPool(const GameObjectPool&) {}
void World::PreloadAnims() {}
void World::AddSkyBox(int, int) {}
void World::AddSunGlow(int, int) {}
void World::AddWeatherBox(int, int) {}
void World::AddObjectivePointer(int) {}

void GameObjectPool::Add(int, int) {}
void GameObjectPool::MergeMax(const GameObjectPool&) {}
void GameObjectPool::Remove(const GameObjectPool&) {}

GameObjectList* World::GetGameObjectList() const { return nullptr; }
