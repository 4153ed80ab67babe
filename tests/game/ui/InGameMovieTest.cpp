// The sample folder's in-game movie played by the menu stack: the loading screen's texts and
// its start button, which appears with "ShowNextButton" and sends "StartLevel"; the intro's four
// texts; the checkpoint notice; the pause menu's three buttons and their commands. And the
// sample level's HUD layout with its pause button.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/ResStream.h"
#include "game/ui/HUDStructs.h"
#include "game/app/Constants.h"
#include "game/ui/MenuAmmos.h"
#include "game/ui/MenuFX.h"
#include "tests/game/ui/HudFixture.h"
#include "tests/game/ui/MenuManagerFixture.h"
#include "tests/game/ui/MenuMovieFixture.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

// Records the FS commands that reach it.
class CommandRecorder : public MenuFX::State
{
public:
    CommandRecorder(const char* name, std::vector<std::string>& log) : State(name), m_log(log) {}
    void OnFSCommand(const char* command, const char* argument) override
    {
        m_log.push_back(std::string(name) + ": " + command + (*argument ? std::string(" ") + argument : ""));
    }

private:
    std::vector<std::string>& m_log;
};

class InGameMovieTest : public tarn::test::MenuStageTest, public ::testing::WithParamInterface<std::pair<int, int>>
{
protected:
    void SetUp() override
    {
        MenuStageTest::SetUp();
        const auto [width, height] = GetParam();
        loadStage(tarn::test::InGameMenuMovie(width, height), "swf/ingame.swf", width, height);
    }

    std::unique_ptr<MenuFX::State> makeState(const char* name) override
    {
        return std::make_unique<CommandRecorder>(name, Commands);
    }
};

TEST_P(InGameMovieTest, TheLoadingScreenShowsItsTextsAndItsStartButtonOnlyOnceAskedFor)
{
    EXPECT_EQ(Names, (std::vector<std::string>{"menu_LOADING", "menu_MissionStart", "menu_checkpoint", "menu_IGM",
                                               "menu_DEBRIEFING", "menu_fail", "menu_Ending"}));
    Menus->PushMenu("menu_LOADING");
    frames(2);
    for (const char* field : {"menu_LOADING.briefing_title", "menu_LOADING.lbltxt_objectives",
                              "menu_LOADING.lbltxt_situation", "menu_LOADING.lbltxt_engagement"})
    {
        ASSERT_NE(Menus->Find(field), nullptr) << field;
        Menus->SetText(Menus->Find(field), "text of the level", false);
        EXPECT_STREQ(Menus->GetText(Menus->Find(field)), "text of the level") << field;
    }
    ASSERT_NE(Menus->Find("menu_LOADING.btn_loading.lbl"), nullptr) << "its text can be set while loading";
    EXPECT_FALSE(visible("menu_LOADING.btn_loading")) << "no start button while loading";
    const tarn::test::InGameButtonPlace& place = tarn::test::kLoadingButton;
    tap(place.left + place.width / 2, place.top + place.height / 2);
    EXPECT_TRUE(Commands.empty());

    ASSERT_TRUE(Menus->PlayAnim("menu_LOADING", "ShowNextButton"));
    frames(2);
    EXPECT_TRUE(visible("menu_LOADING.btn_loading"));
    tap(place.left + place.width / 2, place.top + place.height / 2);
    EXPECT_EQ(Commands, std::vector<std::string>{"menu_LOADING: StartLevel"});
}

TEST_P(InGameMovieTest, TheIntroHasItsFourTextsAndThePauseMenuItsCommands)
{
    for (const char* field : {"menu_MissionStart.txtTitle.lbl", "menu_MissionStart.txtPosition.lbl",
                              "menu_MissionStart.txtPerso.lbl", "menu_MissionStart.txtTime.lbl"})
        EXPECT_NE(Menus->Find(field), nullptr) << field;
    EXPECT_NE(Menus->Find("menu_checkpoint.lbl"), nullptr);

    Menus->PushMenu("menu_IGM");
    frames(2);
    const tarn::test::MenuButtonLayout layout;
    const tarn::test::MenuPage pause = tarn::test::InGamePausePage();
    for (std::size_t i = 0; i < pause.buttons.size(); ++i)
    {
        Commands.clear();
        tap(layout.left + layout.width / 2, layout.firstTop + static_cast<int>(i) * layout.step + layout.height / 2);
        EXPECT_EQ(Commands, std::vector<std::string>{"menu_IGM: " + pause.buttons[i].command});
    }
    // SUICIDE only in a match's pause menu: a mission has no respawn to wait for.
    for (const bool match : {false, true})
    {
        std::vector<std::string> commands;
        for (const tarn::test::MenuButton& b : tarn::test::InGamePausePage(match).buttons)
            commands.push_back(b.command);
        // A match's RESTART is its next match, which the host starts for everybody.
        std::vector<std::string> expected{"GoBackToGame", match ? "GoToNextLevel" : "RestartLevel", "QuitToMenu"};
        if (match)
            expected.push_back("MPCommitSuicide");
        EXPECT_EQ(commands, expected) << match;
    }
    Commands.clear();
    tap(layout.left + layout.width / 2, layout.firstTop + 3 * layout.step + layout.height / 2);
    EXPECT_EQ(Commands, std::vector<std::string>{}) << "no fourth button in the mission's pause menu";
}

INSTANTIATE_TEST_SUITE_P(Stages, InGameMovieTest, ::testing::Values(std::pair{1024, 600}, std::pair{800, 480}));

} // namespace

// The sample level's HUD layout: the layout table names one layout for both hands, whose
// "PauseButton" raises the pause event when a finger lands on it.
class SampleHudTest : public tarn::test::HudFixture
{
protected:
    void SetUp() override
    {
        setUp([](tarn::test::ConstantsWriter& c) { tarn::test::sample::levelConstants(c, 0); });
        const std::vector<std::string> bytes = tarn::test::sample::indexLevelFiles(Index);
        const std::vector<tarn::test::sample::SampleFile> files = tarn::test::sample::levelFiles();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            tarn::test::writeBytes(Folder / files[i].path, bytes[i]);
        index();
    }
};

TEST_F(SampleHudTest, ThePauseButtonRaisesThePauseEvent)
{
    ResStream stream(tarn::test::sample::HudLayouts);
    ASSERT_TRUE(stream.IsValid());
    DataStream data(stream, DataStream::LITTLE_ENDIAN_DATA);
    Structs::HUDList list;
    ASSERT_TRUE(list.Read(data));
    ASSERT_EQ(list.rightHanded.size(), 1u);
    ASSERT_EQ(list.leftHanded.size(), 1u);
    EXPECT_EQ(list.rightHanded[0], list.leftHanded[0]);

    engine().Push(list.rightHanded[0], 0);
    HUDControl* pause = engine().FindControlByName("PauseButton");
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(pause->GetAutomat(), nullptr);
    EXPECT_TRUE(pause->GetAutomat()->IsEntered());
    engine().Update(33);
    EXPECT_FALSE(hud().DetectEvent(tarn::test::sample::PauseEvent, false));
    Touches.put(0, tarn::test::sample::PauseButtonX + 15.f, tarn::test::sample::PauseButtonY + 10.f);
    engine().Update(33); // touched
    engine().Update(33); // to the pressed state, whose entry raises the event
    EXPECT_NEAR(pause->GetAbsolutePosition().X, tarn::test::sample::PauseButtonX, 1.f);
    EXPECT_NEAR(pause->GetAbsolutePosition().Y, tarn::test::sample::PauseButtonY, 1.f);
    EXPECT_TRUE(hud().DetectEvent(tarn::test::sample::PauseEvent, true));
    // Once: a finger kept on it raises nothing more; lifted and put back, it raises again.
    engine().Update(33);
    EXPECT_FALSE(hud().DetectEvent(tarn::test::sample::PauseEvent, false));
    Touches.forget(0);
    engine().Update(33);
    Touches.put(0, tarn::test::sample::PauseButtonX, tarn::test::sample::PauseButtonY);
    engine().Update(33);
    engine().Update(33);
    EXPECT_TRUE(hud().DetectEvent(tarn::test::sample::PauseEvent, true));
}

// The HUD over the sample's in-game movie: it finds the loading screen and the pause menu, the
// start button's text comes from constant 83/582, and the pause pushes the pause menu.
class SampleInGameMovieTest : public tarn::test::MenuManagerFixture
{
protected:
    void SetUp() override
    {
        MenuManagerFixture::SetUp();
        // As the sample folder's table: every group's first 64 constants equal to their index.
        tarn::test::ConstantsWriter constants;
        for (int group = 0; group < 100; ++group)
            for (int index = 0; index < 64; ++index)
                constants.set(group, index, index);
        tarn::test::sample::levelConstants(constants, 0);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        for (int id = static_cast<int>(Index.entries().size()); id < tarn::test::sample::InGameMovie; ++id)
            Index.add("data/unused.bin", "unused" + std::to_string(id));
        ASSERT_EQ(movie("data/swf/ingame.swf", tarn::test::InGameMenuMovie(1024, 600)),
                  tarn::test::sample::InGameMovie);
        index();
        const std::string strings = tarn::test::buildLanguageFile({{"Menu", {{"start", "GO"}}}});
        BufferStream buffer(1, static_cast<int>(strings.size()), const_cast<char*>(strings.data()));
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        App->GetStringMgr()->LoadTables(stream);
        hud().LoadBeforeWorld(false);
    }
};

TEST_F(SampleInGameMovieTest, TheHudFindsTheLoadingScreenAndThePauseMenu)
{
    ASSERT_NE(hud().GetLoadingMenu(), nullptr);
    EXPECT_EQ(hud().GetLoadingMenu(), Menus->GetMenuByName("menu_LOADING"));
    ASSERT_NE(Menus->GetMenuByName("menu_IGM"), nullptr);
    ASSERT_NE(Menus->GetMenuByName("menu_checkpoint"), nullptr);
    ASSERT_NE(Menus->GetMenuByName("menu_MissionStart"), nullptr);

    Menus->PushMenu(hud().GetLoadingMenu());
    Menus->Update(50);
    reel::character* button = find("menu_LOADING.btn_loading");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->get_visible());
    hud().AllowStartNextLevel();
    Menus->Update(50);
    Menus->Update(50);
    EXPECT_TRUE(button->get_visible());
    reel::character* label = find("menu_LOADING.btn_loading.lbl");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(Menus->GetRenderFX()->GetText(label), "GO");
    hud().HideLoading();

    hud().Pause(true, false);
    ASSERT_NE(Menus->GetMenuFX()->GetCurrentState(), nullptr);
    EXPECT_STREQ(Menus->GetMenuFX()->GetCurrentState()->name, "menu_IGM");
    hud().UnPause(true);
}

TEST_F(SampleInGameMovieTest, EachPickUpShowsItsRoundsThenTheGrenadeOrTheFullText)
{
    // The notice of a full pouch reads text 81/8.
    const std::string strings = tarn::test::buildLanguageFile(
        {{"Menu", {{"start", "GO"}, {"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", "E"}, {"f", "F"},
                   {"g", "G"}, {"ammo_full", "FULL"}}}});
    BufferStream buffer(1, static_cast<int>(strings.size()), const_cast<char*>(strings.data()));
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    App->GetStringMgr()->LoadTables(stream);
    ASSERT_EQ(GetConstant(81, 8), 8);
    auto* notices = dynamic_cast<MenuAmmos*>(Menus->GetMenuByName("AMMO"));
    ASSERT_NE(notices, nullptr);
    // The texts of the three notices, in their order, that are not empty.
    const auto noticeTexts = [this] {
        std::vector<std::string> texts;
        for (int i = 1; i <= MenuAmmos::k_labelCount; ++i)
        {
            const std::string path = "AMMO.ammo" + std::to_string(i) + ".mc_ammo.text_ammo";
            reel::character* field = find(path.c_str());
            const char* text = field ? Menus->GetRenderFX()->GetText(field) : nullptr;
            if (text && *text)
                texts.emplace_back(text);
        }
        return texts;
    };

    // The box's two items, 60 rounds and a frag grenade; the frag's count, or −1 once the
    // pouch is full. The texts seen, in the order they first show, until every notice is gone.
    const auto pickUp = [&](int fragCount) {
        notices->StartAmmoDisplay(GetConstant(48, 2), 60);
        notices->StartAmmoDisplay(GetConstant(48, 0), fragCount);
        std::vector<std::string> seen;
        int quiet = 0;
        for (int frame = 0; frame < 300 && quiet < 10; ++frame)
        {
            Menus->Update(33);
            notices->Update(33);
            const std::vector<std::string> now = noticeTexts();
            for (const std::string& text : now)
                if (std::find(seen.begin(), seen.end(), text) == seen.end())
                    seen.push_back(text);
            quiet = now.empty() && notices->GetQueueSize() == 0 ? quiet + 1 : 0;
        }
        return seen;
    };
    EXPECT_EQ(pickUp(1), (std::vector<std::string>{"+60", "+1"}));
    EXPECT_EQ(pickUp(-1), (std::vector<std::string>{"+60", "FULL"}));
    EXPECT_EQ(pickUp(1), (std::vector<std::string>{"+60", "+1"}));
}
