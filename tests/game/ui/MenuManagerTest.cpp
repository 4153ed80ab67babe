// The menu manager: the movie variant by screen width, one menu state per "menu_" clip, the
// touch cursor, the stack, texts and the movie's global variables.

#include <cstring>
#include <string>

#include "base/ConsoleLog.h"

#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/root.h"
#include "tests/game/ui/MenuManagerFixture.h"

namespace
{

using namespace tarn::test;

// Root: "menu_StartMenu" (buttons "btn_exit" and "btn_play", text field "lbl"),
// "menu_multiplayerstart" ("btn_btooth", "btn_local"), "menu_ConfirmBox", a "flush_text" marker,
// a clip "hud_pause" that no menu is made for, and the global "gVersion" set by the first frame.
SwfMovie frontMovie(const std::string& firstMenu = "menu_StartMenu")
{
    // Ids 10, 11 and 12 become the menu clips, and id 15 is placed twice under two names. The
    // definitions come before the placements because a placement refers to its character by id.
    SwfMovie movie;
    defineField(movie, 1, "start");
    // One childless clip serves as each button: only the instance name given to it inside a menu,
    // such as "btn_exit" or "btn_yes", tells them apart.
    defineMenuClip(movie, 2, {});
    defineMenuClip(movie, 10, {{2, "btn_exit"}, {2, "btn_play"}, {1, "lbl"}});
    defineMenuClip(movie, 11, {{2, "btn_btooth"}, {2, "btn_local"}});
    defineMenuClip(movie, 12, {{2, "btn_yes"}});
    defineMenuClip(movie, 15, {});
    // Only this name varies between movies built here, so a test that writes several can tell from
    // it which one was loaded.
    placeNamed(movie, 10, 1, firstMenu);
    placeNamed(movie, 11, 2, "menu_multiplayerstart");
    placeNamed(movie, 12, 3, "menu_ConfirmBox");
    placeNamed(movie, 15, 4, "flush_text");
    placeNamed(movie, 15, 5, "hud_pause");
    // SetVariable takes the value from the top of the stack and the name from below it, hence name
    // first, value second. The action has to precede showFrame() to belong to the first frame.
    Avm1Asm code;
    code.push({Avm1Item::String("gVersion"), Avm1Item::String("1.0.4")});
    code.op(Avm1Asm::SetVariable);
    code.end();
    movie.doAction(code.bytes());
    movie.showFrame();
    return movie;
}

class MenuManagerTest : public MenuManagerFixture
{
protected:
    // Kept out of SetUp because some tests write other movies or register a menu before anything
    // is loaded. The order is fixed: movie() yields the id, index() makes it known, and only then
    // can LoadSWF() resolve it.
    int loadFront()
    {
        const int id = movie("data/menus/front.swf", frontMovie());
        index();
        Menus->LoadSWF(id);
        return id;
    }
};

TEST_F(MenuManagerTest, MakesAMenuForEveryMenuClipAndHidesTheUnavailableButtons)
{
    loadFront();
    ASSERT_EQ(Menus->GetNumMenus(), 3);
    EXPECT_STREQ(Menus->GetMenuName(0), "menu_StartMenu");
    EXPECT_STREQ(Menus->GetMenuName(1), "menu_multiplayerstart");
    EXPECT_STREQ(Menus->GetMenuName(2), "menu_ConfirmBox");
    // The valid indices are 0 to 2, so -1 and 3 are the nearest values outside on either side. The
    // name lookup answers with a placeholder text there, the pointer lookup with null.
    for (int index : {-1, 3})
    {
        EXPECT_STREQ(Menus->GetMenuName(index), "unknown");
        EXPECT_EQ(Menus->GetMenuByID(index), nullptr);
    }
    MenuBase* start = Menus->GetMenuByName("menu_StartMenu");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->IsRegistered());
    EXPECT_EQ(Menus->GetMenuByID(0), start);
    // Names are matched with case: "menu_startmenu" differs from the clip only in its capitals and
    // finds nothing.
    EXPECT_EQ(Menus->GetMenuByName("menu_startmenu"), nullptr);
    EXPECT_EQ(Menus->GetMenuByName("hud_pause"), nullptr);
    EXPECT_FALSE(Menus->HasVisibleMenu());

    EXPECT_FALSE(find("menu_StartMenu.btn_exit")->get_visible());
    EXPECT_TRUE(find("menu_StartMenu.btn_play")->get_visible());
    EXPECT_FALSE(find("menu_multiplayerstart.btn_btooth")->get_visible());
    EXPECT_FALSE(find("menu_multiplayerstart.btn_local")->get_visible());
    EXPECT_TRUE(find("flush_text")->has_display_callback());
    EXPECT_FALSE(find("hud_pause")->has_display_callback());
    EXPECT_EQ(Menus->GetMenuFX()->GetInputBehavior(), 176);
    EXPECT_TRUE(Menus->GetMenuFX()->GetRoot()->m_text_buffering);
}

// The caller passes the id of the plain movie, and GetCurrentSwfId() then reports the id of the
// variant actually loaded. Widths 900 and 1024 pick front960_hd, 850 stays with front, and 800
// picks front_hd. The movie "lone" has no variants beside it, so it is loaded itself at 1024 as
// well as at 480.
TEST_F(MenuManagerTest, ChoosesTheMovieVariantByScreenWidth)
{
    const int plain = movie("data/menus/front.swf", frontMovie("menu_plain"));
    const int wide = movie("data/menus/front960_hd.swf", frontMovie("menu_wide"));
    const int small = movie("data/menus/front_hd.swf", frontMovie("menu_small"));
    const int lone = movie("data/menus/lone.swf", frontMovie("menu_lone"));
    index();
    struct Case
    {
        int width;
        int id;
        int loaded;
        const char* menu;
    } cases[] = {
        {1024, plain, wide, "menu_wide"},  {900, plain, wide, "menu_wide"}, {850, plain, plain, "menu_plain"},
        {800, plain, small, "menu_small"}, {1024, lone, lone, "menu_lone"}, {480, lone, lone, "menu_lone"},
    };
    for (const Case& c : cases)
    {
        App->SetResolution(c.width, 600);
        Menus->LoadSWF(c.id);
        EXPECT_EQ(Menus->GetCurrentSwfId(), c.loaded) << c.width;
        EXPECT_NE(Menus->GetMenuByName(c.menu), nullptr) << c.width;
        // Unloading after each case makes the next one start without a movie, so no result can be
        // left over from the width before.
        Menus->UnloadSWF();
        EXPECT_EQ(Menus->GetCurrentSwfId(), -1);
        EXPECT_EQ(Menus->GetNumMenus(), 0);
    }
}

TEST_F(MenuManagerTest, TheLoadsDebugTextsEndWithoutALineEnd)
{
    const int plain = movie("data/menus/front.swf", frontMovie("menu_plain"));
    // The id is not kept: the load is asked for the plain movie and has to reach this one by its
    // file name.
    movie("data/menus/front960_hd.swf", frontMovie("menu_wide"));
    index();
    App->SetResolution(1024, 600);
    tarn::console::showGameLogAlways(true);
    testing::internal::CaptureStdout();
    Menus->LoadSWF(plain);
    const std::string text = testing::internal::GetCapturedStdout();
    tarn::console::showGameLogAlways(false);
    // The two texts are expected back to back, which shows that the first has no line end. The
    // check after it does the same for the end of the second, after "1024".
    EXPECT_NE(text.find("Win32 MenuManager::LoadSWF()Win32 MenuManager::LoadSWF() HD screenResolution.getWidth() = 1024"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("getWidth() = 1024\n"), std::string::npos) << text;
}

TEST_F(MenuManagerTest, StartsThePlayerWithGlyphCachesForTheProfileLanguage)
{
    const int front = movie("data/menus/front.swf", frontMovie());
    index();
    // The settings object is shared by the whole process, so the language found here is put back
    // after the loop for the tests that follow.
    const int saved = GameSettings::GetInstance()->GetLanguage();
    for (const auto& [language, scale] : {std::pair{0, 1.0f}, std::pair{5, 2.0f}, std::pair{7, 1.0f}})
    {
        // The language has to be set before the load, since the load creates the player context
        // and its glyph provider. Language 5 doubles the glyph scale, while 0 and 7 keep it at 1.
        // Unloading clears the default context, so each round gets a new one.
        GameSettings::GetInstance()->SetLanguage(language);
        Menus->LoadSWF(front);
        ASSERT_NE(RenderFX::s_default_context, nullptr);
        const reel::glyph_provider* glyphs = RenderFX::s_default_context->get_glyph_provider();
        ASSERT_NE(glyphs, nullptr);
        EXPECT_EQ(glyphs->get_scale(), scale) << language;
        EXPECT_FALSE(glyphs->get_load_into_memory());
        Menus->UnloadSWF();
        EXPECT_EQ(RenderFX::s_default_context, nullptr);
    }
    GameSettings::GetInstance()->SetLanguage(saved);
}

TEST_F(MenuManagerTest, ReloadingTheLoadedMovieKeepsItsMenusAndAnotherReplacesThem)
{
    const int front = loadFront();
    const int other = movie("data/menus/other.swf", frontMovie("menu_other"));
    index();
    MenuBase* start = Menus->GetMenuByName("menu_StartMenu");
    Menus->PushMenu(start);
    // Loading the id that is already loaded must leave everything alone: the same menu object is
    // found again and the pushed menu is still on the stack. A real reload would drop both.
    Menus->LoadSWF(front);
    EXPECT_EQ(Menus->GetMenuByName("menu_StartMenu"), start);
    EXPECT_EQ(Menus->GetMenuStackCount(), 1);

    Menus->LoadSWF(other);
    EXPECT_EQ(Menus->GetCurrentSwfId(), other);
    // From here on `start` must not be dereferenced, because its menu went with the first movie.
    // The stack is emptied too, or it would still hold that pointer.
    EXPECT_EQ(Menus->GetMenuByName("menu_StartMenu"), nullptr);
    EXPECT_NE(Menus->GetMenuByName("menu_other"), nullptr);
    EXPECT_EQ(Menus->GetMenuStackCount(), 0);
}

TEST_F(MenuManagerTest, AMovieThatCannotBeReadLeavesNoMenus)
{
    // The bytes go in through file(), without the SWF builder, so the index has a valid entry
    // whose content fails to parse.
    const int broken = file("data/menus/broken.swf", "not a movie");
    index();
    Menus->LoadSWF(broken);
    EXPECT_EQ(Menus->GetNumMenus(), 0);
    EXPECT_EQ(Menus->GetText("lbl"), nullptr);
    // With no movie behind them, these calls have to return without effect, and the getters answer
    // with null or an undefined value.
    Menus->SetText("lbl", "x");
    Menus->Update(10);
    Menus->Draw(0, 0, 100, 100);
    EXPECT_TRUE(Menus->GetGlobalVariable("gVersion").is_undefined());
}

// Registers a menu of its own and records the engine events offered to it.
class EventMenu : public MenuBase
{
public:
    explicit EventMenu(const char* clip) : MenuBase(clip) {}
    bool onEvent(const korin::SEvent& event) override
    {
        Seen.push_back(event.EventType);
        // The test expects this true to come back as the result of the manager's own onEvent().
        return true;
    }
    std::vector<int> Seen;
};

TEST_F(MenuManagerTest, RegistersOnlyMenusWhoseClipExistsAndOffersThemEngineEvents)
{
    // This menu can live on the stack only because it never gets registered. It is destroyed at
    // the end of the test body, before TearDown() resets the manager, which deletes the menus it
    // holds.
    EventMenu outside("hud_missing");
    Menus->RegisterMenu(&outside);
    EXPECT_FALSE(outside.IsRegistered());

    loadFront();
    Menus->RegisterMenu(&outside);
    EXPECT_FALSE(outside.IsRegistered());
    EXPECT_EQ(Menus->GetNumMenus(), 3);

    // Loading makes no menu for "hud_pause", but the clip exists, so a menu may be registered for
    // it by hand. It is allocated with new because the manager takes ownership. Registering it
    // twice counts once: 3 + 1 = 4.
    EventMenu* pause = new EventMenu("hud_pause");
    Menus->RegisterMenu(pause);
    Menus->RegisterMenu(pause);
    ASSERT_TRUE(pause->IsRegistered());
    EXPECT_EQ(Menus->GetNumMenus(), 4);
    EXPECT_EQ(Menus->GetMenuByName("hud_pause"), pause);
    EXPECT_EQ(pause->GetClip(), find("hud_pause"));

    korin::SEvent event{};
    event.EventType = korin::EET_POINTER_INPUT_EVENT;
    EXPECT_TRUE(Menus->onEvent(event));
    EXPECT_EQ(pause->Seen, std::vector<int>{korin::EET_POINTER_INPUT_EVENT});
    EXPECT_TRUE(outside.Seen.empty());
    // The manager deletes the registered menu with the movie.
}

TEST_F(MenuManagerTest, TheHighestTouchDrivesTheCursorWhileAMenuIsOnTheStack)
{
    loadFront();
    // The viewport is half the 1024 × 600 screen in both directions, so touch positions are
    // halved: 100 becomes 50, and (400, 200) becomes (200, 100).
    Driver->setScreenViewport(korin::core::rect<std::int32_t>(0, 0, 512, 300));
    RenderFX::Controller& controller = Menus->GetMenuFX()->GetController(0);

    // No menu on the stack: the cursor follows the touches but the movie does not see it.
    Touches.put(2, 100, 60);
    Menus->Update(16);
    EXPECT_FLOAT_EQ(Menus->GetCursor().x, 50.0f);
    EXPECT_EQ(Menus->GetCursor().down, 1);
    EXPECT_EQ(controller.down, 0);
    EXPECT_FLOAT_EQ(controller.x, 0.0f);

    Menus->PushMenu(Menus->GetMenuByName("menu_StartMenu"));
    // Touch 2 is still down, but touch 7 now drives the cursor, and with a menu on the stack the
    // controller receives the same values.
    Touches.put(7, 400, 200);
    Menus->Update(16);
    EXPECT_FLOAT_EQ(Menus->GetCursor().x, 200.0f);
    EXPECT_FLOAT_EQ(Menus->GetCursor().y, 100.0f);
    EXPECT_FLOAT_EQ(controller.x, 200.0f);
    EXPECT_FLOAT_EQ(controller.y, 100.0f);
    EXPECT_EQ(controller.down, 1);

    // The lifted finger lingers with its pressed flag clear: the release reaches the movie.
    Touches.lift(7);
    // Touch 2 is still pressed at this point. The lingering touch 7 keeps precedence all the same,
    // so the movie sees a release at x = 200 and not a press at x = 50.
    Menus->Update(16);
    EXPECT_EQ(controller.down, 0);
    EXPECT_FLOAT_EQ(controller.x, 200.0f);

    // With no touch at all the cursor keeps its last values.
    Touches.Points.clear();
    Menus->Update(16);
    EXPECT_FLOAT_EQ(Menus->GetCursor().x, 200.0f);
    EXPECT_EQ(Menus->GetCursor().down, 0);
}

TEST_F(MenuManagerTest, PushAndPopRestartTheTimerAndPopOnAnEmptyStackDoesNothing)
{
    loadFront();
    Menus->Update(100);
    // The pop finds an empty stack and must not restart the timer, so the two updates add up to
    // 100 + 50 = 150. Pushing null below leaves the timer alone in the same way.
    Menus->PopMenu();
    Menus->Update(50);
    EXPECT_EQ(Menus->GetElapsedTime(), 150);
    EXPECT_EQ(Menus->GetMenuStackCount(), 0);

    Menus->PushMenu(nullptr);
    EXPECT_EQ(Menus->GetElapsedTime(), 150);
    MenuBase* start = Menus->GetMenuByName("menu_StartMenu");
    Menus->PushMenu(start);
    EXPECT_EQ(Menus->GetElapsedTime(), 0);
    EXPECT_EQ(Menus->GetMenuStackCount(), 1);
    EXPECT_TRUE(start->IsVisible());
    EXPECT_TRUE(Menus->HasVisibleMenu());
    Menus->Update(30);
    // The menu passed is not the one on the stack, yet the pop still removes the single entry and
    // sets the timer from 30 back to 0.
    Menus->PopMenu(Menus->GetMenuByName("menu_ConfirmBox"));
    EXPECT_EQ(Menus->GetElapsedTime(), 0);
    EXPECT_EQ(Menus->GetMenuStackCount(), 0);

    // Shown directly, without a push, so HideAll() has to reach menus that are not on the stack.
    start->SetVisible(true);
    Menus->HideAll();
    EXPECT_FALSE(Menus->HasVisibleMenu());
}

TEST_F(MenuManagerTest, SetTextRewritesTheTextForDisplayWithinItsBuffer)
{
    loadFront();
    struct Case
    {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Quit ?", "Quit\xC2\xA0?"},
        {"a|b : c", "a\x11"
                    "b\xC2\xA0: c"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        Menus->SetText("lbl", c.text.c_str());
        EXPECT_EQ(std::string(Menus->GetText("lbl")), c.shown) << c.text;
    }

    // A text that does not fit is cut before the character that would straddle the end.
    std::string accents;
    // Each accent takes two bytes, so the text set below has 1 + 600 = 601. The leading "x" makes
    // the cut fall at an odd length: 1 + 255 × 2 = 511, where one more accent would need 513.
    for (int k = 0; k < 300; ++k)
        accents += "\xC3\xA9";
    Menus->SetText("lbl", ("x" + accents).c_str());
    const std::string shown = Menus->GetText("lbl");
    EXPECT_EQ(shown.size(), 511u);
    EXPECT_EQ(shown, "x" + accents.substr(0, 510));

    // Below a given clip, and quietly ignored when missing.
    reel::character* confirm = find("menu_ConfirmBox");
    // Without a parent, "lbl" is found inside menu_StartMenu although no path is given. Below
    // menu_ConfirmBox there is no such field, so the first text must remain unchanged.
    Menus->SetText("lbl", "elsewhere", confirm);
    EXPECT_EQ(std::string(Menus->GetText("lbl")), "x" + accents.substr(0, 510));
    EXPECT_EQ(Menus->GetText("lbl", confirm), nullptr);
    Menus->SetText("menu_StartMenu.nothing", "x");
    Menus->SetText(nullptr, "x");
}

TEST_F(MenuManagerTest, GlobalVariablesAreTheRootClipsScriptVariables)
{
    loadFront();
    Menus->Update(1);
    EXPECT_STREQ(Menus->GetGlobalVariable("gVersion").to_string(), "1.0.4");
    EXPECT_TRUE(Menus->GetGlobalVariable("gMissing").is_undefined());
    // Written through the manager, then read back both through it and as a plain member of the
    // root clip, which shows that the two share one storage.
    Menus->SetGlobalVariable("gMode", reel::as_value(3.0));
    EXPECT_EQ(Menus->GetGlobalVariable("gMode").to_number(), 3.0);
    EXPECT_EQ(member(Menus->GetMenuFX()->GetFlashRoot(), "gMode").to_number(), 3.0);
}

TEST_F(MenuManagerTest, PlayAnimShowsTheClipAndPlaysTheLabel)
{
    loadFront();
    reel::character* confirm = find("menu_ConfirmBox");
    ASSERT_FALSE(confirm->get_visible());
    Menus->PlayAnim("menu_ConfirmBox", "hide");
    EXPECT_TRUE(confirm->get_visible());
    // Frames count from 0 in the order "idle", "show", "hide", so "hide" is frame 2, and its stop
    // keeps the clip there. The cast holds because the clip was defined as a sprite.
    EXPECT_EQ(static_cast<reel::sprite_instance*>(confirm)->get_current_frame(), 2);
    Menus->PlayAnim("menu_nothing", "hide");
}

TEST_F(MenuManagerTest, DrawMapsTheMovieOntoTheViewport)
{
    loadFront();
    Menus->Draw(0, 0, 512, 300);
    // Starting at -1 makes a size that was never written fail the checks instead of passing by
    // chance.
    int x = -1, y = -1, width = -1, height = -1;
    Menus->GetMenuFX()->GetRoot()->get_display_viewport(&x, &y, &width, &height);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 300);
}

TEST_F(MenuManagerTest, HudMoviesLoseTheirFiltersInAsianLanguages)
{
    SwfMovie hud;
    defineMenuClip(hud, 2, {});
    SwfPlace glow;
    glow.depth = 1;
    glow.hasCharacter = true;
    glow.characterId = 2;
    glow.hasName = true;
    glow.name = "menu_glow";
    glow.hasFilters = true;
    SwfFilter filter;
    filter.id = 2;
    glow.filters = {filter};
    // The clip is placed with PlaceObject3 because the older placement tags of the SWF format
    // cannot carry filters.
    hud.placeObject3(glow);
    hud.showFrame();
    // Both files hold the same movie, so the different outcome for language 5 can come only from
    // the file name: hud_sp loses its filters and menu_sp keeps them.
    const int hudId = movie("data/menus/hud_sp.swf", hud);
    const int menuId = movie("data/menus/menu_sp.swf", hud);
    index();

    struct Case
    {
        int id;
        int language;
        bool filtered;
    } cases[] = {{hudId, 0, true}, {hudId, 5, false}, {hudId, 6, false}, {hudId, 7, false}, {menuId, 5, true}};
    for (const Case& c : cases)
    {
        // The language comes from the string manager here, not from the game settings. It must be
        // set before LoadSWF(), and the object lives in the loop body so that it lasts until its
        // case is unloaded.
        StringMgr strings(0);
        strings.SetLanguage(static_cast<TypeLanguage>(c.language));
        Menus->LoadSWF(c.id);
        reel::character* clip = find("menu_glow");
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->get_effect().filters.size() > 0, c.filtered) << c.language;
        Menus->UnloadSWF();
    }
}

} // namespace
