// The menu layer over a running movie: the library's life cycle, loading, the release
// countdown, deferred clicks, focus changes, event delivery with script handlers, FS commands,
// script members and frames.

#include <string>
#include <vector>

#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"
#include "tests/game/ui/MenuMovieFixture.h"

namespace {

using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;
using tarn::test::SwfMovie;
using tarn::test::SwfTags;

// The tests load the movie from buttonMovie, drive it through Fx and compare the strings that
// Listener has gathered. Script handlers report through FS commands, so listener events and script
// calls land in one list whose order shows what ran first. Take empties that list, so each
// expectation covers just the steps since the last one. Tests that need the back button start with
// loadButtons, which runs the first frame, finds the clip and clears the list. The period is 1000
// / 24 = 41 in integers, plus 1: 42, just over one frame at 24 per second.
constexpr int k_framePeriod = 1000 / 24 + 1;

// btn_back: frame 0 defines its handlers (each reports itself as an FS command with the name
// of `this`) and stops; then the labels, each stopping but "released", which plays one frame on.
// A text field "label" on the root; the root defines "probe" and reports "ready".
SwfMovie buttonMovie()
{
    SwfMovie movie;
    SwfTags body;
    Avm1Asm handlers;
    // The handler's own name is also the command it sends, so running on_clicked on btn_back is
    // recorded as "fs on_clicked btn_back".
    for (const char* handler : {"on_clicked", "on_focus_in", "on_focus_out", "onPress", "onRelease"})
        tarn::test::defineHandler(handlers, handler, tarn::test::fscommandWithName(handler));
    handlers.op(Avm1Asm::Stop).end();
    // Frames by index: idle 0, focus_in 1, focus_out 2, released 3, an unlabelled one 4,
    // released_long 5, release 6. That makes the 7 passed to defineSprite, and the tests check
    // these indices, so a frame added or moved here changes their numbers.
    body.frameLabel("idle");
    body.doAction(handlers.bytes());
    body.showFrame();
    tarn::test::labelledFrame(body, "focus_in", true);
    tarn::test::labelledFrame(body, "focus_out", true);
    body.frameLabel("released");
    body.showFrame();
    tarn::test::labelledFrame(body, nullptr, true);
    tarn::test::labelledFrame(body, "released_long", true);
    tarn::test::labelledFrame(body, "release", true);
    body.end();
    movie.defineSprite(1, 7, body);
    // This clip has no handlers and no labels, so giving it focus yields listener entries but no
    // "fs" entry.
    movie.defineSprite(2, 1, [] {
        SwfTags empty;
        empty.showFrame();
        empty.end();
        return empty;
    }());
    tarn::test::SwfEditText field;
    // Bounds are in twips, 20 to a pixel: a field of 100 by 20 pixels.
    field.bounds = {0, 2000, 0, 400};
    field.hasText = true;
    field.initialText = "text";
    movie.defineEditText(3, field);

    tarn::test::placeNamed(movie, 1, 1, "btn_back");
    tarn::test::placeNamed(movie, 2, 2, "btn_other");
    tarn::test::placeNamed(movie, 3, 3, "label");
    Avm1Asm root;
    tarn::test::defineHandler(root, "probe", tarn::test::fscommandWithName("probe"));
    // The FSCommand: prefix turns a getURL into a command for the host, recorded as "fs ready
    // root".
    root.getUrl("FSCommand:ready", "root");
    root.end();
    movie.doAction(root.bytes());
    movie.showFrame();
    return movie;
}

class RenderFXTest : public tarn::test::MenuMovieTest
{
protected:
    // An ASSERT that fails here returns from this helper, not from the test that called it.
    void loadButtons()
    {
        ASSERT_TRUE(load(buttonMovie()));
        // The first frame's scripts run with the first advance.
        Fx->Update(k_framePeriod, false);
        Back = clipNamed("btn_back");
        ASSERT_NE(Back, nullptr);
        // Drops the root's "fs ready root", so that a test's first Take holds its own steps alone.
        Listener.Take();
    }

    // A plain pointer that holds no reference; null until loadButtons has run.
    reel::sprite_instance* Back = nullptr;
};

// A second Initialize, in either form, must keep the existing context and handler, which is why
// their addresses are saved and compared. Finalize clears both, and the last Initialize leaves the
// library started again, as the test found it.
TEST_F(RenderFXTest, InitializeOnceAndFinalize)
{
    reel::player_context* first = RenderFX::s_default_context;
    reel::render_handler* handler = reel::s_render_handler;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(handler, nullptr);
    EXPECT_NE(first->get_glyph_provider(), nullptr);
    EXPECT_NE(first->get_bitmap_glyph_provider(), nullptr);

    RenderFX::InitializationParameters again;
    again.driver = Driver;
    RenderFX::Initialize(again);
    RenderFX::Initialize(Driver);
    EXPECT_EQ(RenderFX::s_default_context, first);
    EXPECT_EQ(reel::s_render_handler, handler);

    RenderFX::DestroyContext(nullptr);
    reel::player_context* own = RenderFX::CreateContext(again);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(Fx->Load(write(buttonMovie(), "own.swf").c_str(), own));
    EXPECT_EQ(Fx->GetPlayer()->get_context(), own);
    // The player refers to this context, so the movie is unloaded before the context is destroyed.
    Fx->Unload();
    RenderFX::DestroyContext(own);

    // Fx goes before Finalize so that it does not outlive the library state it works with.
    Fx.reset();
    RenderFX::Finalize();
    EXPECT_EQ(RenderFX::s_default_context, nullptr);
    EXPECT_EQ(reel::s_render_handler, nullptr);
    RenderFX::Initialize(again);
    EXPECT_NE(RenderFX::s_default_context, nullptr);
}

// The working directory is the path up to and including its last separator, slash or backslash,
// and empty when there is none.
TEST_F(RenderFXTest, WorkingDirectoryOfTheLoadedPath)
{
    struct Case
    {
        std::string file;
        std::string workdir;
    };
    const std::string folder = Folder.path();
    const Case cases[] = {
        {folder + "/menus/main.swf", folder + "/menus/"},
        {folder + "/menus\\main.swf", folder + "/menus\\"},
        {"main_not_here.swf", ""},
    };
    for (const Case& c : cases)
    {
        // Cases with a folder get a real file; the + 1 skips the slash after the folder, leaving
        // "menus/main.swf". The bare name has no file, yet a player with its working directory is
        // still expected, so the result of Load is not checked.
        if (c.file.find('/') != std::string::npos)
            write(buttonMovie(), c.file.substr(folder.size() + 1));
        Fx->Load(c.file.c_str());
        ASSERT_NE(Fx->GetPlayer(), nullptr);
        EXPECT_EQ(std::string(Fx->GetPlayer()->get_workdir()), c.workdir) << c.file;
        EXPECT_STREQ(Fx->GetFileName(), c.file.c_str());
        Fx->Unload();
    }
}

// The countdown rests at -1. PlayAnim on a character with a label that starts with "released" sets
// it to 10; "release" is too short to match. Each Update then takes one off: ten calls bring 10 to
// 0, the eleventh gives -1, and there it stays.
TEST_F(RenderFXTest, ReleaseCountdown)
{
    loadButtons();
    EXPECT_EQ(Fx->GetAnimCountdown(), -1);
    EXPECT_TRUE(Fx->PlayAnim("btn_back", "released"));
    EXPECT_EQ(Fx->GetAnimCountdown(), -1) << "the path form does not arm it";
    EXPECT_TRUE(Fx->PlayAnim(Back, "release"));
    EXPECT_EQ(Fx->GetAnimCountdown(), -1);
    EXPECT_FALSE(Fx->PlayAnim(Back, "released_unknown"));
    EXPECT_EQ(Fx->GetAnimCountdown(), 10) << "armed by the prefix even when the label is missing";
    EXPECT_TRUE(Fx->PlayAnim(Back, "released_long"));
    // No time passes in these calls, which shows that the countdown counts updates and not
    // milliseconds.
    for (int i = 0; i < 10; ++i)
        Fx->Update(0, false);
    EXPECT_EQ(Fx->GetAnimCountdown(), 0);
    Fx->Update(0, false);
    EXPECT_EQ(Fx->GetAnimCountdown(), -1);
    Fx->Update(0, false);
    EXPECT_EQ(Fx->GetAnimCountdown(), -1);
}

TEST_F(RenderFXTest, DeferredClickWaitsForTheAnimation)
{
    loadButtons();
    ASSERT_TRUE(Fx->PlayAnim(Back, "released"));
    // Controller 2, not the default 0, so that "c2" in the event proves the click kept its
    // controller.
    Fx->GetController(2).pendingClick = Back;
    Fx->Update(0, false);
    EXPECT_TRUE(Listener.Take().empty()) << "still playing";
    EXPECT_NE(Fx->GetController(2).pendingClick, nullptr);

    // One period moves the clip from released, which does not stop, to frame 4, which does. The
    // click then goes to the listener first and to on_clicked second, and is cleared, so the next
    // Update delivers nothing.
    Fx->Update(k_framePeriod, false);
    EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"event 2 btn_back c2 down 0", "fs on_clicked btn_back"}));
    EXPECT_EQ(Fx->GetController(2).pendingClick, nullptr);
    Fx->Update(k_framePeriod, false);
    EXPECT_TRUE(Listener.Take().empty());

    // Without animations nothing is deferred or delivered.
    Fx->SetInputBehavior(RenderFX::INPUT_NO_ANIMATIONS);
    Fx->GetController(0).pendingClick = Back;
    Fx->Update(k_framePeriod, false);
    EXPECT_TRUE(Listener.Take().empty());
    EXPECT_NE(Fx->GetController(0).pendingClick, nullptr);
}

// The order of a focus change is fixed: event 1 and on_focus_out for the old clip, then the "can"
// question for the new one, then event 0 and on_focus_in if the listener agrees.
TEST_F(RenderFXTest, FocusChanges)
{
    loadButtons();
    reel::character* other = Fx->Find("btn_other");
    Fx->SetFocus(Back, 0);
    EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"can 0 btn_back", "event 0 btn_back c0 down 0",
                                                         "fs on_focus_in btn_back"}));
    // Gaining focus also jumps to the focus_in label, frame 1; losing it below jumps to focus_out,
    // frame 2.
    EXPECT_EQ(Back->get_current_frame(), 1);
    Fx->SetFocus("btn_back", 0);
    EXPECT_TRUE(Listener.Take().empty()) << "same focus";

    Fx->SetFocus(other, 0);
    EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"event 1 btn_back c0 down 0", "fs on_focus_out btn_back",
                                                         "can 0 btn_other", "event 0 btn_other c0 down 0"}));
    EXPECT_EQ(Back->get_current_frame(), 2);
    EXPECT_EQ(Fx->GetController(0).focus.get_ptr(), other);

    // A listener that refuses leaves the controller without focus.
    Listener.RefuseFocus = true;
    Fx->SetFocus(Back, 1);
    EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"can 0 btn_back"}));
    EXPECT_EQ(Fx->GetController(1).focus, nullptr);
    Listener.RefuseFocus = false;

    // Without animations: focus moves silently.
    Fx->SetInputBehavior(RenderFX::INPUT_NO_ANIMATIONS);
    // The clip still stands on focus_out; from frame 0, a jump to either focus label would be
    // noticed.
    Back->goto_frame(0);
    Fx->SetFocus(Back, 0);
    EXPECT_TRUE(Listener.Take().empty());
    EXPECT_EQ(Fx->GetController(0).focus.get_ptr(), Back);
    EXPECT_EQ(Back->get_current_frame(), 0);

    Fx->GetController(0).pressed = Back;
    Fx->ResetFocus(0);
    EXPECT_EQ(Fx->GetController(0).focus, nullptr);
    EXPECT_EQ(Fx->GetController(0).pressed, nullptr);
}

// The listener hears of an event first, and the clip's handler runs only if the listener did not
// consume it. The movie defines onPress and onRelease, so the other types expect the listener's
// entry alone.
TEST_F(RenderFXTest, SendEventRunsTheHandlerUnlessConsumed)
{
    loadButtons();
    struct Case
    {
        int type;
        bool consume;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {RenderFX::EVENT_PRESS, false, {"event 4 btn_back c0 down 1", "fs onPress btn_back"}},
        {RenderFX::EVENT_PRESS, true, {"event 4 btn_back c0 down 1"}},
        {RenderFX::EVENT_RELEASE, false, {"event 6 btn_back c0 down 1", "fs onRelease btn_back"}},
        {RenderFX::EVENT_MOVE, false, {"event 5 btn_back c0 down 1"}},
        {RenderFX::EVENT_NAVIGATION, false, {"event 3 btn_back c0 down 1"}},
        {RenderFX::EVENT_ROLL_OVER, false, {"event 8 btn_back c0 down 1"}},
    };
    for (const Case& c : cases)
    {
        RenderFX::Event event;
        event.character = Back;
        event.name = "btn_back";
        event.type = c.type;
        event.buttonDown = 1;
        Listener.ConsumeType = c.consume ? c.type : -1;
        Fx->SendEvent(event);
        EXPECT_EQ(Listener.Take(), c.expected) << "type " << c.type;
    }
}

TEST_F(RenderFXTest, ScriptCallsMembersAndVariables)
{
    // Not loadButtons, since that would discard the "fs ready root" checked first.
    ASSERT_TRUE(load(buttonMovie()));
    Fx->Update(k_framePeriod, false);
    EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"fs ready root"})) << "the FS command of the movie";

    // A text field runs the method of its clip with itself as `this`.
    EXPECT_TRUE(Fx->InvokeASCallback("label", "probe", nullptr, 0));
    EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"fs probe label"}));
    EXPECT_FALSE(Fx->InvokeASCallback("nothing", "probe", nullptr, 0));
    // The cast picks the overload that takes a character; a bare nullptr could also be a path.
    EXPECT_FALSE(Fx->InvokeASCallback(static_cast<reel::character*>(nullptr), "probe", nullptr, 0));

    Fx->SetMember("btn_back", "score", 12);
    Fx->SetMember("btn_back", "title", "Play");
    Fx->SetMember("nothing", "score", 1);
    reel::as_value value;
    ASSERT_TRUE(Fx->Find("btn_back")->get_member(reel::zu_stringi("SCORE"), &value));
    EXPECT_EQ(value.to_number(), 12.0);
    ASSERT_TRUE(Fx->Find("btn_back")->get_member(reel::zu_stringi("title"), &value));
    EXPECT_STREQ(value.to_string(), "Play");

    // These calls have no expectation of their own: they must simply return, for a clip and for a
    // text field.
    Fx->SetLocalVariable("btn_back", "count", reel::as_value(3.0));
    Fx->SetLocalVariable("label", "count", reel::as_value(4.0));
    Fx->FSCommand("direct", "call");
    EXPECT_EQ(Listener.Take(), (std::vector<std::string>{"fs direct call"}));
    Fx->SetEventListener(nullptr);
    Fx->FSCommand("nobody", "listens");
}

TEST_F(RenderFXTest, FramesAndLabels)
{
    loadButtons();
    EXPECT_EQ(Fx->GetFrameCount(Back), 7);
    EXPECT_EQ(Fx->GetFrameCount("label"), 0);
    EXPECT_EQ(Fx->GetFrameCount("nothing"), 0);

    // The last argument chooses between playing on and stopping at the target frame.
    Fx->GotoFrame(Back, 3, true);
    EXPECT_EQ(Back->get_current_frame(), 3);
    EXPECT_EQ(Back->get_play_state(), reel::character::PLAY);
    EXPECT_TRUE(Fx->GotoFrame("btn_back", "release", false));
    EXPECT_EQ(Back->get_current_frame(), 6);
    EXPECT_EQ(Back->get_play_state(), reel::character::STOP);
    // Frame 6 is the last of 7. At frame 0 below the clip is stopped too but not over, so stopping
    // alone is not enough.
    EXPECT_TRUE(Fx->IsAnimOver(Back));
    // A missing label changes nothing: the clip stays stopped although play was asked for.
    EXPECT_FALSE(Fx->GotoFrame(Back, "missing", true));
    EXPECT_EQ(Back->get_play_state(), reel::character::STOP);
    Fx->GotoFrame("btn_back", 0, false);
    EXPECT_FALSE(Fx->IsAnimOver("btn_back"));
    EXPECT_FALSE(Fx->IsAnimOver("label"));
    EXPECT_FALSE(Fx->GotoFrame("label", "idle", true));

    Fx->SetViewport(0, 0, 512, 300);
    Fx->SetOrientation(0);
    Fx->SetWireFrame(false);
    Fx->PreRender();
    Fx->Render();
}

} // namespace
