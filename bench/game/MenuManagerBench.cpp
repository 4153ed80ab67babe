// The menu manager's frame on a movie of 20 menus (one pushed, two fingers on the screen):
// its Update against the bare work of the menu layer it wraps (the layer's own update and
// controller 0's cursor), on the same movie in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "game/app/Application.h"
#include "game/app/FileManager.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "tests/support/FixedTouches.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/SwfWriter.h"

namespace
{

using namespace tarn::test;

const int k_menus = 20;

// 20 menus "menu_0" .. "menu_19", each with four buttons and a text field over three
// labelled, stopped frames.
SwfMovie menusMovie()
{
    SwfMovie movie;
    SwfTags button;
    button.showFrame();
    button.end();
    movie.defineSprite(1, 1, button);
    SwfEditText field;
    field.bounds = {0, 2000, 0, 400};
    movie.defineEditText(2, field);
    SwfTags menu;
    for (std::uint16_t k = 0; k < 4; ++k)
        placeNamed(menu, 1, static_cast<std::uint16_t>(k + 1), "btn_" + std::to_string(k));
    placeNamed(menu, 2, 5, "lbl");
    for (const char* label : {"idle", "show", "hide"})
    {
        menu.frameLabel(label);
        menu.doAction({0x07, 0x00});
        menu.showFrame();
    }
    menu.end();
    movie.defineSprite(3, 3, menu);
    for (int k = 0; k < k_menus; ++k)
        placeNamed(movie, 3, static_cast<std::uint16_t>(k + 1), "menu_" + std::to_string(k));
    movie.showFrame();
    return movie;
}

// An application folder with the movie and its index, an application at 850 × 600 (no movie
// variant), the manager with the movie loaded and one menu pushed, and two fingers down.
class MenuWorld
{
public:
    MenuWorld()
    {
        char pattern[] = "/tmp/tarn_bench_menus_XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        std::snprintf(m_appPath, sizeof(m_appPath), "%s", m_folder.c_str());
        m_savedAppPath = m_gAppPath;
        m_gAppPath = m_appPath;
        std::filesystem::create_directories(m_folder + "/data/menus");
        const std::vector<std::uint8_t> bytes = menusMovie().file();
        std::ofstream(m_folder + "/data/menus/menus.swf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ResArrayWriter index;
        const int id = index.add("data/menus/menus.swf");
        const std::string table = index.finish();
        std::ofstream(m_folder + "/data/Res.array", std::ios::binary)
            .write(table.data(), static_cast<std::streamsize>(table.size()));
        Application::CreateInstance();
        Application::s_instance->SetResolution(850, 600);
        FileManager::Init();

        HUDEngine::s_touchScreenOverride = &m_touches;
        m_touches.put(0, 300, 200);
        m_touches.put(1, 500, 260);

        m_menus = new MenuManager();
        m_menus->LoadSWF(id);
        m_menus->PushMenu(m_menus->GetMenuByName("menu_7"));
        m_menus->Update(16);
    }

    ~MenuWorld()
    {
        delete m_menus;
        HUDEngine::s_touchScreenOverride = nullptr;
        delete Application::s_instance;
        Application::s_instance = nullptr;
        delete FileManager::s_mgr;
        FileManager::s_mgr = nullptr;
        m_gAppPath = m_savedAppPath;
        std::filesystem::remove_all(m_folder);
    }

    // Null unless every menu was made and one is on the stack.
    MenuManager* menus() const
    {
        return m_menus->GetNumMenus() == k_menus && m_menus->GetMenuStackCount() == 1 ? m_menus : nullptr;
    }

private:
    std::string m_folder;
    char m_appPath[512] = {};
    char* m_savedAppPath = nullptr;
    FixedTouches m_touches;
    MenuManager* m_menus = nullptr;
};

void BM_MenuManagerUpdate20Menus(benchmark::State& state)
{
    MenuWorld world;
    MenuManager* menus = world.menus();
    if (!menus)
    {
        state.SkipWithError("the menus did not load");
        return;
    }
    for (auto _ : state)
        menus->Update(16);
}
BENCHMARK(BM_MenuManagerUpdate20Menus);

void BM_MenuFXUpdateAndCursor20Menus(benchmark::State& state)
{
    MenuWorld world;
    MenuManager* menus = world.menus();
    if (!menus)
    {
        state.SkipWithError("the menus did not load");
        return;
    }
    MenuFX* fx = menus->GetMenuFX();
    RenderFX::Cursor cursor;
    cursor.x = 500;
    cursor.y = 260;
    cursor.down = 1;
    for (auto _ : state)
    {
        fx->Update(16, false);
        fx->UpdateCursor(cursor, 0);
    }
}
BENCHMARK(BM_MenuFXUpdateAndCursor20Menus);

} // namespace

BENCHMARK_MAIN();
