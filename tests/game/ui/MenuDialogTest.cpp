// The dialogue box over a small HUD movie: the time a line stays by its length (a table, with
// equal short and long lengths making a step), the line timed out by updates, "show" replayed
// only for a new face, the cut-scene box, faces limited to the last frame with the speaker's
// name, pausing, and the saved texts of the glyph pre-caching coming back.

#include <memory>
#include <string>
#include <vector>

#include "game/ui/Hud.h"
#include "game/ui/MenuDialog.h"
#include "game/world/Gameplay.h"
#include "tests/game/ui/MenuMovieFixture.h"

namespace
{

using tarn::test::SwfMovie;

// "DIALOG" holds "mc_dialog" and "mc_dialogCS"; each box has three faces (frames) and the
// fields "text_dialog" and "text_charName". With `withText` false the boxes have no
// "text_dialog".
SwfMovie dialogMovie(bool withText = true)
{
    SwfMovie movie;
    tarn::test::defineTextField(movie, 1, "");
    tarn::test::defineTextField(movie, 2, "");
    std::vector<std::pair<std::uint16_t, std::string>> fields = {{2, "text_charName"}};
    if (withText)
        fields.push_back({1, "text_dialog"});
    tarn::test::defineLabelledClip(movie, 3, fields, {"face1", "face2", "face3"});
    tarn::test::defineLabelledClip(movie, 4, {{3, "mc_dialog"}, {3, "mc_dialogCS"}}, {"idle", "show", "hide"});
    tarn::test::placeNamed(movie, 4, 1, "DIALOG");
    movie.showFrame();
    return movie;
}

// Stands in for the base's show, hide and visibility as the state stack has them.
class WatchedDialog : public MenuDialog
{
public:
    void Show() override
    {
        Calls.push_back("Show");
        SetVisible(true);
        status = MenuFX::STATUS_SHOWN;
    }
    void Hide() override
    {
        Calls.push_back("Hide");
        status = MenuFX::STATUS_HIDING;
    }
    void SetVisible(bool visible) override
    {
        if (reel::character* c = clip.get_ptr())
            c->set_visible(visible);
    }
    bool IsVisible() const override
    {
        reel::character* c = clip.get_ptr();
        return c && c->get_visible();
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(Calls);
        return out;
    }
    std::vector<std::string> Calls;
};

// Lines by their length: string index n of table 0 is n bytes long.
constexpr int k_lines = 0;

class MenuDialogTest : public tarn::test::MenuStatesTest
{
protected:
    void SetUp() override
    {
        MenuStatesTest::SetUp();
        setTiming(20, 120);
        std::vector<tarn::test::LanguageText> lines;
        for (int n = 0; n <= 600; ++n)
            lines.push_back({"L" + std::to_string(n), std::string(static_cast<std::size_t>(n), 'x')});
        loadStrings({{"lines", lines}, {"HUD", {{"NAME_2", "Mara"}, {"NAME_3", "Ivo"}}}});
        Gameplay::s_instance = &Play;
    }

    void TearDown() override
    {
        Gameplay::s_instance = nullptr;
        MenuStatesTest::TearDown();
    }

    static void setTiming(int shortLength, int longLength)
    {
        tarn::test::ConstantsWriter constants;
        constants.set(27, 49, 2000);
        constants.set(27, 47, 6000);
        constants.set(27, 48, shortLength);
        constants.set(27, 46, longLength);
        loadConstants(constants);
    }

    WatchedDialog& start(bool withText = true)
    {
        EXPECT_TRUE(loadMenus(dialogMovie(withText)));
        WatchedDialog& dialog = addState<WatchedDialog>();
        EXPECT_TRUE(dialog.IsRegistered());
        return dialog;
    }

    static int line(int length) { return (k_lines << 16) | length; }
    int frameOf(const char* path)
    {
        reel::character* c = Menus->Find(path);
        return c ? c->get_current_frame() : -1;
    }

    tarn::test::MenuGameplay Play;
};

TEST_F(MenuDialogTest, ALineStaysByItsLength)
{
    struct Case
    {
        int shortLength, longLength, length, duration;
    };
    const Case cases[] = {
        {20, 120, 70, 4000},
        {20, 120, 10, 2000},
        {20, 120, 200, 6000},
        {20, 120, 20, 2000},
        {20, 120, 120, 6000},
        {20, 120, 21, 2040},
        {20, 120, 0, 2000},
        // Equal lengths: a step at that length, no division.
        {50, 50, 49, 2000},
        {50, 50, 50, 2000},
        {50, 50, 51, 6000},
    };
    ASSERT_TRUE(loadMenus(dialogMovie()));
    for (const Case& c : cases)
    {
        setTiming(c.shortLength, c.longLength);
        WatchedDialog& dialog = addState<WatchedDialog>();
        dialog.SetDialogText(line(c.length));
        EXPECT_TRUE(dialog.IsRunning());
        EXPECT_EQ(dialog.GetDuration(), c.duration)
            << c.length << " bytes between " << c.shortLength << " and " << c.longLength;
    }
}

TEST_F(MenuDialogTest, TheLineStopsWhenItsTimeIsOver)
{
    WatchedDialog& dialog = start();
    dialog.StartDialog(line(70));
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_dialog"), std::string(70, 'x'));
    EXPECT_EQ(dialog.Take(), (std::vector<std::string>{"Show"}));
    dialog.Update(3999);
    EXPECT_TRUE(dialog.IsRunning());
    EXPECT_TRUE(dialog.Take().empty());
    dialog.Update(1);
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ(dialog.Take(), (std::vector<std::string>{"Hide"}));
    dialog.Update(5000);
    EXPECT_TRUE(dialog.Take().empty());

    // The movie's "StopDialog" leaves the line running.
    dialog.StartDialog(line(10));
    dialog.OnFSCommand("StopDialog", "");
    EXPECT_TRUE(dialog.IsRunning());
    // An unregistered box is not timed.
    dialog.SetRegistered(false);
    dialog.Update(10000);
    EXPECT_TRUE(dialog.IsRunning());
}

TEST_F(MenuDialogTest, ShowIsReplayedOnlyForANewFace)
{
    WatchedDialog& dialog = start();
    dialog.SetDialogFace(1);
    dialog.StartDialog(line(30));
    EXPECT_EQ(dialog.Take(), (std::vector<std::string>{"Show"}));
    dialog.SetDialogFace(1);
    dialog.StartDialog(line(40));
    EXPECT_TRUE(dialog.Take().empty());
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_dialog"), std::string(40, 'x'));
    dialog.SetDialogFace(2);
    dialog.StartDialog(line(50));
    EXPECT_EQ(dialog.Take(), (std::vector<std::string>{"Show"}));
    // A hidden box shows again even with the same face.
    dialog.StopDialog();
    dialog.Take();
    dialog.StartDialog(line(50));
    EXPECT_EQ(dialog.Take(), (std::vector<std::string>{"Show"}));
}

TEST_F(MenuDialogTest, FacesGoToBothBoxesWithTheSpeakersName)
{
    WatchedDialog& dialog = start();
    dialog.SetDialogFace(1);
    EXPECT_EQ(frameOf("DIALOG.mc_dialog"), 1);
    EXPECT_EQ(frameOf("DIALOG.mc_dialogCS"), 1);
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_charName"), "Mara");
    EXPECT_EQ(textOf("DIALOG.mc_dialogCS.text_charName"), "Mara");
    EXPECT_EQ(Manager->Take(),
              (std::vector<std::string>{"SetText text_charName = Mara html", "SetText text_charName = Mara html"}));

    // Beyond the last frame: the last face; without a name string the names stay.
    dialog.SetDialogFace(9);
    EXPECT_EQ(frameOf("DIALOG.mc_dialog"), 2);
    EXPECT_EQ(frameOf("DIALOG.mc_dialogCS"), 2);
    EXPECT_TRUE(Manager->Take().empty());
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_charName"), "Mara");
    // A negative face is limited only above: the boxes keep the face they show.
    dialog.SetDialogFace(-4);
    EXPECT_EQ(frameOf("DIALOG.mc_dialog"), 2);
    EXPECT_EQ(frameOf("DIALOG.mc_dialogCS"), 2);
}

TEST_F(MenuDialogTest, ACutsceneUsesItsOwnBox)
{
    WatchedDialog& dialog = start();
    Play.Controller.InCutScene = true;
    dialog.StartDialog(line(25));
    EXPECT_EQ(textOf("DIALOG.mc_dialogCS.text_dialog"), std::string(25, 'x'));
    EXPECT_FALSE(visible("DIALOG.mc_dialog"));
    EXPECT_TRUE(visible("DIALOG.mc_dialogCS"));
    Play.Controller.InCutScene = false;
    dialog.StartDialog(line(26));
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_dialog"), std::string(26, 'x'));
    EXPECT_TRUE(visible("DIALOG.mc_dialog"));
    EXPECT_FALSE(visible("DIALOG.mc_dialogCS"));
}

TEST_F(MenuDialogTest, ABoxWithoutItsTextFieldIsNotTimed)
{
    WatchedDialog& dialog = start(false);
    dialog.StartDialog(line(70));
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ(dialog.GetDuration(), 0);
}

TEST_F(MenuDialogTest, LongLinesAreCut)
{
    WatchedDialog& dialog = start();
    dialog.StartDialog(line(600));
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_dialog"), std::string(MenuDialog::k_textSize - 1, 'x'));
    EXPECT_EQ(dialog.GetDuration(), 6000);
}

TEST_F(MenuDialogTest, PausingHidesTheBoxUnlessSuppressed)
{
    WatchedDialog& dialog = start();
    dialog.StartDialog(line(30));
    dialog.Pause();
    EXPECT_FALSE(dialog.IsVisible());
    dialog.Unpause();
    EXPECT_TRUE(dialog.IsVisible());
    dialog.SetSuppressed(true);
    dialog.Pause();
    dialog.Unpause();
    EXPECT_FALSE(dialog.IsVisible());
    // The next line lifts it.
    dialog.StartDialog(line(30));
    EXPECT_FALSE(dialog.IsSuppressed());
    EXPECT_TRUE(dialog.IsVisible());
}

TEST_F(MenuDialogTest, SavedTextsComeBack)
{
    WatchedDialog& dialog = start();
    Menus->SetText("DIALOG.mc_dialogCS.text_dialog", "cs line", false);
    Menus->SetText("DIALOG.mc_dialog.text_dialog", "line", false);
    Menus->SetText("DIALOG.mc_dialogCS.text_charName", "cs name", false);
    Menus->SetText("DIALOG.mc_dialog.text_charName", "name", false);
    auto buffer = std::make_unique<MenuBase::SavedTextBuffer>();
    dialog.InitDynamicText(*buffer, true);
    EXPECT_EQ(std::string(buffer->area, static_cast<std::size_t>(buffer->cursor - buffer->area)),
              std::string("cs line\0line\0cs name\0name\0", 26));
    for (const char* path : {"DIALOG.mc_dialogCS.text_dialog", "DIALOG.mc_dialog.text_dialog",
                             "DIALOG.mc_dialogCS.text_charName", "DIALOG.mc_dialog.text_charName"})
        Menus->SetText(path, "glyphs", false);
    buffer->cursor = buffer->area;
    dialog.InitDynamicText(*buffer, false);
    EXPECT_EQ(textOf("DIALOG.mc_dialogCS.text_dialog"), "cs line");
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_dialog"), "line");
    EXPECT_EQ(textOf("DIALOG.mc_dialogCS.text_charName"), "cs name");
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_charName"), "name");

    // A buffer with no room left refuses the texts without running past its end, and the
    // fields keep their texts: none is filled with glyphs it could not be given back from.
    buffer->cursor = buffer->area + MenuBase::SavedTextBuffer::k_size - 3;
    dialog.InitDynamicText(*buffer, true);
    EXPECT_EQ(buffer->cursor, buffer->area + MenuBase::SavedTextBuffer::k_size);
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_charName"), "name");
    buffer->cursor = buffer->area + MenuBase::SavedTextBuffer::k_size - 3;
    dialog.InitDynamicText(*buffer, false);
    EXPECT_EQ(textOf("DIALOG.mc_dialog.text_charName"), "name");
}

} // namespace
