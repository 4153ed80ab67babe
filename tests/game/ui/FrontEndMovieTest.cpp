// The front end's menu movie of the sample folder, played by the menu stack: the logo hands over
// to the background and the start menu, a finger on a button sends its page's command, every
// page has its labels, and the credits carry the version field. The states here only follow the
// stack commands, so that the movie is checked apart from the game's command set.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/MenuFX.h"
#include "src/libs/reel/src/as_value.h"
#include "tests/game/ui/MenuMovieFixture.h"
#include "tools/writers/MenuMovieWriter.h"

namespace
{

// Records the FS commands that reach it and follows the stack commands.
class StackFollower : public MenuFX::State
{
public:
    StackFollower(const char* name, std::vector<std::string>& log) : State(name), m_log(log) {}
    void OnFSCommand(const char* command, const char* argument) override
    {
        m_log.push_back(std::string(name) + ": " + command + " " + argument);
        const std::string c = command;
        if (c == "PushMenu")
            owner->PushMenu(argument);
        else if (c == "SwitchMenu")
            owner->SwitchMenu(argument);
        else if (c == "PopMenu")
            owner->PopMenu();
    }

private:
    std::vector<std::string>& m_log;
};

class FrontEndMovieTest : public tarn::test::MenuStageTest, public ::testing::WithParamInterface<std::pair<int, int>>
{
protected:
    void SetUp() override
    {
        MenuStageTest::SetUp();
        const auto [width, height] = GetParam();
        loadStage(tarn::test::FrontEndMenuMovie(width, height), "swf/frontend.swf", width, height);
    }

    std::unique_ptr<MenuFX::State> makeState(const char* name) override
    {
        return std::make_unique<StackFollower>(name, Commands);
    }

    void tapButton(int index)
    {
        const tarn::test::MenuButtonLayout layout;
        tap(layout.left + layout.width / 2, layout.firstTop + index * layout.step + layout.height / 2);
    }

    // The commands but the options page's requests for its switches, which it sends as it shows.
    std::vector<std::string> stackCommands() const
    {
        std::vector<std::string> kept;
        for (const std::string& c : Commands)
            if (c != "menu_Options: SetAdvancedDisplay ")
                kept.push_back(c);
        return kept;
    }
};

TEST_P(FrontEndMovieTest, LogoHandsOverToTheStartMenuWhoseButtonsOpenTheirPages)
{
    const std::vector<std::string> menus = {"menu_Logo",    "menu_Background", "menu_StartMenu",
                                            "menu_Play",    "menu_Options",    "menu_credit",
                                            "menu_multiplayerlocal", "menu_multiplayerwaiting"};
    EXPECT_EQ(Names, menus);
    // The menus give the front end's 3D panel no content: no clip for it, so no panel hangs in
    // the room beside the pages.
    EXPECT_EQ(Menus->Find("panel3d"), nullptr);

    Menus->PushMenu("menu_Logo");
    frames(20);
    const std::vector<std::string> handOver = {"menu_Logo: Enable3D 1", "menu_Logo: SwitchMenu menu_Background",
                                               "menu_Background: PushMenu menu_StartMenu"};
    EXPECT_EQ(Commands, handOver);
    EXPECT_EQ(top(), "menu_StartMenu");
    frames(2);
    EXPECT_FALSE(States[0]->clip->get_visible()) << "the logo is hidden once its hide frame is reached";
    EXPECT_TRUE(States[1]->clip->get_visible()) << "the background stays under the start menu";

    // Each of the start menu's buttons opens its page; "BACK" comes back.
    struct Case
    {
        int button;
        const char* page;
        const char* command;
    };
    for (const Case& c : {Case{0, "menu_Play", "PushMenu menu_Play"}, Case{1, "menu_Options", "PushMenu menu_Options"},
                          Case{2, "menu_credit", "PushMenu menu_credit"}})
    {
        Commands.clear();
        tapButton(c.button);
        EXPECT_EQ(stackCommands(), std::vector<std::string>{std::string("menu_StartMenu: ") + c.command}) << c.page;
        EXPECT_EQ(top(), c.page);
        frames(2);
        EXPECT_FALSE(Menus->GetState("menu_StartMenu")->clip->get_visible()) << "hidden under " << c.page;

        Commands.clear();
        const int back = tarn::test::FrontEndButtonIndex(c.page, "btn_back");
        ASSERT_GE(back, 0) << c.page;
        tapButton(back);
        EXPECT_EQ(stackCommands(), std::vector<std::string>{std::string(c.page) + ": PopMenu "});
        EXPECT_EQ(top(), "menu_StartMenu");
        frames(2);
    }
}

TEST_P(FrontEndMovieTest, PagesHaveTheirButtonsAndLabelsAndTheCreditsTheVersionField)
{
    for (const tarn::test::MenuPage& page : tarn::test::FrontEndPages())
    {
        reel::character* clip = Menus->Find(page.name.c_str());
        ASSERT_NE(clip, nullptr) << page.name;
        EXPECT_STREQ(Menus->GetText(Menus->Find("lbl_title", clip)), page.title.c_str());
        for (const tarn::test::MenuButton& b : page.buttons)
        {
            reel::character* button = Menus->Find(b.name.c_str(), clip);
            ASSERT_NE(button, nullptr) << page.name << "." << b.name;
            EXPECT_STREQ(Menus->GetText(Menus->Find("lbl", button)), b.label.c_str());
        }
    }
    Menus->PushMenu("menu_credit");
    frames(1);
    reel::character* version = Menus->Find("menu_credit.txt_version");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(Menus->GetText(version), "VERSION %v");
    reel::as_value id;
    ASSERT_TRUE(version->get_member(reel::zu_stringi("ID"), &id)) << "the field is marked with its text's key";
    EXPECT_STREQ(id.to_string(), "version_v");

    // Once their first frames have run, the labels are marked too and survive emptied texts.
    for (const char* name : {"menu_StartMenu", "menu_Options"})
        Menus->PushMenu(name);
    Menus->ClearFonts();
    frames(1);
    reel::character* play = Menus->Find("menu_StartMenu.btn_play.lbl");
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->get_member(reel::zu_stringi("ID"), &id));
    EXPECT_STREQ(id.to_string(), "play");
    const std::vector<std::pair<std::string, std::string>> texts = tarn::test::FrontEndTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::pair<std::string, std::string>{"main_menu", "MAIN MENU"}),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::pair<std::string, std::string>{"version_v", "VERSION %v"}),
              texts.end());
}

// BLOOD and HINTS show their setting: the page asks the game for it as it shows and each of
// the two buttons after its toggle ("SetAdvancedDisplay"), and each button holds the switch that
// command sets, "OFF" or "ON", under which a finger still reaches the button.
TEST_P(FrontEndMovieTest, TheOptionsPageShowsTheStateOfBloodAndHints)
{
    Menus->PushMenu("menu_Options");
    frames(4);
    EXPECT_EQ(Commands, std::vector<std::string>{"menu_Options: SetAdvancedDisplay "});
    for (const char* name : {"OnOffBlood", "OnOffHints"})
    {
        reel::character* widget = Menus->Find((std::string("menu_Options.") + name).c_str());
        ASSERT_NE(widget, nullptr) << name;
        reel::as_value isOn;
        ASSERT_TRUE(widget->get_member(reel::zu_stringi("isOn"), &isOn)) << name;
        EXPECT_TRUE(isOn.is_bool()) << name;
        reel::character* onOff = Menus->Find("onOff", widget);
        ASSERT_NE(onOff, nullptr) << name;
        EXPECT_STREQ(Menus->GetText(Menus->Find("lbl", onOff)), "OFF") << name;
        Menus->GotoFrame(onOff, "On", false);
        frames(1);
        EXPECT_STREQ(Menus->GetText(Menus->Find("lbl", onOff)), "ON") << name;
    }
    // A tap on BLOOD's switch is BLOOD's.
    const tarn::test::MenuButtonLayout layout;
    Commands.clear();
    tap(layout.left + layout.width - 30, layout.firstTop + layout.height / 2);
    EXPECT_EQ(Commands, (std::vector<std::string>{"menu_Options: ToggleBlood ", "menu_Options: SetAdvancedDisplay "}));
    Commands.clear();
    tapButton(1);
    EXPECT_EQ(Commands, (std::vector<std::string>{"menu_Options: ToggleHints ", "menu_Options: SetAdvancedDisplay "}));
}

// The local match page asks for servers and for its list ("MPWFFindServer",
// "MPWFUpdateCurrentPage" with the page as the list) while it shows, and never once left or
// covered, whoever is on top then; shown again, it asks again. A place of the list joins its
// server only while the game has marked it as holding one.
TEST_P(FrontEndMovieTest, TheLocalMatchPageAsksForServersOnlyWhileItShowsAndAnEmptyPlaceJoinsNothing)
{
    const auto asked = [this]
    {
        std::vector<std::string> seen;
        for (const std::string& c : Commands)
            if (c.find("MPWFFindServer") != std::string::npos || c.find("MPWFUpdateCurrentPage") != std::string::npos)
                seen.push_back(c);
        return seen;
    };
    const std::vector<std::string> bothAsked = {"menu_multiplayerlocal: MPWFFindServer ",
                                                "menu_multiplayerlocal: MPWFUpdateCurrentPage menu_multiplayerlocal"};
    for (int shown = 0; shown < 2; ++shown)
    {
        SCOPED_TRACE(shown);
        Commands.clear();
        Menus->PushMenu("menu_multiplayerlocal");
        frames(3);
        std::vector<std::string> seen = asked();
        ASSERT_GE(seen.size(), 2u);
        seen.resize(2);
        EXPECT_EQ(seen, bothAsked);
        Menus->PopMenu();
        frames(1);
        Commands.clear();
        frames(6);
        EXPECT_TRUE(asked().empty()) << "left";
    }
    Menus->PushMenu("menu_multiplayerlocal");
    Menus->PushMenu("menu_multiplayerwaiting");
    frames(1);
    Commands.clear();
    frames(6);
    EXPECT_TRUE(asked().empty()) << "covered by the join's page";
    Menus->PopMenu();
    frames(3);
    EXPECT_FALSE(asked().empty()) << "uncovered";

    // The list's places: an empty one sends nothing, one the game marked sends its join.
    reel::character* second = Menus->Find("menu_multiplayerlocal.btn_server02");
    ASSERT_NE(second, nullptr);
    const tarn::test::InGameButtonPlace place = tarn::test::FrontEndButtonPlace("menu_multiplayerlocal", "btn_server02");
    const auto joins = [this]
    {
        std::vector<std::string> seen;
        for (const std::string& c : Commands)
            if (c.find("MPWFJoin") != std::string::npos)
                seen.push_back(c);
        return seen;
    };
    Commands.clear();
    tap(place.left + place.width / 2, place.top + place.height / 2);
    EXPECT_TRUE(joins().empty());
    second->set_member(reel::zu_stringi("validServer"), reel::as_value("true"));
    Commands.clear();
    tap(place.left + place.width / 2, place.top + place.height / 2);
    EXPECT_EQ(joins(), std::vector<std::string>{"menu_multiplayerlocal: MPWFJoin 02"});
}

// The local match page shows the match its HOST plays, as SETTINGS (free for all) and BOMB ROUND
// last chose it; every page's title is centred on its panel, the local match page's two columns
// as the others' one.
TEST_P(FrontEndMovieTest, TheLocalMatchPageShowsTheChosenMatchAndEveryTitleIsCentredOnItsPanel)
{
    Menus->PushMenu("menu_multiplayerlocal");
    frames(3);
    reel::character* chosen = Menus->Find("menu_multiplayerlocal.mc_matchType.lbl");
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(Menus->GetText(chosen), "FREE FOR ALL");
    const std::pair<const char*, const char*> presses[] = {
        {"btn_bomb", "BOMB ROUND"}, {"btn_settings", "FREE FOR ALL"}, {"btn_bomb", "BOMB ROUND"}};
    for (const auto& [button, shown] : presses)
    {
        const tarn::test::InGameButtonPlace place = tarn::test::FrontEndButtonPlace("menu_multiplayerlocal", button);
        tap(place.left + place.width / 2, place.top + place.height / 2);
        frames(3);
        EXPECT_STREQ(Menus->GetText(chosen), shown) << button;
    }

    const auto member = [](reel::character* c, const char* name)
    {
        reel::as_value v;
        if (c)
            c->get_member(reel::zu_stringi(name), &v);
        return v.to_number();
    };
    for (const tarn::test::MenuPage& page : tarn::test::FrontEndPages())
    {
        reel::character* panel = Menus->Find((page.name + ".panel").c_str());
        reel::character* title = Menus->Find((page.name + ".lbl_title").c_str());
        ASSERT_NE(panel, nullptr) << page.name;
        ASSERT_NE(title, nullptr) << page.name;
        EXPECT_NEAR(member(title, "_x") + member(title, "_width") / 2, member(panel, "_x") + member(panel, "_width") / 2,
                    1.0)
            << page.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, FrontEndMovieTest, ::testing::Values(std::pair{1024, 600}, std::pair{800, 480}));

} // namespace
