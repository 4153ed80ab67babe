#pragma once
// The tools' whole-file read: false with the reason (a folder, say) in `error`. Read through
// stdio: a stream would throw on a folder, which opens but cannot be read.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tarn {
namespace tools {

inline bool readWhole(const std::string& path, std::string& bytes, std::string& error)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
    {
        error = std::string("cannot read the file (") + std::strerror(errno) + ")";
        return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    const int reason = errno;
    std::fclose(in);
    if (failed)
        error = std::string("cannot read the file (") + std::strerror(reason) + ")";
    return !failed;
}

} // namespace tools
} // namespace tarn
