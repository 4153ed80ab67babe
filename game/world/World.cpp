#include "game/world/World.h"

#include <cstdio>

#include "game/app/Application.h"
#include "game/app/DataStream.h"
#include "game/app/FileSystemLinux.h"
#include "game/world/Objective.h"

World::~World() {}

bool World::IsReallyStarted() const { return false; }

float World::GetSpeedFactor() const { return 1.0f; }

const char* World::GetCheckPointFile()
{
    static char checkPointFile[k_checkPointPathSize];
    if (!checkPointFile[0])
    {
        FileSystemLinux* fileSystem = Application::s_instance ? Application::s_instance->GetFileSystem() : nullptr;
        // The platform's save folder; "data" is where it lies when no file system exists yet.
        const char* folder = fileSystem ? fileSystem->getSaveFilesPath() : "data";
        std::snprintf(checkPointFile, sizeof(checkPointFile), "%s/%s", folder, "CheckPoint.bin");
    }
    return checkPointFile;
}

void World::ReadCheckPointHeader(DataStream* stream, int& version, int& chapter, int& section, int& difficulty)
{
    if (!stream)
        return;
    version = stream->ReadInt();
    chapter = stream->ReadInt();
    section = stream->ReadInt();
    difficulty = stream->ReadInt();
}

void World::StartAmbientMusic() {}

Character* World::GetMainCharacter() const { return nullptr; }

bool World::GetSectionFlag() const { return false; }

// No level plays ambient music yet.
void World::StopAmbientMusic(int) {}

void World::ResetAmbientMusic() {}

bool World::IsMissionFailed() const { return false; }

bool World::IsSkipping() const { return m_skipping; }

void World::SetSkipping(bool skipping) { m_skipping = skipping; }

bool World::IsInRailMode() const { return false; }

void World::ActivateGrenadeDest(bool) {}

int World::GetPauseBlockCount() const { return 0; }

bool World::IsNoPauseMenu() const { return false; }

bool World::IsAirStrikeAvailable() const { return false; }

korin::core::vector3d<float> World::GetCameraPosition() const { return korin::core::vector3d<float>(0.f, 0.f, 0.f); }

bool World::CollideRay(GameObject*, const korin::core::vector3d<float>&, const korin::core::vector3d<float>&)
{
    return false;
}

ObjectiveEngine::~ObjectiveEngine() {}
