// The level's batch through the OpenGL ES 2 driver on a headless context: the room walk
// registering the visible segments of a batched 16 × 16 room grid against testing every
// segment box of the batch against the camera's view, and CompileBatch of a 10 × 10 grid
// (segment groups, oct-trees) against the engine's compile of the same nodes without
// callback or groups.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/core/os.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "game/app/Constants.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/ManualBatch.h"
#include "game/world/SceneRoom.h"
#include "tests/support/GLContext.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "bench/game/LevelBenchFiles.h"

using namespace korin;
using namespace tarn::test;

namespace {

using tarn::bench::fitBox;
using tarn::bench::put;

class BatchScene : public CustomSceneManager
{
public:
    using CustomSceneManager::CustomSceneManager;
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

class GLDevice : public HeadlessDevice
{
public:
    GLDevice()
    {
        VideoDriver = video::createOpenGLES2Driver(this);
        if (VideoDriver && VideoDriver->getMaterialRendererManager())
            VideoDriver->getMaterialRendererManager()->setEffectProvider(&collada::CColladaEffectProvider::Instance);
        if (VideoDriver)
            SceneManager = new BatchScene(VideoDriver, FileSystem, nullptr, nullptr);
    }
};



struct Level
{
    explicit Level(int n)
    {
        if (!GL.open(64, 64))
            return;
        // The levels live to the end of the program; their folders go at exit.
        Folder = tarn::bench::makeGridLevelFolder("batch", n, false);
        Device = new GLDevice();
        Scene = static_cast<BatchScene*>(Device->getSceneManager());
        if (!Scene)
            return;
        Device->getVideoDriver()->onResize(core::dimension2d<std::int32_t>(64, 64));
        Scene->Init(nullptr);
        const collada::CColladaDatabase database("level.bdae", &CustomColladaFactory::factory);
        collada::CRootSceneNode* root = database.constructScene(Scene->getVideoDriver());
        if (!root)
            return;
        Scene->getRootSceneNode()->addChild(root);
        root->drop();
        root->onAnimate(0);
        for (const scene::ISceneNode& child : root->getChildren())
        {
            fitBox(const_cast<scene::ISceneNode*>(&child));
            if (CustomSceneManager::IsRoom(&child))
                Nodes.push_back(const_cast<scene::ISceneNode*>(&child));
        }
        Scene->CreateRooms(root);
        Scene->CreatePortals(root);
        auto* rig = new scene::CEmptySceneNode();
        Scene->getRootSceneNode()->addChild(rig);
        rig->drop();
        auto* camera = new scene::CCameraSceneNode(-1, core::vector3d<float>(100, 170, 400),
                                                   core::vector3d<float>(100000, 170, 400));
        rig->addChild(camera);
        camera->drop();
        camera->setFarValue(20000);
        camera->updateAbsolutePosition(false);
        Scene->setActiveCamera(camera);
        camera->onRegisterSceneNode();
        Ready = true;
    }
    ~Level()
    {
        if (Device)
            Device->drop();
        GL.close();
        std::error_code ignored;
        if (!Folder.empty())
            std::filesystem::remove_all(Folder, ignored);
    }

    GLContext GL;
    std::string Folder;
    GLDevice* Device = nullptr;
    BatchScene* Scene = nullptr;
    std::vector<scene::ISceneNode*> Nodes;
    bool Ready = false;
};

// The 16 × 16 grid, batched once, its room nodes freed.
Level& walkLevel()
{
    static Level* level = [] {
        auto* l = new Level(16);
        if (l->Ready)
        {
            l->Scene->CompileBatch();
            l->Scene->FreeRoomSceneNodes();
        }
        return l;
    }();
    return *level;
}

Level& compileLevel()
{
    static Level* level = new Level(10);
    return *level;
}

void BM_WalkBatchedSegments(benchmark::State& state)
{
    Level& level = walkLevel();
    if (!level.Ready)
    {
        state.SkipWithError("no OpenGL ES 2 context");
        return;
    }
    for (auto _ : state)
    {
        ++os::Timer::TickCount;
        level.Scene->registerSceneNodes();
        level.Scene->clearLists();
    }
}
BENCHMARK(BM_WalkBatchedSegments)->Unit(benchmark::kMicrosecond);

void BM_EverySegmentBox(benchmark::State& state)
{
    Level& level = walkLevel();
    if (!level.Ready)
    {
        state.SkipWithError("no OpenGL ES 2 context");
        return;
    }
    ManualBatchSceneNode* batch = level.Scene->GetMainBatchNode();
    const std::uint32_t segments = batch->getBatchMesh()->getSegmentCount();
    const SPortalViewFrustum frustum(*level.Scene->getActiveCamera()->getViewFrustum());
    for (auto _ : state)
    {
        ++os::Timer::TickCount;
        batch->BeginRegistering();
        for (std::uint32_t id = 0; id < segments; ++id)
            if (!level.Scene->TestCulling(batch->GetSegmentBoundingBox(id), frustum))
                batch->RegisterSegmentId(id);
        batch->onRegisterSceneNode();
        level.Scene->clearLists();
    }
}
BENCHMARK(BM_EverySegmentBox)->Unit(benchmark::kMicrosecond);

// Every compile registers one renderer per batch, and the renderer manager keeps a renderer
// until a sweep finds it unused: the game sweeps at every level load. Without the sweep the
// 16-bit renderer ids run out after a few hundred compiles and every later compile makes
// batches without a renderer, so both sides sweep between iterations, outside the timing.
void sweep(benchmark::State& state, Level& level)
{
    state.PauseTiming();
    level.Scene->getVideoDriver()->removeUnused();
    state.ResumeTiming();
}

void BM_CompileBatch(benchmark::State& state)
{
    Level& level = compileLevel();
    if (!level.Ready)
    {
        state.SkipWithError("no OpenGL ES 2 context");
        return;
    }
    for (auto _ : state)
    {
        level.Scene->CompileBatch();
        sweep(state, level);
    }
}
BENCHMARK(BM_CompileBatch)->Unit(benchmark::kMillisecond);

void BM_EngineCompile(benchmark::State& state)
{
    Level& level = compileLevel();
    if (!level.Ready)
    {
        state.SkipWithError("no OpenGL ES 2 context");
        return;
    }
    for (auto _ : state)
    {
        scene::CBatchSceneNode* batch =
            level.Scene->compile(level.Nodes, nullptr, false, nullptr, nullptr, core::vector3d<float>(0, 0, 0));
        batch->drop();
        sweep(state, level);
    }
}
BENCHMARK(BM_EngineCompile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
