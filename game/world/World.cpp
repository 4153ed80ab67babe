/*
 * Builds the checkpoint file's path and decodes the header from a stream the caller has already
 * opened.
 */
#include "game/world/World.h"

#include <cstdio>

#include "game/app/Application.h"
#include "game/app/DataStream.h"
#include "game/app/FileSystemLinux.h"
#include "game/world/Objective.h"

const char* World::GetCheckPointFile()
{
    static char checkPointFile[k_checkPointPathSize];
    // An empty first byte means not built yet; the folder found by the first call then stays for
    // the whole run, even if it was "data".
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
    // Without a stream the four outputs keep the caller's values, so initialise them first.
    if (!stream)
        return;
    version = stream->ReadInt();
    chapter = stream->ReadInt();
    section = stream->ReadInt();
    difficulty = stream->ReadInt();
}

