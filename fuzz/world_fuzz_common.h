#pragma once
// Shared by the targets that keep a loaded world from one input to the next.

#include <cstring>
#include <vector>

namespace fuzz {

// What an input leaves allocated belongs to the world that stays loaded, so libFuzzer's leak check
// after an input would scan the whole loaded level for nothing (half the run's time or more):
// called from LLVMFuzzerInitialize, it adds -detect_leaks=0 unless the command line says
// otherwise. Leaks are left to the targets that start from nothing each input; growth here shows
// as an out-of-memory report.
inline void WithoutLeakScan(int* argc, char*** argv)
{
    static std::vector<char*> arguments;
    static char noLeakScan[] = "-detect_leaks=0";
    bool given = false;
    for (int i = 0; i < *argc; ++i)
    {
        arguments.push_back((*argv)[i]);
        given = given || std::strncmp((*argv)[i], "-detect_leaks=", 14) == 0;
    }
    if (!given)
        arguments.push_back(noLeakScan);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
}

} // namespace fuzz
