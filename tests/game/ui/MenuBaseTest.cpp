// The menu state: show and hide animations, pausing, visibility through a weak clip, touch
// focus, the confirmation question, localisation from the string tables, glyph pre-caching
// with its saved texts, and the clip's own variables.

#include <cstring>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/ui/MenuFX.h"
#include "tests/game/ui/MenuManagerFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/LanguageWriter.h"

namespace
{

using namespace tarn::test;

// Packed string ids (table 0 "Menu") of the three confirmation questions.
constexpr int k_restartCheckPoint = 0;
// These ids count the entries of the "Menu" table in the order loadOptions writes them, so moving
// a "q_" entry there means changing the numbers here.
constexpr int k_restartLevel = 1;
constexpr int k_quitToMenu = 2;

// Root: "menu_Options" (text fields "title", "hint", "plain", "count", button "btn_back") and
// "menu_ConfirmBox" (the label "confirmationBox.lbltxt.lbl").
SwfMovie optionsMovie()
{
    SwfMovie movie;
    // Every text field in the movie is built from this one definition, so each starts as "old".
    // The tests read "old" as proof that a field was left untouched.
    defineField(movie, 1, "old");
    defineMenuClip(movie, 2, {});
    defineMenuClip(movie, 10, {{1, "title"}, {1, "hint"}, {1, "plain"}, {1, "count"}, {2, "btn_back"}});
    // The three clips nest from the inside out: 14 holds "lbl", 13 holds 14 as "lbltxt", and 12
    // holds 13 as "confirmationBox". Together they give the path confirmationBox.lbltxt.lbl under
    // "menu_ConfirmBox".
    defineMenuClip(movie, 14, {{1, "lbl"}});
    defineMenuClip(movie, 13, {{14, "lbltxt"}});
    defineMenuClip(movie, 12, {{13, "confirmationBox"}});
    placeNamed(movie, 10, 1, "menu_Options");
    placeNamed(movie, 12, 2, "menu_ConfirmBox");
    movie.showFrame();
    return movie;
}

// Lets a test choose the level resource id that the level-specific glyph lookup works from.
class LevelGameplay : public Gameplay
{
public:
    int GetLevelResId() const override { return Id; }
    int Id = -1;
};

class MenuBaseTest : public MenuManagerFixture
{
protected:
    void SetUp() override
    {
        MenuManagerFixture::SetUp();
        ConstantsWriter constants;
        // The second number of each call is the constant's key and the third is the string id
        // stored under it. The confirmation test expects its questions through these three
        // entries.
        constants.set(83, 41, k_restartCheckPoint);
        constants.set(83, 49, k_restartLevel);
        constants.set(83, 43, k_quitToMenu);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        // The settings object is shared by the whole process, so the language is kept here and put
        // back in TearDown; otherwise a test's profile language would leak into the next one.
        SavedLanguage = GameSettings::GetInstance()->GetLanguage();
    }

    void TearDown() override
    {
        // The string manager goes before the base fixture takes down what it set up.
        Strings.reset();
        GameSettings::GetInstance()->SetLanguage(SavedLanguage);
        MenuManagerFixture::TearDown();
    }

    // Writes the movie, the English and Japanese string tables and the glyph files, and loads
    // the movie.
    void loadOptions()
    {
        // The strings carry raw marks that come out changed on screen: the space before "?" or ":"
        // becomes a no-break space, and "|" becomes the byte 0x11. "title_options" is entry 3 here
        // but entry 0 in the Japanese table, so it has to be found by its name.
        const std::vector<LanguageTable> english = {{"Menu",
                                                     {{"q_checkpoint", "Restart from the checkpoint?"},
                                                      {"q_level", "Restart the level ?"},
                                                      {"q_quit", "Quit to the menu?"},
                                                      {"title_options", "Options : sound|music"}}}};
        const std::vector<LanguageTable> japanese = {{"Menu", {{"title_options", "\xE8\xA8\xAD\xE5\xAE\x9A"}}}};
        file("data/" + languageFileName("en"), buildLanguageFile(english));
        file("data/" + languageFileName("jp"), buildLanguageFile(japanese));
        // "digits" exists for English only; the glyph file test relies on there being no Japanese
        // counterpart.
        file("data/glyphs/digits_en.glyph", "0123456789");
        file("data/glyphs/hud_level1_names_en.glyph", "ABC");
        const int id = movie("data/menus/options.swf", optionsMovie());
        // The level file is empty because only its id and its record name matter.
        LevelId = file("data/levels/hud_level1.array", "");
        // Indexing comes after all files are written and before the string manager or the movie
        // needs them. A test that adds a file later has to index again, as the one with the French
        // table does.
        index();
        Strings = std::make_unique<StringMgr>(0);
        Strings->SetLanguage(LANGUAGE_EN);
        Menus->LoadSWF(id);
        Options = Menus->GetMenuByName("menu_Options");
        // A failed ASSERT returns from the function it stands in, which is why this helper returns
        // void.
        ASSERT_NE(Options, nullptr);
    }

    // The cast is unchecked: the path must lead to a sprite, not to a text field. A null result
    // stays null.
    reel::sprite_instance* clip(const char* path) { return static_cast<reel::sprite_instance*>(find(path)); }
    // A missing field reads as "(none)", which keeps it apart from an empty text and avoids
    // building a string from a null pointer.
    std::string text(const char* path) { return Menus->GetText(path) ? Menus->GetText(path) : "(none)"; }

    std::unique_ptr<StringMgr> Strings;
    // Looked up in Menus by loadOptions, so it is null before that call; the fixture never deletes
    // it.
    MenuBase* Options = nullptr;
    int LevelId = -1;
    int SavedLanguage = 0;
};

TEST_F(MenuBaseTest, ShowAndHidePlayTheirAnimationsUnlessPaused)
{
    loadOptions();
    reel::sprite_instance* own = clip("menu_Options");
    ASSERT_FALSE(Options->IsVisible());

    Options->Show();
    EXPECT_TRUE(Options->IsVisible());
    EXPECT_EQ(Options->status, MenuFX::STATUS_SHOWN);
    EXPECT_EQ(own->get_current_frame(), 1);

    Options->Hide();
    // Hide only starts the animation at frame 2; the clip remains visible while it plays.
    EXPECT_EQ(Options->status, MenuFX::STATUS_HIDING);
    EXPECT_EQ(own->get_current_frame(), 2);
    EXPECT_TRUE(Options->IsVisible());

    // The clip is hidden by hand first, so that a Show that wrongly got through the pause would be
    // noticed by its visibility, status and frame.
    Options->SetVisible(false);
    Options->Pause();
    EXPECT_TRUE(Options->IsPaused());
    EXPECT_EQ(own->get_play_state(), reel::character::STOP);
    Options->Show();
    EXPECT_FALSE(Options->IsVisible());
    EXPECT_EQ(Options->status, MenuFX::STATUS_HIDING);
    EXPECT_EQ(own->get_current_frame(), 2);
    Options->Hide();
    EXPECT_EQ(own->get_current_frame(), 2);

    Options->Unpause();
    EXPECT_FALSE(Options->IsPaused());
    EXPECT_EQ(own->get_play_state(), reel::character::PLAY);
    Options->Show();
    EXPECT_TRUE(Options->IsVisible());
    EXPECT_EQ(own->get_current_frame(), 1);
    EXPECT_EQ(Options->status, MenuFX::STATUS_SHOWN);

    // "hide" ends on the clip's last frame: each update counts the ended animation.
    Options->Update(16);
    EXPECT_EQ(Options->GetAnimOverCount(), 0);
    // The count was 0 after an update on the "show" frame. With "hide" already at its end, two
    // updates bring it to 2, and the next Show starts it from 0 again.
    Options->Hide();
    Options->Update(16);
    Options->Update(16);
    EXPECT_EQ(Options->GetAnimOverCount(), 2);
    Options->Show();
    EXPECT_EQ(Options->GetAnimOverCount(), 0);
}

TEST_F(MenuBaseTest, AMenuWithoutItsClipDoesNothing)
{
    loadOptions();
    // Never registered: no clip of that name.
    MenuBase lone("menu_Nowhere");
    Menus->RegisterMenu(&lone);
    lone.Show();
    lone.SetVisible(true);
    lone.Pause();
    EXPECT_FALSE(lone.IsVisible());
    EXPECT_FALSE(lone.IsPaused());

    // Registered on a layer whose movie then goes: the weak clip is gone.
    const std::string path = Root + "/data/menus/options.swf";
    // This layer loads its own copy of the movie, so unloading it leaves the fixture's menus
    // alone.
    MenuFX layer;
    ASSERT_TRUE(layer.Load(path.c_str()));
    MenuBase orphan("menu_Options");
    // The state is attached to the layer and flagged as registered in two separate steps, which
    // the test does by hand.
    layer.RegisterState(&orphan);
    orphan.SetRegistered(true);
    ASSERT_NE(orphan.GetClip(), nullptr);
    orphan.SetVisible(true);
    EXPECT_TRUE(orphan.IsVisible());
    layer.Unload();
    EXPECT_EQ(orphan.GetClip(), nullptr);
    EXPECT_FALSE(orphan.IsVisible());
    // From here on each call runs with a null clip, and must return without touching it or
    // changing the paused and visible answers.
    orphan.Pause();
    EXPECT_FALSE(orphan.IsPaused());
    orphan.SetVisible(true);
    orphan.Show();
    orphan.Hide();
    orphan.Update(16);
    orphan.ProcessLocalization();
    orphan.UnsetTexts();
    orphan.SetIntVarInCurrMenu("count", 1);
    EXPECT_EQ(orphan.SetStrVarInCurrMenu("title", "x"), nullptr);
    EXPECT_FALSE(orphan.IsVisible());
}

TEST_F(MenuBaseTest, TouchEventsFocusByDraggingAndRefuseStaleRollOvers)
{
    loadOptions();
    struct Case
    {
        int type;
        int buttonDown;
        bool accepted;
    } cases[] = {
        {RenderFX::EVENT_ROLL_OVER, 0, false},      {RenderFX::EVENT_ROLL_OVER, 1, true},
        {RenderFX::EVENT_CLICKED, 0, true},         {RenderFX::EVENT_DRAG_OVER, 0, true},
        {RenderFX::EVENT_RELEASE_OUTSIDE, 0, true},
    };
    // Roll-over is the only type here tried with both button states: it is refused with the button
    // up and accepted with it down. The other three are accepted even with the button up.
    for (const Case& c : cases)
    {
        RenderFX::Event event;
        event.type = c.type;
        event.buttonDown = c.buttonDown;
        EXPECT_EQ(Options->CanHandleEvent(event), c.accepted) << c.type << " " << c.buttonDown;
    }

    RenderFX::Controller& controller = Menus->GetMenuFX()->GetController(0);
    reel::character* back = find("menu_Options.btn_back");
    RenderFX::Event over;
    over.character = back;
    over.type = RenderFX::EVENT_DRAG_OVER;
    over.buttonDown = 0;
    Options->OnEvent(over);
    EXPECT_EQ(controller.focus.get_ptr(), nullptr);
    // The same drag-over event is sent twice and only the button differs: up leaves the focus
    // empty, down moves it to the button under the touch.
    over.buttonDown = 1;
    Options->OnEvent(over);
    EXPECT_EQ(controller.focus.get_ptr(), back);

    // Dragging out is tested last because it needs the focus set just above to have something to
    // clear.
    RenderFX::Event out;
    out.character = back;
    out.type = RenderFX::EVENT_DRAG_OUT;
    Options->OnEvent(out);
    EXPECT_EQ(controller.focus.get_ptr(), nullptr);
}

TEST_F(MenuBaseTest, TheConfirmationBoxAsksTheQuestionOfItsCommand)
{
    loadOptions();
    MenuBase* confirm = Menus->GetMenuByName("menu_ConfirmBox");
    ASSERT_NE(confirm, nullptr);
    struct Case
    {
        // A script value rather than a string, so that the last case can pass a number, which must
        // be ignored like an unknown command.
        reel::as_value command;
        const char* question;
    } cases[] = {
        {reel::as_value("RestartLevel"), "Restart the level\xC2\xA0?"},
        {reel::as_value("RestartCheckPoint"), "Restart from the checkpoint?"},
        {reel::as_value("QuitToMenu"), "Quit to the menu?"},
        {reel::as_value("SomethingElse"), "old"},
        {reel::as_value(49.0), "old"},
    };
    for (const Case& c : cases)
    {
        // The label is reset for each case; without it an ignored command would still show the
        // previous question, "Quit to the menu?", instead of "old".
        Menus->SetText("menu_ConfirmBox.confirmationBox.lbltxt.lbl", "old");
        // The command must be on the clip before GotFocus, which picks the question from it.
        setMember(confirm->GetClip(), "commandToExecute", c.command);
        confirm->GotFocus();
        EXPECT_EQ(text("menu_ConfirmBox.confirmationBox.lbltxt.lbl"), c.question);
    }

    // Through the stack, as the movie asks for it.
    Menus->SetText("menu_ConfirmBox.confirmationBox.lbltxt.lbl", "old");
    setMember(confirm->GetClip(), "commandToExecute", reel::as_value("QuitToMenu"));
    // Pushing the menu must be enough to bring up the question, with no direct call to GotFocus.
    Menus->PushMenu(confirm);
    EXPECT_EQ(text("menu_ConfirmBox.confirmationBox.lbltxt.lbl"), "Quit to the menu?");
}

TEST_F(MenuBaseTest, LocalisationSetsEveryFieldThatNamesAString)
{
    loadOptions();
    // A field asks for localisation through its "ID" member. "hint" names a key no table has and
    // "plain" has no ID, so both must keep "old".
    setMember(find("menu_Options.title"), "ID", reel::as_value("title_options"));
    setMember(find("menu_Options.hint"), "ID", reel::as_value("no_such_key"));
    struct Case
    {
        // The string tables and the profile language are set apart to show what each decides: the
        // tables give the text, the profile gives the font size. The last case has English text
        // with size -2 because its profile is 7.
        TypeLanguage tables;
        int profile;
        const char* title;
    } cases[] = {
        {LANGUAGE_EN, 1, "<font size='-0'>Options\xC2\xA0: sound\x11music</font>"},
        {LANGUAGE_EN, 0, "<font size='-0'>Options\xC2\xA0: sound\x11music</font>"},
        {LANGUAGE_JP, 5, "<font size='-2'>\xE8\xA8\xAD\xE5\xAE\x9A</font>"},
        {LANGUAGE_EN, 7, "<font size='-2'>Options\xC2\xA0: sound\x11music</font>"},
    };
    for (const Case& c : cases)
    {
        Strings->SetLanguage(c.tables);
        GameSettings::GetInstance()->SetLanguage(c.profile);
        Menus->ProcessLocalization();
        EXPECT_EQ(text("menu_Options.title"), c.title) << c.profile;
        EXPECT_EQ(text("menu_Options.hint"), "old");
        EXPECT_EQ(text("menu_Options.plain"), "old");
    }

    // A string longer than the buffer is cut inside the font tags.
    std::string longText(2000, 'x');
    const std::vector<LanguageTable> tables = {{"Menu", {{"title_options", longText}}}};
    file("data/" + languageFileName("fr"), buildLanguageFile(tables));
    index();
    // The language is selected only after the new file has been written and indexed.
    Strings->SetLanguage(LANGUAGE_FR);
    GameSettings::GetInstance()->SetLanguage(1);
    Options->ProcessLocalization();
    const std::string cut = text("menu_Options.title");
    EXPECT_EQ(cut.size(), 1023u);
    EXPECT_EQ(cut.substr(cut.size() - 8), "x</font>");
}

TEST_F(MenuBaseTest, GlyphPreCachingSavesAndRestoresTheTexts)
{
    loadOptions();
    // The "glyph" member names the glyph file for a field. The three cases are a file that exists,
    // one that does not, and an empty name.
    setMember(find("menu_Options.title"), "glyph", reel::as_value("digits"));
    setMember(find("menu_Options.hint"), "glyph", reel::as_value("missing"));
    setMember(find("menu_Options.plain"), "glyph", reel::as_value(""));
    Menus->SetText("menu_Options.title", "42");
    Menus->SetText("menu_Options.hint", "Tap");

    MenuBase::SavedTextBuffer buffer;
    Options->InitDynamicText(buffer, true);
    EXPECT_EQ(text("menu_Options.title"), "0123456789");
    EXPECT_EQ(text("menu_Options.hint"), "Tap");
    EXPECT_EQ(text("menu_Options.plain"), "old");
    // "42" and "Tap" are stored with their zeros, 3 + 4 = 7 bytes. "hint" is saved although its
    // glyph file is missing, while "plain" with its empty name takes no space.
    EXPECT_EQ(buffer.cursor - buffer.area, 7);

    Menus->SetText("menu_Options.hint", "changed");
    // Restoring reads the texts from the cursor in the order they were saved, so the cursor must
    // first go back to the start.
    buffer.cursor = buffer.area;
    Options->InitDynamicText(buffer, false);
    EXPECT_EQ(text("menu_Options.title"), "42");
    EXPECT_EQ(text("menu_Options.hint"), "Tap");
    EXPECT_EQ(text("menu_Options.plain"), "old");
}

TEST_F(MenuBaseTest, ASaveThatDoesNotFitLeavesTheRestOfTheFieldsAlone)
{
    loadOptions();
    setMember(find("menu_Options.title"), "glyph", reel::as_value("digits"));
    setMember(find("menu_Options.hint"), "glyph", reel::as_value("digits"));
    Menus->SetText("menu_Options.title", "42");
    Menus->SetText("menu_Options.hint", "7");

    MenuBase::SavedTextBuffer buffer;
    // Room for "42" and its zero, not for "7" after it.
    buffer.cursor = buffer.area + MenuBase::SavedTextBuffer::k_size - 4;
    // The end marks where the saved texts stop; it starts level with the cursor because nothing is
    // saved yet.
    buffer.end = buffer.cursor;
    char* const start = buffer.cursor;
    Options->InitDynamicText(buffer, true);
    EXPECT_EQ(text("menu_Options.title"), "0123456789");
    // "42" uses 3 of the 4 bytes and "7" would need 2. A text that cannot be saved could not be
    // put back, so its field is not filled with glyphs.
    EXPECT_EQ(text("menu_Options.hint"), "7");
    EXPECT_EQ(buffer.end, start + 3);

    buffer.cursor = start;
    // The restore stops at the end mark, so "title" gets "42" back and "hint" is not given bytes
    // that were never saved.
    Options->InitDynamicText(buffer, false);
    EXPECT_EQ(text("menu_Options.title"), "42");
    EXPECT_EQ(text("menu_Options.hint"), "7");
}

TEST_F(MenuBaseTest, GlyphFilesByLanguageAndLevelFillTheField)
{
    loadOptions();
    reel::character* title = find("menu_Options.title");
    // The glyphs replace "%s" in the format; with a null format they are written bare, as "ABC" is
    // at the end of this test.
    Options->CacheGlyphs(title, "digits", "<b>%s</b>");
    EXPECT_EQ(text("menu_Options.title"), "<b>0123456789</b>");
    Strings->SetLanguage(LANGUAGE_JP);
    // There is no Japanese "digits" file, so the field keeps its earlier text.
    Options->CacheGlyphs(title, "digits", nullptr);
    EXPECT_EQ(text("menu_Options.title"), "<b>0123456789</b>");
    Strings->SetLanguage(LANGUAGE_EN);

    // No level is loaded: nothing to take the glyphs of.
    Options->CacheLevelSpecificGlyphs(title, "names", nullptr);
    EXPECT_EQ(text("menu_Options.title"), "<b>0123456789</b>");

    // The level's record "hud_level1_array" names the file "hud_level1_names_en_glyph".
    LevelGameplay level;
    level.Id = LevelId;
    Gameplay::s_instance = &level;
    Options->CacheLevelSpecificGlyphs(title, "names", nullptr);
    // The fixture's gameplay is put back before the check, as the local level must not stay the
    // global instance once the test returns.
    Gameplay::s_instance = &Play;
    EXPECT_EQ(text("menu_Options.title"), "ABC");
}

TEST_F(MenuBaseTest, ClipVariablesChangeOnlyWhenTheyExistWithTheirType)
{
    loadOptions();
    reel::character* own = Options->GetClip();
    // The starting types matter: "volume" is a number and may change to 5, "label" is a string and
    // refuses an integer, and "absent" must not be created by the attempt.
    setMember(own, "volume", reel::as_value(1.0));
    setMember(own, "label", reel::as_value("a"));
    Options->SetIntVarInCurrMenu("volume", 5);
    Options->SetIntVarInCurrMenu("label", 5);
    Options->SetIntVarInCurrMenu("absent", 5);
    EXPECT_EQ(member(own, "volume").to_number(), 5.0);
    EXPECT_STREQ(member(own, "label").to_string(), "a");
    EXPECT_TRUE(member(own, "absent").is_undefined());

    EXPECT_EQ(Options->SetStrVarInCurrMenu("title", "Sound"), nullptr);
    EXPECT_EQ(text("menu_Options.title"), "Sound");
    // The button is not a text field, so nothing is written and no "text" member appears on it. A
    // name the clip lacks, as in the next call, is passed over.
    Options->SetStrVarInCurrMenu("btn_back", "Sound");
    EXPECT_TRUE(member(find("menu_Options.btn_back"), "text").is_undefined());
    Options->SetStrVarInCurrMenu("nothing", "Sound");

    // Clearing covers the fields of this menu only; the label of the confirmation box, a different
    // menu in the same movie, keeps "old".
    Options->UnsetTexts();
    for (const char* field : {"title", "hint", "plain", "count"})
        EXPECT_EQ(text((std::string("menu_Options.") + field).c_str()), "") << field;
    EXPECT_EQ(text("menu_ConfirmBox.confirmationBox.lbltxt.lbl"), "old");
}

} // namespace
