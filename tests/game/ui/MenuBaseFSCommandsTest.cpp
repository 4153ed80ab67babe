// The front-end, options and pause-menu commands of a menu state over a real menu movie: the
// menu stack commands, the level start with its checked numbers, the replies written into
// switches, sliders and text-box buttons only over members of the right type, the option
// toggles, and the calls each command makes on the game's neighbours (recorded).

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/ConsoleLog.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/FlashMenu.h"
#include "game/app/GameSettings.h"
#include "game/app/Gyroscope.h"
#include "game/app/StateAutomat.h"
#include "game/app/TopLevelStates.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/characters/Character.h"
#include "game/multiplayer/CWlanIPhone.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/testing.h"
#include "src/libs/reel/src/as_value.h"
#include "tests/game/ui/MenuMovieFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace
{

using tarn::test::SwfMovie;
using tarn::test::SwfTags;
// Comparing two logs checks the calls, their arguments and their order at once, so an expected
// Log{} means that no recorded call was made.
typedef std::vector<std::string> Log;

// One frame at 24 frames per second, rounded up: 1000 / 24 is 41 in integers and the added one
// makes 42 ms, just over the exact 41.67, so an update of this length is not short of a frame.
constexpr int k_framePeriod = 1000 / 24 + 1;
// SetUp stores this number as constant 57/24, and the "SkipCutscene" test looks for it on the HUD,
// which shows that the command takes its event from the constants.
constexpr int k_skipCutsceneEvent = 7;
// SetUp stores this as constant 6/47. It comes back as the fade time of the two sounds that
// "RestartCheckPoint" stops, so the expected lines are built from it and not from a literal.
constexpr int k_restartFade = 250;

// Every double writes what it was asked into this log.
Log g_log;
// The doubles share one log instead of keeping one each, so the order of calls across different
// neighbours can be compared too.
void record(const std::string& line) { g_log.push_back(line); }

// ---------------------------------------------------------------------------------------
// The movie: menu clips at the root ("menu_options" holds the widgets of the option pages),
// a text-box button and an image clip at the root.

// Frames "idle", then each label, each stopped.
void labelledClip(SwfMovie& movie, std::uint16_t id, const std::vector<const char*>& labels)
{
    SwfTags tags;
    // "idle" takes frame 0, so the label at index i gets frame i + 1: with {"Off", "On"}, "Off" is
    // 1 and "On" is 2. A clip still on frame 0 has had no label applied, and the tests use that to
    // show that a reply was left out.
    tarn::test::labelledFrame(tags, "idle", true);
    for (const char* label : labels)
        tarn::test::labelledFrame(tags, label, true);
    tags.end();
    // The frame count includes "idle": two labels make three frames.
    movie.defineSprite(id, static_cast<std::uint16_t>(labels.size() + 1), tags);
}

// Builds the clips from the inside out, each id defined before a clip that contains it. 2 is the
// Off/On clip, 3 wraps it as "onOff" to make a switch, 4 is a slider, 5 and 6 are the control
// scheme picker, 7 is a text-box button and 8 is the option page holding the widgets. The names
// matter: the commands and the tests find the clips by them.
SwfMovie commandMovie()
{
    SwfMovie movie;
    // The empty clip serves wherever just a name is needed: the other menus, the slider bars,
    // whose value the tests set as a member, and the switch that lacks an "onOff".
    tarn::test::defineClip(movie, 1, {});
    labelledClip(movie, 2, {"Off", "On"});
    tarn::test::defineClip(movie, 3, {{2, "onOff"}});
    tarn::test::defineClip(movie, 4, {{1, "sliderBar"}});
    labelledClip(movie, 5, {"Pos1", "Pos2", "Pos3"});
    tarn::test::defineClip(movie, 6, {{5, "mc_content"}});
    tarn::test::defineClip(movie, 7, {{2, "txtbox"}});
    labelledClip(movie, 9, {"a", "b"});
    // "devSwitch" is the target that the developer display commands get as their argument.
    // "switchWithoutOnOff" is the empty clip 1, so a reply that looks for its "onOff" child finds
    // none.
    tarn::test::defineClip(movie, 8,
                           {{3, "OnOffAimAssist"},
                            {3, "OnOffObjArrow"},
                            {3, "OnOffCrossair"},
                            {3, "OnOffAutoGrenade"},
                            {3, "OnOffBlood"},
                            {3, "OnOffLefty"},
                            {3, "OnOffHints"},
                            {3, "InvertAxisOption"},
                            {3, "OnOffGyroscopeAim"},
                            {3, "devSwitch"},
                            {4, "sliderMusic"},
                            {4, "sliderSounds"},
                            {4, "sensitivitySlider"},
                            {6, "controlsSchemesMenu"},
                            {1, "btn_extreme"},
                            {1, "switchWithoutOnOff"}});
    // The menus' names here must match those given to the TestMenu members of the fixture, since a
    // state and its clip belong together by name.
    tarn::test::placeNamed(movie, 8, 1, "menu_options");
    tarn::test::placeNamed(movie, 1, 2, "menu_StartMenu");
    tarn::test::placeNamed(movie, 1, 3, "menu_sound");
    tarn::test::placeNamed(movie, 1, 4, "menu_Background");
    tarn::test::placeNamed(movie, 7, 5, "btn_autoaim");
    tarn::test::placeNamed(movie, 9, 6, "icon");
    // Closes the frame that holds the placements above, so whatever should be on the stage from
    // the start has to be placed before this call.
    movie.showFrame();
    return movie;
}

// ---------------------------------------------------------------------------------------
// Recording neighbours

class TestMenu : public MenuBase
{
public:
    // Hide and SetVisible record the request and do not call MenuBase, so a clip's real visibility
    // does not follow them; tests must look at the log instead.
    explicit TestMenu(const char* name) : MenuBase(name) {}
    void Hide() override { record(std::string(name) + ".Hide"); }
    void SetVisible(bool visible) override
    {
        // std::to_string turns a bool into 0 or 1, which is why the expected lines read
        // "SetVisible(0)" and not "SetVisible(false)".
        record(std::string(name) + ".SetVisible(" + std::to_string(visible) + ")");
    }
};

// Replaces the two manager calls that the commands are expected to make with log lines, so no
// status bar or text table has to exist for them.
class RecordingMenuManager : public MenuManager
{
public:
    void UpdateStatusBarIGM() override { record("menus.UpdateStatusBarIGM"); }
    void ProcessLocalization() override { record("menus.ProcessLocalization"); }
};

class RecordingSound : public SoundManager
{
public:
    int PlayEx(int id, const korin::core::vector3d<float>* pos, bool loop, float gain, float pitch, int fadeInMs,
               bool flag, void* emitter, int bufferCount) override
    {
        // The position and the emitter are logged as null or not, because an address would differ
        // from run to run. The floats get std::to_string's six decimals, so a gain of 1 must be
        // expected as "1.000000".
        record("sound.PlayEx(" + std::to_string(id) + "," + (pos ? "pos" : "null") + "," + std::to_string(loop) + "," +
               std::to_string(gain) + "," + std::to_string(pitch) + "," + std::to_string(fadeInMs) + "," +
               std::to_string(flag) + "," + (emitter ? "emitter" : "null") + "," + std::to_string(bufferCount) + ")");
        return 1;
    }
    void Stop(int id, int fadeOutMs) override
    {
        record("sound.Stop(" + std::to_string(id) + "," + std::to_string(fadeOutMs) + ")");
    }
    void StopAllSounds(int mask, bool flag) override
    {
        record("sound.StopAllSounds(" + std::to_string(mask) + "," + std::to_string(flag) + ")");
    }
    void ResumeAllSounds(EPauseType type) override { record("sound.ResumeAllSounds(" + std::to_string(type) + ")"); }
};

// Overrides just the calls that are to be logged. Events and the customizing flag stay with the
// real Hud, so DetectEvent and IsCustomizingInterface give the state that the commands really left
// there.
class RecordingHud : public Hud
{
public:
    void UnPause(bool popMenus) override { record("hud.UnPause(" + std::to_string(popMenus) + ")"); }
    void ResetHUDPositions() override { record("hud.ResetHUDPositions"); }
    void SaveHUDPositions() override { record("hud.SaveHUDPositions"); }
};

class RecordingCharacter : public Character
{
public:
    void ResetAll() override { record("player.ResetAll"); }
};

// Player and Section are the answers a test wants the world to give. Player is not owned: SetUp
// points it at the fixture's recording character.
class RecordingWorld : public World
{
public:
    void StartAmbientMusic() override { record("world.StartAmbientMusic"); }
    Character* GetMainCharacter() const override { return Player; }
    bool GetSectionFlag() const override { return Section; }

    Character* Player = nullptr;
    bool Section = false;
};

// Server and Host choose the branch of "GoToNextLevel": a host that is the server starts the
// match, a host that is not asks for it, and with both false nothing is sent.
class RecordingSynchronizer : public WorldSynchronizer
{
public:
    void SendDisconnect(int reason) override { record("sync.SendDisconnect(" + std::to_string(reason) + ")"); }
    bool IsServer() const override { return Server; }
    bool IsMatchHost() const override { return Host; }
    void StartNextMatch() override { record("sync.StartNextMatch"); }
    void RequestNextMatch() override { record("sync.RequestNextMatch"); }
    bool SendOnlineScore(bool finished, bool won) override
    {
        record("sync.SendOnlineScore(" + std::to_string(finished) + "," + std::to_string(won) + ")");
        // With false as the answer, the quit is expected to go on within the same command: the log
        // shows the disconnect or the quit right behind the score.
        return false;
    }

    bool Server = false;
    bool Host = false;
};

// The commands reach the HUD, the world and the synchronizer through this object. The pointers are
// borrowed. Synchronizer stays null except in the multiplayer test, so the other tests run their
// commands as in a single-player game.
class RecordingGameplay : public Gameplay
{
public:
    Hud* GetHud() const override { return HudPtr; }
    World* GetWorld() const override { return WorldPtr; }
    WorldSynchronizer* GetWorldSynchronizer() const override { return Synchronizer; }
    int GetLevelCount() const override { return LevelCount; }
    void SetWorldToLoadWithChapterSection(int chapter, int section, bool continued) override
    {
        record("gameplay.SetWorldToLoadWithChapterSection(" + std::to_string(chapter) + "," + std::to_string(section) +
               "," + std::to_string(continued) + ")");
    }
    void QuitToMenu() override { record("gameplay.QuitToMenu"); }
    void RestartWorld() override { record("gameplay.RestartWorld"); }
    void ChangeWorld(int worldId, bool section) override
    {
        record("gameplay.ChangeWorld(" + std::to_string(worldId) + "," + std::to_string(section) + ")");
    }

    Hud* HudPtr = nullptr;
    World* WorldPtr = nullptr;
    WorldSynchronizer* Synchronizer = nullptr;
    // Fifteen levels make chapters 0 to 14: "level15" is the last that loads, "level16" is
    // refused, and the level page shows 14 when everything is unlocked. Tests lower it to push a
    // saved chapter out of the table.
    int LevelCount = 15;
};

class TestApplication : public Application
{
public:
    // Null unless a test sets Current, so by default a command finds neither the front end nor the
    // loading state. The state is borrowed from the test.
    GameState* GetCurrentState() override { return Current; }
    void LoadLanguage(TypeLanguage language) override { record("app.LoadLanguage(" + std::to_string(language) + ")"); }

    // What only the application sets; the application owns them.
    void setTouchScreen(TouchScreenIPhone* touches) { m_touchScreen = touches; }
    // These setters just overwrite the pointer and do not delete what was there. Hand over an
    // object made with new, and do so while the slot is empty.
    void setGyroscope(GyroscopeIPhone* gyroscope) { m_gyroscope = gyroscope; }
    void setTransport(Comms* comms) { m_comms = comms; }

    GameState* Current = nullptr;
};

// The owner of the top-level states made for a test.
class NoOwner : public StateAutomat::Interface
{
};

// A transport that sends nothing when it is closed.
class QuietTransport : public CWlanIPhone
{
public:
    // The flag decides how "QuitToMenu" leaves a match: with false the transport is closed within
    // the command, with true it stays open and a later disconnect is requested.
    explicit QuietTransport(bool online) : CWlanIPhone(online) {}
    bool update() override { return true; }
};

// A global, because the exit hook is a plain function pointer and cannot carry the fixture with
// it. SetUp empties it for each test.
std::vector<int> g_exits;
// Stands in for the process's exit, so "Exit" returns to the test and its status can be compared
// instead of ending the test program.
void recordExit(int status) { g_exits.push_back(status); }

// The options of the process's profile that the commands change, put back after each test
// (the campaign progress has no way back: "UnlockExtreme" reaches every chapter for good).
struct ProfileOptions
{
    // A flag is changed here through a toggle, not set to a value. So each one is kept as a pair:
    // the getter tells whether a flip is needed and the toggle does it.
    typedef bool (GameSettings::*Get)() const;
    typedef void (GameSettings::*Toggle)();
    static const std::vector<std::pair<Get, Toggle>>& flags()
    {
        // Both functions of a row must concern the same flag, or restore would flip one setting
        // while testing another. A test that toggles a further setting needs a row here, otherwise
        // its change stays in the profile for the tests after it.
        static const std::vector<std::pair<Get, Toggle>> all = {
            {&GameSettings::IsAutoAim, &GameSettings::ToggleAutoAim},
            {&GameSettings::IsAutoAimGrenade, &GameSettings::ToggleAutoAimGrenade},
            {&GameSettings::IsBlood, &GameSettings::ToggleBloodState},
            {&GameSettings::IsObjectiveArrow, &GameSettings::ToggleObjectiveArrow},
            {&GameSettings::IsHitMark, &GameSettings::ToggleHitMark},
            {&GameSettings::IsInvertedYAxis, &GameSettings::ToggleInvertedYAxis},
            {&GameSettings::IsLeftHandedMode, &GameSettings::ToggleLeftHandedMode},
            {&GameSettings::IsHints, &GameSettings::ToggleHints},
            {&GameSettings::IsGyroscopicAiming, &GameSettings::ToggleGyroscopicAiming},
            {&GameSettings::IsShowVisualDebug, &GameSettings::ToggleShowVisualDebug},
            {&GameSettings::IsInGodMode, &GameSettings::ToggleGodMode},
            {&GameSettings::ShowAlpha01Server, &GameSettings::ToggleAlpha01},
            {&GameSettings::IsShowFPS, &GameSettings::ToggleShowFPS},
            {&GameSettings::IsShowDebugInfo, &GameSettings::ToggleShowDebugInfo},
            {&GameSettings::IsUnlockAllLevels, &GameSettings::ToggleUnlockAllLevels},
        };
        return all;
    }

    // Reads the flags in the order of flags(), so values[i] belongs to row i. Clearing first keeps
    // that true if it is called again.
    void take(const GameSettings& settings)
    {
        values.clear();
        for (const auto& flag : flags())
            values.push_back((settings.*flag.first)());
        music = settings.GetMusicVolume();
        sfx = settings.GetSfxVolume();
        camera = settings.GetCameraSpeed();
        scheme = settings.GetControlScheme();
        difficulty = settings.GetDifficulty();
        selected = settings.GetSelectedDifficulty();
    }

    // Needs an earlier take, since it reads one saved value for each row. Flags that already have
    // their old value are left alone, because a toggle would turn them away from it.
    void restore(GameSettings& settings) const
    {
        for (std::size_t i = 0; i < flags().size(); ++i)
            if ((settings.*flags()[i].first)() != values[i])
                (settings.*flags()[i].second)();
        // The getters give whole hundredths while the setters take a fraction: 25 goes back as
        // 0.25. The float divisor matters, as 25 / 100 in integers would be 0.
        settings.SetMusicVolume(music / 100.0f);
        settings.SetSfxVolume(sfx / 100.0f);
        settings.SetCameraSpeed(camera / 100.0f);
        settings.UpdateSavedControlScheme(scheme);
        settings.SetDifficulty(difficulty);
        settings.SetSelectedDifficulty(selected);
    }

    std::vector<bool> values;
    int music = 0, sfx = 0, camera = 0, scheme = 0, difficulty = 0, selected = 0;
};

// ---------------------------------------------------------------------------------------

class MenuBaseFSCommandsTest : public tarn::test::MenuMovieTest
{
protected:
    // The order counts here: the working folder is changed before any setting can be saved, the
    // constants and the file index exist before the objects of the game, and the profile is
    // recorded before a test can change it. The logs are emptied last.
    void SetUp() override
    {
        MenuMovieTest::SetUp();
        ASSERT_NE(getcwd(SavedCwd, sizeof(SavedCwd)), nullptr);
        // The profile saves itself into "data" of the working folder.
        std::filesystem::create_directories(Folder / "data");
        // From here on relative paths lead into the test's folder, so a toggle writes
        // "data/SaveGame.bin" there and not into the folder the tests were started from.
        ASSERT_EQ(chdir(Folder.path().c_str()), 0);

        tarn::test::ConstantsWriter constants;
        constants.set(57, 44, 30);
        constants.set(57, 24, k_skipCutsceneEvent);
        constants.set(6, 47, k_restartFade);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));

        tarn::test::ResArrayWriter index;
        // With another sound in front, the click is not the first entry of the index, so a command
        // that picked the first entry would log a different id from ClickId. The commands name the
        // click "sfx_menu_click_wav", the file's name with an underscore for its dot.
        index.add("data/audio/other.wav");
        ClickId = index.add("data/audio/sfx_menu_click.wav");
        const std::string indexBytes = index.finish();
        FileManager::s_mgr = new FileManager(indexBytes.data(), static_cast<int>(indexBytes.size()));

        App = std::make_unique<TestApplication>();
        // App owns this object once it is handed over. Touches is a second pointer to it for the
        // tests, good until App is reset.
        Touches = new TouchScreenIPhone();
        App->setTouchScreen(Touches);
        // The commands find their neighbours through these static pointers, so each must point at
        // its double before the first command. They refer to members of the fixture, and TearDown
        // clears them before those members go.
        MenuManager::s_instance = &Manager;
        SoundManager::s_instance = &Sound;
        Gameplay::s_instance = &Play;
        Play.HudPtr = &TheHud;
        Play.WorldPtr = &TheWorld;
        TheWorld.Player = &Player;
        // The real exit function has to be kept before the hook is replaced, so that TearDown can
        // put it back for other tests in the same process.
        SavedExit = MenuBase::s_exitProcess;
        MenuBase::s_exitProcess = recordExit;
        platform::testing::reset();
        Profile.take(*GameSettings::GetInstance());

        Fx.reset();
        Menus = std::make_unique<MenuFX>();
        ASSERT_TRUE(Menus->Load(write(commandMovie(), "menus/commands.swf").c_str()));
        // The qualified name calls RenderFX's own Update without virtual dispatch. It runs for one
        // period of 42 ms, before any test registers its states.
        Menus->RenderFX::Update(k_framePeriod, false);
        // Emptied at the end, so that nothing logged while setting up counts in a test's first
        // comparison.
        g_log.clear();
        g_exits.clear();
    }

    // Not part of SetUp, because a test may want no start menu at all, and some commands work
    // without registered states. Passing false leaves "menu_StartMenu" in the movie but unknown as
    // a state, a different case from one that is known and not on the stack.
    void registerStates(bool withStartMenu = true)
    {
        std::vector<MenuFX::State*> states = {&Options, &Sound2, &Background};
        if (withStartMenu)
            states.push_back(&Start);
        Menus->RegisterStates(states.data(), static_cast<int>(states.size()));
    }

    // Undoes SetUp and whatever the tests left in static variables. The movie goes first, while
    // the states and neighbours it may refer to still exist.
    void TearDown() override
    {
        Menus.reset();
        for (MenuFX::State* s : {static_cast<MenuFX::State*>(&Options), static_cast<MenuFX::State*>(&Sound2),
                                 static_cast<MenuFX::State*>(&Background), static_cast<MenuFX::State*>(&Start)})
        {
            // The states are members of the fixture and outlive the movie, so their references
            // into it are dropped once it is gone. This covers the start menu too, whether or not
            // the test registered it.
            s->clip = nullptr;
            s->savedFocus = nullptr;
        }
        // Must come before the working folder is put back: the toggles save the profile to a
        // relative path, which would otherwise be written into the folder the tests were started
        // from.
        Profile.restore(*GameSettings::GetInstance());
        MenuBase::s_exitProcess = SavedExit;
        // Static, and set by an online "QuitToMenu"; without this the next test would begin with a
        // disconnect pending.
        MenuBase::s_needOnlineDisconnect = false;
        // The stack test points this at a local MerlinManager that is gone by now.
        MerlinManager::Singleton = nullptr;
        MenuManager::s_instance = nullptr;
        SoundManager::s_instance = nullptr;
        Gameplay::s_instance = nullptr;
        // Also ends the touch screen and any gyroscope or transport given to the application, so
        // Touches must not be used after this.
        App.reset();
        delete FileManager::s_mgr;
        FileManager::s_mgr = nullptr;
        FreeConstants();
        platform::testing::reset();
        EXPECT_EQ(chdir(SavedCwd), 0);
        MenuMovieTest::TearDown();
    }

    // Hands out the calls since the last take and leaves the log empty. Tests also call it without
    // using the result, to drop what their preparation has logged.
    Log take()
    {
        Log out;
        out.swap(g_log);
        return out;
    }

    // Sends the command through the options menu whichever menu is on top. The stack commands act
    // on the current state all the same: in the stack test a "PopMenu" sent this way hides
    // menu_Background.
    void command(const char* name, const char* argument = "") { Options.OnFSCommand(name, argument); }

    reel::character* find(const char* path) { return Menus->Find(path); }
    // The child comes first and the clip to search in second: below("sliderBar", "sliderMusic") is
    // the bar inside the music slider.
    reel::character* below(const char* path, const char* inside) { return Menus->Find(path, find(inside)); }

    void setMember(reel::character* c, const char* member, const reel::as_value& value)
    {
        // A failed ASSERT leaves this helper only. The test itself goes on, with the failure
        // recorded and the member unset.
        ASSERT_NE(c, nullptr) << member;
        c->set_member(reel::zu_stringi(member), value);
    }
    // A null clip, like a member that is not found, gives back the value as it was constructed.
    // Type checks such as is_bool therefore say more than a converted value alone.
    reel::as_value member(reel::character* c, const char* name)
    {
        reel::as_value out;
        if (c)
            c->get_member(reel::zu_stringi(name), &out);
        return out;
    }
    // The frame (0 idle, then the labels in order) of a clip.
    int frameOf(reel::character* c) { return c ? c->get_current_frame() : -1; }

    // Brings a flag to a known value whatever the profile held before. It reads first because a
    // blind toggle could just as well move it the wrong way.
    static void setFlag(bool (GameSettings::*get)() const, void (GameSettings::*toggle)(), bool value)
    {
        GameSettings& settings = *GameSettings::GetInstance();
        if ((settings.*get)() != value)
            (settings.*toggle)();
    }

    ProfileOptions Profile;
    char SavedCwd[4096] = {};
    int ClickId = -1;
    std::unique_ptr<TestApplication> App;
    TouchScreenIPhone* Touches = nullptr;
    RecordingMenuManager Manager;
    RecordingSound Sound;
    RecordingGameplay Play;
    RecordingHud TheHud;
    RecordingWorld TheWorld;
    RecordingCharacter Player;
    void (*SavedExit)(int) = nullptr;
    std::unique_ptr<MenuFX> Menus;
    // The second menu is called Sound2 because Sound is already the recording sound manager. Their
    // order has no bearing on the stack; each test pushes what it needs.
    TestMenu Options{"menu_options"}, Sound2{"menu_sound"}, Background{"menu_Background"}, Start{"menu_StartMenu"};
};

// ---------------------------------------------------------------------------------------
// Menu stack

TEST_F(MenuBaseFSCommandsTest, PushPopAndSwitchKeepTheStartMenu)
{
    registerStates();
    Menus->PushMenu("menu_StartMenu");
    take();

    command("PopMenu");
    EXPECT_EQ(Menus->GetCurrentState(), &Start) << "the start menu is never popped";
    EXPECT_EQ(take(), Log{});

    command("PushMenu", "menu_options");
    EXPECT_EQ(Menus->GetCurrentState(), &Options);
    EXPECT_EQ(take(), Log{"menus.UpdateStatusBarIGM"});
    // The name belongs to no registered state, so the stack keeps its two entries, the start menu
    // and the options.
    command("PushMenu", "menu_nothing");
    EXPECT_EQ(Menus->GetStackCount(), 2);

    // While a message is showing, a push is ignored and the count stays at 2; once the message is
    // gone, the same command puts the third menu on top.
    MerlinManager online;
    MerlinManager::Singleton = &online;
    online.SetShowingMessage(true);
    command("PushMenu", "menu_sound");
    EXPECT_EQ(Menus->GetStackCount(), 2) << "the error box stays on top";
    online.SetShowingMessage(false);
    command("PushMenu", "menu_sound");
    EXPECT_EQ(Menus->GetCurrentState(), &Sound2);

    // A switch replaces the top entry instead of adding one: start, options and sound become
    // start, options and background, still three.
    command("SwitchMenu", "menu_Background");
    EXPECT_EQ(Menus->GetStackCount(), 3);
    EXPECT_EQ(Menus->GetCurrentState(), &Background);

    take();
    command("PopMenu");
    EXPECT_EQ(Menus->GetCurrentState(), &Options);
    EXPECT_EQ(take(), (Log{"menu_Background.Hide", "menus.UpdateStatusBarIGM"}));

    // Unlike "PopMenu", this command removes the start menu as well and leaves the stack empty.
    command("PopAllMenu");
    EXPECT_EQ(Menus->GetStackCount(), 0);
    command("PopMenu");
    EXPECT_EQ(Menus->GetStackCount(), 0) << "nothing to pop";
}

TEST_F(MenuBaseFSCommandsTest, PopAllAbovePopsDownToTheStartMenu)
{
    registerStates();
    for (const char* name : {"menu_StartMenu", "menu_options", "menu_sound"})
        Menus->PushMenu(name);
    command("PopAllAbove");
    EXPECT_EQ(Menus->GetStackCount(), 1);
    EXPECT_EQ(Menus->GetCurrentState(), &Start);

    // Without the start menu on the stack it stops at the last state.
    command("PopAllMenu");
    // The start menu is registered but not on the stack, so there is nothing for the search to
    // stop at and one entry is left: of options and sound, the options remain.
    Menus->PushMenu("menu_options");
    Menus->PushMenu("menu_sound");
    command("PopAllAbove");
    EXPECT_EQ(Menus->GetStackCount(), 1);
    EXPECT_EQ(Menus->GetCurrentState(), &Options);
}

TEST_F(MenuBaseFSCommandsTest, PopAllAboveNeedsAStartMenu)
{
    registerStates(false);
    Menus->PushMenu("menu_options");
    Menus->PushMenu("menu_sound");
    // Here no start menu is known at all, and the command must leave both entries alone instead of
    // popping down to one.
    command("PopAllAbove");
    EXPECT_EQ(Menus->GetStackCount(), 2);
}

// ---------------------------------------------------------------------------------------
// Levels

TEST_F(MenuBaseFSCommandsTest, LoadLevelTakesTheNumberInItsArgument)
{
    registerStates();
    GameSettings& settings = *GameSettings::GetInstance();
    struct Case
    {
        const char* argument;
        int chapter; // −1: ignored
    };
    // Levels are numbered from 1 and chapters from 0, so the first run of digits less one is the
    // chapter: "level12" gives 11 and "lvl_1_a" gives 0. "level0" would give −1, and "level16"
    // would give 15, one past the last of the fifteen chapters.
    const Case cases[] = {
        {"level12", 11},
        {"3", 2},
        {"lvl_1_a", 0},
        {"level15", 14},
        // No digit, a level beyond the table, level 0, a number beyond an int.
        {"level", -1},
        {"", -1},
        {"level16", -1},
        {"level0", -1},
        {"level99999999999", -1},
    };
    for (const Case& c : cases)
    {
        // Pushed anew for each case, because a level that loads empties the stack. The
        // "PopAllMenu" at the end of the loop clears it after a refused one.
        Menus->PushMenu("menu_options");
        // The two difficulties start out different, 2 and 0, so the value afterwards tells whether
        // the load took over the selected one or left the saved one alone.
        settings.SetSelectedDifficulty(2);
        settings.SetDifficulty(0);
        take();
        testing::internal::CaptureStdout();
        command("LoadLevel", c.argument);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.chapter < 0)
        {
            EXPECT_EQ(take(), Log{}) << c.argument;
            EXPECT_EQ(Menus->GetStackCount(), 1) << c.argument;
            // A refused argument must leave a line that names the command, besides changing
            // nothing.
            EXPECT_NE(printed.find("LoadLevel"), std::string::npos) << c.argument;
            EXPECT_EQ(settings.GetDifficulty(), 0);
        }
        else
        {
            // The order is part of the check: the open menu is popped, then the world is chosen
            // with section 0 and not as a continued game, and the background is hidden last.
            EXPECT_EQ(take(), (Log{"menu_options.Hide",
                                   "gameplay.SetWorldToLoadWithChapterSection(" + std::to_string(c.chapter) + ",0,0)",
                                   "menu_Background.Hide"}))
                << c.argument;
            EXPECT_EQ(Menus->GetStackCount(), 0);
            EXPECT_EQ(settings.GetDifficulty(), 2) << "the saved game takes the selected difficulty";
        }
        command("PopAllMenu");
    }
}

TEST_F(MenuBaseFSCommandsTest, StartGameContinuesOrStartsANewGame)
{
    registerStates();
    GameSettings& settings = *GameSettings::GetInstance();
    // The selected difficulty is 1 and the saved one 3, so the two ways to start can be told
    // apart: "Continue" keeps 3 and "NewGame" takes 1.
    settings.SetSelectedDifficulty(1);
    settings.SetDifficulty(3);
    settings.UpdateSavedContext(4, 2);
    Touches->touchBegan(korin::core::vector2d<float>(10, 10), 0);

    Menus->PushMenu("menu_options");
    take();
    command("StartGame", "Continue");
    EXPECT_EQ(take(),
              (Log{"menu_options.Hide", "gameplay.SetWorldToLoadWithChapterSection(4,2,1)", "menu_Background.Hide"}));
    EXPECT_EQ(Touches->TouchEventListCount(), 0) << "the touches are forgotten";
    EXPECT_EQ(settings.GetDifficulty(), 3);

    command("StartGame", "NewGame");
    // No options menu is hidden this time, as the "Continue" before it has already emptied the
    // stack.
    EXPECT_EQ(take(), (Log{"gameplay.SetWorldToLoadWithChapterSection(0,0,0)", "menu_Background.Hide"}));
    EXPECT_EQ(settings.GetDifficulty(), 1);

    command("StartGame", "Other");
    // An argument that is neither of the two chooses no world, yet the menus are still closed and
    // the background is hidden.
    EXPECT_EQ(take(), (Log{"menu_Background.Hide"}));

    // A saved chapter outside the level table leaves the menus as they are.
    Play.LevelCount = 4;
    // The saved chapter is 4, counted from 0, and a table of four levels ends at chapter 3, so
    // continuing must be refused. A menu is pushed again to show that it stays open.
    Menus->PushMenu("menu_options");
    take();
    testing::internal::CaptureStdout();
    command("StartGame", "Continue");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("StartGame"), std::string::npos);
    EXPECT_EQ(take(), Log{});
    EXPECT_EQ(Menus->GetStackCount(), 1);

    // So does a new game on an empty level table.
    Play.LevelCount = 0;
    testing::internal::CaptureStdout();
    command("StartGame", "NewGame");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("StartGame: the level table is empty"), std::string::npos);
    EXPECT_EQ(take(), Log{});
    EXPECT_EQ(Menus->GetStackCount(), 1);

    // Without a saved game (its difficulty unset) CONTINUE changes nothing, and says why also
    // where the console shows no debug lines.
    Play.LevelCount = 8;
    // Chapter 4 fits the table of eight again, so the unset difficulty is the one thing left that
    // can refuse the command.
    settings.SetDifficulty(-1);
    tarn::console::showDebugLines(false);
    testing::internal::CaptureStdout();
    command("StartGame", "Continue");
    const std::string said = testing::internal::GetCapturedStdout();
    // Switched back before the checks, so that the setting does not leak into other tests whatever
    // they find.
    tarn::console::showDebugLines(true);
    EXPECT_NE(said.find("StartGame: no saved game to continue"), std::string::npos) << said;
    EXPECT_EQ(take(), Log{});
    EXPECT_EQ(Menus->GetStackCount(), 1);
}

TEST_F(MenuBaseFSCommandsTest, DifficultyNamesAreExact)
{
    GameSettings& settings = *GameSettings::GetInstance();
    const std::pair<const char*, int> cases[] = {{"Easy", 0},  {"Normal", 1},   {"Hard", 2}, {"Extreme", 3},
                                                 {"easy", -1}, {"EXTREME", -1}, {"", -1},    {"Hard ", -1}};
    for (const auto& c : cases)
    {
        // Picks a starting value that differs from the expected one: 2 when "Normal" (1) is due,
        // otherwise 1. A command that did nothing would then fail each of the four valid names.
        settings.SetSelectedDifficulty(1 + (c.second == 1));
        const int before = settings.GetSelectedDifficulty();
        command("SetDifficulty", c.first);
        EXPECT_EQ(settings.GetSelectedDifficulty(), c.second < 0 ? before : c.second) << c.first;
    }
}

// ---------------------------------------------------------------------------------------
// The calls each command makes

struct CallCase
{
    const char* command;
    const char* argument;
    // The exact calls in their order; an empty list means that the command must reach no recorded
    // neighbour.
    Log expected;
};

TEST_F(MenuBaseFSCommandsTest, CommandsCallTheirNeighbours)
{
    registerStates();
    const std::string click = std::to_string(ClickId);
    const std::string fade = std::to_string(k_restartFade);
    // The rows run in order on the same objects, and some depend on that: "CustomizeInterface"
    // appears twice to switch the mode on and off again, and "InterfaceSaved" flips it once more.
    // A row put between them must not touch that mode. The checks after the loop also count over
    // the whole table.
    const CallCase cases[] = {
        {"PlaySound", "sfx_menu_click_wav", {"sound.PlayEx(" + click + ",null,0,1.000000,1.000000,0,0,null,-1)"}},
        {"LoopSound", "sfx_menu_click_wav", {"sound.PlayEx(" + click + ",null,1,1.000000,1.000000,0,0,null,-1)"}},
        {"StopSound", "sfx_menu_click_wav", {"sound.Stop(" + click + ",400)"}},
        {"PlaySound", "no_such_sound", {}},
        {"StopSounds", "", {"sound.StopAllSounds(-1,1)"}},
        {"ChangeLanguage", "German", {"app.LoadLanguage(2)"}},
        {"ChangeLanguage", "Chinese", {"app.LoadLanguage(7)"}},
        {"ChangeLanguage", "Klingon", {}},
        {"StartLevel", "", {"world.StartAmbientMusic"}},
        {"ExitGame", "", {}},
        {"GoBackToGame", "", {"hud.UnPause(1)", "sound.ResumeAllSounds(0)"}},
        {"RestartCheckPoint",
         "",
         {"player.ResetAll", "sound.Stop(4848," + fade + ")", "sound.Stop(4842," + fade + ")"}},
        {"RestartLevel", "", {"player.ResetAll", "gameplay.RestartWorld"}},
        {"QuitToMenu", "", {"gameplay.QuitToMenu"}},
        {"GoToNextLevel", "", {"hud.UnPause(0)", "gameplay.ChangeWorld(0,1)"}},
        {"ResetInterface", "", {"hud.ResetHUDPositions"}},
        {"CustomizeInterface", "", {"menu_Background.SetVisible(0)"}},
        {"CustomizeInterface", "", {"menu_Background.SetVisible(1)"}},
        {"InterfaceSaved", "", {"menu_Background.SetVisible(0)", "hud.SaveHUDPositions"}},
        {"GoToVexa", "", {"sound.StopAllSounds(-1,1)", "sound.StopAllSounds(-1,1)"}},
        {"GoToPiazza", "", {"sound.StopAllSounds(-1,1)", "sound.StopAllSounds(-1,1)"}},
        {"GoToTwitter", "", {}},
        // Unknown commands, a lower-case "p" after "M", and case matters.
        {"NoSuchCommand", "x", {}},
        {"MpPushMenu", "menu_sound", {}},
        {"pushmenu", "menu_sound", {}},
        {"PlaySound2", "sfx_menu_click_wav", {}},
    };
    // Makes the world report a set section flag before "GoToNextLevel" runs, whose expected
    // ChangeWorld(0,1) ends in a 1.
    TheWorld.Section = true;
    for (const CallCase& c : cases)
    {
        take();
        command(c.command, c.argument);
        EXPECT_EQ(take(), c.expected) << c.command << " " << c.argument;
    }
    // Still empty, which shows that the misspelt push commands opened nothing; a push would not
    // necessarily be seen in the log alone.
    EXPECT_EQ(Menus->GetStackCount(), 0);
    EXPECT_TRUE(Play.IsRestartFromCheckPointRequested());
    // The mode starts off: the first command turns it on and hides the background, the second
    // turns it off and shows it, and saving flips it on and hides it again.
    EXPECT_TRUE(TheHud.IsCustomizingInterface()) << "three flips";
    // Counted over the whole table, so a page opened by any other row would show up here as well.
    EXPECT_EQ(platform::testing::invokedUrls().size(), 3u) << "the three browser pages";

    // Either pointer may be null; the command is then ignored.
    Options.OnFSCommand(nullptr, "x");
    Options.OnFSCommand("PopMenu", nullptr);
    EXPECT_EQ(take(), Log{});

    // A sound name the index lacks plays nothing and prints nothing.
    tarn::console::showGameLogAlways(true);
    testing::internal::CaptureStdout();
    command("PlaySound", "no_such_sound");
    const std::string printed = testing::internal::GetCapturedStdout();
    tarn::console::showGameLogAlways(false);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(take(), Log{});
}

TEST_F(MenuBaseFSCommandsTest, CommandsWithoutAGameplayStateDoNothing)
{
    registerStates();
    // Cleared after the set-up, so the commands meet a missing game while the sound manager is
    // still there. "level3" would be a valid argument for "LoadLevel", so the argument cannot be
    // the reason that it does nothing.
    Gameplay::s_instance = nullptr;
    for (const char* name :
         {"SkipCutscene", "StartLevel", "GoBackToGame", "RestartCheckPoint", "RestartLevel", "QuitToMenu",
          "GoToNextLevel", "CustomizeInterface", "ResetInterface", "InterfaceSaved", "LoadLevel"})
        command(name, "level3");
    // Two of the commands still reach the sound manager: "GoBackToGame" resumes the sounds and
    // "RestartCheckPoint" fades its two out. The parts that need the game are skipped without
    // stopping the rest.
    EXPECT_EQ(take(), (Log{"sound.ResumeAllSounds(0)", "sound.Stop(4848," + std::to_string(k_restartFade) + ")",
                           "sound.Stop(4842," + std::to_string(k_restartFade) + ")"}));
}

TEST_F(MenuBaseFSCommandsTest, SkipCutsceneRaisesTheHudEvent)
{
    // No states are registered here, since the command works on the HUD and not on the menu stack.
    command("SkipCutscene");
    EXPECT_TRUE(TheHud.DetectEvent(k_skipCutsceneEvent, true));
}

TEST_F(MenuBaseFSCommandsTest, MultiplayerQuitAndNextMatch)
{
    RecordingSynchronizer sync;
    Play.Synchronizer = &sync;
    // Set beforehand so that the quit has something to release.
    Play.SetHoldMultiplayerLoadout(true);

    App->setTransport(new QuietTransport(false));
    command("QuitToMenu");
    // Over a local transport the order matters: the score and the disconnect are sent while the
    // connection is still there, and then the game quits.
    EXPECT_EQ(take(), (Log{"sync.SendOnlineScore(0,0)", "sync.SendDisconnect(0)", "gameplay.QuitToMenu"}));
    EXPECT_EQ(App->GetComms(), nullptr) << "the local transport is closed";
    EXPECT_FALSE(Play.IsHoldingMultiplayerLoadout());

    // The slot is empty again because the local quit closed its transport, so the new one
    // overwrites nothing.
    App->setTransport(new QuietTransport(true));
    command("QuitToMenu");
    // Online, no disconnect is sent by the command; the transport stays open and a flag asks for
    // the leaving later.
    EXPECT_EQ(take(), (Log{"sync.SendOnlineScore(0,0)", "gameplay.QuitToMenu"}));
    EXPECT_TRUE(MenuBase::s_needOnlineDisconnect) << "the next menu update leaves the online service";
    EXPECT_NE(App->GetComms(), nullptr);

    struct Case
    {
        bool server, host;
        Log expected;
    };
    // Being the server counts only together with being the match host in these cases; a player who
    // is neither gets no call at all.
    for (const Case& c : {Case{true, true, {"sync.StartNextMatch"}}, Case{false, true, {"sync.RequestNextMatch"}},
                          Case{false, false, {}}})
    {
        sync.Server = c.server;
        sync.Host = c.host;
        command("GoToNextLevel");
        EXPECT_EQ(take(), c.expected);
    }
    command("closeConnection");
    EXPECT_EQ(App->GetComms(), nullptr);
}

TEST_F(MenuBaseFSCommandsTest, ExitNeedsTheConfirmation)
{
    // The confirmation must match exactly: an empty text, another word, a capital letter and a
    // trailing space are all refused.
    for (const char* argument : {"", "exit", "Exit_confirmed", "exit_confirmed "})
        command("Exit", argument);
    EXPECT_TRUE(g_exits.empty());
    command("Exit", "exit_confirmed");
    EXPECT_EQ(g_exits, std::vector<int>{1});
}

TEST_F(MenuBaseFSCommandsTest, FrontEndAndLoadingStates)
{
    NoOwner owner;
    StateAutomat automat(owner, nullptr);
    // This local hides the logging function of the same name for the rest of the test.
    Structs::GameState record;
    FlashMenu frontEnd(automat, record);
    LoadingState loading(automat, record);

    // The front end reloads its texts after a change of language.
    command("ChangeLanguage", "French");
    // No current state is set yet at this point, so the reload of the texts does not depend on the
    // front end being the current one.
    EXPECT_EQ(take(), (Log{"app.LoadLanguage(1)", "menus.ProcessLocalization"}));

    // With the front end current, "Enable3D" reaches it, while "StartLevel" must not mark the
    // loading state as ready.
    App->Current = &frontEnd;
    command("Enable3D", "1");
    EXPECT_TRUE(frontEnd.IsShow3D());
    command("Enable3D", "0");
    EXPECT_FALSE(frontEnd.IsShow3D());
    command("StartLevel");
    EXPECT_FALSE(loading.IsReady());

    // Now the roles are swapped: the same two commands leave the front end's 3D flag off and make
    // the loading state ready.
    App->Current = &loading;
    command("Enable3D", "1");
    EXPECT_FALSE(frontEnd.IsShow3D());
    command("StartLevel");
    EXPECT_TRUE(loading.IsReady());
}

TEST_F(MenuBaseFSCommandsTest, GyroscopeCommands)
{
    registerStates();
    GameSettings& settings = *GameSettings::GetInstance();
    reel::character* clip = find("menu_options");
    // A reply is written only over a member that already has the right type, so the member must
    // exist first. It starts as true because the expected answer without a gyroscope is false.
    setMember(clip, "isGyroAvailable", reel::as_value(true));
    // Deliberately a number: the check at the end shows that a boolean reply does not replace it.
    setMember(clip, "isGyroscopic", reel::as_value(1.0));

    // Without a gyroscope nothing changes the setting.
    setFlag(&GameSettings::IsGyroscopicAiming, &GameSettings::ToggleGyroscopicAiming, false);
    command("SetGyroscopicAvailable");
    EXPECT_TRUE(member(clip, "isGyroAvailable").is_bool());
    EXPECT_FALSE(member(clip, "isGyroAvailable").to_bool());
    for (const char* argument : {"1", "0", "yes"})
        command("InitializeGyroscope", argument);
    EXPECT_FALSE(settings.IsGyroscopicAiming());

    // The application takes ownership, so nothing here deletes it.
    App->setGyroscope(new GyroscopeIPhone());
    command("SetGyroscopicAvailable");
    EXPECT_TRUE(member(clip, "isGyroAvailable").to_bool());
    command("InitializeGyroscope", "1");
    EXPECT_TRUE(settings.IsGyroscopicAiming());
    command("InitializeGyroscope", "1");
    EXPECT_TRUE(settings.IsGyroscopicAiming()) << "already on";
    command("InitializeGyroscope", "0");
    EXPECT_FALSE(settings.IsGyroscopicAiming());

    command("SetControlsDisplay");
    EXPECT_TRUE(member(clip, "isGyroscopic").is_number_type()) << "a number member is not a boolean reply";
}

// ---------------------------------------------------------------------------------------
// Widgets

TEST_F(MenuBaseFSCommandsTest, SwitchesShowTheAdvancedOptions)
{
    registerStates();
    struct Case
    {
        const char* widget;
        bool (GameSettings::*get)() const;
        void (GameSettings::*toggle)();
    };
    const Case cases[] = {
        {"OnOffAimAssist", &GameSettings::IsAutoAim, &GameSettings::ToggleAutoAim},
        {"OnOffObjArrow", &GameSettings::IsObjectiveArrow, &GameSettings::ToggleObjectiveArrow},
        {"OnOffCrossair", &GameSettings::IsHitMark, &GameSettings::ToggleHitMark},
        {"OnOffAutoGrenade", &GameSettings::IsAutoAimGrenade, &GameSettings::ToggleAutoAimGrenade},
        {"OnOffBlood", &GameSettings::IsBlood, &GameSettings::ToggleBloodState},
        {"OnOffLefty", &GameSettings::IsLeftHandedMode, &GameSettings::ToggleLeftHandedMode},
        {"OnOffHints", &GameSettings::IsHints, &GameSettings::ToggleHints},
    };
    for (bool value : {true, false})
    {
        for (const Case& c : cases)
        {
            setFlag(c.get, c.toggle, value);
            // Starts each switch at the opposite of the setting, so it can hold the right value
            // afterwards only if the command wrote it.
            setMember(below(c.widget, "menu_options"), "isOn", reel::as_value(!value));
        }
        command("SetAdvancedDisplay");
        for (const Case& c : cases)
        {
            reel::character* widget = below(c.widget, "menu_options");
            EXPECT_EQ(member(widget, "isOn").to_bool(), value) << c.widget;
            // The frame must follow the value as well: 2 is "On" and 1 is "Off", with the idle
            // frame at 0.
            EXPECT_EQ(frameOf(Menus->Find("onOff", widget)), value ? 2 : 1) << c.widget;
        }
    }

    // A switch whose "isOn" holds no boolean, or that has no "onOff", takes no reply.
    reel::character* blood = below("OnOffBlood", "menu_options");
    // The zero is a number and not a boolean, so the switch must be passed over. Its clip goes
    // back to the idle frame, and with blood turned on a reply would show as frame 2.
    setMember(blood, "isOn", reel::as_value(0.0));
    Menus->GotoFrame(Menus->Find("onOff", blood), 0, false);
    reel::character* hints = below("OnOffHints", "menu_options");
    Menus->GotoFrame(Menus->Find("onOff", hints), 0, false);
    hints->set_member(reel::zu_stringi("isOn"), reel::as_value("true"));
    setFlag(&GameSettings::IsBlood, &GameSettings::ToggleBloodState, true);
    command("SetAdvancedDisplay");
    EXPECT_TRUE(member(blood, "isOn").is_number_type());
    EXPECT_EQ(frameOf(Menus->Find("onOff", blood)), 0);
    EXPECT_TRUE(member(hints, "isOn").is_string());
    EXPECT_EQ(frameOf(Menus->Find("onOff", hints)), 0);

    // This one has the right kind of member but no "onOff" clip. The reply is dropped as a whole,
    // so the member is not changed either.
    reel::character* bare = below("switchWithoutOnOff", "menu_options");
    setMember(bare, "isOn", reel::as_value(false));
    command("SetGodModeButton", "switchWithoutOnOff");
    EXPECT_FALSE(member(bare, "isOn").to_bool());
}

TEST_F(MenuBaseFSCommandsTest, DeveloperTogglesAndTheirSwitches)
{
    registerStates();
    struct Case
    {
        const char* toggle;
        const char* display;
        bool (GameSettings::*get)() const;
    };
    const Case cases[] = {
        {"ToggleVisualDebug", "SetVisualDebug", &GameSettings::IsShowVisualDebug},
        {"ToggleGodMode", "SetGodModeButton", &GameSettings::IsInGodMode},
        {"ToggleAlpha01", "SetAlpha01Button", &GameSettings::ShowAlpha01Server},
        {"ToggleShowFPS", "SetShowFPSButton", &GameSettings::IsShowFPS},
        {"ToggleDebugInfo", "SetDebugInfoButton", &GameSettings::IsShowDebugInfo},
        {"UnlockAll", "SetUnlockAllButton", &GameSettings::IsUnlockAllLevels},
    };
    GameSettings& settings = *GameSettings::GetInstance();
    reel::character* widget = below("devSwitch", "menu_options");
    for (const Case& c : cases)
    {
        // Two rounds cover both directions of the toggle and leave the setting as it was found.
        for (int round = 0; round < 2; ++round)
        {
            const bool before = (settings.*c.get)();
            command(c.toggle);
            EXPECT_NE((settings.*c.get)(), before) << c.toggle;
            // The switch is given the old value, so the display command has to change it to pass.
            // If the flag was on before, it is off now and the frame must be 1.
            setMember(widget, "isOn", reel::as_value(before));
            command(c.display, "devSwitch");
            EXPECT_EQ(member(widget, "isOn").to_bool(), !before) << c.display;
            EXPECT_EQ(frameOf(Menus->Find("onOff", widget)), before ? 1 : 2) << c.display;
        }
    }

    // "UnlockExtreme" unlocks the hardest difficulty for good.
    command("UnlockExtreme");
    // ProfileOptions has no entry for this, so it stays unlocked for tests that run later in the
    // same process.
    EXPECT_TRUE(settings.IsHardestDifficultyUnlocked());
    setMember(widget, "isOn", reel::as_value(false));
    command("SetUnlockAllExtremeButton", "devSwitch");
    EXPECT_TRUE(member(widget, "isOn").to_bool());
    // A switch path that names nothing.
    command("SetShowFPSButton", "");
    command("SetShowFPSButton", "noSuchSwitch");
}

TEST_F(MenuBaseFSCommandsTest, OptionTogglesFlipTheirSetting)
{
    struct Case
    {
        const char* command;
        bool (GameSettings::*get)() const;
    };
    const Case cases[] = {
        {"ToggleInvertYAxis", &GameSettings::IsInvertedYAxis},
        {"ToggleAutoAim", &GameSettings::IsAutoAim},
        {"ToggleAutoAimGrenade", &GameSettings::IsAutoAimGrenade},
        {"ToggleBlood", &GameSettings::IsBlood},
        {"ToggleLeftHandedMode", &GameSettings::IsLeftHandedMode},
        {"ToggleObjectiveArrow", &GameSettings::IsObjectiveArrow},
        {"ToggleHitMark", &GameSettings::IsHitMark},
        {"ToggleHints", &GameSettings::IsHints},
        {"ToggleGyroscopicAiming", &GameSettings::IsGyroscopicAiming},
    };
    GameSettings& settings = *GameSettings::GetInstance();
    for (const Case& c : cases)
    {
        const bool before = (settings.*c.get)();
        command(c.command);
        EXPECT_NE((settings.*c.get)(), before) << c.command;
        // The second command shows that the toggle works from the other side too, and puts the
        // setting back.
        command(c.command);
        EXPECT_EQ((settings.*c.get)(), before) << c.command;
    }
    // The path is relative to the working folder that SetUp chose, so this finds the file written
    // by this test's toggles.
    EXPECT_TRUE(std::filesystem::exists("data/SaveGame.bin")) << "the toggles save the profile";
}

TEST_F(MenuBaseFSCommandsTest, TextBoxButtonsShowTheirSetting)
{
    registerStates();
    struct Case
    {
        const char* command;
        bool (GameSettings::*get)() const;
        void (GameSettings::*toggle)();
    };
    const Case cases[] = {
        {"SetAutoAimButton", &GameSettings::IsAutoAim, &GameSettings::ToggleAutoAim},
        {"SetObjectiveArrowButton", &GameSettings::IsObjectiveArrow, &GameSettings::ToggleObjectiveArrow},
        {"SetBloodButton", &GameSettings::IsBlood, &GameSettings::ToggleBloodState},
        {"SetAutoAimGrenadeButton", &GameSettings::IsAutoAimGrenade, &GameSettings::ToggleAutoAimGrenade},
    };
    // One button serves the four commands, because each gets the path of its button as an
    // argument.
    reel::character* textBox = Menus->Find("txtbox", find("btn_autoaim"));
    for (const Case& c : cases)
    {
        // On comes first and then off, so the expected frame changes from each check to the next,
        // 2, 1, 2, 1, and a frame left over from the check before cannot pass.
        for (bool value : {true, false})
        {
            setFlag(c.get, c.toggle, value);
            command(c.command, "btn_autoaim");
            // Labels match whatever their case: "on" is the frame labelled "On".
            EXPECT_EQ(frameOf(textBox), value ? 2 : 1) << c.command;
        }
    }
    // Back to idle, so that a reply sent to the wrong button would be seen.
    Menus->GotoFrame(textBox, 0, false);
    command("SetAutoAimButton", "no_button");
    command("SetAutoAimButton", "");
    EXPECT_EQ(frameOf(textBox), 0);
}

TEST_F(MenuBaseFSCommandsTest, SlidersShowAndApplyOnlyNumbers)
{
    registerStates();
    GameSettings& settings = *GameSettings::GetInstance();
    reel::character* music = below("sliderBar", "sliderMusic");
    reel::character* sounds = below("sliderBar", "sliderSounds");
    reel::character* sensitivity = below("sliderBar", "sensitivitySlider");

    settings.SetMusicVolume(0.25f);
    settings.SetSfxVolume(0.75f);
    // One bar holds a number and the other a text, so a single command shows both the reply that
    // is written and the one that is left out.
    setMember(music, "ajustBarValue", reel::as_value(0.0));
    setMember(sounds, "ajustBarValue", reel::as_value("full"));
    command("SetSoundsDisplay");
    EXPECT_DOUBLE_EQ(member(music, "ajustBarValue").to_number(), 0.25);
    EXPECT_TRUE(member(sounds, "ajustBarValue").is_string()) << "a string member takes no reply";

    // Applying reads the bar only when it holds a number and hands it over as it is; only a
    // value whose hundredfold does not fit the settings' integer is left out.
    struct Case
    {
        const char* command;
        reel::character* bar;
        reel::as_value value;
        int (GameSettings::*get)() const;
        int expected;
    };
    // The cases build on each other: a refused value must leave the result of the row before, so
    // "0.9" as a text keeps 50. A value is stored as its hundredfold in an int: −3e7 would become
    // −3,000,000,000, below the lowest int, and is refused, while 2e7 gives 2,000,000,000 and just
    // fits.
    const Case cases[] = {
        {"AdjustMusicVolume", music, reel::as_value(0.5), &GameSettings::GetMusicVolume, 50},
        {"AdjustMusicVolume", music, reel::as_value("0.9"), &GameSettings::GetMusicVolume, 50},
        {"AdjustMusicVolume", music, reel::as_value(7.0), &GameSettings::GetMusicVolume, 700},
        {"AdjustMusicVolume", music, reel::as_value(-1.0), &GameSettings::GetMusicVolume, -100},
        {"AdjustMusicVolume", music, reel::as_value(std::nan("")), &GameSettings::GetMusicVolume, -100},
        {"AdjustMusicVolume", music, reel::as_value(-3e7), &GameSettings::GetMusicVolume, -100},
        {"AdjustSoundsVolume", sounds, reel::as_value(0.4), &GameSettings::GetSfxVolume, 40},
        {"AdjustSoundsVolume", sounds, reel::as_value(true), &GameSettings::GetSfxVolume, 40},
        {"AdjustControlsSensitivity", sensitivity, reel::as_value(0.8), &GameSettings::GetCameraSpeed, 80},
        {"AdjustControlsSensitivity", sensitivity, reel::as_value(1e300), &GameSettings::GetCameraSpeed, 80},
        {"AdjustControlsSensitivity", sensitivity, reel::as_value(2e7), &GameSettings::GetCameraSpeed, 2000000000},
    };
    for (const Case& c : cases)
    {
        setMember(c.bar, "ajustBarValue", c.value);
        command(c.command);
        EXPECT_EQ((settings.*c.get)(), c.expected) << c.command;
    }
}

TEST_F(MenuBaseFSCommandsTest, PagesFillTheirWidgets)
{
    registerStates();
    GameSettings& settings = *GameSettings::GetInstance();
    reel::character* clip = find("menu_options");
    reel::character* schemes = below("controlsSchemesMenu", "menu_options");

    // Controls page.
    settings.UpdateSavedControlScheme(1);
    settings.SetCameraSpeed(0.6f);
    setFlag(&GameSettings::IsInvertedYAxis, &GameSettings::ToggleInvertedYAxis, true);
    // The widgets start with the right types but with values other than the expected ones, so each
    // check below depends on the command having written its reply.
    setMember(schemes, "currentPos", reel::as_value(0.0));
    setMember(below("InvertAxisOption", "menu_options"), "isOn", reel::as_value(false));
    setMember(below("sliderBar", "sensitivitySlider"), "ajustBarValue", reel::as_value(0.0));
    setMember(below("OnOffGyroscopeAim", "menu_options"), "isOn", reel::as_value(true));
    setMember(clip, "isGyroscopic", reel::as_value(true));
    command("SetControlsDisplay");
    // Schemes count from 0 and the page from 1, so scheme 1 is shown as position 2, and the frame
    // "Pos2" goes with it.
    EXPECT_EQ(member(schemes, "currentPos").to_number(), 2.0);
    EXPECT_EQ(frameOf(below("mc_content", "controlsSchemesMenu")), 2) << "the frame \"Pos2\"";
    EXPECT_TRUE(member(below("InvertAxisOption", "menu_options"), "isOn").to_bool());
    EXPECT_DOUBLE_EQ(member(below("sliderBar", "sensitivitySlider"), "ajustBarValue").to_number(), 0.6);
    EXPECT_FALSE(member(below("OnOffGyroscopeAim", "menu_options"), "isOn").to_bool()) << "no gyroscope";
    EXPECT_FALSE(member(clip, "isGyroscopic").to_bool());

    // "SwitchControl" numbers the schemes from 1: the scheme is the argument's number less one
    // (a text without one reads 0). Only a scheme that would not fit an int is left out.
    for (const auto& [argument, scheme] : std::vector<std::pair<const char*, int>>{
             {"3", 2}, {"0", -1}, {"-2", -3}, {"two", -1}, {"", -1}, {"2x", 1}, {"99999999999", 1},
             {"-2147483648", 1}, {"-2147483647", -2147483647 - 1}, {"2147483648", 2147483647}})
    {
        // The refused numbers keep the scheme of the row before, here the 1 from "2x".
        // "-2147483648" less one would drop below the lowest int, while "2147483648" less one is
        // exactly the highest and is taken, so the range is tested after the subtraction.
        command("SwitchControl", argument);
        EXPECT_EQ(settings.GetControlScheme(), scheme) << argument;
    }
    command("SwitchControl", "3");
    EXPECT_EQ(settings.GetControlScheme(), 2);
    // A position held as a text takes no reply, and the picture must then stay on the idle frame
    // too, although scheme 2 has a frame of its own.
    setMember(schemes, "currentPos", reel::as_value("3"));
    Menus->GotoFrame(below("mc_content", "controlsSchemesMenu"), 0, false);
    command("SetControlsDisplay");
    EXPECT_EQ(frameOf(below("mc_content", "controlsSchemesMenu")), 0) << "no number, no frame";
    // The largest scheme a save file can hold still gets its next number.
    settings.UpdateSavedControlScheme(0x7FFFFFFF);
    setMember(schemes, "currentPos", reel::as_value(0.0));
    command("SetControlsDisplay");
    // 2147483647 plus one no longer fits an int, so the position has to be worked out in a wider
    // type; added as an int it would overflow.
    EXPECT_EQ(member(schemes, "currentPos").to_number(), 2147483648.0);

    // Start page: a saved game can be continued when chapter, section and difficulty are set.
    settings.SetDifficulty(1);
    settings.UpdateSavedContext(2, 0);
    setMember(clip, "previousContext", reel::as_value(false));
    command("SetStartDisplay");
    EXPECT_TRUE(member(clip, "previousContext").to_bool());
    // Chapter and section stay set, so the missing difficulty alone is enough to turn the answer
    // to false.
    settings.SetDifficulty(-1);
    command("SetStartDisplay");
    EXPECT_FALSE(member(clip, "previousContext").to_bool());

    // Level selection: the last level reached on the selected difficulty, or every level.
    settings.SetDifficulty(3);
    settings.UpdateSavedContext(6, 0);
    // The page reads the progress of the selected difficulty, so it is set to the same 3 under
    // which chapter 6 was just saved.
    settings.SetSelectedDifficulty(3);
    setMember(clip, "lastLevelUnlocked", reel::as_value(0.0));
    setFlag(&GameSettings::IsUnlockAllLevels, &GameSettings::ToggleUnlockAllLevels, false);
    command("SetLevelSelectDisplay");
    // The profile is the process's own: earlier tests may have reached further.
    EXPECT_EQ(member(clip, "lastLevelUnlocked").to_number(), settings.GetHighestChapter(3));
    EXPECT_GE(settings.GetHighestChapter(3), 6);
    setFlag(&GameSettings::IsUnlockAllLevels, &GameSettings::ToggleUnlockAllLevels, true);
    command("SetLevelSelectDisplay");
    // With everything unlocked the progress no longer matters: the answer is the last chapter of
    // the fifteen, 15 − 1.
    EXPECT_EQ(member(clip, "lastLevelUnlocked").to_number(), 14.0);
    setFlag(&GameSettings::IsUnlockAllLevels, &GameSettings::ToggleUnlockAllLevels, false);

    // Difficulty page: the hardest difficulty's button follows its unlocking.
    auto* extreme = static_cast<reel::sprite_instance*>(below("btn_extreme", "menu_options"));
    command("SetDifficultyDisplay");
    // Compared with the setting and not with a fixed value, because an earlier test may have
    // unlocked it for good.
    EXPECT_EQ(extreme->get_enabled(), settings.IsHardestDifficultyUnlocked());
    command("UnlockExtreme");
    // Switched off by hand after the unlocking, so the next command has to enable the button
    // itself.
    extreme->set_enabled(false);
    command("SetDifficultyDisplay");
    EXPECT_TRUE(extreme->get_enabled());
}

TEST_F(MenuBaseFSCommandsTest, ButtonImagesAndFocus)
{
    registerStates();
    reel::character* icon = find("icon");
    // The argument is a clip's path and a frame label with a '|' between them. In this clip "a" is
    // frame 1 and "b" is frame 2.
    command("SetBtnImage", "icon|b");
    EXPECT_EQ(frameOf(icon), 2);
    // The label looked for is "a|b", which does not exist, so the frame stays at 2. Taking just
    // the "a" would move it to 1.
    command("SetBtnImage", "icon|a|b");
    EXPECT_EQ(frameOf(icon), 2) << "the label is everything after the first '|'";
    command("SetBtnImage", "icon|a");
    EXPECT_EQ(frameOf(icon), 1);
    command("SetBtnImage", "icon");
    // Neither an argument without a '|' nor a path of 300 characters changes the picture, which
    // stays on the 1 set before.
    command("SetBtnImage", (std::string(300, 'x') + "|b").c_str());
    EXPECT_EQ(frameOf(icon), 1);

    command("SetFocus", "btn_autoaim");
    EXPECT_EQ(Menus->GetController(0).focus.get_ptr(), find("btn_autoaim"));
    // An empty path is looked up like any other, and the focus goes to what it finds.
    command("SetFocus", "");
    EXPECT_NE(Menus->GetController(0).focus.get_ptr(), find("btn_autoaim"));
    EXPECT_EQ(Menus->GetController(0).focus.get_ptr(), Menus->Find(""));
    // The focus is set once more so that the null after "ResetInterface" is that command's doing.
    command("SetFocus", "btn_autoaim");
    command("ResetInterface");
    EXPECT_EQ(Menus->GetController(0).focus.get_ptr(), nullptr);

    // A touch has to be in the list first, or the zero afterwards would prove nothing.
    Touches->touchBegan(korin::core::vector2d<float>(1, 1), 0);
    command("ResetTouchScreen");
    EXPECT_EQ(Touches->TouchEventListCount(), 0);
}

} // namespace
