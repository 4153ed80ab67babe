// Scene objects per frame: a 60-bone object's Update (looping, interpolated) against the
// engine's set animator posing the same skeleton at the same times; the same frame in the
// middle of a cross-fade against the engine's blender over two set animators; a filtered
// motion reset against a full Animate; UpdateLOD of 1,000 objects against a plain loop
// computing the same squared camera distances (front test and field-of-view scale included).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "engine/collada/CSceneNodeAnimatorSet.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/video/CNullDriver.h"
#include "game/app/FileManager.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/FigureWriter.h"
#include "tools/writers/ResArrayWriter.h"

using namespace korin;
using namespace tarn::test;

namespace {

constexpr int Bones = 60;
constexpr int BoneKeys = 64;
constexpr int LodObjects = 1000;

class BenchDevice : public HeadlessDevice
{
public:
    BenchDevice()
    {
        VideoDriver = video::createNullDriver(this);
        SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

void put(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// An application folder (the process works in it) with the skeleton, its animation folder
// ("walk" and "run", the skeleton's own file twice) and the figure; the index, the device.
struct World
{
    std::string Folder;
    char AppPath[512] = {};
    BenchDevice* Device = nullptr;
    int Skeleton = -1, WalkId = -1, RunId = -1;
    bdae::FigureIds Figure;

    World()
    {
        char pattern[] = "/tmp/tarn_bench_world_XXXXXX";
        Folder = mkdtemp(pattern);
        // The fixtures live to the end of the program: the folder goes at exit.
        static std::string made;
        made = Folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        if (chdir(Folder.c_str()) != 0)
            std::perror("chdir");
        m_gAppPath = AppPath;
        std::snprintf(AppPath, sizeof AppPath, "%s", Folder.c_str());
        const std::string skeleton = bdae::fileWithSkeleton(Bones, BoneKeys, "-node");
        ResArrayWriter index;
        Figure = bdae::writeFigureFolder(Folder, index);
        put(Folder + "/data/3d/skeleton.bdae", skeleton);
        Skeleton = index.add("data/3d/skeleton.bdae");
        put(Folder + "/data/anims/skeleton/sk_run.bdae", skeleton);
        RunId = index.add("data/anims/skeleton/sk_run.bdae");
        put(Folder + "/data/anims/skeleton/sk_walk.bdae", skeleton);
        WalkId = index.add("data/anims/skeleton/sk_walk.bdae");
        const std::string bytes = index.finish();
        FileManager::s_mgr = new FileManager(bytes.data(), static_cast<int>(bytes.size()));
        Device = new BenchDevice();
        Device->getResFileManager()->ResFactory = &CustomResFactory::factory;
    }
    static World& get()
    {
        static World* w = new World();
        return *w;
    }
};

// A skeleton object playing "walk" looping, interpolated; its records loaded and compiled.
struct Skeleton
{
    std::unique_ptr<SceneObject> Object;
    int Walk = -1, Run = -1;

    Skeleton()
    {
        World& w = World::get();
        Object = std::make_unique<SceneObject>(w.Skeleton, false);
        Walk = Object->FindAndLoadAnim(w.WalkId);
        Run = Object->FindAndLoadAnim(w.RunId);
        SceneAnimationSet::CompileAnimationSets();
        Object->InitAnimators(false, true);
        Object->ForceInterpolation(true);
        Object->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    }
};

Skeleton& plain()
{
    static Skeleton* s = new Skeleton();
    return *s;
}

void BM_SceneObjectFrame(benchmark::State& state)
{
    SceneObject& object = *plain().Object;
    for (auto _ : state)
        object.Update(16);
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_SceneObjectFrame)->Unit(benchmark::kMicrosecond);

// The engine's set animator over the same file, bound to another instance of the skeleton.
struct EngineSkeleton
{
    collada::CRootSceneNode* Root = nullptr;
    boost::intrusive_ptr<collada::CAnimationSet> Set{new collada::CAnimationSet(), false};
    collada::CSceneNodeAnimatorSet* Animators[2] = {nullptr, nullptr};
    collada::CSceneNodeAnimatorBlender* Blender = new collada::CSceneNodeAnimatorBlender();

    EngineSkeleton()
    {
        World& w = World::get();
        const collada::CColladaDatabase database("data/3d/skeleton.bdae", nullptr);
        Root = database.constructScene(w.Device->getVideoDriver());
        Set->addAnimationLibrary(database);
        Set->addAnimationLibrary(database);
        Set->compile();
        for (int i = 0; i < 2; ++i)
        {
            Animators[i] = new collada::CSceneNodeAnimatorSet(Set);
            Animators[i]->setTimelineCtrl(nullptr);
            Animators[i]->setCurrentAnimation(i);
            Blender->addAnimator(Animators[i]);
        }
        Blender->compile();
        Blender->getWeights() = {0.5f, 0.5f};
        Blender->onBind(Root);
    }
    static EngineSkeleton& get()
    {
        static EngineSkeleton* e = new EngineSkeleton();
        return *e;
    }
};

void BM_SetAnimatorFrame(benchmark::State& state)
{
    // A set animator of its own, bound directly to the nodes.
    EngineSkeleton& e = EngineSkeleton::get();
    collada::CSceneNodeAnimatorSet* animator = new collada::CSceneNodeAnimatorSet(e.Set);
    animator->setTimelineCtrl(nullptr);
    animator->onBind(e.Root);
    std::uint32_t time = 0;
    for (auto _ : state)
    {
        time += 16;
        animator->animateNode(e.Root, time);
    }
    animator->forceUnbindAll();
    animator->drop();
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_SetAnimatorFrame)->Unit(benchmark::kMicrosecond);

// Walk fading into run over a fade that never ends: every frame blends the captured pose.
struct FadingSkeleton : Skeleton
{
    FadingSkeleton()
    {
        Object->Update(100);
        Object->SwitchAnim(Run, 1000000000, SceneObject::k_timeRestart);
        Object->Update(16);
    }
};

void BM_SceneObjectCrossFadeFrame(benchmark::State& state)
{
    static FadingSkeleton* fading = new FadingSkeleton();
    SceneObject& object = *fading->Object;
    for (auto _ : state)
        object.Update(16);
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_SceneObjectCrossFadeFrame)->Unit(benchmark::kMicrosecond);

void BM_BlenderFrame(benchmark::State& state)
{
    EngineSkeleton& e = EngineSkeleton::get();
    std::uint32_t time = 0;
    for (auto _ : state)
    {
        time += 16;
        e.Blender->animateNode(e.Root, time);
    }
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_BlenderFrame)->Unit(benchmark::kMicrosecond);

// Root motion on bone 0: the reset evaluates its tracks only.
Skeleton& moving()
{
    static Skeleton* s = [] {
        Skeleton* made = new Skeleton();
        made->Object->InitMotion("bone0", true, 0.0f);
        made->Object->Update(16);
        return made;
    }();
    return *s;
}

void BM_ResetMotionFiltered(benchmark::State& state)
{
    SceneObject& object = *moving().Object;
    for (auto _ : state)
        object.ResetMotion();
}
BENCHMARK(BM_ResetMotionFiltered)->Unit(benchmark::kMicrosecond);

void BM_AnimateFull(benchmark::State& state)
{
    SceneObject& object = *moving().Object;
    for (auto _ : state)
        object.Animate();
}
BENCHMARK(BM_AnimateFull)->Unit(benchmark::kMicrosecond);

// 1,000 figures with two levels of detail on a ring around an active camera.
struct Crowd
{
    std::vector<std::unique_ptr<SceneObject>> Objects;
    scene::CCameraSceneNode* Camera = nullptr;

    Crowd()
    {
        World& w = World::get();
        scene::CSceneManager* manager = w.Device->getSceneManager();
        Camera = new scene::CCameraSceneNode(-1, core::vector3d<float>(0, 1, 0), core::vector3d<float>(0, 1, 10));
        manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Camera->updateAbsolutePosition(false);
        manager->setActiveCamera(Camera);
        float distances[] = {0, 20};
        for (int i = 0; i < LodObjects; ++i)
        {
            auto object = std::make_unique<SceneObject>(w.Figure.figure, false);
            object->InitLOD(1.0f, distances, 2);
            const float a = 0.006f * static_cast<float>(i);
            object->GetRootNode()->setPosition(core::vector3d<float>(std::sin(a) * (5 + i % 40), 0, std::cos(a) * (5 + i % 40)));
            object->GetRootNode()->updateAbsolutePosition(false);
            Objects.push_back(std::move(object));
        }
    }
    static Crowd& get()
    {
        static Crowd* c = new Crowd();
        return *c;
    }
};

void BM_UpdateLOD1000(benchmark::State& state)
{
    Crowd& crowd = Crowd::get();
    for (auto _ : state)
        for (const std::unique_ptr<SceneObject>& object : crowd.Objects)
            object->UpdateLOD();
    state.SetItemsProcessed(state.iterations() * LodObjects);
}
BENCHMARK(BM_UpdateLOD1000)->Unit(benchmark::kMicrosecond);

void BM_CameraDistances1000(benchmark::State& state)
{
    Crowd& crowd = Crowd::get();
    for (auto _ : state)
    {
        // The camera once, then per object the front test and the field-of-view scale.
        const core::vector3d<float> eye = crowd.Camera->getAbsolutePosition();
        const core::vector3d<float> view = crowd.Camera->getTarget() - eye;
        const float zoom = std::clamp(1.0f - (1.0f - crowd.Camera->getFOV()) * 1.2f, 0.0f, 1.0f);
        float sum = 0;
        for (const std::unique_ptr<SceneObject>& object : crowd.Objects)
        {
            const core::vector3d<float> to = object->GetRootNode()->getAbsolutePosition() - eye;
            sum += to.dotProduct(view) < 0 ? -1.0f : to.getLengthSQ() * zoom * object->GetLODFactor();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * LodObjects);
}
BENCHMARK(BM_CameraDistances1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
