// The level's room geometry queries: the nearest hit of 1,000 segments of random direction
// and length against a 20,000-triangle batch segment group, through the room-mesh oct-tree
// (corners decoded from the batch) against testing every triangle; and the room of 10,000
// points over 200 rooms through the room map against scanning the room boxes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/triangle3d.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CVertexStreams.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/world/BatchSegmentGroup.h"
#include "game/world/CustomOctTreeTriangleSelector.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneRoom.h"
#include "game/world/SceneRoomMap.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/RoomFileWriter.h"

using korin::core::aabbox3d;
using korin::core::line3d;
using korin::core::triangle3d;
using korin::core::vector3d;

namespace {

// A device with the null driver, so meshes and scenes can be built without a graphics context. The
// driver is created first because the scene manager takes it.
class NullDevice : public tarn::test::HeadlessDevice
{
public:
    NullDevice()
    {
        VideoDriver = korin::video::createNullDriver(this);
        SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

// A node that draws nothing and only answers with a fixed box, which is all a room needs here.
class BoxNode : public korin::scene::ISceneNode
{
public:
    explicit BoxNode(const aabbox3d<float>& box) : Box(box) {}
    void render(void*) override {}
    const aabbox3d<float>& getBoundingBox() const override { return Box; }

private:
    aabbox3d<float> Box;
};

// 20,000 triangles of a room-sized cloud, in 20 segments of 1,000.
struct TriangleScene
{
    // Builds the same triangles twice, as batch segments for the selector and as the flat list
    // all, then draws the segments both benchmarks test. The device comes first because buffer()
    // needs its driver.
    TriangleScene()
    {
        device = new NullDevice();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> at(-2000, 2000), size(-60, 60);
        mesh = new korin::scene::CBatchMesh();
        for (int s = 0; s < 20; ++s)
        {
            std::vector<float> xyz;
            std::vector<std::uint16_t> indices;
            for (int i = 0; i < 1000; ++i)
            {
                // Y is scaled to −400..400 against −2000..2000 for X and Z, which makes the cloud
                // flat like a level. The other two corners lie within 60 of the first on each
                // axis.
                const vector3d<float> a(at(random), at(random) * 0.2f, at(random));
                const vector3d<float> b = a + vector3d<float>(size(random), size(random), size(random));
                const vector3d<float> c = a + vector3d<float>(size(random), size(random), size(random));
                for (const vector3d<float>* p : {&a, &b, &c})
                    xyz.insert(xyz.end(), {p->X, p->Y, p->Z});
                // Indices start again at 0 in each segment. The last is 3 × 999 + 2 = 2999, well
                // within 16 bits.
                for (int k = 0; k < 3; ++k)
                    indices.push_back(static_cast<std::uint16_t>(3 * i + k));
                // The flat list takes the corners as c, b, a, while the index buffer runs a, b, c.
                // Swapping the ends turns the triangle's normal round.
                all.emplace_back(c, b, a);
            }
            const std::uint32_t batch = mesh->addBatch();
            // Each segment has a batch of its own, and 3000 is 1,000 triangles × 3 corners. The
            // returned ids are kept because the group names its segments by them.
            ids.push_back(mesh->addSegment(3000, 3000, 0));
            mesh->setBuffer(batch, buffer(xyz, indices), nullptr);
        }
        // The group must be filled before its address goes to the selector's constructor.
        group.segmentIds = ids;
        selector = new CustomOctTreeTriangleSelector(mesh.get(), &group);
        for (int n = 0; n < 1000; ++n)
        {
            const vector3d<float> from(at(random), at(random) * 0.2f, at(random));
            // The smaller Y range keeps most directions near level. After normalizing, the drawn
            // factor of 50 to 3000 is the segment's length.
            vector3d<float> direction(size(random), size(random) * 0.3f, size(random));
            direction.normalize();
            lines.emplace_back(from, from + direction * (std::uniform_real_distribution<float>(50, 3000)(random)));
        }
    }
    // Takes things down in reverse: the selector built over the mesh, then the mesh, then the
    // device whose driver made the buffers.
    ~TriangleScene()
    {
        selector->drop();
        mesh = nullptr;
        device->drop();
    }

    // Packs positions and indices into a mesh buffer. For 1,000 triangles that is 9,000 floats in
    // 36,000 bytes and 3,000 indices in 6,000 bytes.
    boost::intrusive_ptr<korin::scene::CMeshBuffer> buffer(const std::vector<float>& xyz,
                                                           const std::vector<std::uint16_t>& indices)
    {
        korin::video::IVideoDriver* driver = device->getVideoDriver();
        const std::uint32_t vertexBytes = static_cast<std::uint32_t>(xyz.size() * 4);
        // The bytes go into an array of their own, because the caller's vector is gone after its
        // loop pass.
        auto* vertexData = new std::uint8_t[vertexBytes];
        std::memcpy(vertexData, xyz.data(), vertexBytes);
        auto streams = korin::video::CVertexStreams::allocate(korin::video::EVAM_POSITION);
        streams->setupStreams(driver->createBuffer(korin::video::EBT_VERTEX, korin::video::EBU_CPU_ONLY, vertexBytes,
                                                   vertexData, true),
                              korin::video::EVAM_POSITION);
        streams->setVertexCount(static_cast<std::uint32_t>(xyz.size() / 3));
        const std::uint32_t indexBytes = static_cast<std::uint32_t>(indices.size() * 2);
        auto* indexData = new std::uint8_t[indexBytes];
        std::memcpy(indexData, indices.data(), indexBytes);
        // The primitive stream spans every index and the vertices from 0 to the count, here 3,000
        // of each.
        return new korin::scene::CMeshBuffer(
            streams, korin::video::CPrimitiveStream(driver->createBuffer(korin::video::EBT_INDEX,
                                                                         korin::video::EBU_CPU_ONLY, indexBytes,
                                                                         indexData, true),
                                                    korin::video::EIT_16BIT, 0,
                                                    static_cast<std::uint32_t>(indices.size()), 0,
                                                    static_cast<std::uint32_t>(xyz.size() / 3),
                                                    korin::video::EPT_TRIANGLES));
    }

    NullDevice* device;
    boost::intrusive_ptr<korin::scene::CBatchMesh> mesh;
    std::vector<std::uintptr_t> ids;
    BatchSegmentGroup group;
    CustomOctTreeTriangleSelector* selector;
    std::vector<triangle3d<float>> all;
    std::vector<line3d<float>> lines;
};

// Built on the first call and shared by both triangle benchmarks, so its set-up stays outside
// their timed loops. It is destroyed at normal program exit.
TriangleScene& triangleScene()
{
    static TriangleScene scene;
    return scene;
}

// One iteration runs all 1,000 segments, so divide the reported time by 1,000 for a single query.
void BM_OctTreeOneTriangle(benchmark::State& state)
{
    TriangleScene& scene = triangleScene();
    for (auto _ : state)
    {
        int hits = 0;
        for (const line3d<float>& line : scene.lines)
        {
            vector3d<float> hit;
            triangle3d<float> t;
            hits += scene.selector->getOneTriangle(line, hit, t) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_OctTreeOneTriangle);

// The plain counterpart over the same segments: it tests all 20,000 triangles for each and keeps
// the nearest hit.
void BM_EveryTriangle(benchmark::State& state)
{
    TriangleScene& scene = triangleScene();
    for (auto _ : state)
    {
        int hits = 0;
        for (const line3d<float>& line : scene.lines)
        {
            const vector3d<float> vector = line.end - line.start;
            const float lengthSQ = vector.getLengthSQ();
            // Starting at the squared length already rules out hits at or beyond the far end.
            float best = lengthSQ;
            bool found = false;
            for (const triangle3d<float>& t : scene.all)
            {
                vector3d<float> h;
                if (!t.getIntersectionWithLine(line.start, vector, h))
                    continue;
                const float d = h.getDistanceFromSQ(line.start);
                // A point of the line lies inside the segment only if it is nearer to both ends
                // than the length. With length 10, a hit at 4 passes (16 and 36 against 100); one
                // at −3 is 9 from the start but 169 from the end and is dropped. Hits exactly on
                // an end are dropped too.
                if (d < best && h.getDistanceFromSQ(line.end) < lengthSQ)
                {
                    best = d;
                    found = true;
                }
            }
            hits += found ? 1 : 0;
        }
        // Keeps the count in use, so the optimizer cannot remove the queries.
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_EveryTriangle);

// 200 rooms of 200 × 200 in a 20 × 10 grid, each its own list of a 40 × 20 tile map.
struct RoomScene
{
    // Creates the rooms, writes a matching map section into memory, loads it, then draws the
    // points. Rooms are added in the order of their numbers, i × 10 + j, which the map's lists
    // use.
    RoomScene()
    {
        device = new NullDevice();
        scene = static_cast<CustomSceneManager*>(device->getSceneManager());
        tarn::test::RoomMapLayout layout;
        layout.tilesX = 40;
        layout.tilesZ = 20;
        layout.tileSize = 100;
        // 40 × 20 = 800 tiles. The loops overwrite them all, 4 for each of 200 rooms, and the room
        // numbers 0 to 199 fit in a byte.
        layout.tiles.assign(800, 255);
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 10; ++j)
            {
                const int room = i * 10 + j;
                // Boxes are 200 wide and meet without gaps: room 0 spans −50 to 150 in X, and the
                // room at i = 1 starts at 150.
                auto* node = new BoxNode(aabbox3d<float>(i * 200.f - 50, 0, j * 200.f - 50, i * 200.f + 150, 300,
                                                         j * 200.f + 150));
                scene->getRootSceneNode()->addChild(node);
                // The parent holds its own reference after addChild, so the creator's is given up
                // here.
                node->drop();
                // Brings the node's absolute transform up to date before a SceneRoom is built on
                // it.
                node->updateAbsolutePosition(false);
                scene->AddRoom(new SceneRoom(node, scene));
                // One list per room, pushed in room order, so list number and room number are
                // equal and the tiles below can store either.
                layout.lists.push_back({{room, 0}});
                // A room covers 2 × 2 tiles of 100. For i = 3, j = 2 and dx = dz = 1 the index is
                // 5 × 40 + 7 = 207, which gets room 32.
                for (int dz = 0; dz < 2; ++dz)
                    for (int dx = 0; dx < 2; ++dx)
                        layout.tiles[static_cast<std::size_t>((2 * j + dz) * 40 + 2 * i + dx)] =
                            static_cast<std::uint8_t>(room);
            }
        bytes = tarn::test::roomfile::mapSection(layout);
        map = new SceneRoomMap(*scene);
        // Reads straight from the bytes member; the two stream objects are needed only for the
        // load.
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        map->LoadFromFile(stream);
        std::mt19937 random(5);
        // The ranges match the grid: 20 × 200 in X, 10 × 200 in Z and the box height of 300 in Y,
        // so points fall inside rooms and not around them.
        std::uniform_real_distribution<float> x(-50, 3950), y(0, 300), z(-50, 1950);
        for (int n = 0; n < 10000; ++n)
            points.emplace_back(x(random), y(random), z(random));
    }
    // The map was built on the scene, so it goes first. The scene belongs to the device and is
    // cleared, not dropped.
    ~RoomScene()
    {
        delete map;
        scene->clear();
        device->drop();
    }
    NullDevice* device;
    CustomSceneManager* scene;
    SceneRoomMap* map;
    std::string bytes;
    std::vector<vector3d<float>> points;
};

RoomScene& roomScene()
{
    static RoomScene scene;
    return scene;
}

// One iteration looks up all 10,000 points through the tile map; the count of rooms found only
// keeps the work alive.
void BM_RoomMapPick(benchmark::State& state)
{
    RoomScene& rooms = roomScene();
    for (auto _ : state)
    {
        int found = 0;
        for (const vector3d<float>& p : rooms.points)
            found += rooms.map->PickRoom(p) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_RoomMapPick);

// Asks the scene manager for the same points, so the two times differ only by the way of finding
// the room.
void BM_RoomBoxScan(benchmark::State& state)
{
    RoomScene& rooms = roomScene();
    for (auto _ : state)
    {
        int found = 0;
        for (const vector3d<float>& p : rooms.points)
            found += rooms.scene->PickRoom(p) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_RoomBoxScan);

} // namespace

// Each scene is built when a benchmark first asks for it, so a filter that picks one pair does not
// pay for the other's set-up.
BENCHMARK_MAIN();
