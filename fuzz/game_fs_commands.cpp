// The strings movies send to the game: the input is lines of "command|argument" (no bar: no
// argument), each sent as an FS command to one of the menu states bound to the front end's menu
// movie (from the menu movie writer), over a game whose neighbours do nothing (a gameplay state
// without level, no world, no transport). Every line is also looked up as a movie font name,
// into a path buffer of the player's size and into one too short for it. The movie's own texts
// ask for their font through the same lookup. Every line also goes to the keyboard, the dialogue
// box and the music playlist page (their commands, then the base commands they pass on); the
// writer's menu movie holds none of their clips, so they work without one. The profile is read
// again from a fixed settings file before every input, since commands change and save it. The
// three commands that open the local network's transport (a real socket) are not sent; the
// transport's datagrams have targets of their own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/game_profile_fuzz_common.h"
#include "game/app/GameSettings.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/sound/SoundManager.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuDialog.h"
#include "game/ui/MenuKeyboard.h"
#include "game/ui/MenuSounds.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/ui/RenderFX.h"
#include "game/ui/SWFCallbacks.h"
#include "game/world/Gameplay.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/TrueTypeWriter.h"

namespace {

// A gameplay state with a table of fifteen levels that neither loads nor leaves anything.
class FuzzGameplay : public Gameplay
{
public:
    int GetLevelCount() const override { return 15; }
    void SetWorldToLoadWithChapterSection(int, int, bool) override {}
    void QuitToMenu() override {}
    void RestartWorld() override {}
    void ChangeWorld(int, bool) override {}
    void ReloadCheckpoint() override {}
    void PushLoadingScreen() override {}
    void PushLoadingSectionScreen() override {}
    void PushStatsScreen(int) override {}
    void PushEndingScreen() override {}
    void CustomizeWeaponMP() override {}
};

class QuietSound : public SoundManager
{
};

// The application with the touch screen the commands reset, and no top-level state.
class FuzzApplication : public Application
{
public:
    explicit FuzzApplication(TouchScreenIPhone* touches) { m_touchScreen = touches; }
    GameState* GetCurrentState() override { return nullptr; }
};

const char* const k_states[] = {"menu_StartMenu", "menu_Play", "menu_Options", "menu_credit", "menu_Background"};
constexpr int k_stateCount = sizeof(k_states) / sizeof(k_states[0]);
constexpr int k_maxLines = 24;

std::string g_moviePath;
std::string g_settings;

void noExit(int) {}

bool SetUp()
{
    // The application owns its touch screen.
    static FuzzApplication application(new TouchScreenIPhone());
    // Resources 4 to 9: a named font, the Japanese (5), default (6), Korean (7) and Chinese (8)
    // fonts, and the movie's own font name.
    fuzz::setUpProfileFolder({{"data/fonts/arial.ttf", "arial_ttf"},
                              {"data/fonts/japanese.ttf", "japanese_ttf"},
                              {"data/fonts/default.ttf", "default_ttf"},
                              {"data/fonts/korean.ttf", "korean_ttf"},
                              {"data/fonts/chinese.ttf", "chinese_ttf"},
                              {"data/fonts/default.ttf", "_sans_ttf"}},
                             [](tarn::test::ConstantsWriter& constants) {
                                 // Every constant the menus ask for: its own index.
                                 for (int group = 0; group < 100; ++group)
                                     for (int index = 0; index < 64; ++index)
                                         constants.set(group, index, index);
                                 // The music page's name of the game's own music.
                                 constants.set(83, 588, 1);
                             });
    std::filesystem::create_directories("data/fonts");
    const std::string font = tarn::test::buildTrueType(tarn::test::sampleTrueTypeFont());
    fuzz::writeFile("data/fonts/default.ttf", reinterpret_cast<const unsigned char*>(font.data()), font.size());
    const std::vector<std::uint8_t> movie = tarn::test::FrontEndMenuMovie(1024, 600).file();
    g_moviePath = std::filesystem::current_path().string() + "/data/front.swf";
    fuzz::writeFile(g_moviePath, movie.data(), movie.size());
    tarn::test::SaveGameData saved;
    saved.trophies = {0, 1, 0, 0, 1, 0, 0, 0};
    g_settings = tarn::test::buildSaveGame(saved);

    static MenuManager menus;
    static QuietSound sound;
    SoundManager::s_instance = &sound;
    static FuzzGameplay gameplay;
    Gameplay::s_instance = &gameplay;
    MenuBase::s_exitProcess = noExit;

    static tarn::test::RecordingDriver* driver = new tarn::test::RecordingDriver();
    RenderFX::InitializationParameters parameters;
    parameters.driver = driver;
    parameters.glyphCacheWidth = 256;
    parameters.glyphCacheHeight = 256;
    RenderFX::Initialize(parameters);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::AbsolutePaths(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    (void)ready;
    if (size > 4096)
        return 0;
    fuzz::writeFile(GameSettings::getDefaultSaveFile(), reinterpret_cast<const unsigned char*>(g_settings.data()),
                    g_settings.size());
    GameSettings::GetInstance()->LoadSettings();
    MenuBase::s_needOnlineDisconnect = false;

    std::vector<std::unique_ptr<MenuBase>> states;
    std::vector<MenuFX::State*> registered;
    for (const char* name : k_states)
    {
        states.push_back(std::make_unique<MenuBase>(name));
        registered.push_back(states.back().get());
    }
    std::vector<std::unique_ptr<MenuBase>> menus;
    menus.push_back(std::make_unique<MenuKeyboard>());
    menus.push_back(std::make_unique<MenuDialog>());
    menus.push_back(std::make_unique<MenuSounds>());
    for (const auto& menu : menus)
        registered.push_back(menu.get());
    {
        MenuFX fx;
        if (fx.Load(g_moviePath.c_str()))
        {
            fx.RegisterStates(registered.data(), static_cast<int>(registered.size()));
            fx.PushMenu(k_states[0]);
            const std::string input(reinterpret_cast<const char*>(data), size);
            std::size_t start = 0;
            for (int line = 0; line < k_maxLines && start <= input.size(); ++line)
            {
                std::size_t end = input.find('\n', start);
                if (end == std::string::npos)
                    end = input.size();
                const std::string text = input.substr(start, end - start);
                start = end + 1;

                char path[256];
                get_fontfile(text.c_str(), false, false, path, sizeof path);
                get_fontfile(text.c_str(), true, true, path, 12);

                const std::size_t bar = text.find('|');
                const std::string command = text.substr(0, bar);
                if (command == "MPWFHost" || command == "MPWFSearch" || command == "MPWFStopJoining")
                    continue;
                const std::string argument = bar == std::string::npos ? std::string() : text.substr(bar + 1);
                const char* given = bar == std::string::npos ? nullptr : argument.c_str();
                states[static_cast<std::size_t>(line % k_stateCount)]->OnFSCommand(command.c_str(), given);
                for (const auto& menu : menus)
                    menu->OnFSCommand(command.c_str(), given);
                if (line % 4 == 3)
                    fx.Update(42, false);
            }
            fx.Update(42, false);
        }
    }
    return 0;
}
