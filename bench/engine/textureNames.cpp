// Finding a texture by name among 5,000: the lookup every material load and every resource
// request does before it opens a file, through the manager's getTexture with a name and
// straight through the collection's id lookup, and the lookup of a name that is absent.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/dimension2d.h"
#include "engine/core/os.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"

namespace {

using namespace korin;
using namespace korin::video;

constexpr int TextureCount = 5000;

// A null driver with a manager holding 5,000 1×1 textures named like resource paths.
struct SNamedTextures
{
    SNamedTextures() : Driver(new CNullDriver(nullptr)), Manager(new CTextureManager(Driver, nullptr))
    {
        char name[64];
        for (int i = 0; i < TextureCount; ++i)
        {
            std::snprintf(name, sizeof(name), "data/textures/level%02d/texture_%05d.tga", i % 17, i);
            Names.push_back(name);
            Manager->addTexture(core::dimension2d<int>(1, 1), name, EPF_A8R8G8B8, false);
        }
    }
    ~SNamedTextures()
    {
        delete Manager;
        Driver->drop();
    }

    CNullDriver* Driver;
    CTextureManager* Manager;
    std::vector<std::string> Names;
};

SNamedTextures& textures()
{
    static SNamedTextures named;
    return named;
}

void BM_GetTextureByName(benchmark::State& state)
{
    SNamedTextures& named = textures();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(named.Manager->getTexture(static_cast<const char*>(nullptr), named.Names[i].c_str()));
        i = (i + 7919) % named.Names.size();
    }
}
BENCHMARK(BM_GetTextureByName);

void BM_CollectionIdByName(benchmark::State& state)
{
    SNamedTextures& named = textures();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(named.Manager->getTextures().getId(named.Names[i].c_str()));
        i = (i + 7919) % named.Names.size();
    }
}
BENCHMARK(BM_CollectionIdByName);

void BM_MissingName(benchmark::State& state)
{
    SNamedTextures& named = textures();
    for (auto _ : state)
        benchmark::DoNotOptimize(named.Manager->getTextures().getId("data/textures/level05/texture_99999.tga"));
}
BENCHMARK(BM_MissingName);

} // namespace

BENCHMARK_MAIN();
