// The height-map terrain and the follow-spline animator:
// - loading a 257² height map, against decoding the same PNG with libpng's simplified API alone;
// - the per-frame index rebuild of 16 × 16 patches, against memcpy of the same index bytes;
// - 1,000 follow-spline animators, against a plain Hermite loop over the same points.

#include <benchmark/benchmark.h>

#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/TerrainWriter.h"

namespace {

using namespace korin;
using V = core::vector3d<float>;

// A driver and a scene manager around the terrain, with a camera high above looking over it.
struct TerrainScene
{
    // Builds the scene from the bottom up: string heap, driver, manager, then the nodes. The
    // destructor takes it down in the opposite order.
    TerrainScene()
    {
        core::initSharedStringHeap(true);
        Driver = new tarn::test::RecordingDriver();
        Driver->CaptureData = false;
        Manager = new scene::CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        // A patch 17 vertices wide spans 16 tiles and shares its border vertices with its
        // neighbours, so 257 vertices a side, or 256 tiles, give 16 patches a side.
        Terrain = new scene::CTerrainSceneNode(nullptr, -1, video::EVAM_TEXCOORD1, 17, scene::ETPS_17, V(0, 0, 0),
                                               core::quaternion(0, 0, 0, 1), V(1, 1, 1));
        Manager->getRootSceneNode()->addChild(Terrain);
        // The root node holds the terrain now; the raw pointer stays good until the manager is
        // dropped.
        Terrain->drop();
        // The camera looks at (128, 0, 128), the middle of a map whose vertices run from 0 to 256
        // at a scale of 1.
        scene::CCameraSceneNode* camera = new scene::CCameraSceneNode(-1, V(-100, 300, -100), V(128, 0, 128));
        Manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        // No frame is drawn here, so the camera's position and matrices are brought up to date by
        // hand before the terrain is registered against them.
        camera->updateAbsolutePosition(false);
        camera->recalculateMatrices();
        Manager->setActiveCamera(camera);
    }
    ~TerrainScene()
    {
        Manager->drop();
        Driver->drop();
        core::initSharedStringHeap(false);
    }
    // Returns whether the terrain took the image. It can be called again on the same scene, which
    // is how the load benchmark uses it.
    bool load(const std::vector<std::uint8_t>& png)
    {
        // The file reads straight from the vector's memory, and the cast is there only because its
        // constructor takes a non-const pointer. The vector has to stay alive until the file is
        // dropped.
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(const_cast<std::uint8_t*>(png.data()), long(png.size()), "height.png", false);
        const bool loaded = Terrain->loadHeightMap(file);
        file->drop();
        return loaded;
    }

    tarn::test::RecordingDriver* Driver;
    scene::CSceneManager* Manager;
    scene::CTerrainSceneNode* Terrain;
};

// The image is encoded once per process, on the first call, and the benchmarks share it.
const std::vector<std::uint8_t>& heightMap257()
{
    static const std::vector<std::uint8_t> png = tarn::test::terrainHeightMapPng(257);
    return png;
}

void BM_TerrainLoad257(benchmark::State& state)
{
    // One scene serves the whole run, so each load after the first also replaces the terrain of
    // the one before.
    TerrainScene scene;
    for (auto _ : state)
        if (!scene.load(heightMap257()))
            state.SkipWithError("the height map did not load");
}
BENCHMARK(BM_TerrainLoad257);

void BM_LibpngDecode257(benchmark::State& state)
{
    const std::vector<std::uint8_t>& png = heightMap257();
    std::vector<std::uint8_t> pixels;
    for (auto _ : state)
    {
        png_image image;
        // libpng wants the structure zeroed and its version set before the first call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        {
            state.SkipWithError("libpng refused the file");
            break;
        }
        // The format is set after the header has been read, which fills in the file's own, and
        // before the size is computed from it. Four bytes a pixel make 257 × 257 × 4 = 264,196
        // bytes.
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means rows packed without gaps. This call also releases what the begin
        // call allocated.
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LibpngDecode257);

void BM_TerrainIndices(benchmark::State& state)
{
    TerrainScene scene;
    if (!scene.load(heightMap257()))
    {
        state.SkipWithError("the height map did not load");
        return;
    }
    // The camera stays: every registration after the first rebuilds the indices only.
    scene.Terrain->onRegisterSceneNode();
    for (auto _ : state)
        scene.Terrain->onRegisterSceneNode();
    // Reported here and by the memcpy benchmark, so a reader can see that both handled the same
    // number of indices.
    state.counters["indices"] = scene.Terrain->getRenderedIndexCount();
}
BENCHMARK(BM_TerrainIndices);

void BM_MemcpyTerrainIndices(benchmark::State& state)
{
    TerrainScene scene;
    if (!scene.load(heightMap257()))
    {
        state.SkipWithError("the height map did not load");
        return;
    }
    // One registration is needed to learn how many indices this view produces; it is not timed.
    scene.Terrain->onRegisterSceneNode();
    // The factor is the size of one index: the terrain's are counted as 32-bit.
    const std::size_t bytes = std::size_t(scene.Terrain->getRenderedIndexCount()) * 4;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Tells the compiler that memory may be read elsewhere, so the copy cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.counters["indices"] = scene.Terrain->getRenderedIndexCount();
}
BENCHMARK(BM_MemcpyTerrainIndices);

std::vector<V> splinePoints()
{
    std::vector<V> points;
    // Eight points on a circle of radius 50, about 45 degrees apart, with heights going 0, 10, 20
    // and round again: point 2 is near (0, 20, 50).
    for (int i = 0; i < 8; ++i)
        points.push_back(V(std::cos(i * 0.785f) * 50, float(i % 3) * 10, std::sin(i * 0.785f) * 50));
    return points;
}

void BM_SplineAnimators1000(benchmark::State& state)
{
    const std::vector<V> points = splinePoints();
    std::vector<scene::CSceneNodeAnimatorFollowSpline*> animators;
    // One node takes the result of every animator in turn, so after each pass it holds the
    // position set by the last.
    scene::CEmptySceneNode* node = new scene::CEmptySceneNode();
    // Start times of 0 to 999 ms spread the animators along the spline, so they do not work on the
    // same spot.
    for (int i = 0; i < 1000; ++i)
        animators.push_back(new scene::CSceneNodeAnimatorFollowSpline(std::uint32_t(i), points, 1.5f, 0.5f));
    std::uint32_t time = 0;
    for (auto _ : state)
    {
        time += 16;
        for (scene::CSceneNodeAnimatorFollowSpline* a : animators)
            a->animateNode(node, time);
        benchmark::DoNotOptimize(node->getPosition());
    }
    for (scene::CSceneNodeAnimatorFollowSpline* a : animators)
        a->drop();
    node->drop();
}
BENCHMARK(BM_SplineAnimators1000);

void BM_PlainHermite1000(benchmark::State& state)
{
    const std::vector<V> points = splinePoints();
    const std::int64_t n = std::int64_t(points.size());
    V position;
    std::uint32_t time = 0;
    for (auto _ : state)
    {
        time += 16;
        for (std::uint32_t start = 0; start < 1000; ++start)
        {
            // Speed 1.5 means 1.5 points a second: 1000 ms after its start a path is at 1.5,
            // halfway between points 1 and 2. The time difference is unsigned, so it is not
            // negative and `i` stays within 0 to 7.
            const float s = float(time - start) * 1.5f * 0.001f;
            const float whole = std::floor(s), u = s - whole;
            const std::int64_t i = std::int64_t(whole) % n;
            // Adding `n` before subtracting 1 keeps the remainder from going negative: for `i` = 0
            // the point before is 7.
            const V& p0 = points[std::size_t((i + n - 1) % n)];
            const V& p1 = points[std::size_t(i)];
            const V& p2 = points[std::size_t((i + 1) % n)];
            const V& p3 = points[std::size_t((i + 2) % n)];
            const float u2 = u * u, u3 = u2 * u;
            // Hermite blend between `p1` and `p2`, with slopes taken from the points on either
            // side and scaled by 0.5, the tightness given to the animators. At `u` = 0 it yields
            // `p1`; at 0.5 both points weigh 0.5 and the slopes 0.0625 and -0.0625.
            position = p1 * (2 * u3 - 3 * u2 + 1) + p2 * (-2 * u3 + 3 * u2) + (p2 - p0) * (0.5f * (u3 - 2 * u2 + u)) +
                       (p3 - p1) * (0.5f * (u3 - u2));
            // Placed inside the inner loop so that each of the 1,000 positions is really computed,
            // not just the last.
            benchmark::DoNotOptimize(position);
        }
    }
}
BENCHMARK(BM_PlainHermite1000);

} // namespace

BENCHMARK_MAIN();
