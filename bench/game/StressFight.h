#pragma once
// The fight of a stress level as the stress benchmarks watch it: the soldiers standing, and the
// long fight (a stress level loaded on the null driver and played frame after frame on the frame
// clock from a fixed seed, so that every run plays the same fight), measured a window of frames
// at a time. `stress_long_fight` prints its windows; `bench_stress_frame` reads the first and the
// last of the same fight.

#include <time.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/game/LevelFrame.h"
#include "bench/game/ProcessMemory.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/Character.h"
#include "game/characters/PathFinding.h"
#include "game/objects/SpawnPoint.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/World.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/StressLevelWriter.h"

namespace tarn::bench
{

constexpr int k_fightFrameMs = 33;

// The calling thread's CPU time in µs: on Mesa the pixels are drawn by llvmpipe's own threads,
// and a frame's figure is the main thread's work alone.
inline double threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The soldiers standing: every character in play but the player (the stress level's all come
// from its spawners).
inline int standingSoldiers(World& world)
{
    int count = 0, standing = 0;
    Character* const* characters = world.GetAllCharacters(count);
    const Character* player = world.GetMainCharacter();
    for (int i = 0; i < count; ++i)
        if (const Character* soldier = characters[i];
            soldier && soldier != player && !soldier->IsUnspawned() && soldier->IsAlive())
            ++standing;
    return standing;
}

// The stress level's spawners, which bring in all its soldiers; those the level lacks are left out.
inline std::vector<const SpawnPoint*> stressSpawners(World& world, int soldiers)
{
    std::vector<const SpawnPoint*> points;
    for (int k = 0; k < tarn::test::stress::spawnerCount(soldiers); ++k)
    {
        int count = 0;
        const std::string name = tarn::test::stress::spawnerName(k);
        if (const auto* point =
                dynamic_cast<const SpawnPoint*>(world.GetGameObjectByName(nullptr, count, name.c_str())))
            points.push_back(point);
    }
    return points;
}

// What a window of frames of the fight did and cost.
struct FightWindow
{
    long frames = 0;
    // Main-thread CPU a frame (µs).
    double cpuUs = 0;
    // At the window's end: soldiers standing, and of them those that see an enemy (their
    // awareness record holds a visible one) or shoot at one.
    int standing = 0;
    int inSight = 0;
    // Since the fight began: deaths (once a life) and soldiers the spawners brought.
    long deaths = 0;
    int spawns = 0;
    // In the window: the path finder's requests and the nodes they looked at, and the awareness
    // records the world lent to a new owner.
    long paths = 0;
    long pathNodes = 0;
    long recordsLent = 0;
    // At the window's end: resident memory and the heap in use (bytes).
    double resident = 0, heap = 0;
};

class LongFight
{
public:
    LongFight(int rooms, int soldiers)
        : m_content(tarn::test::stress::stressLevel(rooms, soldiers)), m_folder(true, options(m_content))
    {
        if (m_folder.path.empty())
        {
            m_error = "the level folder cannot be written";
            return;
        }
        m_harness = std::make_unique<LevelLoadHarness>(m_folder.path.c_str());
        const auto start = std::chrono::steady_clock::now();
        if (!m_harness->IsReady() || !m_harness->Load(m_folder.level.worldId) || !m_harness->GetWorld())
        {
            m_error = "the level does not load: " + m_harness->GetError();
            return;
        }
        m_loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        m_world = m_harness->GetWorld();
        m_world->Start();
        seedFight();
        m_points = stressSpawners(*m_world, soldiers);
    }
    ~LongFight()
    {
        // The world goes while the frame clock still stands.
        m_harness.reset();
    }
    LongFight(const LongFight&) = delete;
    LongFight& operator=(const LongFight&) = delete;

    const std::string& error() const { return m_error; }
    // The load's wall time (ms).
    double loadMs() const { return m_loadMs; }
    int spawners() const { return static_cast<int>(m_points.size()); }

    // Plays `frames` frames and says what they did and cost.
    FightWindow play(long frames)
    {
        FightWindow window;
        window.frames = frames;
        if (!m_world)
            return window;
        PathFinding::ResetDebugStats();
        CustomSceneManager& scene = *m_harness->GetSceneManager();
        const double start = threadCpuUs();
        for (long frame = 0; frame < frames; ++frame)
        {
            playFightFrame(m_clock, *m_world, scene, k_fightFrameMs);
            // Outside the frame's work, but inside its time: a few comparisons of 40 characters.
            noteFrame(window);
        }
        window.cpuUs = frames > 0 ? (threadCpuUs() - start) / static_cast<double>(frames) : 0;
        window.paths = PathFinding::GetNumPathRequests();
        window.pathNodes = PathFinding::GetNumInvestigatedNodes();
        window.deaths = m_deaths;
        for (const SpawnPoint* point : m_points)
            window.spawns += point->GetNumSpawned();
        window.standing = standingSoldiers(*m_world);
        window.inSight = inSight();
        window.resident = residentBytes();
        window.heap = heapBytes();
        return window;
    }

private:
    static tarn::test::LevelFolderOptions options(const tarn::test::sample::LevelContent& content)
    {
        tarn::test::LevelFolderOptions options;
        options.content = &content;
        return options;
    }

    // Deaths once a life (a fallen soldier that stands again may fall again) and the records lent.
    void noteFrame(FightWindow& window)
    {
        int count = 0;
        Character* const* characters = m_world->GetAllCharacters(count);
        const Character* player = m_world->GetMainCharacter();
        for (int i = 0; i < count; ++i)
        {
            const Character* soldier = characters[i];
            if (!soldier || soldier == player || soldier->IsUnspawned())
                continue;
            if (soldier->IsAlive())
                m_fallen.erase(soldier);
            else if (m_fallen.insert(soldier).second)
                ++m_deaths;
        }
        if (AwarenessManager* awareness = m_world->GetAwarenessManager())
            for (int slot = 0; slot < AwarenessManager::k_numInfos; ++slot)
            {
                const Character* owner = awareness->GetAwarenessInfo(slot)->m_owner;
                if (owner && owner != m_owners[slot])
                    ++window.recordsLent;
                m_owners[slot] = owner;
            }
    }

    int inSight() const
    {
        int count = 0, seeing = 0;
        Character* const* characters = m_world->GetAllCharacters(count);
        const Character* player = m_world->GetMainCharacter();
        for (int i = 0; i < count; ++i)
        {
            const Character* soldier = characters[i];
            if (!soldier || soldier == player || soldier->IsUnspawned() || !soldier->IsAlive())
                continue;
            const AwarenessInfo* record = soldier->m_awarenessInfo;
            if (soldier->m_shootTarget || (record && record->m_owner == soldier && record->m_visibleCount > 0))
                ++seeing;
        }
        return seeing;
    }

    // First: the engine's clock is the frames' from before the level's device is made.
    FrameClock m_clock;
    tarn::test::sample::LevelContent m_content;
    tarn::test::LevelFolderOnDisk m_folder;
    std::unique_ptr<LevelLoadHarness> m_harness;
    World* m_world = nullptr;
    std::vector<const SpawnPoint*> m_points;
    std::set<const Character*> m_fallen;
    long m_deaths = 0;
    const Character* m_owners[AwarenessManager::k_numInfos] = {};
    double m_loadMs = 0;
    std::string m_error;
};

} // namespace tarn::bench
