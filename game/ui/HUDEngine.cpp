#include "game/ui/HUDEngine.h"

HUDEngine::~HUDEngine() {}

void HUDEngine::Push(int, int) {}

void HUDEngine::Update(int) {}

void HUDEngine::Draw(float, int) {}

bool HUDEngine::IsEmpty() const { return true; }
