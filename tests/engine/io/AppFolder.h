#pragma once
// A throw-away application folder for the file tests: a fresh temporary folder whose
// "app/native" becomes the application folder for the test's lifetime. The process-wide
// name map and working directory are emptied before and after.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/io/CFileSystem.h"
#include "engine/io/IReadFile.h"
#include "base/AppPath.h"
#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

class AppFolder
{
public:
    AppFolder() : Previous(m_gAppPath)
    {
        char pattern[] = "/tmp/tarn_io_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        Base = made ? made : "/tmp";
        Root = Base + "/app/native";
        std::filesystem::create_directories(Root);
        std::memset(Path, 0, sizeof(Path));
        std::snprintf(Path, sizeof(Path), "%s", Root.c_str());
        m_gAppPath = Path;
        resetShared();
    }
    ~AppFolder()
    {
        resetShared();
        m_gAppPath = Previous;
        std::error_code ignored;
        std::filesystem::remove_all(Base, ignored);
    }
    AppFolder(const AppFolder&) = delete;
    AppFolder& operator=(const AppFolder&) = delete;

    // The application folder, as the path rule puts it in front of names.
    const std::string& root() const { return Root; }
    // Writes a file under the application folder.
    void write(const std::string& name, const std::string& bytes) const { writeBytes(Root + "/" + name, bytes); }
    std::string read(const std::string& name) const { return readBytes(Root + "/" + name); }

private:
    static void resetShared()
    {
        korin::io::CFileSystem::ObfuscationMap.clear();
        korin::io::CFileSystem::WorkingDirectory[0] = 0;
    }

    char* Previous;
    std::string Base;
    std::string Root;
    char Path[512];
};

// Everything a file holds from its current position, read in small steps.
inline std::string readAll(korin::io::IReadFile* file, unsigned step = 7)
{
    std::string out;
    char buffer[64];
    for (;;)
    {
        const int n = file->read(buffer, step);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Counts the debug lines of the path rule in captured standard output.
inline int countPathLines(const std::string& output)
{
    int count = 0;
    for (std::size_t at = output.find("SEFE TEST RUTA KORIN : "); at != std::string::npos;
         at = output.find("SEFE TEST RUTA KORIN : ", at + 1))
        ++count;
    return count;
}

} // namespace test
} // namespace tarn
