#include "game/world/World.h"

#include "game/world/Gameplay.h"

int World::Update(int) { return m_updateCounter; }
void World::PrepareRender() {}
void World::PrepareRenderForCameraDependentObjects() {}
void World::UpdateControls(int) {}
void World::UpdateSunGlow(int) {}
void World::UpdateWeatherBox(int) {}
void World::UpdateObjectivePointer() {}
void World::UpdateRoomDescriptor() {}
void World::ApplyRoomDescriptor(const Structs::RoomDescriptor&) {}
void World::UpdateAmbientMusic() {}
void World::Start() {}
bool World::IsStarted() const { return false; }
bool World::IsReallyStarted() const { return false; }
float World::GetSpeedFactor() const { return 1.0f; }
void World::SetCutscene(int, GameObject*) {}
void World::FailMission(bool, int) {}
void World::ChangeWorld(int) {}
void World::StartAmbientMusic() {}
void World::StopAmbientMusic(int) {}
void World::ResetAmbientMusic() {}
bool World::IsMissionFailed() const { return false; }
bool World::IsSkipping() const { return m_skipping; }
void World::SetSkipping(bool skipping) { m_skipping = skipping; }
bool World::IsInRailMode() const { return false; }
int World::GetPauseBlockCount() const { return 0; }
bool World::IsNoPauseMenu() const { return false; }
bool World::IsAirStrikeAvailable() const { return false; }
bool World::GetSectionFlag() const { return m_newSection; }
ObjectiveEngine* World::GetObjectiveEngine() const
{
    return Gameplay::s_instance ? Gameplay::s_instance->GetObjectiveEngine() : nullptr;
}
