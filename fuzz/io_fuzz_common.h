#pragma once
// Shared by the file and archive fuzz targets: a quiet standard output (the readers trace every
// lookup there) and a throw-away application folder.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/io/IReadFile.h"
#include "base/AppPath.h"
#include "fuzz/temp_folder.h"

namespace fuzz {

inline void quietStdout() { std::freopen("/dev/null", "w", stdout); }

// Sets the application folder to a fresh temporary folder and returns its path. The folder goes,
// with everything in it, at exit.
inline std::string makeAppFolder()
{
    static char path[512];
    std::string pattern = tempPath("tarn_fuzz_XXXXXX");
    const char* made = mkdtemp(pattern.data());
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

// Makes a fresh temporary folder with a "data" folder in it the working folder: the game saves into
// "data" under the working folder ("SaveGame.bin", "CheckPoint.bin"), and a target must touch no
// save of the folder it was started from. The folder goes, with everything in it, at exit.
inline std::string enterScratchFolder()
{
    static char path[512];
    std::string pattern = tempPath("tarn_fuzz_saves_XXXXXX");
    const char* made = mkdtemp(pattern.data());
    if (!made)
        std::abort();
    std::snprintf(path, sizeof(path), "%s", made);
    std::error_code error;
    std::filesystem::create_directory(std::string(path) + "/data", error);
    if (!error)
        std::filesystem::current_path(path, error);
    if (error)
        std::abort();
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::current_path("/", ignored);
            std::filesystem::remove_all(path, ignored);
        });
    return path;
}

// For a target that changes its working folder: libFuzzer's relative paths (corpus folders and
// inputs, -artifact_prefix, -exact_artifact_path, -dict) would name places inside the target's own
// folder, which goes at exit. Called from LLVMFuzzerInitialize, while the working folder is still
// the one the run started in, it makes them absolute; without an -artifact_prefix, reports go to
// that folder, as libFuzzer puts them by default.
inline void AbsolutePaths(int* argc, char*** argv)
{
    static std::vector<std::string> texts;
    static std::vector<char*> arguments;
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string() + "/";
    if (error)
        return;
    const auto absolute = [&here](const std::string& path)
    { return path.empty() || path[0] == '/' ? path : here + path; };
    bool prefixGiven = false;
    texts.reserve(*argc + 1);
    for (int i = 0; i < *argc; ++i)
    {
        std::string text = (*argv)[i];
        if (i > 0 && !text.empty() && text[0] != '-')
            text = absolute(text);
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="})
        {
            const std::size_t length = std::strlen(flag);
            if (text.compare(0, length, flag) == 0)
                text = flag + absolute(text.substr(length));
        }
        prefixGiven = prefixGiven || text.compare(0, 17, "-artifact_prefix=") == 0;
        texts.push_back(std::move(text));
    }
    if (!prefixGiven)
        texts.push_back("-artifact_prefix=" + here);
    for (std::string& text : texts)
        arguments.push_back(text.data());
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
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
