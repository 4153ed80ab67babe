// The long fight: a stress level of the authoring kit played headless on the null driver for many
// frames as the gameplay state runs a frame (the world's update, its render preparation and the
// scene's draw walk), the soldiers of both teams fighting and the spawners bringing the fallen
// back. Every thousand frames it prints the mean main-thread CPU of a frame, the soldiers
// standing, the deaths and spawns so far, the resident memory and the heap in use; at the end the
// first and last thousand frames' cost, the memory grown between them and the peak resident size.
// Not a timed test: a measurement to read.
//
// usage: stress_long_fight [ROOMS SOLDIERS FRAMES]   (64 16 20000 unless given)

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/game/LevelFrame.h"
#include "bench/game/ProcessMemory.h"
#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"
#include "game/characters/Character.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/World.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/StressLevelWriter.h"

namespace
{

using tarn::bench::heapBytes;
using tarn::bench::residentBytes;

constexpr int k_frameMs = 33;
constexpr int k_window = 1000;

const char* const k_usage = "usage: stress_long_fight [ROOMS SOLDIERS FRAMES]   (64 16 20000 unless given)\n";

double peakResidentBytes()
{
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<double>(usage.ru_maxrss) * 1024.0 : 0;
}

bool parseCount(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high)
        return false;
    out = value;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    long rooms = 64, soldiers = 16, frames = 20000;
    if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")))
    {
        std::fputs(k_usage, stdout);
        return 0;
    }
    if (argc != 1 && (argc != 4 || !parseCount(argv[1], 0, 1 << 20, rooms) || !parseCount(argv[2], 0, 1 << 20, soldiers) ||
                      !parseCount(argv[3], 1, 10000000, frames)))
    {
        std::fputs(k_usage, stderr);
        return 2;
    }
    const std::string refusal = tarn::test::stress::countsRefusal(rooms, soldiers);
    if (!refusal.empty())
    {
        std::fprintf(stderr, "stress_long_fight: %s\n%s", refusal.c_str(), k_usage);
        return 2;
    }

    const tarn::test::sample::LevelContent content =
        tarn::test::stress::stressLevel(static_cast<int>(rooms), static_cast<int>(soldiers));
    tarn::test::LevelFolderOptions options;
    options.content = &content;
    const tarn::test::LevelFolderOnDisk folder(true, options);
    if (folder.path.empty())
    {
        std::fputs("stress_long_fight: the level folder cannot be written\n", stderr);
        return 1;
    }
    LevelLoadHarness harness(folder.path.c_str());
    const auto loadStart = std::chrono::steady_clock::now();
    if (!harness.IsReady() || !harness.Load(folder.level.worldId) || !harness.GetWorld())
    {
        std::fprintf(stderr, "stress_long_fight: the level does not load: %s\n", harness.GetError().c_str());
        return 1;
    }
    const double loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
    World* world = harness.GetWorld();
    CustomSceneManager* scene = harness.GetSceneManager();
    Character* player = world->GetMainCharacter();
    world->Start();

    std::vector<const SpawnPoint*> points;
    for (int room = 1; room <= tarn::test::stress::spawnerRoomCount(static_cast<int>(rooms), static_cast<int>(soldiers)); ++room)
        for (int team = 0; team < 2; ++team)
        {
            int count = 0;
            const std::string name = tarn::test::stress::spawnerName(room, team);
            if (const auto* point = dynamic_cast<const SpawnPoint*>(world->GetGameObjectByName(nullptr, count, name.c_str())))
                points.push_back(point);
        }

    std::printf("stress level: %ld rooms, %ld soldiers, %zu spawners; loaded in %.0f ms (wall)\n", rooms, soldiers,
                points.size(), loadMs);
    std::printf("%8s %12s %8s %8s %8s %12s %12s\n", "frames", "CPU/frame", "standing", "deaths", "spawns", "resident", "heap");
    std::set<const Character*> fallen;
    long deaths = 0;
    double first = 0, last = 0, residentFirst = 0, heapFirst = 0;
    const long window = frames < 2 * k_window ? std::max(1L, frames / 2) : k_window;
    std::clock_t windowStart = std::clock();
    for (long frame = 1; frame <= frames; ++frame)
    {
        tarn::bench::playLevelFrame(*world, *scene, k_frameMs);

        // Each death once a life: a fallen soldier that stands again may fall again.
        int count = 0, standing = 0;
        Character* const* characters = world->GetAllCharacters(count);
        for (int i = 0; i < count; ++i)
        {
            const Character* soldier = characters[i];
            if (!soldier || soldier == player || soldier->IsUnspawned())
                continue;
            if (soldier->IsAlive())
            {
                ++standing;
                fallen.erase(soldier);
            }
            else if (fallen.insert(soldier).second)
                ++deaths;
        }
        if (frame % window != 0)
            continue;
        const double cpu = static_cast<double>(std::clock() - windowStart) * 1e6 / CLOCKS_PER_SEC / static_cast<double>(window);
        if (frame == window)
        {
            first = cpu;
            residentFirst = residentBytes();
            heapFirst = heapBytes();
        }
        last = cpu;
        int spawns = 0;
        for (const SpawnPoint* point : points)
            spawns += point->GetNumSpawned();
        std::printf("%8ld %9.1f us %8d %8ld %8d %9.1f MB %9.1f MB\n", frame, cpu, standing, deaths, spawns,
                    residentBytes() / 1048576.0, heapBytes() / 1048576.0);
        std::fflush(stdout);
        windowStart = std::clock();
    }
    std::printf("first %ld frames: %.1f us a frame; last %ld: %.1f us (%+.1f %%)\n", window, first, window, last,
                first > 0 ? (last - first) * 100.0 / first : 0.0);
    std::printf("grown between them: resident %+.0f KB, heap %+.0f KB; peak resident %.1f MB\n",
                (residentBytes() - residentFirst) / 1024.0, (heapBytes() - heapFirst) / 1024.0,
                peakResidentBytes() / 1048576.0);
    return 0;
}
