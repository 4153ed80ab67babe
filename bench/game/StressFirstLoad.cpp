// The load of a stress level as a player meets it: the first load in a fresh process. The level
// folder is written first by a child process, so that the loading process starts with a heap and
// pages the writing never touched, as the game's own process does; then the level is loaded in
// its eighteen steps,
// LOADS times over, each load on a fresh null device after the previous one was let go, the
// first of them the one a player waits for. For each load it prints the wall time of the steps,
// the main thread's CPU, the page faults taken and the heap the level holds over the heap before;
// then, for the first load, each step's time, faults and heap. Not a timed test: a measurement
// to read (run it in a fresh process each time to see the first load's spread).
//
// usage: stress_first_load [ROOMS SOLDIERS [LOADS]]   (64 16 1 unless given)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/game/CountArgument.h"
#include "bench/game/ProcessMemory.h"
#include "game/world/Gameplay.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/World.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/StressLevelWriter.h"

namespace
{

using tarn::bench::heapBytes;
using tarn::bench::parseCount;

const char* const k_usage = "usage: stress_first_load [ROOMS SOLDIERS [LOADS]]   (64 16 1 unless given)\n";

// What a stretch of the load cost: wall and thread CPU (ms), page faults, heap grown (bytes).
struct Sample
{
    std::chrono::steady_clock::time_point wall;
    double cpuMs = 0;
    long minorFaults = 0, majorFaults = 0;
    double heap = 0;

    static Sample now()
    {
        Sample s;
        s.wall = std::chrono::steady_clock::now();
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        s.cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        s.minorFaults = usage.ru_minflt;
        s.majorFaults = usage.ru_majflt;
        s.heap = heapBytes();
        return s;
    }
};

struct Cost
{
    double wallMs = 0, cpuMs = 0, heap = 0;
    long minorFaults = 0, majorFaults = 0;

    void add(const Sample& from, const Sample& to)
    {
        wallMs += std::chrono::duration<double, std::milli>(to.wall - from.wall).count();
        cpuMs += to.cpuMs - from.cpuMs;
        minorFaults += to.minorFaults - from.minorFaults;
        majorFaults += to.majorFaults - from.majorFaults;
        heap += to.heap - from.heap;
    }
};

// Writes the level into `path` in a child process; the world id to load, or -1 when it failed.
int writeLevelApart(const std::string& path, long rooms, long soldiers)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        close(channel[0]);
        const tarn::test::sample::LevelContent content =
            tarn::test::stress::stressLevel(static_cast<int>(rooms), static_cast<int>(soldiers));
        tarn::test::LevelFolderOptions options;
        options.content = &content;
        const tarn::test::LevelFolder level = tarn::test::levelFolder(options);
        const int worldId = level.write(path) ? level.worldId : -1;
        const bool sent = write(channel[1], &worldId, sizeof worldId) == sizeof worldId;
        _exit(sent && worldId >= 0 ? 0 : 1);
    }
    close(channel[1]);
    int worldId = -1;
    if (read(channel[0], &worldId, sizeof worldId) != sizeof worldId)
        worldId = -1;
    close(channel[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return worldId;
}

// Removes the level folder when the program ends, however it ends.
struct FolderRemoval
{
    std::string path;
    ~FolderRemoval()
    {
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
};

} // namespace

int main(int argc, char** argv)
{
    long rooms = 64, soldiers = 16, loads = 1;
    if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")))
    {
        std::fputs(k_usage, stdout);
        return 0;
    }
    if (argc != 1 && ((argc != 3 && argc != 4) || !parseCount(argv[1], 0, 1 << 20, rooms) ||
                      !parseCount(argv[2], 0, 1 << 20, soldiers) || (argc == 4 && !parseCount(argv[3], 1, 1000, loads))))
    {
        std::fputs(k_usage, stderr);
        return 2;
    }
    const std::string refusal = tarn::test::stress::countsRefusal(rooms, soldiers);
    if (!refusal.empty())
    {
        std::fprintf(stderr, "stress_first_load: %s\n%s", refusal.c_str(), k_usage);
        return 2;
    }

    std::error_code error;
    const std::filesystem::path shared("/dev/shm");
    const std::filesystem::path parent =
        std::filesystem::is_directory(shared, error) ? shared : std::filesystem::temp_directory_path(error);
    std::string pattern = (parent / "tarn_level_XXXXXX").string();
    FolderRemoval folder;
    if (mkdtemp(pattern.data()))
        folder.path = pattern;
    const int worldId = folder.path.empty() ? -1 : writeLevelApart(folder.path, rooms, soldiers);
    if (worldId < 0)
    {
        std::fputs("stress_first_load: the level folder cannot be written\n", stderr);
        return 1;
    }
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path, error))
        if (entry.is_regular_file(error))
            bytes += entry.file_size(error);

    std::printf("stress level: %ld rooms, %ld soldiers, %.1f MB of files\n", rooms, soldiers, static_cast<double>(bytes) / 1048576.0);
    std::printf("%5s %10s %10s %12s %12s %10s\n", "load", "wall", "CPU", "minor faults", "major faults", "heap");
    Cost firstSteps[LevelLoadHarness::k_loadSteps];
    for (long load = 0; load < loads; ++load)
    {
        LevelLoadHarness harness(folder.path.c_str());
        if (!harness.IsReady())
        {
            std::fprintf(stderr, "stress_first_load: no device: %s\n", harness.GetError().c_str());
            return 1;
        }
        Cost total;
        Sample before = Sample::now();
        for (int step = 0; step < LevelLoadHarness::k_loadSteps; ++step)
        {
            harness.RunStep(step, worldId);
            const Sample after = Sample::now();
            total.add(before, after);
            if (load == 0)
                firstSteps[step].add(before, after);
            before = after;
        }
        if (!harness.GetWorld() || !harness.GetGameplay() || harness.GetGameplay()->GetLoadingDescriptor())
        {
            std::fprintf(stderr, "stress_first_load: the level does not load: %s\n", harness.GetError().c_str());
            return 1;
        }
        std::printf("%5ld %7.1f ms %7.1f ms %12ld %12ld %7.0f KB\n", load + 1, total.wallMs, total.cpuMs,
                    total.minorFaults, total.majorFaults, total.heap / 1024.0);
        std::fflush(stdout);
    }

    std::printf("the first load by step (step 3 + k is the world's step k + 1):\n");
    std::printf("%5s %10s %10s %12s %10s\n", "step", "wall", "CPU", "minor faults", "heap");
    for (int step = 0; step < LevelLoadHarness::k_loadSteps; ++step)
        std::printf("%5d %7.2f ms %7.2f ms %12ld %7.0f KB\n", step, firstSteps[step].wallMs, firstSteps[step].cpuMs,
                    firstSteps[step].minorFaults, firstSteps[step].heap / 1024.0);
    return 0;
}
