// The on-screen keyboard over a small menu movie: the keys with the shift and lower-case rule,
// the 16-character limit, the start of an edit from the keyboard panel's variables, the
// password typed into the online-services manager with its last character echoed in clear for
// 50 updates, and the end of an edit writing the text into the edited field.

#include <string>
#include <vector>

#include "game/app/Keyboard.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/ui/MenuKeyboard.h"
#include "tests/game/ui/MenuMovieFixture.h"

namespace
{

using tarn::test::Avm1Asm;
using tarn::test::SwfMovie;

// The menu clip "keyboard" holds the panel "keyboard" (its variables name the edited field
// "menu_mp.txt_name" and place the panel), the shift highlight and the label; "menu_mp" holds
// the field.
SwfMovie keyboardMovie()
{
    SwfMovie movie;
    tarn::test::defineClip(movie, 1, {});
    Avm1Asm panelScript;
    tarn::test::setVariable(panelScript, "xPosition", 10.7);
    tarn::test::setVariable(panelScript, "yPosition", 20);
    tarn::test::setVariable(panelScript, "largeur", 300);
    tarn::test::setVariable(panelScript, "hauteur", 150);
    tarn::test::setVariable(panelScript, "textControl", "menu_mp.txt_name");
    tarn::test::defineLabelledClip(movie, 2, {}, {}, &panelScript);
    tarn::test::defineTextField(movie, 6, "");
    tarn::test::defineLabelledClip(
        movie, 3, {{2, "keyboard"}, {1, "btnEditName_Shift_Highlight"}, {6, "lbl_MultiplayerName_keyboard"}},
        {"idle", "show", "hide"});
    tarn::test::defineTextField(movie, 4, "Bob");
    tarn::test::defineClip(movie, 5, {{4, "txt_name"}});
    tarn::test::placeNamed(movie, 3, 1, "keyboard");
    tarn::test::placeNamed(movie, 5, 2, "menu_mp");
    movie.showFrame();
    return movie;
}

class WatchedKeyboard : public MenuKeyboard
{
public:
    void SetLabel(const char* text) override
    {
        Labels.push_back(text);
        MenuKeyboard::SetLabel(text);
    }
    std::string Label() const { return Labels.empty() ? "(none)" : Labels.back(); }
    std::vector<std::string> Labels;
};

class MenuKeyboardTest : public tarn::test::MenuStatesTest
{
protected:
    void SetUp() override
    {
        MenuStatesTest::SetUp();
        MerlinManager::Singleton = &Online;
        ASSERT_TRUE(loadMenus(keyboardMovie()));
        Menu = &addState<WatchedKeyboard>();
        ASSERT_TRUE(Menu->IsRegistered());
        Menus->PushMenu("keyboard");
    }

    void TearDown() override
    {
        MerlinManager::Singleton = nullptr;
        MenuStatesTest::TearDown();
    }

    void keys(const std::vector<const char*>& pressed)
    {
        for (const char* key : pressed)
            Menu->OnFSCommand("KBKeypress", key);
    }
    std::string held() const
    {
        const char* text = App->GetKeyboard()->GetKeyboardText();
        return text ? text : "(none)";
    }

    MerlinManager Online;
    WatchedKeyboard* Menu = nullptr;
};

TEST_F(MenuKeyboardTest, ShowKeyboardStartsTheEditFromThePanel)
{
    Menu->OnFSCommand("showKeyboard", "name");
    Keyboard* holder = App->GetKeyboard();
    EXPECT_EQ(holder->m_kind, Keyboard::KIND_TEXT);
    EXPECT_EQ(holder->m_x, 10);
    EXPECT_EQ(holder->m_y, 20);
    EXPECT_EQ(holder->m_width, 300);
    EXPECT_EQ(holder->m_height, 150);
    EXPECT_EQ(held(), "Bob");
    EXPECT_EQ(Menu->GetEditedField(), Menus->Find("menu_mp.txt_name"));
    EXPECT_EQ(Menu->Label(), "Bob");

    Menu->OnFSCommand("showKeyboard", "password");
    EXPECT_EQ(holder->m_kind, Keyboard::KIND_PASSWORD);
    Menu->OnFSCommand("showKeyboard", "email");
    EXPECT_EQ(holder->m_kind, Keyboard::KIND_EMAIL);
}

TEST_F(MenuKeyboardTest, KeysFollowTheShiftAndLowerCaseRule)
{
    struct Case
    {
        std::vector<const char*> keys;
        const char* text;
    };
    const Case cases[] = {
        {{"A"}, "a"},
        {{"Shift", "A"}, "A"},
        {{"Shift", "Shift", "Q"}, "q"},
        {{"7", "Z"}, "7z"},
        // Every key above '@' is lowered by 32, the brackets, backslash and caret too...
        {{"[", "\\", "]", "^"}, "{|}~"},
        {{"Shift", "[", "\\", "]", "^"}, "[\\]^"},
        // ...unless the lowered byte would not be printable: then the key is typed as sent.
        {{"_", "`", "a", "z", "{", "|", "}", "~"}, "_`az{|}~"},
        {{"AC", "Dot", "Underline"}, "@._"},
        {{"Shift", "AC", "7"}, "@7"},
        {{"B", "Delete", "C"}, "c"},
        {{"Delete"}, ""},
        {{""}, ""},
        {{"\xC3\xA9"}, ""},
    };
    for (const Case& c : cases)
    {
        App->GetKeyboard()->SetKeyboardText("");
        Menu->OnFSCommand("showKeyboard", "name");
        App->GetKeyboard()->SetKeyboardText("");
        keys(c.keys);
        EXPECT_EQ(held(), c.text) << c.keys.size() << " keys, first " << c.keys[0];
        EXPECT_EQ(Menu->Label(), c.text);
    }
}

TEST_F(MenuKeyboardTest, ShiftShowsItsHighlight)
{
    Menu->OnFSCommand("showKeyboard", "name");
    EXPECT_FALSE(Menu->IsShift());
    EXPECT_FALSE(visible("keyboard.btnEditName_Shift_Highlight"));
    keys({"Shift"});
    EXPECT_TRUE(Menu->IsShift());
    EXPECT_TRUE(visible("keyboard.btnEditName_Shift_Highlight"));
    // A new edit starts without shift.
    Menu->OnFSCommand("showKeyboard", "name");
    EXPECT_FALSE(Menu->IsShift());
    EXPECT_FALSE(visible("keyboard.btnEditName_Shift_Highlight"));
}

TEST_F(MenuKeyboardTest, SixteenCharactersAreTheLimit)
{
    Menu->OnFSCommand("showKeyboard", "name");
    App->GetKeyboard()->SetKeyboardText("");
    for (int i = 0; i < 16; ++i)
        keys({i % 2 ? "X" : "Y"});
    EXPECT_EQ(held(), "yxyxyxyxyxyxyxyx");
    keys({"Z"});
    EXPECT_EQ(held(), "yxyxyxyxyxyxyxyx");
    keys({"Delete"});
    EXPECT_EQ(held(), "yxyxyxyxyxyxyxy");

    // The same limit for a password.
    Menu->OnFSCommand("showKeyboard", "password");
    for (int i = 0; i < 17; ++i)
        keys({"P"});
    EXPECT_EQ(std::string(Online.GetPassword()), std::string(16, 'p'));
    EXPECT_EQ(Menu->GetRevealCount(), 50);
}

TEST_F(MenuKeyboardTest, EmailKeysAreIgnored)
{
    Menu->OnFSCommand("showKeyboard", "email");
    App->GetKeyboard()->SetKeyboardText("me@host");
    const std::size_t labels = Menu->Labels.size();
    keys({"A", "Delete", "AC", "Dot", "Underline"});
    EXPECT_EQ(held(), "me@host");
    // The e-mail mode writes no label.
    EXPECT_EQ(Menu->Labels.size(), labels);
    keys({"Shift"});
    EXPECT_TRUE(Menu->IsShift());
}

TEST_F(MenuKeyboardTest, ThePasswordShowsItsLastCharacterForFiftyUpdates)
{
    Menu->OnFSCommand("showKeyboard", "password");
    keys({"S", "E", "C"});
    EXPECT_EQ(std::string(Online.GetPassword()), "sec");
    // The holder keeps the field's text; the keys type into the password only.
    EXPECT_EQ(held(), "Bob");
    EXPECT_EQ(Menu->Label(), "***");
    EXPECT_EQ(Menu->GetRevealCount(), 50);
    for (int update = 1; update <= 50; ++update)
    {
        Menu->Update(k_framePeriod);
        ASSERT_EQ(Menu->Label(), "**c") << "update " << update;
    }
    Menu->Update(k_framePeriod);
    EXPECT_EQ(Menu->Label(), "***");
    EXPECT_EQ(Menu->GetRevealCount(), -1);
    const std::size_t labels = Menu->Labels.size();
    Menu->Update(k_framePeriod);
    EXPECT_EQ(Menu->Labels.size(), labels);

    // Shift and Delete leave the echo alone; a full password still restarts it.
    keys({"Shift", "Delete"});
    EXPECT_EQ(Menu->GetRevealCount(), -1);
    EXPECT_EQ(Menu->Label(), "**");
    keys({"Dot"});
    EXPECT_EQ(Menu->GetRevealCount(), 50);
    Menu->Update(k_framePeriod);
    EXPECT_EQ(Menu->Label(), "**.");
}

TEST_F(MenuKeyboardTest, EnterWritesTheTextIntoTheFieldAndLeaves)
{
    Menu->OnFSCommand("showKeyboard", "name");
    keys({"Delete", "Delete", "Delete", "J", "O", "Shift", "E"});
    EXPECT_EQ(held(), "joE");
    ASSERT_EQ(Menus->GetStackCount(), 1);
    keys({"Enter"});
    EXPECT_EQ(textOf("menu_mp.txt_name"), "joE");
    EXPECT_EQ(Menu->Label(), "");
    EXPECT_EQ(Menus->GetStackCount(), 0);
    EXPECT_FALSE(App->IsKeyboardInEditMode());
}

TEST_F(MenuKeyboardTest, EnterInPasswordModeCopiesThePasswordIntoTheField)
{
    Menu->OnFSCommand("showKeyboard", "password");
    keys({"Shift", "P", "W", "9", "Enter"});
    EXPECT_EQ(std::string(Online.GetPassword()), "PW9");
    EXPECT_EQ(textOf("menu_mp.txt_name"), "PW9");
    EXPECT_EQ(Menus->GetStackCount(), 0);
}

TEST(MenuKeyboardWithoutMovie, KeysWithoutAnEditedFieldEndQuietly)
{
    tarn::test::MenuApplication app;
    app.SetResolution(1024, 600);
    MenuKeyboard menu;
    menu.OnFSCommand("showKeyboard", "name");
    menu.OnFSCommand("KBKeypress", "A");
    EXPECT_STREQ(app.GetKeyboard()->GetKeyboardText(), "a");
    menu.OnFSCommand("KBKeypress", "Enter");
    EXPECT_EQ(menu.GetEditedField(), nullptr);
    // No online-services manager: password keys change nothing.
    menu.OnFSCommand("showKeyboard", "password");
    menu.OnFSCommand("KBKeypress", "A");
    menu.Update(10);
    EXPECT_EQ(menu.GetRevealCount(), 50);
}

} // namespace
