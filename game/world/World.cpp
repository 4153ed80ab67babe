#include "game/world/World.h"

World::~World() {}

bool World::IsReallyStarted() const { return false; }

float World::GetSpeedFactor() const { return 1.0f; }
