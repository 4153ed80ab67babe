// The world's services that run synchronously during play: saving the checkpoint file (a
// section start of a player with eight weapon slots) against writing the same bytes with the
// same plain system calls a whole-file replace makes (a stale temporary removed, open, write,
// flush to disk, close, rename); choosing a spawn point among 64 with 32 characters in the
// match against a plain loop computing the same scores and rolling the same weighted choice.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/objects/SpawnPointMP.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"

using namespace tarn::test;

namespace {

constexpr int k_slots = 8;
constexpr int k_ammoTypes = 12;
constexpr int k_points = 64;
constexpr int k_characters = 32;

// Constants, and a working folder whose "data/" takes the checkpoint file.
bool prepare()
{
    static bool ready = [] {
        ConstantsWriter constants;
        constants.set(1, 1, k_ammoTypes);
        constants.set(25, 1, 1);
        constants.set(25, 2, 2);
        constants.set(66, 0, 0);
        constants.set(44, 7, 90000);
        constants.set(44, 8, 300);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        static char folder[] = "/tmp/tarn_world_services_bench_XXXXXX";
        if (!mkdtemp(folder) || chdir(folder) != 0 || mkdir("data", 0755) != 0)
            return false;
        // The folder goes with the program.
        std::atexit([] {
            std::remove(World::GetCheckPointFile());
            std::remove((std::string(World::GetCheckPointFile()) + ".plain").c_str());
            rmdir("data");
            if (chdir("/") == 0)
                rmdir(folder);
        });
        return true;
    }();
    return ready;
}

class Soldier : public Character
{
public:
    Soldier() { m_health = 100.f; }
    int GetWeaponSlotCount() const override { return k_slots; }
    int GetAvailableWeaponCount() const override { return 5; }
    int GetCurrentWeaponSlot() const override { return 2; }
    int GetSlotRounds(int slot) const override { return 10 + slot; }
    bool IsWeaponSlotUnlocked(int slot) const override { return slot < 5; }
    bool IsSlotRocketLauncher(int slot) const override { return slot == 4; }
    int GetSlotAmmoType(int slot) const override { return slot; }
    int GetAmmo(int type) const override { return 20 * type; }
    int GetTeam() const override { return Team; }
    bool IsVisible() const override { return true; }
    int Team = 1;
};

class BenchWorld : public World
{
public:
    Character* GetMainCharacter() const override { return Player; }
    Character* const* GetAllCharacters(int& count) const override
    {
        count = static_cast<int>(Characters.size());
        return Characters.data();
    }
    Character* Player = nullptr;
    std::vector<Character*> Characters;
};

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A world whose player is a soldier, saving at once.
struct Saver
{
    Saver()
    {
        world.Player = &player;
        world.SetSaveCheckPointCoolDown(-1);
    }
    Soldier player;
    BenchWorld world;
};

void BM_SaveCheckPointFile(benchmark::State& state)
{
    if (!prepare())
    {
        state.SkipWithError("no working folder");
        return;
    }
    Saver saver;
    for (auto _ : state)
        benchmark::DoNotOptimize(saver.world.SaveCheckPointFile(true, nullptr, false));
}
BENCHMARK(BM_SaveCheckPointFile);

void BM_PlainWriteRename(benchmark::State& state)
{
    if (!prepare())
    {
        state.SkipWithError("no working folder");
        return;
    }
    Saver saver;
    saver.world.SaveCheckPointFile(true, nullptr, false);
    const std::string bytes = readFile(World::GetCheckPointFile());
    const std::string path = World::GetCheckPointFile();
    const std::string temp = path + ".plain";
    // The save flushes the new file to the disk before the rename, so that a crash never finds
    // the checkpoint empty; the flush costs far more than the writing, so a reference without it
    // measured the disk, not the save. Both sides now make the same calls on the same folder.
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(unlink(temp.c_str()));
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        benchmark::DoNotOptimize(fsync(fd));
        close(fd);
        benchmark::DoNotOptimize(std::rename(temp.c_str(), path.c_str()));
    }
}
BENCHMARK(BM_PlainWriteRename);

// 64 points on an 8 × 8 grid 400 apart, 32 characters of two teams scattered over it.
struct Match
{
    Match()
    {
        GameSettings::GetInstance()->Multiplayer().SetMatchType(1);
        for (int i = 0; i < k_points; ++i)
        {
            points.push_back(std::make_unique<SpawnPointMP>());
            points.back()->SetPosition(korin::core::vector3d<float>(400.f * (i % 8), 0.f, 400.f * (i / 8)));
            points.back()->m_team = 0;
            world.MP_AddSpawnPoint(points.back().get());
        }
        std::srand(7);
        for (int i = 0; i < k_characters; ++i)
        {
            soldiers.push_back(std::make_unique<Soldier>());
            soldiers.back()->Team = i % 2;
            soldiers.back()->SetPosition(
                korin::core::vector3d<float>(float(std::rand() % 3200), 0.f, float(std::rand() % 3200)));
            world.Characters.push_back(soldiers.back().get());
        }
        chooser.Team = 1;
    }
    BenchWorld world;
    std::vector<std::unique_ptr<SpawnPointMP>> points;
    std::vector<std::unique_ptr<Soldier>> soldiers;
    Soldier chooser;
};

void BM_GetRandomSpawnPoint(benchmark::State& state)
{
    prepare();
    Match match;
    std::srand(11);
    for (auto _ : state)
    {
        match.chooser.m_lastSpawnPoint = nullptr;
        benchmark::DoNotOptimize(match.world.MP_GetRandomSpawnPoint(&match.chooser, true));
    }
}
BENCHMARK(BM_GetRandomSpawnPoint);

// The same scores (team mode, relaxed) and the same weighted roll, over plain arrays.
void BM_PlainSpawnScores(benchmark::State& state)
{
    prepare();
    Match match;
    std::vector<float> px, py, pz, cx, cy, cz;
    std::vector<int> team;
    for (const auto& point : match.points)
    {
        px.push_back(point->GetPosition().X);
        py.push_back(point->GetPosition().Y);
        pz.push_back(point->GetPosition().Z);
    }
    for (const auto& soldier : match.soldiers)
    {
        cx.push_back(soldier->GetPosition().X);
        cy.push_back(soldier->GetPosition().Y);
        cz.push_back(soldier->GetPosition().Z);
        team.push_back(soldier->Team);
    }
    double score[k_points];
    std::srand(11);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int p = 0; p < k_points; ++p)
        {
            double s = 0.0;
            for (int c = 0; c < k_characters; ++c)
            {
                const double dx = cx[c] - px[p];
                const double dy = cy[c] - py[p];
                const double dz = cz[c] - pz[p];
                double d2 = dx * dx + dy * dy + dz * dz;
                d2 = d2 > 4e8 ? 4e8 : (d2 < 1.0 ? 1.0 : d2);
                if (team[c] == 1)
                    s += d2 > 250000.0 ? 1.0 / d2 : (d2 < 10000.0 ? 0.0 : -1.0 / d2);
                else
                    s -= 1.0 / d2;
            }
            score[p] = s;
            sum += s;
        }
        const double mean = sum / k_points;
        double least = 0.0, kept = 0.0;
        int keptCount = 0;
        for (double s : score)
            if (s >= mean)
            {
                least = keptCount++ == 0 ? s : (s < least ? s : least);
                kept += s;
            }
        const double spread = kept - least * keptCount;
        const double roll = (std::rand() % 100) / 100.0;
        double running = 0.0;
        int chosen = 0;
        for (int p = 0; p < k_points; ++p)
            if (score[p] >= mean && (running += (score[p] - least) / spread) > roll)
            {
                chosen = p;
                break;
            }
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(BM_PlainSpawnScores);

} // namespace

BENCHMARK_MAIN();
