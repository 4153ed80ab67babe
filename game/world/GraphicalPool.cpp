#include "game/world/World.h"

void World::AddShared3DObject(int, int, int) {}
SceneObject* World::GetShared3DObject(int, GameObject*, GameObject**) { return nullptr; }
void World::ClearAll3DObjectsUsers() {}
