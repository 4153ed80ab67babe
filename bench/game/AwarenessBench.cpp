// The awareness frame on the sample level's rooms: the manager's Update with eight records
// whose owners face 24 moving enemies (one non-player evaluation per frame, the retest timers
// and movement gates, the world's ray casts through rooms and doorways), against a plain loop
// that casts the same visibility rays every frame (each owner to the belly, then to the head
// when the belly is hidden, of each of its enemies) at every triangle of the rooms. Both report
// the rays cast per frame as a counter.

#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ITriangleSelector.h"
#include "game/app/Constants.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tools/writers/LevelFolderWriter.h"
#include "bench/game/SampleRoomTriangles.h"

using korin::core::triangle3d;
using korin::core::vector3d;

namespace {

constexpr int k_owners = AwarenessManager::k_numInfos;
constexpr int k_enemies = AwarenessInfo::k_maxActiveEnemies;
constexpr int k_frameMs = 33;
constexpr float k_pi = 3.14159265358979f;
// The belly stands this high above the floor, the head this much above the belly.
constexpr float k_bellyHeight = 100.f;
constexpr float k_headAbove = 60.f;

long long g_rays = 0;

// A soldier that patrols back and forth along a line and counts the rays it casts. The first
// owner stands for the player (its record is slot 0, tested every 100 ms).
class Patrol : public Character
{
public:
    Patrol(World& world, std::int32_t side, bool player) : Character(1, nullptr, world), m_player(player)
    {
        m_teamMask = static_cast<std::uint32_t>(side);
        m_flags = m_initialFlags = static_cast<std::uint32_t>(GetConstant(19, 23));
        m_health = 100.f;
        m_visibilityHalfAngle = k_pi / 3.f;
        m_visibilityDistanceSquared = -1.f;
        m_alertVisibilityDistanceSquared = -1.f;
    }
    bool IsMainCharacter() const override { return m_player; }
    bool IsHuman() const override { return true; }
    vector3d<float> GetHeadPosition() const override { return m_position + vector3d<float>(0.f, k_headAbove, 0.f); }
    bool TestLineOfSight(GameObject* target, const vector3d<float>& v, const vector3d<float>& from,
                         PhysicalMap::CollisionResult& result) override
    {
        ++g_rays;
        return Character::TestLineOfSight(target, v, from, result);
    }
    // Where the patrol is at time t (ms): `amplitude` either side of its base, one way in
    // `periodMs`.
    void Walk(int t, int clock)
    {
        const float s = std::sin(2.f * k_pi * static_cast<float>(t) / static_cast<float>(Period));
        m_previousPosition = m_position;
        m_position = Base + Direction * (Amplitude * s);
        m_rotation.Y = Yaw;
        SetLastUpdateTime(clock);
    }
    void CountDown(int dt) { m_awarenessTimer = m_awarenessTimer < INT_MIN + dt ? INT_MIN : m_awarenessTimer - dt; }

    vector3d<float> Base;
    vector3d<float> Direction;
    float Amplitude = 0.f;
    float Yaw = 0.f;
    int Period = 4000;

private:
    bool m_player;
};

// The sample level loaded once on the null driver, the patrols added to its world.
struct Sample : bench::SampleRooms
{
    Sample()
    {
        if (!Error.empty())
            return;
        World& world = *Harness.GetWorld();

        // Owners on the player's side, enemies on the other, in random rooms, walking along
        // random lines at a soldier's pace.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        const auto place = [&](Patrol& p) {
            SceneRoom* room = RandomRoom(random);
            p.Base = RandomPointIn(*room, 10.f + k_bellyHeight, random);
            const float a = unit(random) * 2.f * k_pi;
            p.Direction = vector3d<float>(std::cos(a), 0.f, std::sin(a));
            p.Amplitude = 100.f;
            p.Yaw = unit(random) * 2.f * k_pi;
            p.Period = 2000 + static_cast<int>(unit(random) * 2000.f);
            p.SetRoom(room);
            world.GetGameObjectManager()->Add(&p);
        };
        for (int i = 0; i < k_owners; ++i)
        {
            Owners.push_back(new Patrol(world, GetConstant(13, 1), i == 0));
            place(*Owners.back());
        }
        for (int i = 0; i < k_enemies; ++i)
        {
            Enemies.push_back(new Patrol(world, GetConstant(13, 0), false));
            place(*Enemies.back());
        }
        world.CacheCharacters();
        Awareness = new AwarenessManager(world);
        // The player stand-in holds slot 0; the others ask as the soldiers' update does.
        Awareness->ClearInfos();
        Awareness->GetAwarenessInfo(0)->m_owner = Owners[0];
        Owners[0]->m_awarenessInfo = Awareness->GetAwarenessInfo(0);
        for (int i = 1; i < k_owners; ++i)
            Awareness->GetAwarenessInfo(Owners[static_cast<std::size_t>(i)]);
    }
    ~Sample() { delete Awareness; }

    // Every patrol a frame further.
    void Step()
    {
        Time += k_frameMs;
        const int clock = Harness.GetWorld()->GetWorldClock();
        for (Patrol* p : Owners)
        {
            p->Walk(Time, clock);
            p->CountDown(k_frameMs);
        }
        for (Patrol* p : Enemies)
            p->Walk(Time, clock);
    }

    static Sample& get()
    {
        static Sample* sample = new Sample();
        return *sample;
    }

    // The world owns the patrols.
    std::vector<Patrol*> Owners;
    std::vector<Patrol*> Enemies;
    AwarenessManager* Awareness = nullptr;
    int Time = 0;
};

// Whether a triangle lies on the open segment from `start` along `ray`.
bool crosses(const triangle3d<float>& t, const vector3d<float>& start, const vector3d<float>& ray)
{
    return bench::segmentMeetsTriangle(t, start, ray) > 0.f;
}

bool blocked(const std::vector<triangle3d<float>>& triangles, const vector3d<float>& start, const vector3d<float>& ray)
{
    bool hit = false;
    // Every triangle is tested, as a cast that keeps the nearest hit must.
    for (const triangle3d<float>& t : triangles)
        hit = crosses(t, start, ray) || hit;
    return hit;
}

void BM_AwarenessUpdate(benchmark::State& state)
{
    Sample& sample = Sample::get();
    if (!sample.Error.empty())
    {
        state.SkipWithError(sample.Error.c_str());
        return;
    }
    // Past the first evaluations, when every owner has listed its enemies.
    for (int i = 0; i < 60; ++i)
    {
        sample.Step();
        sample.Awareness->Update(k_frameMs);
    }
    g_rays = 0;
    for (auto _ : state)
    {
        sample.Step();
        sample.Awareness->Update(k_frameMs);
    }
    int actives = 0;
    for (int i = 0; i < k_owners; ++i)
        for (Character* e : sample.Awareness->GetAwarenessInfo(i)->m_activeEnemies)
            actives += e ? 1 : 0;
    state.counters["rays"] = benchmark::Counter(static_cast<double>(g_rays), benchmark::Counter::kAvgIterations);
    state.counters["actives"] = actives;
}
BENCHMARK(BM_AwarenessUpdate)->Unit(benchmark::kMicrosecond);

void BM_EveryRayEveryTriangle(benchmark::State& state)
{
    Sample& sample = Sample::get();
    if (!sample.Error.empty())
    {
        state.SkipWithError(sample.Error.c_str());
        return;
    }
    long long rays = 0;
    int seen = 0;
    for (auto _ : state)
    {
        sample.Step();
        seen = 0;
        for (const Patrol* owner : sample.Owners)
        {
            const vector3d<float> eye = owner->GetHeadPosition();
            for (const Patrol* enemy : sample.Enemies)
            {
                ++rays;
                if (!blocked(sample.Triangles, eye, enemy->GetBellyPosition() - eye))
                {
                    ++seen;
                    continue;
                }
                ++rays;
                seen += blocked(sample.Triangles, eye, enemy->GetHeadPosition() - eye) ? 0 : 1;
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    state.counters["rays"] = benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kAvgIterations);
    state.counters["seen"] = seen;
    state.counters["triangles"] = static_cast<double>(sample.Triangles.size());
}
BENCHMARK(BM_EveryRayEveryTriangle)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
