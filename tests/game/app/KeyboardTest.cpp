/*
 * Checks how Keyboard and the custom controls hold their text and state, on objects each test
 * builds for itself, with no game started. Keyboard tells an absent text (null) from an empty one,
 * cuts what it is given to the limit of its kind, and owns its text through copy and assignment.
 * The edit box has a limit of its own and shows a password masked while its value stays readable.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "game/app/CCustomControl.h"
#include "game/app/Keyboard.h"

namespace {

TEST(Keyboard, TextIsCutToTheLengthOfItsKind)
{
    struct Case
    {
        int kind;
        std::size_t typed;
        std::size_t kept;
    };
    // Lengths below, at and past the limits: 20 typed characters keep 15 as text but all 20 as an
    // e-mail, and 400 keep 255.
    const Case cases[] = {
        {Keyboard::KIND_TEXT, 20, 15},   {Keyboard::KIND_PASSWORD, 20, 15}, {Keyboard::KIND_TEXT, 15, 15},
        {Keyboard::KIND_EMAIL, 20, 20},  {Keyboard::KIND_EMAIL, 255, 255},  {Keyboard::KIND_EMAIL, 400, 255},
    };
    for (const Case& c : cases)
    {
        Keyboard keyboard;
        // The kind goes in before the text, so that its limit is the one in force when the text is
        // set.
        keyboard.m_kind = c.kind;
        const std::string typed(c.typed, 'k');
        keyboard.SetKeyboardText(typed.c_str());
        // Stops the test on null, from which no std::string may be built.
        ASSERT_NE(keyboard.GetKeyboardText(), nullptr);
        EXPECT_EQ(std::string(keyboard.GetKeyboardText()), typed.substr(0, c.kept)) << c.kind << "/" << c.typed;
    }
}

TEST(Keyboard, ShowingKeepsAnExistingTextAndStartsAnAbsentOneEmpty)
{
    Keyboard keyboard;
    EXPECT_EQ(keyboard.GetKeyboardText(), nullptr);
    keyboard.ShowKeyboard();
    ASSERT_NE(keyboard.GetKeyboardText(), nullptr);
    EXPECT_STREQ(keyboard.GetKeyboardText(), "");

    keyboard.SetKeyboardText("abc");
    keyboard.ShowKeyboard();
    EXPECT_STREQ(keyboard.GetKeyboardText(), "abc");

    // Null takes the text back to absent, not to empty.
    keyboard.SetKeyboardText(nullptr);
    EXPECT_EQ(keyboard.GetKeyboardText(), nullptr);
}

TEST(Keyboard, DefaultsAndCopiesWithTheirOwnText)
{
    Keyboard keyboard;
    EXPECT_EQ(keyboard.m_width, 100);
    EXPECT_EQ(keyboard.m_height, 60);
    EXPECT_EQ(keyboard.m_kind, Keyboard::KIND_TEXT);
    EXPECT_FALSE(keyboard.IsEditMode());
    EXPECT_EQ(keyboard.GetMaxTextLength(), 15);

    keyboard.m_kind = Keyboard::KIND_EMAIL;
    keyboard.m_x = 5;
    keyboard.SetKeyboardText("me@tarn.example");
    Keyboard copy(keyboard);
    // Changing the source after the copy would show through if the two shared one buffer.
    keyboard.SetKeyboardText("changed");
    EXPECT_STREQ(copy.GetKeyboardText(), "me@tarn.example");
    EXPECT_EQ(copy.m_kind, Keyboard::KIND_EMAIL);
    EXPECT_EQ(copy.m_x, 5);

    Keyboard assigned;
    assigned.SetKeyboardText("old");
    assigned = copy;
    copy.SetKeyboardText(nullptr);
    EXPECT_STREQ(assigned.GetKeyboardText(), "me@tarn.example");
    // An assignment that freed its own text before copying it would lose it here.
    Keyboard& self = assigned; // through a reference: the self-assignment is what is tested
    assigned = self;
    EXPECT_STREQ(assigned.GetKeyboardText(), "me@tarn.example");
}

TEST(CustomEditBox, KeepsAtMost256CharactersAndMasksPasswords)
{
    CCustomEditBox box(1, 2, 3, 4, 5, 6, false, false);
    EXPECT_EQ(box.GetType(), CCustomControl::TYPE_EDIT_BOX);
    EXPECT_STREQ(box.GetValue(), "");

    const std::string longText(300, 'v');
    box.SetValue(longText.c_str());
    EXPECT_EQ(std::string(box.GetValue()), longText.substr(0, 256));
    EXPECT_EQ(std::string(box.GetText()), longText.substr(0, 256));

    box.SetValue("secret");
    box.SetPassword(true);
    EXPECT_STREQ(box.GetText(), "******");
    EXPECT_STREQ(box.GetValue(), "secret");
}

// The control's virtual operations are its value's alone: its destructor is not one of them.
static_assert(!std::has_virtual_destructor_v<CCustomControl>);
// Deleting a derived control through a CCustomControl pointer is therefore undefined: it must be
// destroyed as its own type.
static_assert(std::is_polymorphic_v<CCustomControl>);

TEST(CustomControl, ActivationAndOrientation)
{
    CCustomEditBox box(0, 0, 10, 10, 0, 0, true, false);
    CCustomControl& control = box;
    EXPECT_FALSE(control.IsActive());
    EXPECT_TRUE(control.GetOrientation());
    control.SetActive(true);
    EXPECT_TRUE(control.IsActive());
    control.UpdateOrientation(false);
    EXPECT_FALSE(control.GetOrientation());
    EXPECT_TRUE(control.IsActive());
    // No language is loaded: the message texts are absent.
    EXPECT_STREQ(CCustomControl::GetInvalidTextErrorMsg(), "");
    // EXPECT_STREQ tells null from "", so absent here means an empty string.
    EXPECT_STREQ(CCustomControl::GetInvalidTextErrorMsgTitle(), "");
}

} // namespace
