// The game's scene manager over an N × N grid of rooms with doorways, the camera in a corner
// room looking along a row: the room walk (registerSceneNodes) against registering every room
// that the camera's whole frustum does not cull (the engine's test), with the rooms
// registered as a counter of both; the frame draw of the walk's rooms against the engine
// manager's drawAll of the same rooms on the recording driver; and the projection of 10,000
// points against a plain projection × view loop.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "game/app/Constants.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneRoom.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/FigureWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "bench/game/LevelBenchFiles.h"

using namespace korin;
using namespace tarn::test;

namespace {

using tarn::bench::fitBox;
using tarn::bench::put;

// The manager with a way to empty the lists a walk fills without drawing them, and with a
// registration that can replay a given list of nodes instead of walking the rooms, so that its
// frame draw is measured on exactly what the engine's drawAll of those nodes registers.
class WalkScene : public CustomSceneManager
{
public:
    using CustomSceneManager::CustomSceneManager;
    using CustomSceneManager::registerSceneNodes;
    const std::vector<scene::ISceneNode*>* Replay = nullptr;
    void registerSceneNodes(scene::ISceneNode* start = nullptr) override
    {
        if (!Replay)
        {
            CustomSceneManager::registerSceneNodes(start);
            return;
        }
        for (scene::ISceneNode* node : *Replay)
            korin::scene::CSceneManager::registerSceneNodes(node);
    }
    void clearLists()
    {
        CameraList.clear();
        LightList.clear();
        SkyBoxList.clear();
        SolidList.clear();
        TransparentList.clear();
        for (int layer = 0; layer < 2; ++layer)
        {
            clearSpecialLayerSolid(layer);
            clearSpecialLayerTrans(layer);
        }
    }
};

class BenchDevice : public HeadlessDevice
{
public:
    BenchDevice()
    {
        Recorder = new RecordingDriver(this);
        Recorder->CaptureData = false;
        VideoDriver = Recorder;
        VideoDriver->getMaterialRendererManager()->setEffectProvider(&collada::CColladaEffectProvider::Instance);
        SceneManager = new WalkScene(VideoDriver, FileSystem, nullptr, nullptr);
    }
    RecordingDriver* Recorder;
};



scene::ICameraSceneNode* cornerCamera(scene::CSceneManager* manager)
{
    auto* rig = new scene::CEmptySceneNode();
    manager->getRootSceneNode()->addChild(rig);
    rig->drop();
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3d<float>(100, 170, 400),
                                               core::vector3d<float>(100000, 170, 400));
    rig->addChild(camera);
    camera->drop();
    camera->setFarValue(20000);
    camera->updateAbsolutePosition(false);
    manager->setActiveCamera(camera);
    camera->onRegisterSceneNode();
    return camera;
}

struct Grid
{
    explicit Grid(int n) : N(n)
    {
        Folder = tarn::bench::makeGridLevelFolder("rooms", n, true);

        Device = new BenchDevice();
        Scene = static_cast<WalkScene*>(Device->getSceneManager());
        Scene->Init(nullptr);
        Level = load(Scene);
        std::map<std::string, SceneRoom*> rooms;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
            {
                const std::string name = "r" + std::to_string(i) + "c" + std::to_string(j);
                scene::ISceneNode* node = Scene->getSceneNodeFromName(("room_" + name).c_str(), Level);
                fitBox(node);
                RoomNodes.push_back(node);
                SceneRoom* room = new SceneRoom(node, Scene);
                Scene->AddRoom(room);
                rooms[name] = room;
            }
        for (const LevelDoorway& door : bdae::gridLayout(n).doorways)
        {
            scene::ISceneNode* node = Scene->getSceneNodeFromName(("portal_" + door.a + "_" + door.b).c_str(), Level);
            fitBox(node);
            auto* ab = new ScenePortal(node, rooms[door.b], Scene);
            auto* ba = new ScenePortal(node, rooms[door.a], Scene);
            rooms[door.a]->AddPortal(ab);
            rooms[door.b]->AddPortal(ba);
            ScenePortal::LinkPortals(*ab, *ba);
        }
        Camera = cornerCamera(Scene);

        // The engine's own manager over the same level and camera.
        Engine = new scene::CSceneManager(Device->getVideoDriver(), Device->getFileSystem(), nullptr, nullptr, nullptr);
        scene::ISceneNode* engineLevel = load(Engine);
        cornerCamera(Engine);
        Scene->registerSceneNodes();
        for (std::size_t k = 0; k < RoomNodes.size(); ++k)
            if (Scene->GetRooms()[k]->WasRendered(Scene->GetFrameId()))
            {
                scene::ISceneNode* same = Engine->getSceneNodeFromName(RoomNodes[k]->getName(), engineLevel);
                fitBox(same);
                WalkedEngineNodes.push_back(same);
                WalkedNodes.push_back(RoomNodes[k]);
            }
        Scene->clearLists();
    }

    scene::ISceneNode* load(scene::CSceneManager* manager)
    {
        const collada::CColladaDatabase database("level.bdae", &CustomColladaFactory::factory);
        collada::CRootSceneNode* root = database.constructScene(manager->getVideoDriver());
        manager->getRootSceneNode()->addChild(root);
        root->drop();
        root->onAnimate(0);
        return root;
    }

    // Built once per size and kept to the end of the program.
    static Grid& get(int n)
    {
        static Grid* grids[17] = {};
        Grid*& grid = grids[n];
        if (!grid)
            grid = new Grid(n);
        return *grid;
    }

    int N;
    std::string Folder;
    BenchDevice* Device = nullptr;
    WalkScene* Scene = nullptr;
    scene::CSceneManager* Engine = nullptr;
    scene::ISceneNode* Level = nullptr;
    scene::ICameraSceneNode* Camera = nullptr;
    std::vector<scene::ISceneNode*> RoomNodes;
    std::vector<scene::ISceneNode*> WalkedEngineNodes;
    std::vector<scene::ISceneNode*> WalkedNodes;
};

void BM_RoomWalk(benchmark::State& state)
{
    Grid& grid = Grid::get(static_cast<int>(state.range(0)));
    int rooms = 0;
    for (auto _ : state)
    {
        grid.Scene->registerSceneNodes();
        rooms = grid.Scene->GetRoomsDrawn();
        grid.Scene->clearLists();
    }
    state.counters["rooms"] = rooms;
}
BENCHMARK(BM_RoomWalk)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

// Every room node that the camera's whole frustum does not cull, registered by the engine walk.
// Like the walk, and like the engine's own frame, it first sets the camera up (matrices and
// frustum for this frame, the camera registered): without it the lists would have no camera.
void BM_BruteForceRooms(benchmark::State& state)
{
    Grid& grid = Grid::get(static_cast<int>(state.range(0)));
    int rooms = 0;
    for (auto _ : state)
    {
        grid.Camera->onRegisterSceneNode();
        rooms = 0;
        for (scene::ISceneNode* node : grid.RoomNodes)
            if (!grid.Scene->isCulled(node->getTransformedBoundingBox(), scene::EAC_FRUSTUM_BOX))
            {
                grid.Scene->korin::scene::CSceneManager::registerSceneNodes(node);
                ++rooms;
            }
        grid.Scene->clearLists();
    }
    state.counters["rooms"] = rooms;
}
BENCHMARK(BM_BruteForceRooms)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

// The walk has its own pair above: here the frame draw registers the rooms the walk found the
// way the engine's drawAll registers them, so that both draw the same lists.
void BM_DrawAllRooms(benchmark::State& state)
{
    Grid& grid = Grid::get(8);
    grid.Scene->Replay = &grid.WalkedNodes;
    for (auto _ : state)
    {
        grid.Device->Recorder->clear();
        grid.Scene->drawAll();
    }
    grid.Scene->Replay = nullptr;
    state.counters["rooms"] = static_cast<double>(grid.WalkedNodes.size());
}
BENCHMARK(BM_DrawAllRooms)->Unit(benchmark::kMicrosecond);

void BM_EngineDrawAllRooms(benchmark::State& state)
{
    Grid& grid = Grid::get(8);
    for (auto _ : state)
    {
        grid.Device->Recorder->clear();
        grid.Engine->drawAll(grid.WalkedEngineNodes);
    }
    state.counters["rooms"] = static_cast<double>(grid.WalkedEngineNodes.size());
}
BENCHMARK(BM_EngineDrawAllRooms)->Unit(benchmark::kMicrosecond);

std::vector<core::vector3d<float>> points()
{
    std::vector<core::vector3d<float>> out;
    for (int i = 0; i < 10000; ++i)
        out.emplace_back(static_cast<float>(200 + (i % 100) * 37), static_cast<float>((i / 100) * 3),
                         static_cast<float>(100 + (i * 7919) % 800));
    return out;
}

void BM_GetScreenPosition10000(benchmark::State& state)
{
    Grid& grid = Grid::get(4);
    const std::vector<core::vector3d<float>> input = points();
    for (auto _ : state)
        for (const core::vector3d<float>& p : input)
        {
            core::vector2d<float> out = grid.Scene->GetScreenPosition(p);
            benchmark::DoNotOptimize(out);
        }
}
BENCHMARK(BM_GetScreenPosition10000)->Unit(benchmark::kMicrosecond);

void BM_PlainProjection10000(benchmark::State& state)
{
    Grid& grid = Grid::get(4);
    const std::vector<core::vector3d<float>> input = points();
    const core::rect<std::int32_t> viewport = grid.Device->getVideoDriver()->getCurrentViewport();
    const float w = static_cast<float>(viewport.getWidth() / 2), h = static_cast<float>(viewport.getHeight() / 2);
    for (auto _ : state)
    {
        const core::CMatrix4<float> m = grid.Camera->getProjectionMatrix() * grid.Camera->getViewMatrix();
        for (const core::vector3d<float>& p : input)
        {
            float clip[4];
            m.transformVect(clip, p);
            const float f = clip[3] != 0 ? 1.0f / clip[3] : 1.0f;
            core::vector2d<float> out(w + w * clip[0] * f, h - h * clip[1] * f);
            benchmark::DoNotOptimize(out);
        }
    }
}
BENCHMARK(BM_PlainProjection10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
