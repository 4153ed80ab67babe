// The long fight: a stress level of the authoring kit played headless on the null driver for many
// frames as the gameplay state runs a frame (the world's update, its render preparation and the
// scene's draw walk), the soldiers of both teams fighting and the spawners bringing the fallen
// back. The engine's clock moves by the frames and the game's random source starts from a fixed
// seed, so that two runs play the same fight. Every thousand frames it prints the mean
// main-thread CPU of a frame, the soldiers standing and those in sight of an enemy, the deaths
// and spawns so far, the path requests and awareness records lent in the window, the resident
// memory and the heap in use; at the end the first and last thousand frames' cost, the memory
// grown between them and the peak resident size. Not a timed test: a measurement to read.
//
// usage: stress_long_fight [ROOMS SOLDIERS FRAMES]   (64 16 20000 unless given)

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/game/CountArgument.h"
#include "bench/game/StressFight.h"
#include "tools/writers/StressLevelWriter.h"

namespace
{

constexpr long k_window = 1000;

const char* const k_usage = "usage: stress_long_fight [ROOMS SOLDIERS FRAMES]   (64 16 20000 unless given)\n";

double peakResidentBytes()
{
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<double>(usage.ru_maxrss) * 1024.0 : 0;
}

} // namespace

using tarn::bench::parseCount;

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

    tarn::bench::LongFight fight(static_cast<int>(rooms), static_cast<int>(soldiers));
    if (!fight.error().empty())
    {
        std::fprintf(stderr, "stress_long_fight: %s\n", fight.error().c_str());
        return 1;
    }
    std::printf("stress level: %ld rooms, %ld soldiers, %d spawners; loaded in %.0f ms (wall)\n", rooms, soldiers,
                fight.spawners(), fight.loadMs());
    std::printf("%8s %12s %8s %8s %8s %8s %8s %10s %8s %12s %12s\n", "frames", "CPU/frame", "standing", "in sight",
                "deaths", "spawns", "paths", "path nodes", "lent", "resident", "heap");
    const long window = frames < 2 * k_window ? std::max(1L, frames / 2) : k_window;
    tarn::bench::FightWindow first, last;
    for (long played = 0; played < frames; played += last.frames)
    {
        last = fight.play(std::min(window, frames - played));
        if (played == 0)
            first = last;
        std::printf("%8ld %9.1f us %8d %8d %8ld %8d %8ld %10ld %8ld %9.1f MB %9.1f MB\n", played + last.frames, last.cpuUs,
                    last.standing, last.inSight, last.deaths, last.spawns, last.paths, last.pathNodes, last.recordsLent,
                    last.resident / 1048576.0, last.heap / 1048576.0);
        std::fflush(stdout);
    }
    std::printf("first %ld frames: %.1f us a frame; last %ld: %.1f us (%+.1f %%)\n", first.frames, first.cpuUs, last.frames,
                last.cpuUs, first.cpuUs > 0 ? (last.cpuUs - first.cpuUs) * 100.0 / first.cpuUs : 0.0);
    std::printf("grown between them: resident %+.0f KB, heap %+.0f KB; peak resident %.1f MB\n",
                (last.resident - first.resident) / 1024.0, (last.heap - first.heap) / 1024.0,
                peakResidentBytes() / 1048576.0);
    return 0;
}
