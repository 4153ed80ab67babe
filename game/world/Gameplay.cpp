#include "game/world/Gameplay.h"

Gameplay* Gameplay::s_instance = nullptr;

Gameplay::~Gameplay() {}

Hud* Gameplay::GetHud() const { return nullptr; }

World* Gameplay::GetWorld() const { return nullptr; }

WorldSynchronizer* Gameplay::GetWorldSynchronizer() const { return nullptr; }

bool Gameplay::IsPaused() const { return false; }

void Gameplay::DrawBriefingBackground() {}

void Gameplay::StartBriefingSound() {}
