#pragma once
// Soldiers walking on the sample level's floor: the floor and its grid written by the level's
// writers into an application folder, the physical map and the path finder over them, a world
// that hands both to its objects, and 32 characters pacing to and fro along lines of the
// rooms (through the hall, along the gallery and up the vault's ramp onto its platform). The
// floor-following test and the floor-following benchmark share it; the plain reference is
// every triangle of the floor against the vertical line under the point.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/IDevice.h"
#include "engine/core/triangle3d.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ITriangleSelector.h"
#include "engine/video/CNullDriver.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/FileManager.h"
#include "game/characters/Character.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/characters/PhysicalMap.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/FloorWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelFloorWriter.h"
#include "tools/writers/PathGridWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace tarn {
namespace test {
namespace floorwalk {

typedef korin::core::vector3d<float> V3;

// The sample's tile size and its walking step per 33 ms tick (a walk of about 150 units/s).
constexpr int k_tile = 100;
constexpr float k_step = 5.f;
constexpr int k_walkers = 32;
// The floor is cast from this far above the feet, as the objects cast it.
constexpr float k_castHeight = 50.f;

class FloorDevice : public HeadlessDevice
{
public:
    FloorDevice()
    {
        VideoDriver = korin::video::createNullDriver(this);
        if (VideoDriver)
            SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

// Hands the sample's floor and grid to the objects.
class FloorWorld : public World
{
public:
    PathFinding* GetPathFinding() const override { return Paths; }
    PhysicalMap* GetPhysicalMap() const override { return Floors; }
    PathFinding* Paths = nullptr;
    PhysicalMap* Floors = nullptr;
};

// The gameplay state whose world the floor casts ask for the grid's tile edges, as in play.
class FloorGameplay : public Gameplay
{
public:
    World* GetWorld() const override { return Level; }
    World* Level = nullptr;
};

// A soldier pacing along a line: from `a` toward `b` and back.
class Walker : public Character
{
public:
    Walker(World& world, const V3& a, const V3& b, float phase)
        : Character(tarn::test::game::ClassCharacter, nullptr, world), m_a(a), m_b(b), m_t(phase)
    {
        m_position = at(m_t);
    }
    // One tick's step along the line, the height kept.
    void Step()
    {
        const float length = static_cast<float>((m_b - m_a).getLength());
        m_t += m_forward ? k_step / length : -k_step / length;
        if (m_t >= 1.f || m_t <= 0.f)
        {
            m_t = m_t >= 1.f ? 1.f : 0.f;
            m_forward = !m_forward;
        }
        const V3 next = at(m_t);
        m_position.X = next.X;
        m_position.Z = next.Z;
    }
    void StandAt(float y) { m_position.Y = y; }
    void SetFloorResult(const PhysicalMap::CollisionResult& floor) { m_floor = floor; }

private:
    V3 at(float t) const { return m_a + (m_b - m_a) * t; }
    V3 m_a, m_b;
    float m_t;
    bool m_forward = true;
};

// The sample level's constants, which the floor casts and the characters read.
inline std::string walkConstants()
{
    ConstantsWriter constants;
    sample::levelConstants(constants, 0);
    return constants.finish();
}

// The sample's floor and grid in the working folder (which must be the application folder),
// and the map, grids and path finder over them. Constants must be loaded before.
struct SampleFloor
{
    FloorDevice* Device = nullptr;
    std::unique_ptr<PhysicalMap> Map;
    std::vector<std::unique_ptr<PathFindingGrid>> Grids;
    std::unique_ptr<PathFinding> Paths;
    std::vector<korin::core::triangle3d<float>> Triangles;
    FloorWorld Level;

    // False when the files or the map could not be made.
    bool Make(const std::string& folder)
    {
        const LevelLayout layout = sample::levelLayout();
        std::error_code made;
        std::filesystem::create_directories(folder + "/data/3d", made);
        std::ofstream(folder + "/data/3d/sample_floor0.bdae", std::ios::binary)
            << floorScene({levelFloor(layout, k_tile)});
        ResArrayWriter index;
        const int id = index.add("data/3d/sample_floor0.bdae");
        const std::string bytes = index.finish();
        delete FileManager::s_mgr;
        FileManager::s_mgr = new FileManager(bytes.data(), static_cast<int>(bytes.size()));
        Device = new FloorDevice();
        Map = std::make_unique<PhysicalMap>(1, &id, Device->getSceneManager());
        if (Map->GetNumFloors() != 1)
            return false;
        PathGridFile grids;
        grids.grids.push_back(levelGrid(layout, k_tile));
        std::string file = grids.finish();
        BufferStream buffer(0, static_cast<int>(file.size()), file.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        if (!PathFindingGrid::ReadFile(stream, nullptr, "sample_floor0_pf", Grids) || Grids.size() != 1)
            return false;
        PathFindingGrid* raw = Grids[0].get();
        Paths = std::make_unique<PathFinding>(1, &raw, 40, nullptr);
        Level.Paths = Paths.get();
        Level.Floors = Map.get();
        korin::scene::ITriangleSelector* selector = Map->GetFloor(0)->GetNode()->getTriangleSelector();
        Triangles.resize(static_cast<std::size_t>(selector->getTriangleCount()));
        std::int32_t count = 0;
        selector->getTriangles(Triangles.data(), static_cast<std::int32_t>(Triangles.size()), count, nullptr);
        Triangles.resize(static_cast<std::size_t>(count));
        return !Triangles.empty();
    }
    ~SampleFloor()
    {
        Level.Paths = nullptr;
        Level.Floors = nullptr;
        Paths.reset();
        Map.reset();
        if (Device)
            Device->drop();
    }

    // 32 walkers on lines of walkable tiles, standing on the floor: eight across the hall, eight
    // along the gallery before its low wall, eight up the vault's ramp onto the platform and
    // eight across the platform.
    std::vector<std::unique_ptr<Walker>> Walkers()
    {
        std::vector<std::unique_ptr<Walker>> walkers;
        for (int i = 0; i < 8; ++i)
        {
            const float f = static_cast<float>(i);
            const float phase = 0.125f * f;
            // Off the lines of the triangles' edges, where a vertical cast may miss both sides.
            const float hallX = -330.7f + 90 * f, galleryZ = 930.3f + 22 * f, rampX = 228.7f + 20 * f,
                        platformZ = 2130.3f + 28 * f;
            walkers.push_back(std::make_unique<Walker>(Level, V3(hallX, 0, 130), V3(hallX, 0, 680), phase));
            walkers.push_back(std::make_unique<Walker>(Level, V3(-330, 0, galleryZ), V3(330, 0, galleryZ), phase));
            walkers.push_back(std::make_unique<Walker>(Level, V3(rampX, 0, 1720), V3(rampX, 0, 2360), phase));
            walkers.push_back(std::make_unique<Walker>(Level, V3(-150, 0, platformZ), V3(370, 0, platformZ), phase));
        }
        for (auto& walker : walkers)
        {
            // On the highest floor under the start.
            walker->StandAt(1000.f);
            walker->StandAt(Plain(walker->GetPosition()));
            // The object's own floor search (a character may hide it behind its own).
            static_cast<GameObject&>(*walker).InitFloor();
        }
        return walkers;
    }

    // The height of the nearest triangle below the cast start over the feet; the feet's height
    // when nothing lies below.
    float Plain(const V3& feet) const
    {
        const V3 start = feet + V3(0, k_castHeight, 0);
        float nearest = -1.f;
        for (const korin::core::triangle3d<float>& t : Triangles)
        {
            V3 hit;
            if (t.getIntersectionWithLine(start, V3(0, -1, 0), hit) && hit.Y <= start.Y)
            {
                const float d = start.Y - hit.Y;
                if (nearest < 0 || d < nearest)
                    nearest = d;
            }
        }
        return nearest < 0 ? feet.Y : start.Y - nearest;
    }
};

} // namespace floorwalk
} // namespace test
} // namespace tarn
