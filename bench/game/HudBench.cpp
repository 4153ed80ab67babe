// The HUD's sprite layer per frame: update, touch hit-testing and drawing of a full layout of
// sprite controls through the quad batcher over the null driver; the HUD controller's frame
// (Update, UpdateControls and Render with 20 enemies on screen to aim at) over the same layout,
// against that bare engine frame; and the batcher's buffer mapped once per quad (as it does)
// against once per batch (a plain write of the same vertices), each with its reference in the
// same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/AppPath.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IBuffer.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/ui/ASprite.h"
#include "game/characters/Character.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "tests/game/ui/ProjectingScene.h"
#include "tests/support/FixedTouches.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/SpriteBankWriter.h"

namespace {

using namespace tarn::test;

// Controls of the layout: 8 groups of 7 sprite controls under one root.
const int k_groups = 8;
const int k_perGroup = 7;
// The reticle the controller aims with, in the middle of the screen.
const int k_quads = k_groups * (k_perGroup + 1) + 1;
// Enemies on screen for the controller's auto-aim.
const int k_enemies = Hud::k_maxScreenTargets;

void writeFile(const std::string& path, const std::string& bytes)
{
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// An application folder with a bank and a layout, the constants, an engine with the layout
// pushed, four fingers down and the batcher over the null driver.
class HudWorld
{
public:
    HudWorld()
    {
        std::fflush(stdout);
        const int savedStdout = dup(1);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, 1);

        char pattern[] = "/tmp/tarn_bench_hud_XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        std::snprintf(m_appPath, sizeof(m_appPath), "%s", m_folder.c_str());
        m_savedAppPath = m_gAppPath;
        m_gAppPath = m_appPath;
        std::filesystem::create_directories(m_folder + "/data/hud");
        Application::CreateInstance();
        Application::s_instance->SetResolution(1024, 600);

        ResArrayWriter index;
        index.add("data/hud/bank.bsprite");
        index.add("data/hud/layout.hud");
        writeFile(m_folder + "/data/hud/bank.bsprite", buildSpriteBank(squareBank(8, 32, 4)));
        HudControlRecord root;
        root.name = "root";
        root.catchesTouches = 0;
        for (int g = 0; g < k_groups; ++g)
        {
            HudControlRecord group;
            group.name = "group" + std::to_string(g);
            group.sprite = 0;
            group.defaultAnim = g;
            group.x = 100 * g + 50;
            group.y = 300;
            for (int c = 0; c < k_perGroup; ++c)
            {
                HudControlRecord control;
                control.name = "control" + std::to_string(g) + "_" + std::to_string(c);
                control.sprite = 0;
                control.defaultAnim = c;
                control.x = 10 * c - 30;
                control.y = 40 * (c % 3) - 40;
                control.blinkPeriod = 600;
                control.acceptSlideIn = c % 2;
                group.children.push_back(control);
            }
            root.children.push_back(group);
        }
        HudControlRecord reticle;
        reticle.name = "Reticle";
        reticle.sprite = 0;
        reticle.x = 512;
        reticle.y = 300;
        root.children.push_back(reticle);
        writeFile(m_folder + "/data/hud/layout.hud", buildHudList(root));
        writeFile(m_folder + "/data/Res.array", index.finish());
        FileManager::Init();

        ConstantsWriter c;
        // The controller reads tuning values, event ids and string ids of many groups: each
        // is its own index unless set below (no event id reaches the 64 events).
        for (int g = 0; g <= 90; ++g)
            for (int k = 0; k <= 600; ++k)
                c.set(g, k, g == 57 ? k % 64 : k);
        for (int k = 0; k <= 10; ++k)
            c.set(29, k, k);
        c.set(29, 5, 16);
        c.set(28, 0, 0);
        c.set(28, 1, 1);
        c.set(30, 1, 600);
        c.set(30, 4, 1024);
        c.set(57, 44, 64);
        const std::string constants = c.finish();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));

        m_driver = new korin::video::CNullDriver(nullptr);
        m_driver->onResize(korin::core::dimension2d<std::int32_t>(1024, 600));
        m_renderer = new ASprite::Renderer(-1, m_driver);
        HUDEngine::s_touchScreenOverride = &m_touches;
        m_engine.Push(1, 0);
        for (long id = 0; id < 4; ++id)
        {
            TouchScreenBase::_TouchPointInfo& point = m_touches.Points[id];
            point.id = id;
            point.position = korin::core::vector2d<float>(150.f + 200.f * id, 300.f);
            point.previousPosition = point.position;
            point.active = true;
        }

        std::fflush(stdout);
        if (savedStdout >= 0)
        {
            dup2(savedStdout, 1);
            close(savedStdout);
        }
        if (devNull >= 0)
            close(devNull);
    }

    ~HudWorld()
    {
        m_engine.PopAll();
        HUDEngine::s_touchScreenOverride = nullptr;
        ASprite::Renderer::Clear();
        m_driver->drop();
        FreeConstants();
        FileManager::Destroy();
        delete Application::s_instance;
        m_gAppPath = m_savedAppPath;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // One frame: the fingers move, the engine maps and updates, the layout is drawn.
    void frame(int n)
    {
        moveTouches(n);
        m_engine.Update(33);
        m_renderer->Begin();
        m_engine.Render(1.f, false);
        m_renderer->End();
    }

    int quads() const { return m_renderer->GetVertexCount() / 6; }
    HUDEngine& engine() { return m_engine; }
    korin::video::CNullDriver* driver() const { return m_driver; }

    // The touches move as in frame(); the caller runs the frame's work.
    void moveTouches(int n)
    {
        for (auto& entry : m_touches.Points)
        {
            entry.second.previousPosition = entry.second.position;
            entry.second.position.X += (n & 1) ? 3.f : -3.f;
        }
    }

private:
    std::string m_folder;
    char m_appPath[512] = {};
    char* m_savedAppPath = nullptr;
    korin::video::CNullDriver* m_driver = nullptr;
    ASprite::Renderer* m_renderer = nullptr;
    FixedTouches m_touches;
    HUDEngine m_engine;
};

void BM_HudFrame(benchmark::State& state)
{
    HudWorld world;
    int n = 0;
    for (auto _ : state)
    {
        world.frame(n++);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(world.quads());
    state.SetItemsProcessed(state.iterations() * k_quads);
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

class ScreenEnemy : public Character
{
public:
    ScreenEnemy(float x, float y)
    {
        m_health = 100.f;
        m_position = korin::core::vector3d<float>(x, y, 500.f);
        m_box = korin::core::rect<float>(x - 30.f, y - 60.f, x + 30.f, y + 60.f);
    }
    bool IsHuman() const override { return true; }
    bool CalculateScreenBoundingBox(korin::core::rect<float>& box) override
    {
        box = m_box;
        return true;
    }
    korin::core::vector3d<float> GetTorsoPosition() const override
    {
        return korin::core::vector3d<float>(m_position.X, m_position.Y, 1.f);
    }
    korin::core::vector3d<float> GetHeadPosition() const override
    {
        return korin::core::vector3d<float>(m_position.X, m_position.Y - 50.f, 1.f);
    }

private:
    korin::core::rect<float> m_box;
};

class AimingPlayer : public Character
{
public:
    AimingPlayer() { m_health = 100.f; }
    int GetNumVisibleEnemies() const override { return static_cast<int>(Enemies.size()); }
    Character* GetVisibleEnemy(int index) const override
    {
        return index >= 0 && index < static_cast<int>(Enemies.size()) ? Enemies[index] : nullptr;
    }
    std::vector<Character*> Enemies;
};

class BenchGameplay : public Gameplay
{
public:
    Hud* GetHud() const override { return Controller; }
    CustomSceneManager* GetSceneManager() const override { return Scene; }
    Hud* Controller = nullptr;
    CustomSceneManager* Scene = nullptr;
};

// The controller over the world's engine (borrowed: given back before the controller goes).
class BenchHud : public Hud
{
public:
    explicit BenchHud(HUDEngine& engine) { m_hudEngine = &engine; }
    ~BenchHud() override { m_hudEngine = nullptr; }
};

void BM_HudControllerFrame(benchmark::State& state)
{
    HudWorld world;
    ProjectingScene* scene = new ProjectingScene(world.driver());
    std::vector<std::unique_ptr<ScreenEnemy>> enemies;
    for (int i = 0; i < k_enemies; ++i)
        enemies.push_back(std::make_unique<ScreenEnemy>(80.f + 45.f * i, 200.f + 10.f * (i % 5)));
    AimingPlayer player;
    for (const auto& enemy : enemies)
        player.Enemies.push_back(enemy.get());
    BenchGameplay play;
    Gameplay::s_instance = &play;
    play.Scene = scene;
    {
        BenchHud hud(world.engine());
        play.Controller = &hud;
        hud.InitHUDControls();
        hud.AttachCharacter(&player);
        int n = 0;
        for (auto _ : state)
        {
            world.moveTouches(n++);
            hud.Update(33);
            hud.UpdateControls(33, false);
            hud.Render();
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(hud.m_screenTargetCount);
        state.counters["targets"] = static_cast<double>(hud.m_screenTargetCount);
        play.Controller = nullptr;
    }
    Gameplay::s_instance = nullptr;
    scene->drop();
    state.SetItemsProcessed(state.iterations() * k_quads);
}
BENCHMARK(BM_HudControllerFrame)->Unit(benchmark::kMicrosecond);

// The reference: the same number of quads written straight into a vertex array.
void BM_PlainQuadWrite(benchmark::State& state)
{
    std::vector<float> vertices(static_cast<std::size_t>(k_quads) * 6 * 6);
    for (auto _ : state)
    {
        float* out = vertices.data();
        for (int q = 0; q < k_quads; ++q)
            for (int v = 0; v < 6; ++v)
            {
                const float fields[6] = {float(q), float(v), 0.f, q * 0.01f, v * 0.01f, 1.f};
                std::memcpy(out, fields, sizeof(fields));
                out += 6;
            }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(vertices.data());
    state.SetItemsProcessed(state.iterations() * k_quads);
}
BENCHMARK(BM_PlainQuadWrite)->Unit(benchmark::kMicrosecond);

// The batcher appends 170 quads, mapping its buffer for each.
void BM_AppendQuadMapPerQuad(benchmark::State& state)
{
    korin::video::CNullDriver* driver = new korin::video::CNullDriver(nullptr);
    ASprite::Renderer renderer(-1, driver);
    const korin::core::rect<int> dest(10, 10, 42, 42);
    const korin::core::rect<int> src(0, 0, 32, 32);
    for (auto _ : state)
    {
        renderer.Begin();
        for (int q = 0; q < 170; ++q)
            renderer.AppendQuad(dest, src, 255);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 170);
    driver->drop();
}
BENCHMARK(BM_AppendQuadMapPerQuad)->Unit(benchmark::kMicrosecond);

// The same vertices through one map of the same kind of buffer per batch.
void BM_AppendQuadMapPerBatch(benchmark::State& state)
{
    korin::video::CNullDriver* driver = new korin::video::CNullDriver(nullptr);
    boost::intrusive_ptr<korin::video::IBuffer> buffer =
        driver->createBuffer(korin::video::EBT_VERTEX, korin::video::EBU_DYNAMIC, 0, nullptr, true);
    buffer->reset(1024 * 24, new std::uint8_t[1024 * 24](), true);
    for (auto _ : state)
    {
        std::uint8_t* out = static_cast<std::uint8_t*>(buffer->map(korin::video::EBMA_WRITE_CPU));
        for (int q = 0; q < 170 && out; ++q)
            for (int v = 0; v < 6; ++v)
            {
                const float fields[5] = {float(10 + 32 * (v & 1)), float(10 + 32 * (v >> 1 & 1)), 0.f,
                                         (v & 1) / 32.f, (v >> 1 & 1) / 32.f};
                std::memcpy(out, fields, sizeof(fields));
                out[20] = out[21] = out[22] = out[23] = 255;
                out += 24;
            }
        buffer->unmap();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 170);
    buffer = nullptr;
    driver->drop();
}
BENCHMARK(BM_AppendQuadMapPerBatch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
