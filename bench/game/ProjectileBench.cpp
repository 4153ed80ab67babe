// Grenades and rockets in flight on the sample level's rooms: 64 grenades and 16 rockets
// updated every 33 ms tick (their motion and their ray tests through the world's rooms and
// doorways), against the same motion with each step tested by a plain segment–triangle loop
// over a flat list of every room triangle. A grenade that comes to rest and a rocket that hits
// or flies out are launched again from where they started. Both report the rays per tick.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/core/triangle3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ITriangleSelector.h"
#include "game/app/Constants.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/Grenade.h"
#include "game/objects/Rocket.h"
#include "game/objects/Structs.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/GrenadeModel.h"
#include "tools/writers/LevelFolderWriter.h"
#include "bench/game/SampleRoomTriangles.h"

using korin::core::triangle3d;
using korin::core::vector3d;

namespace {

constexpr int k_grenades = 64;
constexpr int k_rockets = 16;
// Given to Update() as whole milliseconds; the plain loop turns the same value into 0.033 seconds.
constexpr int k_tickMs = 33;
constexpr float k_pi = 3.14159265358979f;
// A grenade is launched again once it rests or has flown this far.
constexpr float k_grenadeFlight = 3000.f;

// Where a projectile starts and how it leaves, drawn once for both benchmarks.
struct Launch
{
    // Used by the room-based flight only; the plain loop tests every triangle wherever the
    // projectile is.
    SceneRoom* room = nullptr;
    vector3d<float> from;
    vector3d<float> velocity;
};

// The base is constructed first, so Error is settled before launches are drawn and objects
// created. When it is set the lists stay empty, so a benchmark must check it before it indexes
// them.
struct Sample : bench::SampleRooms
{
    Sample()
    {
        if (!Error.empty())
            return;
        World& world = *Harness.GetWorld();

        // The fixed seed gives one build the same launches on each run. Adding or moving a draw
        // changes the launches that come after it.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        const auto launch = [&](float speed, float rise) {
            Launch l;
            l.room = RandomRoom(random);
            l.from = RandomPointIn(*l.room, 120.f, random);
            const float a = unit(random) * 2.f * k_pi;
            // The rise is set against a horizontal direction of length 1, then the sum is scaled
            // to the speed. With rise 0.6 the length before scaling is √1.36 ≈ 1.17, so a speed of
            // 400 splits into about 206 along Y and 343 across.
            l.velocity = vector3d<float>(std::cos(a), rise, std::sin(a)).normalize() * speed;
            return l;
        };
        for (int i = 0; i < k_grenades; ++i)
            GrenadeLaunches.push_back(launch(400.f + 400.f * unit(random), 0.6f));
        for (int i = 0; i < k_rockets; ++i)
            RocketLaunches.push_back(launch(static_cast<float>(tarn::test::grenade::RocketSpeed), 0.f));

        // The shooter of the rockets: a plain object of the level (not a character, so that every
        // rocket collides from its start, as the plain loop does).
        Shooter = new GameObject(tarn::test::game::ClassGameObject, nullptr, world);
        world.GetGameObjectManager()->Add(Shooter);
        for (int i = 0; i < k_grenades; ++i)
        {
            Structs::Grenade record;
            record.classId = tarn::test::game::ClassGrenade;
            record.size = tarn::test::grenade::Size;
            record.fuseTime = tarn::test::grenade::FuseMs;
            record.gravity = tarn::test::grenade::Gravity;
            record.restSpeed = tarn::test::grenade::RestSpeed;
            Grenade* g = new Grenade(tarn::test::game::ClassGrenade, nullptr, world);
            g->Load(record);
            world.GetGameObjectManager()->Add(g);
            Grenades.push_back(g);
        }
        for (int i = 0; i < k_rockets; ++i)
        {
            Structs::Rocket record;
            record.classId = tarn::test::game::ClassRocket;
            record.speed = tarn::test::grenade::RocketSpeed;
            Rocket* r = new Rocket(tarn::test::game::ClassRocket, nullptr, world);
            r->Load(record);
            world.GetGameObjectManager()->Add(r);
            Rockets.push_back(r);
        }
        // The launches come last: the helpers index the filled lists, and fireRocket() also passes
        // Shooter.
        for (int i = 0; i < k_grenades; ++i)
            throwGrenade(i);
        for (int i = 0; i < k_rockets; ++i)
            fireRocket(i);
    }

    // Sends grenade i off from its own launch again, reusing the object. Position and room are set
    // together before the throw, since the room left from the last flight need not hold the launch
    // point.
    void throwGrenade(int i)
    {
        const Launch& l = GrenadeLaunches[static_cast<std::size_t>(i)];
        Grenade* g = Grenades[static_cast<std::size_t>(i)];
        g->SetPosition(l.from);
        g->SetRoom(l.room);
        g->Throw(nullptr, l.velocity, 0);
    }

    // Sends rocket i off again with the shared Shooter. The respawn, where needed, comes first, so
    // that position, room and throw apply to a spawned rocket.
    void fireRocket(int i)
    {
        const Launch& l = RocketLaunches[static_cast<std::size_t>(i)];
        Rocket* r = Rockets[static_cast<std::size_t>(i)];
        // Only a rocket that flew out went back to the pool; one that hit flies again as it is.
        if (r->IsUnspawned())
            r->Respawn();
        r->SetPosition(l.from);
        r->SetRoom(l.room);
        r->Throw(Shooter, l.velocity);
    }

    // Built on the first call and shared by both benchmarks. The object is never deleted, so the
    // level and its projectiles last until the process ends.
    static Sample& get()
    {
        static Sample* sample = new Sample();
        return *sample;
    }

    std::vector<Launch> GrenadeLaunches;
    std::vector<Launch> RocketLaunches;
    // The world owns the objects.
    std::vector<Grenade*> Grenades;
    std::vector<Rocket*> Rockets;
    GameObject* Shooter = nullptr;
};

// The nearest triangle the segment meets: its fraction, or −1.
float nearest(const std::vector<triangle3d<float>>& triangles, const vector3d<float>& start, const vector3d<float>& ray,
              const triangle3d<float>*& hit)
{
    // A negative value stands for no hit so far, which is also the answer when the list is empty.
    float best = -1.f;
    hit = nullptr;
    for (const triangle3d<float>& t : triangles)
    {
        const float f = bench::segmentMeetsTriangle(t, start, ray);
        // Fractions of 0 or less do not count, and the first accepted one replaces the −1.
        // Fractions 0.7, −1 and 0.3 leave best at 0.7, 0.7 and 0.3. On a tie the earlier triangle
        // stays.
        if (f > 0.f && (best < 0.f || f < best))
        {
            best = f;
            // Points into the caller's list, so it holds only while that list is unchanged.
            hit = &t;
        }
    }
    return best;
}

// One iteration is one tick of all projectiles. Nothing is reset on entry: when the framework
// calls this again with another iteration count, the objects fly on from where the last call left
// them.
void BM_ProjectilesThroughRooms(benchmark::State& state)
{
    Sample& sample = Sample::get();
    if (!sample.Error.empty())
    {
        state.SkipWithError(sample.Error.c_str());
        return;
    }
    long long relaunches = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < k_grenades; ++i)
        {
            Grenade* g = sample.Grenades[static_cast<std::size_t>(i)];
            g->Update(k_tickMs);
            // Checked after the update, so a flight that ends in this tick is replaced before the
            // next one and the load stays at 64 grenades.
            if (g->IsAtRest() || g->GetTravelled() > k_grenadeFlight)
            {
                sample.throwGrenade(i);
                ++relaunches;
            }
        }
        for (int i = 0; i < k_rockets; ++i)
        {
            Rocket* r = sample.Rockets[static_cast<std::size_t>(i)];
            r->Update(k_tickMs);
            if (r->HasHit() || r->IsUnspawned())
            {
                sample.fireRocket(i);
                ++relaunches;
            }
        }
    }
    // Worked out from the constants, not counted in the loop: 64 + 16 = 80.
    state.counters["rays"] = k_grenades + k_rockets;
    // Divided by the iterations when reported: 120 relaunches in 1,000 ticks show as 0.12.
    state.counters["relaunches"] = benchmark::Counter(static_cast<double>(relaunches), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProjectilesThroughRooms)->Unit(benchmark::kMicrosecond);

// Flies plain copies of the launches and leaves the game objects alone. The flights are local, so
// each call begins at the launch points.
void BM_ProjectilesFlatTriangles(benchmark::State& state)
{
    Sample& sample = Sample::get();
    if (!sample.Error.empty())
    {
        state.SkipWithError(sample.Error.c_str());
        return;
    }
    struct Flight
    {
        vector3d<float> position, velocity;
        float travelled = 0.f;
        bool atRest = false;
    };
    // The members' defaults give zero travel and no rest, so assigning the result wipes the whole
    // previous flight.
    const auto start = [](const Launch& l) {
        Flight f;
        f.position = l.from;
        f.velocity = l.velocity;
        return f;
    };
    std::vector<Flight> grenades, rockets;
    for (const Launch& l : sample.GrenadeLaunches)
        grenades.push_back(start(l));
    for (const Launch& l : sample.RocketLaunches)
        rockets.push_back(start(l));
    const float radius = static_cast<float>(tarn::test::grenade::Size) * 0.5f;
    const float gravity = static_cast<float>(tarn::test::grenade::Gravity);
    const float rest = static_cast<float>(tarn::test::grenade::RestSpeed);
    const float t = static_cast<float>(k_tickMs) * 0.001f;
    long long relaunches = 0;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < grenades.size(); ++i)
        {
            Flight& f = grenades[i];
            // Gravity goes in before the step is computed, so the step already uses the new
            // velocity.
            f.velocity.Y += gravity * t;
            const vector3d<float> step = f.velocity * t;
            const vector3d<float> from = f.position;
            // Takes the full step for now; a hit overwrites it, starting from the position kept in
            // from.
            f.position += step;
            const float length = step.getLength();
            f.travelled += length;
            // Without a step there is no direction to test, and radius / length would divide by
            // zero.
            if (length > 0.f)
            {
                // Lengthens the step by the radius, so the grenade's surface and not its centre is
                // tested. A step of 20 with radius 5 gives a ray of 25.
                const vector3d<float> ray = step + step * (radius / length);
                const triangle3d<float>* hit = nullptr;
                const float along = nearest(sample.Triangles, from, ray, hit);
                if (along > 0.f)
                {
                    vector3d<float> n = (hit->pointB - hit->pointA).crossProduct(hit->pointC - hit->pointA);
                    n.normalize();
                    // The cross product's side depends on the order of the corners. Turning it
                    // against the ray makes the bounce work from either side of a triangle.
                    if (n.dotProduct(ray) > 0.f)
                        n = -n;
                    // The fraction belongs to the lengthened ray, so it must scale ray and not
                    // step. The centre then stands one radius off the surface.
                    f.position = from + ray * along + n * radius;
                    // Mirrors the velocity at the surface and halves it. With n = (0, 1, 0) and
                    // velocity (10, −20, 0) the bracket is (−10, −20, 0) and the result (5, 10,
                    // 0).
                    f.velocity = (n * (2.f * n.dotProduct(f.velocity)) - f.velocity) * -0.5f;
                    // Compares the speed after the halving, so rest is only ever reached through a
                    // bounce.
                    f.atRest = f.velocity.getLength() < rest;
                }
            }
            if (f.atRest || f.travelled > k_grenadeFlight)
            {
                f = start(sample.GrenadeLaunches[i]);
                ++relaunches;
            }
        }
        for (std::size_t i = 0; i < rockets.size(); ++i)
        {
            Flight& f = rockets[i];
            const vector3d<float> step = f.velocity * t;
            const triangle3d<float>* hit = nullptr;
            // Must run before the position moves, as the segment starts at the old one. A rocket
            // is tested as a point: its ray is the bare step.
            const float along = nearest(sample.Triangles, f.position, step, hit);
            f.position += step;
            f.travelled += step.getLength();
            if (along > 0.f || f.travelled > Rocket::k_maxTravel)
            {
                f = start(sample.RocketLaunches[i]);
                ++relaunches;
            }
        }
        // Makes the grenades' storage count as used, so the optimizer keeps the work that fills
        // it.
        benchmark::DoNotOptimize(grenades.data());
    }
    state.counters["rays"] = k_grenades + k_rockets;
    state.counters["relaunches"] = benchmark::Counter(static_cast<double>(relaunches), benchmark::Counter::kAvgIterations);
    // The length of the list that each ray is tested against.
    state.counters["triangles"] = static_cast<double>(sample.Triangles.size());
}
BENCHMARK(BM_ProjectilesFlatTriangles)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
