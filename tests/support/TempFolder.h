/*
 * Makes a uniquely named directory in the constructor and deletes its whole tree in the
 * destructor. A failed creation leaves the path empty, which valid() reports and the destructor
 * takes as nothing to remove.
 */
#pragma once
// A fresh temporary folder for one test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarn {
namespace test {

class TempFolder
{
public:
    explicit TempFolder(const char* prefix = "tarn")
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "_XXXXXX";
        if (const char* made = mkdtemp(pattern.data()))
            Path = made;
    }
    ~TempFolder()
    {
        if (!Path.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    }
    // A copy would remove the folder while the other object still used it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool valid() const { return !Path.empty(); }
    const std::string& path() const { return Path; }
    std::string operator/(const std::string& relative) const { return Path + "/" + relative; }

private:
    std::string Path;
};

} // namespace test
} // namespace tarn
