// The music playlist page over a small menu movie: the default entry and hidden arrows with
// the sound manager of this system (no playlists), switching through the playlists of a sound
// manager that offers some, the stored playlist chosen again, long names cut for the page but
// not for the HUD, and the waiting dots while the playlists are not ready.

#include <string>
#include <vector>

#include "engine/core/os.h"
#include "game/app/GameSettings.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuSounds.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "tests/game/ui/MenuMovieFixture.h"

namespace
{

using tarn::test::SwfMovie;

// The sound manager, HUD and world doubles below write to this one log, so a test can check the
// order of calls across all three.
std::vector<std::string> g_calls;

SwfMovie soundsMovie()
{
    SwfMovie movie;
    tarn::test::defineClip(movie, 1, {});
    // The string argument picks the overload that defines a field without a font; a number there
    // would be taken as a font id.
    tarn::test::defineTextField(movie, 2, "");
    // The children take depths 1, 2 and 3 in list order. Both arrows are instances of the same
    // empty clip, so only their names tell them apart.
    tarn::test::defineLabelledClip(movie, 3, {{2, "playListName"}, {1, "btn_prevList"}, {1, "btn_nextList"}},
                                   {"idle", "show", "hide"});
    tarn::test::placeNamed(movie, 3, 1, "SOUNDS");
    movie.showFrame();
    return movie;
}

class PlaylistSoundManager : public SoundManager
{
public:
    int GetNumPlaylists() override
    {
        // Gives the number of names when ready and -1 otherwise, whatever Names holds: with three
        // names, 3 - 0 = 3 or 3 - 4 = -1. A count of 0 would mean ready but empty, which is a
        // different case.
        return static_cast<int>(Names.size()) - (Ready ? 0 : static_cast<int>(Names.size()) + 1);
    }
    void GetPlaylistName(int index, char* out) override
    {
        // The caller's buffer must hold 256 bytes. An index outside Names, including -1, throws
        // from at() instead of reading past the list.
        std::snprintf(out, 256, "%s", Names.at(static_cast<std::size_t>(index)).c_str());
    }
    int GetPlaylistIndexFromString(const char* name) override
    {
        for (std::size_t i = 0; i < Names.size(); ++i)
            if (Names[i] == name)
                return static_cast<int>(i);
        return -1;
    }
    void SetPlaylist(int index) override { g_calls.push_back("SetPlaylist " + std::to_string(index)); }
    void PlayBGMusic() override { g_calls.push_back("PlayBGMusic"); }
    void StopMusicBG() override { g_calls.push_back("StopMusicBG"); }

    std::vector<std::string> Names;
    bool Ready = true;
};

class MusicHud : public Hud
{
public:
    void ShowIPodControls(bool show) override
    {
        g_calls.push_back(std::string("ShowIPodControls ") + (show ? "on" : "off"));
    }
    void SetPlayListName(const char* name) override { g_calls.push_back(std::string("HUD name ") + name); }
};

class MusicWorld : public World
{
public:
    void StopAmbientMusic(int fade) override { g_calls.push_back("StopAmbientMusic " + std::to_string(fade)); }
    void ResetAmbientMusic() override { g_calls.push_back("ResetAmbientMusic"); }
};

// The getters are const but hand out non-const pointers, hence the mutable members. Clearing
// WithHud removes only the HUD; the world is still returned.
class LevelGameplay : public Gameplay
{
public:
    Hud* GetHud() const override { return WithHud ? &Controller : nullptr; }
    World* GetWorld() const override { return &Level; }
    mutable MusicHud Controller;
    mutable MusicWorld Level;
    bool WithHud = true;
};

// The clock is a plain function over a global because it is installed as the timer's RealTime
// function; a test moves time by assigning g_now.
std::uint32_t g_now = 0;
std::uint32_t now() { return g_now; }

class MenuSoundsTest : public tarn::test::MenuStatesTest
{
protected:
    void SetUp() override
    {
        MenuStatesTest::SetUp();
        tarn::test::ConstantsWriter constants;
        constants.set(83, 588, 0);
        loadConstants(constants);
        // This is the text the tests expect on the page whenever the playlist index is -1.
        loadStrings({{"menu", {{"default", "Game music"}}}});
        // The movie has to be loaded before the state is added, since registering the state is
        // what links it to its clip; IsRegistered below confirms that the SOUNDS clip was found.
        ASSERT_TRUE(loadMenus(soundsMovie()));
        Menu = &addState<MenuSounds>();
        ASSERT_TRUE(Menu->IsRegistered());
        Menus->PushMenu("SOUNDS");
        // The settings object is shared beyond this test, so its playlist is copied here and put
        // back in TearDown. Each test then starts with no stored playlist.
        SavedPlaylist = GameSettings::GetInstance()->GetPlaylist();
        GameSettings::GetInstance()->SetPlaylist("");
        // Drops whatever loading and pushing the menu logged, so that a test sees only its own
        // calls.
        g_calls.clear();
    }

    void TearDown() override
    {
        GameSettings::GetInstance()->SetPlaylist(SavedPlaylist.c_str());
        // The tests point these instances at objects local to their bodies, which are already
        // destroyed here. They are cleared before the base class takes the menus down.
        SoundManager::s_instance = nullptr;
        Gameplay::s_instance = nullptr;
        korin::os::Timer::RealTime = nullptr;
        MenuStatesTest::TearDown();
    }

    // Empties the log as it returns it, so each expectation covers only the calls made since the
    // previous one. A bare calls() discards them.
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        out.swap(g_calls);
        return out;
    }
    // The name that the page shows, without the font that wraps it.
    std::string shown()
    {
        const std::string text = textOf("SOUNDS.playListName");
        const std::string open = "<font face=\"wqyzenhei\" size=\"14\">", close = "</font>";
        // The length is checked first so that the two tags cannot overlap and the subtraction for
        // the closing tag cannot wrap below zero. Text without the exact wrapping comes back
        // marked, which makes a comparison with a plain name fail visibly.
        if (text.size() < open.size() + close.size() || text.compare(0, open.size(), open) != 0 ||
            text.compare(text.size() - close.size(), close.size(), close) != 0)
            return "unwrapped: " + text;
        return text.substr(open.size(), text.size() - open.size() - close.size());
    }
    bool arrows() { return visible("SOUNDS.btn_prevList") && visible("SOUNDS.btn_nextList"); }
    // Not the negation of arrows(): with just one arrow visible both are false, so a half-updated
    // page fails either check.
    bool noArrows() { return !visible("SOUNDS.btn_prevList") && !visible("SOUNDS.btn_nextList"); }

    MenuSounds* Menu = nullptr;
    std::string SavedPlaylist;
};

TEST_F(MenuSoundsTest, WithoutPlaylistsTheDefaultEntryStaysAndTheArrowsHide)
{
    SoundManager plain;
    SoundManager::s_instance = &plain;
    Menu->UpdatePlaylists();
    EXPECT_EQ(Menu->GetPlaylistIndex(), -1);
    EXPECT_TRUE(Menu->ArePlaylistsShown());
    EXPECT_EQ(shown(), "Game music");
    EXPECT_TRUE(noArrows());

    // With no playlists the default entry is the only one, so either direction leads back to it;
    // the last word is no known direction and must change nothing either.
    for (const char* direction : {"Next", "Previous", "Sideways"})
    {
        Menu->OnFSCommand("ChangePlayList", direction);
        EXPECT_EQ(Menu->GetPlaylistIndex(), -1) << direction;
        EXPECT_EQ(shown(), "Game music") << direction;
        EXPECT_STREQ(GameSettings::GetInstance()->GetPlaylist(), "");
    }
    // Without a sound manager the page is the same.
    SoundManager::s_instance = nullptr;
    Menu->OnFSCommand("ChangePlayList", "Next");
    EXPECT_EQ(Menu->GetPlaylistIndex(), -1);
}

TEST_F(MenuSoundsTest, ChangingPlaylistsGoesRoundThroughTheDefaultEntry)
{
    PlaylistSoundManager sounds;
    sounds.Names = {"Rock", "Jazz", "Calm"};
    SoundManager::s_instance = &sounds;
    LevelGameplay level;
    Gameplay::s_instance = &level;

    Menu->UpdatePlaylists();
    EXPECT_TRUE(arrows());
    calls();

    // The entries form a ring of -1, 0, 1, 2. Previous from -1 wraps to 2, Next from 2 returns to
    // -1, and Next again gives 0.
    Menu->OnFSCommand("ChangePlayList", "Previous");
    EXPECT_EQ(Menu->GetPlaylistIndex(), 2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"StopAmbientMusic 0", "ResetAmbientMusic", "ShowIPodControls on",
                                                 "StopMusicBG", "SetPlaylist 2", "PlayBGMusic", "HUD name Calm"}));
    EXPECT_STREQ(GameSettings::GetInstance()->GetPlaylist(), "Calm");
    EXPECT_EQ(shown(), "Calm");

    Menu->OnFSCommand("ChangePlayList", "Next");
    EXPECT_EQ(Menu->GetPlaylistIndex(), -1);
    // The default entry stops the background music and selects -1 but starts nothing, so
    // PlayBGMusic is absent here, and the stored name becomes empty.
    EXPECT_EQ(calls(), (std::vector<std::string>{"StopAmbientMusic 0", "ResetAmbientMusic", "ShowIPodControls off",
                                                 "StopMusicBG", "SetPlaylist -1", "HUD name Game music"}));
    EXPECT_STREQ(GameSettings::GetInstance()->GetPlaylist(), "");

    Menu->OnFSCommand("ChangePlayList", "Next");
    EXPECT_EQ(Menu->GetPlaylistIndex(), 0);
    Menu->RefreshIPodControlsVisibility();
    // The log still holds the calls of the Next above, so only the last one is compared.
    EXPECT_EQ(calls().back(), "ShowIPodControls on");

    // Without a level running the ambient music is left alone.
    level.WithHud = false;
    Menu->OnFSCommand("ChangePlayList", "Next");
    EXPECT_EQ(calls(), (std::vector<std::string>{"StopMusicBG", "SetPlaylist 1", "PlayBGMusic"}));
}

TEST_F(MenuSoundsTest, TheStoredPlaylistIsChosenAgain)
{
    PlaylistSoundManager sounds;
    sounds.Names = {"Rock", "Jazz"};
    SoundManager::s_instance = &sounds;
    GameSettings::GetInstance()->SetPlaylist("Jazz");
    Menu->ProcessLocalization();
    EXPECT_EQ(Menu->GetPlaylistIndex(), 1);
    // Restoring a stored choice only selects it; music is neither stopped nor started, unlike a
    // change made by the player.
    EXPECT_EQ(calls(), (std::vector<std::string>{"SetPlaylist 1"}));
    EXPECT_EQ(shown(), "Jazz");
    // Once shown, the page is not set up again.
    Menu->OnFSCommand("UpdateIPodPlaylist", "");
    EXPECT_TRUE(calls().empty());

    // A stored name that is no longer offered gives the default entry.
    GameSettings::GetInstance()->SetPlaylist("Gone");
    // A new page is needed because Menu has already shown its playlists and would keep its choice.
    MenuSounds fresh;
    fresh.UpdatePlaylists();
    EXPECT_EQ(fresh.GetPlaylistIndex(), -1);
}

TEST_F(MenuSoundsTest, LongNamesAreCutForThePageOnly)
{
    LevelGameplay level;
    Gameplay::s_instance = &level;
    struct Case
    {
        std::string name;
        std::string page;
    };
    // One character stored as two UTF-8 bytes, to tell a limit in characters from one in bytes.
    const std::string e = "\xC3\xA9";
    // Up to 15 characters stay whole and longer names are cut to 13: 15 stay 15, while 16 and 20
    // become 13. The last name has 16 characters in 32 bytes and keeps 13 characters, or 26 bytes.
    const Case cases[] = {
        {"abcdefghijklmnopqrst", "abcdefghijklm"},
        {"abcdefghijklmno", "abcdefghijklmno"},
        {"abcdefghijklmnop", "abcdefghijklm"},
        {e + e + e + e + e + e + e + e + e + e + e + e + e + e + e + e,
         e + e + e + e + e + e + e + e + e + e + e + e + e},
    };
    for (const Case& c : cases)
    {
        calls();
        Menu->SetPlayListName(c.name.c_str());
        EXPECT_EQ(shown(), c.page) << c.name;
        EXPECT_EQ(calls(), (std::vector<std::string>{"HUD name " + c.name}));
    }
}

TEST_F(MenuSoundsTest, WaitingDotsStepNoFasterThanEveryHalfSecond)
{
    PlaylistSoundManager sounds;
    sounds.Ready = false;
    SoundManager::s_instance = &sounds;
    korin::os::Timer::RealTime = now;
    struct Step
    {
        std::uint32_t time;
        const char* text;
    };
    // A step needs more than 500 ms since the last one. From 1000, 1400 is too early and 1501
    // steps; 2001 is exactly 500 later and does not, 2002 does. After three dots the count returns
    // to one.
    const Step steps[] = {{1000, ".."}, {1400, ".."}, {1501, "..."}, {2001, "..."}, {2002, "."}, {2600, ".."}};
    for (const Step& step : steps)
    {
        g_now = step.time;
        Menu->OnFSCommand("UpdateIPodPlaylist", "");
        EXPECT_EQ(shown(), step.text) << step.time;
        EXPECT_FALSE(Menu->ArePlaylistsShown());
        EXPECT_TRUE(noArrows());
    }
    // Ready: the name replaces the dots.
    sounds.Ready = true;
    sounds.Names = {"Rock"};
    Menu->UpdatePlaylists();
    // No playlist is stored, so the default entry is shown even though one is offered; that single
    // playlist is enough to bring the arrows back.
    EXPECT_EQ(shown(), "Game music");
    EXPECT_TRUE(arrows());
}

} // namespace
