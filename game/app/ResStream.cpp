/*
 * Turns a resource identifier into an open file by looking up its stored path and resolving it
 * under the application's folder. The file manager and the application must exist first; without
 * either, the constructor logs and opens nothing.
 */
#include "game/app/ResStream.h"

#include <cstdio>

#include "game/app/Application.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"

ResStream::ResStream(int resId) : m_resId(resId)
{
    const char* stored = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(resId) : nullptr;
    if (!stored)
    {
        appLog("ResStream: no resource %d in the index\n", resId);
        return;
    }
    if (!Application::s_instance)
    {
        appLog("ResStream: no application folder for %s\n", stored);
        return;
    }
    Open(Application::s_instance->GetResourcePath(stored), k_modeRead);
}

ResStream::~ResStream() { Close(); }

const char* ResStream::NameOf(int resId)
{
    const char* stored = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(resId) : nullptr;
    if (stored)
        return stored;
    // Static, so the returned pointer outlives the call.
    static char unnamed[32];
    std::snprintf(unnamed, sizeof(unnamed), "resource %d", resId);
    return unnamed;
}
