/*
 * Turns a requested path into the name an archive holds, then opens it. createAndOpenFile calls
 * MapName, which shortens the base name, asks the resource index for its stored path and puts back
 * the dots that restoreCount allows. A stored path under data/audio yields an identifier instead,
 * served by a CustomReadFile.
 */
#include "game/app/CustomFileSystem.h"

#include <cstdio>
#include <cstring>

#include "game/app/CustomReadFile.h"
#include "game/app/FileManager.h"

namespace {

const char* const kDataArchives[] = {"data/3d.pak", "data/2d.pak", "data/automat.pak", "data/structs.pak",
                                     "data/texts.pak"};

// How many of the last underscores of the short name were dots of the stored name.
int restoreCount(const char* requested, const char* stored)
{
    if (std::strstr(stored, "data/3d"))
    {
        if (!std::strstr(requested, ".dope"))
            return 1;
        // Among these files a request with both .dope and .fp gets three dots back, and one with
        // .dope alone gets two.
        return std::strstr(requested, ".fp") ? 3 : 2;
    }
    if ((std::strstr(requested, "text.") && std::strstr(requested, ".lang")) || std::strstr(requested, ".glyph"))
        return 2;
    return 1;
}

} // namespace

CustomFileSystem::CustomFileSystem()
{
    for (const char* archive : kDataArchives)
        addZipFileArchive(archive, true, true);
}

CustomFileSystem::~CustomFileSystem() {}

bool CustomFileSystem::MapName(const char* requested, char (&out)[k_nameBufferSize], int& audioId)
{
    // Both outputs are set before the length check, so a failed call leaves an empty name and −1.
    audioId = -1;
    out[0] = '\0';
    const char* base = requested;
    for (const char* c = requested; *c; ++c)
        if (*c == '/' || *c == '\\')
            base = c + 1;
    const std::size_t length = std::strlen(base);
    // At most 255 characters pass, which leaves room for the NUL copied with them.
    if (length >= sizeof(out))
        return false;
    std::memcpy(out, base, length + 1);
    FileManager::StringToShortName(out);

    // Before the index exists (while it is itself being read) the short name is all there is.
    FileManager* index = FileManager::s_mgr;
    const int id = index ? index->_GetId(out) : -1;
    const char* stored = index ? index->_GetDvdName(id) : nullptr;
    // A name the index does not know keeps its underscores and still counts as mapped.
    if (!stored)
        return true;
    if (std::strstr(stored, "data/audio"))
    {
        audioId = id;
        return true;
    }
    // The scan runs backwards, so the extension is restored first: with 2, text_en_lang becomes
    // text.en.lang, with 1 only text_en.lang.
    int restore = restoreCount(requested, stored);
    for (std::size_t i = length; i > 0 && restore > 0; --i)
    {
        if (out[i - 1] == '_')
        {
            out[i - 1] = '.';
            --restore;
        }
    }
    return true;
}

korin::io::IReadFile* CustomFileSystem::createAndOpenFile(const char* filename)
{
    if (!filename)
        return nullptr;
    char name[k_nameBufferSize];
    int audioId = -1;
    if (!MapName(filename, name, audioId))
    {
        std::printf("ERROR: Missing file: %s !!!!!!! \n", filename);
        return nullptr;
    }
    if (audioId >= 0)
        return new CustomReadFile(audioId);
    // The qualified call reaches the base class; an unqualified one would come back here without
    // end.
    korin::io::IReadFile* file = CFileSystem::createAndOpenFile(name);
    if (!file)
        std::printf("ERROR: Missing file: %s !!!!!!! \n", name);
    return file;
}

korin::core::stringc CustomFileSystem::getAbsolutePath(const korin::core::stringc& filename) const
{
    // Folders are dropped, so two paths that end in the same base name give the same key.
    return getFileBasename(filename, true);
}

korin::core::stringc CustomFileSystem::getFileDir(const korin::core::stringc&) const { return korin::core::stringc(); }
