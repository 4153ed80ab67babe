// The menu state stack over a menu movie: push, pop, switch and PopAll with their calls,
// statuses, animations and visibility, the dropped pending click of a hiding menu, and events
// and FS commands reaching their states.

#include <memory>
#include <string>
#include <vector>

#include "game/ui/MenuFX.h"
#include "tests/game/ui/MenuMovieFixture.h"

namespace {

using tarn::test::Avm1Asm;
using tarn::test::SwfMovie;
using tarn::test::SwfTags;

// Drives a MenuFX stack of recording states over a small movie built in memory, and checks the
// stack through three views: the callback log, each state's status and the clips' visibility. The
// states write to one shared log, which calls() empties, so every expected log covers only what
// happened since the previous read. Time moves only when a test calls Update, usually by this
// period: 1000 / 24 is 41 in whole numbers, plus 1 gives 42 ms, just over one twenty-fourth of a
// second.
constexpr int k_framePeriod = 1000 / 24 + 1;

// Menu clips: "menu_a", "menu_b" and "menu_e" with every label (each defines "send", which
// reports "from" with its name as an FS command; "hide" plays one frame on), "menu_plain"
// without "focus_out" and "focus_in". menu_a holds btn_a.
SwfMovie stackMovie()
{
    SwfMovie movie;
    tarn::test::defineClip(movie, 1, {});
    Avm1Asm send;
    tarn::test::defineHandler(send, "send", tarn::test::fscommandWithName("from"));
    SwfTags full;
    tarn::test::placeNamed(full, 1, 1, "btn_a");
    tarn::test::labelledFrame(full, "idle", true, &send);
    tarn::test::labelledFrame(full, "show", true);
    tarn::test::labelledFrame(full, "focus_out", true);
    tarn::test::labelledFrame(full, "focus_in", true);
    // Unlike its neighbours, this frame does not stop: it plays on into the unlabelled last frame,
    // which does. That stop is what marks the end of the hide animation.
    tarn::test::labelledFrame(full, "hide", false);
    tarn::test::labelledFrame(full, nullptr, true);
    full.end();
    // The 6 must match the number of labelledFrame calls above, the unlabelled one included;
    // menu_plain has 4 in the same way.
    movie.defineSprite(2, 6, full);
    SwfTags plain;
    tarn::test::labelledFrame(plain, "idle", true);
    tarn::test::labelledFrame(plain, "show", true);
    tarn::test::labelledFrame(plain, "hide", false);
    tarn::test::labelledFrame(plain, nullptr, true);
    plain.end();
    movie.defineSprite(3, 4, plain);
    tarn::test::placeNamed(movie, 2, 1, "menu_a");
    tarn::test::placeNamed(movie, 2, 2, "menu_b");
    tarn::test::placeNamed(movie, 2, 3, "menu_e");
    tarn::test::placeNamed(movie, 3, 4, "menu_plain");
    movie.showFrame();
    return movie;
}

std::vector<std::string> g_calls;

// The overrides only log and never call the base class, so the statuses the tests check cannot
// come from these callbacks.
class RecordingState : public MenuFX::State
{
public:
    explicit RecordingState(const char* name) : State(name) {}
    void Create() override { g_calls.push_back(std::string(name) + " Create"); }
    void Show() override { g_calls.push_back(std::string(name) + " Show"); }
    void Hide() override { g_calls.push_back(std::string(name) + " Hide"); }
    void GotFocus() override { g_calls.push_back(std::string(name) + " GotFocus"); }
    void LostFocus() override { g_calls.push_back(std::string(name) + " LostFocus"); }
    void Update(int) override { g_calls.push_back(std::string(name) + " Update"); }
    void UpdateBackground(int) override { g_calls.push_back(std::string(name) + " UpdateBackground"); }
    // The type is logged as its number. In the logs below, 0 is a button gaining the focus, 1 one
    // losing it and 4 a press.
    void OnEvent(RenderFX::Event& event) override
    {
        g_calls.push_back(std::string(name) + " OnEvent " + std::to_string(event.type) + " " + event.name);
    }
    void OnFSCommand(const char* command, const char* arguments) override
    {
        g_calls.push_back(std::string(name) + " OnFSCommand " + command + " " + arguments);
    }
};

class MenuFXTest : public tarn::test::MenuMovieTest
{
protected:
    void SetUp() override
    {
        MenuMovieTest::SetUp();
        Fx.reset();
        Menus = std::make_unique<MenuFX>();
        const std::string path = write(stackMovie(), "menus/stack.swf");
        ASSERT_TRUE(Menus->Load(path.c_str()));
        // The qualified call runs the base class's Update, so the movie plays a frame without any
        // work on the state stack before the states are registered.
        Menus->RenderFX::Update(k_framePeriod, false);
        MenuFX::State* states[] = {&A, &B, &E, &Plain, &Missing};
        Menus->RegisterStates(states, 5);
        // Drops whatever registration logged, so each test starts with an empty log.
        g_calls.clear();
    }

    void TearDown() override
    {
        // The menus go while the states they point to still exist: those are fixture members,
        // destroyed only after TearDown has returned.
        Menus.reset();
        // The states outlive the player library: their weak links go first.
        for (MenuFX::State* s : {&A, &B, &E, &Plain, &Missing})
        {
            s->clip = nullptr;
            s->savedFocus = nullptr;
        }
        MenuMovieTest::TearDown();
    }

    std::vector<std::string> calls()
    {
        // Swapping with an empty vector both returns and clears the log; a bare calls() therefore
        // discards the entries so far.
        std::vector<std::string> out;
        out.swap(g_calls);
        return out;
    }

    reel::character* clip(const MenuFX::State& s) { return s.clip.get_ptr(); }

    // Runs the "hide" animation of the clips to their stop.
    void finishAnimations() { Menus->Update(k_framePeriod, false); }

    using Log = std::vector<std::string>;
    std::unique_ptr<MenuFX> Menus;
    // Each name has to match a clip placed by stackMovie(). "menu_missing" has none on purpose, to
    // cover a state whose clip stays null.
    RecordingState A{"menu_a"}, B{"menu_b"}, E{"menu_e"}, Plain{"menu_plain"}, Missing{"menu_missing"};
};

TEST_F(MenuFXTest, RegisteringHidesClipsAndEnablesButtons)
{
    for (MenuFX::State* s : {&A, &B, &E, &Plain})
    {
        ASSERT_NE(clip(*s), nullptr) << s->name;
        EXPECT_FALSE(clip(*s)->get_visible());
        EXPECT_EQ(s->status, MenuFX::STATUS_NEW);
    }
    EXPECT_EQ(clip(Missing), nullptr);
    EXPECT_EQ(Menus->GetState("menu_b"), &B);
    // "menu" is only the start of registered names, so this checks that the whole name has to
    // match.
    EXPECT_EQ(Menus->GetState("menu"), nullptr);
    EXPECT_EQ(Menus->GetCurrentState(), nullptr);

    // 62 letters and one two-byte character make 64 bytes. The name ends at 62 bytes rather than
    // keeping half of that character.
    MenuFX::State longName((std::string(62, 'n') + "\xC3\xA9").c_str());
    EXPECT_EQ(std::string(longName.name), std::string(62, 'n')) << "cut before a straddling character";
}

TEST_F(MenuFXTest, PushCoversAndPopUncovers)
{
    // Sticky focus is what gives a pushed menu its default focus here: SwitchAndPopAll does not
    // set it, and its log has no OnEvent entries.
    Menus->SetInputBehavior(RenderFX::INPUT_STICKY_FOCUS);
    Menus->PushMenu("menu_a");
    // The default focus (the menu's first button) comes before Show.
    EXPECT_EQ(calls(), (Log{"menu_a OnEvent 0 btn_a", "menu_a Show", "menu_a GotFocus"}));
    EXPECT_EQ(A.status, MenuFX::STATUS_SHOWN);
    EXPECT_TRUE(clip(A)->get_visible());
    EXPECT_EQ(Menus->GetController(0).focus.get_ptr(), Menus->Find("btn_a")) << "default focus";

    Menus->PushMenu("menu_b");
    // Each menu clip holds its own btn_a; the focus moves from menu_a's to menu_b's.
    EXPECT_EQ(calls(), (Log{"menu_a LostFocus", "menu_a OnEvent 1 btn_a", "menu_b OnEvent 0 btn_a", "menu_b Show",
                            "menu_b GotFocus"}));
    EXPECT_EQ(A.status, MenuFX::STATUS_COVERED);
    EXPECT_EQ(B.status, MenuFX::STATUS_SHOWN);
    EXPECT_EQ(Menus->GetContext(), clip(B));
    EXPECT_EQ(Menus->GetStackCount(), 2);

    finishAnimations();
    // The top state gets Update and the covered one below it UpdateBackground, in that order.
    EXPECT_EQ(calls(), (Log{"menu_b Update", "menu_a UpdateBackground"}));
    EXPECT_TRUE(clip(A)->get_visible());

    Menus->PopMenu();
    // menu_b logs nothing after its Hide: both focus events, the loss and the gain, reach menu_a.
    // menu_a gets no second Show, which is why its status is UNCOVERED and not SHOWN.
    EXPECT_EQ(calls(), (Log{"menu_b LostFocus", "menu_b Hide", "menu_a OnEvent 1 btn_a", "menu_a OnEvent 0 btn_a",
                            "menu_a GotFocus"}));
    EXPECT_EQ(B.status, MenuFX::STATUS_HIDING);
    EXPECT_EQ(A.status, MenuFX::STATUS_UNCOVERED);
    EXPECT_EQ(Menus->GetContext(), clip(A));
    EXPECT_EQ(Menus->GetController(0).focus.get_ptr(), Menus->Find("btn_a")) << "the saved focus";
    EXPECT_TRUE(clip(B)->get_visible()) << "until its hide animation ends";
    finishAnimations();
    finishAnimations();
    EXPECT_FALSE(clip(B)->get_visible());
}

TEST_F(MenuFXTest, CoveringWithoutFocusOutHides)
{
    Menus->PushMenu("menu_plain");
    Menus->PushMenu("menu_b");
    // With no "focus_out" label to play, the covered menu runs its "hide" animation instead and
    // disappears; menu_a in the test above stays visible as COVERED.
    EXPECT_EQ(Plain.status, MenuFX::STATUS_HIDING);
    EXPECT_TRUE(clip(Plain)->get_visible());
    finishAnimations();
    finishAnimations();
    EXPECT_FALSE(clip(Plain)->get_visible());
}

TEST_F(MenuFXTest, SwitchAndPopAll)
{
    Menus->SwitchMenu("menu_a");
    EXPECT_EQ(Menus->GetStackCount(), 1) << "switching on an empty stack pushes";
    Menus->SwitchMenu("menu_e");
    // The old menu loses the focus and hides before the new one shows, and the stack keeps its
    // size.
    EXPECT_EQ(calls(), (Log{"menu_a Show", "menu_a GotFocus", "menu_a LostFocus", "menu_a Hide", "menu_e Show",
                            "menu_e GotFocus"}));
    EXPECT_EQ(Menus->GetStackCount(), 1);
    EXPECT_EQ(Menus->GetCurrentState(), &E);
    EXPECT_EQ(A.status, MenuFX::STATUS_HIDING);
    // An unknown name leaves the stack as it was.
    Menus->PushMenu("nothing");
    EXPECT_EQ(Menus->GetStackCount(), 1);

    // No Update has run since the switch, so menu_a is pushed again while it is still HIDING.
    Menus->PushMenu("menu_a");
    Menus->PushMenu("menu_b");
    calls();
    Menus->PopAll();
    // PopAll hides from the top down and, unlike PopMenu, sends no LostFocus.
    EXPECT_EQ(calls(), (Log{"menu_b Hide", "menu_a Hide", "menu_e Hide"}));
    for (MenuFX::State* s : {&A, &B, &E})
        EXPECT_EQ(s->status, MenuFX::STATUS_HIDING);
    EXPECT_EQ(Menus->GetStackCount(), 0);
    EXPECT_EQ(Menus->GetContext(), Menus->GetFlashRoot());
    // Popping an empty stack calls no state.
    Menus->PopMenu();
    EXPECT_EQ(calls(), Log{});
}

TEST_F(MenuFXTest, CommandsGoToTheTopEventsToTheirState)
{
    Menus->PushMenu("menu_a");
    Menus->PushMenu("menu_b");
    calls();
    // menu_a's script sends an FS command: the top state gets it.
    EXPECT_TRUE(Menus->InvokeASCallback(clip(A), "send", nullptr, 0));
    RenderFX::Event press;
    press.character = clip(A)->get_parent() ? Menus->Find("menu_a.btn_a") : nullptr;
    press.name = "btn_a";
    press.type = RenderFX::EVENT_PRESS;
    // An event goes to the menu that holds its character, so menu_a receives the press although
    // menu_b covers it.
    Menus->SendEvent(press);
    EXPECT_EQ(calls(), (Log{"menu_b OnFSCommand from menu_a", "menu_a OnEvent 4 btn_a"}));
}

TEST_F(MenuFXTest, APendingClickKeepsAHidingMenuUntilDropped)
{
    Menus->PushMenu("menu_a");
    Menus->PushMenu("menu_b");
    Menus->PopMenu();
    // A click that never arrives (its character keeps playing) holds menu_b on screen.
    Menus->GetController(0).pendingClick = Menus->GetFlashRoot();
    finishAnimations();
    EXPECT_TRUE(clip(B)->get_visible());
    // The wait is now 42 + 3000 = 3042 ms, still under the limit of 5000, so the click and the
    // menu both stay.
    Menus->Update(3000, false);
    EXPECT_TRUE(clip(B)->get_visible());
    EXPECT_NE(Menus->GetController(0).pendingClick, nullptr);
    // This brings the wait to 5042 ms: the click is dropped, and the same update hides menu_b.
    Menus->Update(2000, false);
    EXPECT_EQ(Menus->GetController(0).pendingClick, nullptr) << "more than 5000 ms";
    EXPECT_FALSE(clip(B)->get_visible());
    // The total stays readable after the drop: 42 + 3000 + 2000 = 5042. It is read through the
    // class, not through this MenuFX object.
    EXPECT_EQ(MenuFX::GetPendingClickWait(), 5000 + k_framePeriod);
}

} // namespace
