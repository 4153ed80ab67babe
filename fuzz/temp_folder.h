#pragma once
// Where the targets make their scratch files and folders: $TMPDIR when it is set, else /tmp.
// A report or a timeout ends a target without its exit handlers, which remove them; scripts/fuzz
// therefore gives each target a temporary folder of its own and removes it after the run.

#include <cstdlib>
#include <string>

namespace fuzz {

inline std::string tempPath(const std::string& name)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/" + name;
}

} // namespace fuzz
