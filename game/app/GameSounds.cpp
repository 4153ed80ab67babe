/*
 * Connects the sound manager to the game's file index, resource paths and constants through plain
 * function pointers, then creates it.
 */
#include "game/app/GameSounds.h"

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/sound/SoundManagerTamber.h"

namespace
{

int GameResIdsFromDvdFolder(const char* folder, int* ids, int max)
{
    // Without a file manager the folder counts as empty, and ids is left untouched.
    return FileManager::s_mgr ? FileManager::s_mgr->_GetResIdsFromDvdFolder(folder, ids, max) : 0;
}

const char* GameName(int id) { return FileManager::s_mgr ? FileManager::s_mgr->_GetName(id) : nullptr; }

const char* GameDvdName(int id) { return FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(id) : nullptr; }

const char* GameResourcePath(const char* path)
{
    return Application::s_instance ? Application::s_instance->GetResourcePath(path) : path;
}

int GameConstant(int group, int index) { return GetConstant(group, index); }

} // namespace

void createGameSoundManager()
{
    // Installed before the instance is created, so the functions are in place if construction
    // needs them. The entries are positional and must keep this order.
    SoundManagerTamber::s_resources = {&GameResIdsFromDvdFolder, &GameName, &GameDvdName, &GameResourcePath,
                                       &GameConstant};
    SoundManagerTamber::CreateInstance();
}
