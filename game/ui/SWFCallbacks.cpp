/*
 * Turns a movie's font name into a resource id, swaps that id according to the game's language,
 * and copies the id's full path to the caller. The managers are looked up on each call, and any
 * may be absent.
 */
#include "game/ui/SWFCallbacks.h"

#include <cctype>
#include <cstring>
#include <string>

#include "game/app/Application.h"
#include "game/app/FileManager.h"
#include "game/app/StringMgr.h"
#include "src/libs/reel/src/base/log.h"

namespace {

constexpr int k_japaneseFont = 5;
constexpr int k_defaultFont = 6;
constexpr int k_koreanFont = 7;
constexpr int k_chineseFont = 8;

int fontResource(const char* shortName)
{
    const int found = FileManager::s_mgr ? FileManager::s_mgr->_GetId(shortName) : -1;
    // Tested before the language, so a name that resolves to this resource keeps it even in
    // Japanese or Korean.
    if (found == k_chineseFont)
        return found;
    // An unindexed name leaves here, so the language never changes the default font.
    if (found < 0)
        return k_defaultFont;
    const StringMgr* strings = StringMgr::Get();
    switch (strings ? strings->GetLanguage() : -1)
    {
    case LANGUAGE_JP:
        return k_japaneseFont;
    case LANGUAGE_CN:
        return k_chineseFont;
    case LANGUAGE_KO:
        return k_koreanFont;
    default:
        return found;
    }
}

} // namespace

bool get_fontfile(const char* fontName, bool, bool, char* path, int pathSize)
{
    if (!path || pathSize <= 0)
        return false;
    path[0] = '\0';
    if (!fontName)
        return false;

    static const char k_suffix[] = "_ttf";
    const std::size_t nameLength = std::strlen(fontName);
    std::string shortName;
    shortName.reserve(nameLength + sizeof(k_suffix));
    shortName.append(fontName, nameLength).append(k_suffix);
    // tolower is undefined for negative values other than EOF, hence the unsigned char step for
    // bytes above 127.
    for (char& c : shortName)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    const int id = fontResource(shortName.c_str());
    const char* stored = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(id) : nullptr;
    const char* full = Application::s_instance && stored ? Application::s_instance->GetResourcePath(stored) : "";
    const std::size_t fullLength = std::strlen(full);
    // The terminator needs a byte too: with pathSize 256, 255 characters fit and 256 fail.
    if (fullLength == 0 || fullLength >= static_cast<std::size_t>(pathSize))
    {
        // A cut path would name some other file; the player then falls back to its own font.
        reel::log_error("get_fontfile: no path for font %s (resource %d)\n", fontName, id);
        return false;
    }
    std::memcpy(path, full, fullLength + 1);
    return true;
}
