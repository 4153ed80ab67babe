// The in-game messages over a small HUD movie: kill lines shown one per update into three ring
// slots, lines expiring after 5000 ms (older ones with a newer one), a line freed by the
// movie's "MgsAvailable", custom messages formatted safely from the data, XP messages paced by
// "XPReady", the unlock messages' titles and icons, ClearMessages keeping the unlocks, and the
// objective banner waiting for the menus to close.

#include <string>
#include <vector>

#include "game/ui/MenuInGameMessage.h"
#include "tests/game/ui/MenuMovieFixture.h"

namespace
{

using tarn::test::SwfMovie;

// Drives the in-game message menu through a fake HUD movie and checks the texts, frames and
// visibility it leaves there. The fixture loads constants, strings and the movie before it creates
// the menu, and each test then queues messages and calls Update with a chosen number of
// milliseconds. Pacing runs through global movie variables: a test sets one as the movie would,
// and the next Update reacts to it. The enumerators are positions in the string list loaded by
// SetUp, so both must keep the same order.
enum Text
{
    JOINED,
    KILL,
    HEADSHOT,
    XP_FORMAT,
    RANK_FORMAT,
    CAPTAIN,
    WEAPON_TITLE,
    SIGNATURE_TITLE,
    SKILL_TITLE,
    SKILL_UP_TITLE,
    FRAG_TITLE,
    FLASH_TITLE,
    SKILL_FORMAT,
    RIFLE,
    RECOIL,
    HOSTILE,
    SUICIDE,
    OBJECTIVE,
    // Lies past the 18 loaded strings (0 to 17), so looking it up finds no text.
    MISSING = 100
};

// "IGMMessages" holds the ring slots "mc_message01" to "mc_message03" (each with "lbl_killer"
// holding "lbl" and the four-frame "mc_weapon", "lbl_killed" and "lbl_message" holding "lbl"),
// "XP"."mc_xp"."lbl", "allUnlockable"."anim" with "unlockName" and the four-frame "icon", and
// "ShowGameMode"."mc_mode"."lbl". "menu_pause" is another menu.
SwfMovie messagesMovie()
{
    // Characters are built from the inside out, because a clip can only place ids that are already
    // defined: 1 and 2 go into 3, 3 and 4 into 5, and so on up to 10.
    SwfMovie movie;
    tarn::test::defineTextField(movie, 1, "");
    // The frame number is what the tests read back, so "f2" being current means that weapon or
    // icon 2 was chosen.
    tarn::test::defineLabelledClip(movie, 2, {}, {"f0", "f1", "f2", "f3"});
    // Labels are found whatever their case: "Show" is "show".
    const std::vector<const char*> shown = {"idle", "show", "up1", "up2", "newHost"};
    tarn::test::defineLabelledClip(movie, 3, {{1, "lbl"}, {2, "mc_weapon"}}, shown);
    tarn::test::defineLabelledClip(movie, 4, {{1, "lbl"}}, shown);
    tarn::test::defineLabelledClip(movie, 5, {{3, "lbl_killer"}, {4, "lbl_killed"}, {4, "lbl_message"}}, shown);
    tarn::test::defineLabelledClip(movie, 6, {{4, "mc_xp"}}, shown);
    tarn::test::defineLabelledClip(movie, 7, {{1, "unlockName"}, {2, "icon"}}, shown);
    tarn::test::defineLabelledClip(movie, 8, {{7, "anim"}}, shown);
    tarn::test::defineLabelledClip(movie, 9, {{4, "mc_mode"}}, shown);
    tarn::test::defineLabelledClip(movie, 10,
                                   {{5, "mc_message01"},
                                    {5, "mc_message02"},
                                    {5, "mc_message03"},
                                    {6, "XP"},
                                    {8, "allUnlockable"},
                                    {9, "ShowGameMode"}},
                                   {"idle", "show", "hide"});
    tarn::test::placeNamed(movie, 10, 1, "IGMMessages");
    tarn::test::placeNamed(movie, 4, 2, "menu_pause");
    movie.showFrame();
    return movie;
}

class MenuInGameMessageTest : public tarn::test::MenuStatesTest
{
protected:
    // Constants and strings are loaded before the menu state is added, and the movie before both
    // states, so the menu finds its clip and its texts from the start.
    void SetUp() override
    {
        MenuStatesTest::SetUp();
        tarn::test::ConstantsWriter constants;
        // Fills the whole range first, so a constant that is not set below leads to a missing
        // string instead of a plausible text. The real values must come after this loop or they
        // would be overwritten.
        for (int k = 0; k <= 200; ++k)
            constants.set(81, k, MISSING);
        constants.set(81, 192, XP_FORMAT);
        constants.set(81, 178, WEAPON_TITLE);
        constants.set(81, 174, SIGNATURE_TITLE);
        constants.set(81, 176, SKILL_TITLE);
        constants.set(81, 177, SKILL_UP_TITLE);
        constants.set(81, 173, FRAG_TITLE);
        constants.set(81, 172, FLASH_TITLE);
        constants.set(81, 97, SKILL_FORMAT);
        // The recoil skill's name.
        constants.set(81, 104, RECOIL);
        loadConstants(constants);
        loadStrings({{"igm",
                      {{"JOINED", "%s joined"},
                       {"KILL", "Kill"},
                       {"HEADSHOT", "Headshot x%d"},
                       {"XP", "%s %c%d XP"},
                       {"RANK", "Rank: %s"},
                       {"CAPTAIN", "Captain"},
                       {"WEAPON", "Weapon unlocked: %s"},
                       {"SIGNATURE", "Signature unlocked: %s"},
                       {"SKILL", "New skill: %s"},
                       {"SKILL_UP", "Skill up: %s"},
                       {"FRAG", "Frag grenades: %s"},
                       {"FLASH", "Flash grenades: %s"},
                       {"SKILL_FORMAT", "%c%d%% %s"},
                       {"RIFLE", "Rifle"},
                       {"RECOIL", "Recoil"},
                       {"HOSTILE", "%s %n %s %d %x %q|%5.2s|"},
                       {"SUICIDE", "Suicide"},
                       {"OBJECTIVE", "Capture the flag"}}}});
        ASSERT_TRUE(loadMenus(messagesMovie()));
        Menu = &addState<MenuInGameMessage>();
        ASSERT_TRUE(Menu->IsRegistered());
        // A second menu to put on the stack, needed by the objective banner test.
        addState<MenuBase>("menu_pause");
    }

    // Returns the text writes recorded since the last call, without the 8-character "SetText "
    // prefix. Taking the calls also empties the record, so a second use sees new writes only.
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const std::string& call : Manager->Take())
            if (call.compare(0, 8, "SetText ") == 0)
                out.push_back(call.substr(8));
        return out;
    }
    int frameOf(const char* path)
    {
        reel::character* c = Menus->Find(path);
        // A wrong path gives -1, which no frame has, so it fails the comparison instead of passing
        // as frame 0.
        return c ? c->get_current_frame() : -1;
    }
    // Plays the movie's part: its script would raise this global once an animation is over.
    void movieSets(const char* variable) { Manager->Globals[variable] = reel::as_value(true); }

    MenuInGameMessage* Menu = nullptr;
};

TEST_F(MenuInGameMessageTest, KillLinesShowOnePerUpdateAndExpire)
{
    // Four lines for three slots, so one must stay queued.
    for (const char* killer : {"Ann", "Ben", "Cid", "Dan"})
        Menu->AddKillMessage(killer, "Vic", 2);
    Menu->Update(10);
    Menu->Update(10);
    Menu->Update(10);
    EXPECT_EQ(Menu->GetLineCount(), 3);
    EXPECT_EQ(Menu->GetQueuedMessages(), 1);
    // Lines age before the new one is shown in the same update, so a new line starts at 0: Ann has
    // aged by two updates of 10 ms, Ben by one and Cid by none.
    EXPECT_EQ(Menu->GetLineTimer(0), 20);
    EXPECT_EQ(Menu->GetLineTimer(1), 10);
    EXPECT_EQ(Menu->GetLineTimer(2), 0);
    EXPECT_EQ(textOf("IGMMessages.mc_message01.lbl_killer.lbl"), "Ann");
    EXPECT_EQ(textOf("IGMMessages.mc_message03.lbl_killer.lbl"), "Cid");
    EXPECT_EQ(textOf("IGMMessages.mc_message03.lbl_killed.lbl"), "Vic");
    EXPECT_EQ(frameOf("IGMMessages.mc_message03.lbl_killer.mc_weapon"), 2);
    // The older lines moved up: the first by two places, the second by one.
    EXPECT_EQ(frameOf("IGMMessages.mc_message01"), 3);
    EXPECT_EQ(frameOf("IGMMessages.mc_message02"), 2);
    EXPECT_EQ(frameOf("IGMMessages.mc_message03"), 1);
    // A kill line uses the killer and killed clips and hides the custom message clip of the same
    // slot.
    EXPECT_FALSE(visible("IGMMessages.mc_message03.lbl_message"));

    // The fourth waits for a free line: the oldest goes once it has been shown over 5000 ms.
    Menu->Update(4970);
    EXPECT_EQ(Menu->GetLineTimer(0), 4990);
    EXPECT_EQ(Menu->GetQueuedMessages(), 1);
    // Ann reaches 5001 and expires. Dan takes slot 0 in the same update, which keeps the count at
    // 3 and moves the head to slot 1, now the oldest line.
    Menu->Update(11);
    EXPECT_EQ(Menu->GetQueuedMessages(), 0);
    EXPECT_EQ(Menu->GetLineCount(), 3);
    EXPECT_EQ(Menu->GetLineTimer(0), 0);
    EXPECT_EQ(textOf("IGMMessages.mc_message01.lbl_killer.lbl"), "Dan");
    EXPECT_EQ(Menu->GetHead(), 1);
}

TEST_F(MenuInGameMessageTest, OlderLinesExpireWithANewerOne)
{
    for (const char* killer : {"Ann", "Ben", "Cid"})
    {
        Menu->AddKillMessage(killer, "Vic", 0);
        Menu->Update(1);
    }
    ASSERT_EQ(Menu->GetLineCount(), 3);
    // The movie freed the oldest line (slot 0) itself; the others are still timed.
    movieSets("MgsAvailable");
    Menu->Update(0);
    EXPECT_EQ(Menu->GetLineCount(), 2);
    // A free slot has the timer -1, which tells it from a line just shown at 0.
    EXPECT_EQ(Menu->GetLineTimer(0), -1);
    // The update clears the flag once it has used it; left set, it would free another line at each
    // update.
    EXPECT_FALSE(Manager->GetGlobalVariable("MgsAvailable").to_bool());
    // The newest line expires: the older one goes with it.
    Menu->Update(5001);
    EXPECT_EQ(Menu->GetLineCount(), 0);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(Menu->GetLineTimer(slot), -1) << slot;
}

TEST_F(MenuInGameMessageTest, KillNamesAreCutAndShortenedInAsianLanguages)
{
    Menu->AddKillMessage("AVeryLongPlayerNameIndeed", "Short", 1);
    Menu->Update(0);
    // The killer's name keeps its first 15 characters.
    EXPECT_EQ(texts(), (std::vector<std::string>{"lbl = AVeryLongPlayer html", "lbl = Short html"}));

    App->GetStringMgr()->SetLanguage(static_cast<TypeLanguage>(5));
    Menu->AddKillMessage("Takahashi-san", "Sato", 1);
    Menu->Update(0);
    // Here the 13-character name becomes its first 9 characters and three dots, while the short
    // name is unchanged.
    EXPECT_EQ(texts(), (std::vector<std::string>{"lbl = Takahashi... html", "lbl = Sato html"}));
}

TEST_F(MenuInGameMessageTest, CustomMessagesAreFormattedSafely)
{
    struct Case
    {
        const char* text;
        int format;
        std::string shown;
    };
    const Case cases[] = {
        {"Bob", JOINED, "Bob joined"},
        {"Bob", -1, ""},
        {"Eve", HOSTILE, "Eve     |"},
        {"A text of more than thirty-one bytes", JOINED, "A text of more than thirty-one  joined"},
    };
    for (const Case& c : cases)
    {
        // Empties the ring and resets the head, so each case lands in slot 0, the one read below.
        Menu->ClearMessages();
        Menu->AddMessage(c.text, c.format);
        Menu->Update(0);
        EXPECT_EQ(textOf("IGMMessages.mc_message01.lbl_message.lbl"), c.shown) << c.text;
        EXPECT_TRUE(visible("IGMMessages.mc_message01.lbl_message"));
        EXPECT_FALSE(visible("IGMMessages.mc_message01.lbl_killer"));
        EXPECT_FALSE(visible("IGMMessages.mc_message01.lbl_killed"));
    }
}

TEST_F(MenuInGameMessageTest, XPMessagesWaitForTheMovie)
{
    Menu->AddXPMessage(KILL, 50);
    Menu->AddXPMessage(HEADSHOT, 75, 3);
    Menu->AddXPMessage(SUICIDE, -10);
    Menu->AddUnlockNewRankMessage(RANK_FORMAT, CAPTAIN);
    Menu->AddXPMessage(-1, 5);
    // The first message needs no signal, as nothing is on show yet.
    Menu->Update(0);
    EXPECT_EQ(textOf("IGMMessages.XP.mc_xp.lbl"), "Kill +50 XP");
    EXPECT_TRUE(visible("IGMMessages.XP"));
    EXPECT_EQ(frameOf("IGMMessages.XP"), 1);
    Menu->Update(0);
    // The second update had no "XPReady", so the other four of the five messages stay queued.
    EXPECT_EQ(Menu->GetQueuedXPMessages(), 4);

    // The count 3 fills the reason's own %d, and the sign is written apart from the amount, so -10
    // gives "-" and 10. The rank line shares this queue, and the message without a reason string
    // shows an empty text but still takes its turn.
    const char* expected[] = {"Headshot x3 +75 XP", "Suicide -10 XP", "Rank: Captain", ""};
    for (const char* text : expected)
    {
        movieSets("XPReady");
        Menu->Update(0);
        EXPECT_EQ(textOf("IGMMessages.XP.mc_xp.lbl"), text);
    }
    EXPECT_EQ(Menu->GetQueuedXPMessages(), 0);
}

TEST_F(MenuInGameMessageTest, UnlockMessagesHaveTheirTitleAndIcon)
{
    struct Case
    {
        void (*add)(MenuInGameMessage&);
        const char* text;
        int icon;
    };
    const Case cases[] = {
        {[](MenuInGameMessage& m) { m.AddWeaponUnlockedMessage(RIFLE); }, "Weapon unlocked: Rifle", 1},
        {[](MenuInGameMessage& m) { m.AddKillSignatureUnlockedMessage(RIFLE); }, "Signature unlocked: Rifle", 0},
        {[](MenuInGameMessage& m) { m.AddSkillUnlockedMessage(1, 0); }, "New skill: -20% Recoil", 2},
        {[](MenuInGameMessage& m) { m.AddSkillUnlockedMessage(1, 2); }, "Skill up: -60% Recoil", 2},
        {[](MenuInGameMessage& m) { m.AddGrenadeFragUnlockedMessage(2); }, "Frag grenades: 2", 3},
        {[](MenuInGameMessage& m) { m.AddGrenadeFlashUnlockedMessage(1); }, "Flash grenades: 1", 3},
        // A weapon without a name string shows no text.
        {[](MenuInGameMessage& m) { m.AddWeaponUnlockedMessage(MISSING); }, "", 1},
    };
    for (const Case& c : cases)
    {
        c.add(*Menu);
        // Each message needs the previous one released, so the flag is raised before every update.
        movieSets("UnlockReady");
        Menu->Update(0);
        EXPECT_EQ(textOf("IGMMessages.allUnlockable.anim.unlockName"), c.text);
        EXPECT_EQ(frameOf("IGMMessages.allUnlockable.anim.icon"), c.icon) << c.text;
        EXPECT_TRUE(visible("IGMMessages.allUnlockable"));
    }
    // The next one waits for the movie.
    Menu->AddGrenadeFragUnlockedMessage(4);
    Menu->Update(0);
    EXPECT_EQ(Menu->GetQueuedUnlockMessages(), 1);
}

TEST_F(MenuInGameMessageTest, ClearMessagesKeepsTheUnlocks)
{
    Menu->AddKillMessage("Ann", "Ben", 0);
    Menu->AddKillMessage("Cid", "Dan", 0);
    Menu->AddXPMessage(KILL, 5);
    Menu->AddXPMessage(KILL, 6);
    Menu->AddWeaponUnlockedMessage(RIFLE);
    Menu->AddWeaponUnlockedMessage(RIFLE);
    // Shows one message of each kind, leaving one of each in its queue for ClearMessages to drop
    // or keep.
    Menu->Update(0);
    Menu->ClearMessages();
    EXPECT_EQ(Menu->GetQueuedMessages(), 0);
    EXPECT_EQ(Menu->GetQueuedXPMessages(), 0);
    EXPECT_EQ(Menu->GetQueuedUnlockMessages(), 1);
    EXPECT_EQ(Menu->GetLineCount(), 0);
    EXPECT_EQ(Menu->GetHead(), 0);
    EXPECT_EQ(Menu->GetLineTimer(0), -1);
    // XP is ready again; the unlock still waits for the movie.
    Menu->AddXPMessage(KILL, 7);
    // No "XPReady" was set, so the text appears only because ClearMessages also made the XP clip
    // ready.
    Menu->Update(0);
    EXPECT_EQ(textOf("IGMMessages.XP.mc_xp.lbl"), "Kill +7 XP");
    EXPECT_EQ(Menu->GetQueuedUnlockMessages(), 1);
}

TEST_F(MenuInGameMessageTest, TheObjectiveBannerWaitsForTheMenusToClose)
{
    Menus->PushMenu("menu_pause");
    Menu->ShowMPStartGameObjective(OBJECTIVE);
    EXPECT_TRUE(Menu->IsObjectivePending());
    // The text is written at once; only the showing is put off while a menu is on the stack.
    EXPECT_EQ(textOf("IGMMessages.ShowGameMode.mc_mode.lbl"), "Capture the flag");
    Menu->Update(0);
    EXPECT_TRUE(Menu->IsObjectivePending());
    EXPECT_EQ(frameOf("IGMMessages.ShowGameMode"), 0);

    Menus->PopMenu();
    // Closing the menu is not enough by itself: the pending banner is started by the next update.
    Menu->Update(0);
    EXPECT_FALSE(Menu->IsObjectivePending());
    EXPECT_TRUE(visible("IGMMessages.ShowGameMode"));
    EXPECT_EQ(frameOf("IGMMessages.ShowGameMode"), 1);

    // The host change plays its own label; with no menu open the objective shows at once.
    Menu->ShowMPHostChanged("Zed");
    EXPECT_EQ(textOf("IGMMessages.ShowGameMode.mc_mode.lbl"), "Zed");
    EXPECT_EQ(frameOf("IGMMessages.ShowGameMode"), 4);
    // Checked without an update, since the call itself starts the banner and moves the clip from
    // frame 4 back to "show".
    Menu->ShowMPStartGameObjective(OBJECTIVE);
    EXPECT_FALSE(Menu->IsObjectivePending());
    EXPECT_EQ(frameOf("IGMMessages.ShowGameMode"), 1);
}

} // namespace
