#pragma once
// Shared by the file and archive fuzz targets: a quiet standard output (the readers trace every
// lookup there) and a throw-away application folder.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/io/IReadFile.h"
#include "base/AppPath.h"

namespace fuzz {

inline void quietStdout() { std::freopen("/dev/null", "w", stdout); }

// Sets the application folder to a fresh temporary folder and returns its path.
inline std::string makeAppFolder()
{
    static char path[512];
    char pattern[] = "/tmp/tarn_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        std::abort();
    std::snprintf(path, sizeof(path), "%s", made);
    m_gAppPath = path;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    });
    return path;
}

inline void writeFile(const std::string& path, const unsigned char* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// Reads a file to its end in small steps, as loaders do.
inline void drain(korin::io::IReadFile* file)
{
    if (!file)
        return;
    char buffer[97];
    file->getSize();
    file->getFileName();
    file->getFullPath();
    while (file->read(buffer, sizeof(buffer)) > 0)
    {
    }
    file->seek(1, false);
    file->seek(-1, true);
    if (korin::io::IReadFile* copy = file->clone())
    {
        copy->read(buffer, sizeof(buffer));
        copy->drop();
    }
    file->drop();
}

} // namespace fuzz
