// The multiplayer and online menu commands and pages over a small menu movie: the local
// server list and its discovery pacing, room buttons, number arguments, the error box, the
// statistics pages, friends and leaderboard pages, and the online manager's state.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/LobbyManager.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuMPHelpers.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"
#include "src/libs/reel/src/as_value.h"
#include "tests/game/ui/MenuMovieFixture.h"
#include "tests/support/FakeClock.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/LanguageWriter.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSereverConfig.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Message/KestrelMessage.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/DataPacketLobby.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"
#include "tests/support/LobbyScriptServer.h"
#include "tools/writers/HttpReplyWriter.h"
#include "tools/writers/LobbyFrameWriter.h"

namespace {

using tarn::test::SwfMovie;

// Integer division gives 41 and the added one makes 42, just over the 41.67 that 1000/24 really
// is, so a single update of this length is enough to pass one frame of the movie.
constexpr int k_framePeriod = 1000 / 24 + 1;

// An application without a game state, whose transport a test can swap. Creating it also gives the
// fixture the string manager that the language file is loaded into.
class TestApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
    // Replaces the transport (owned by the application).
    void SetComms(Comms* comms)
    {
        // The old transport is deleted before the new one is stored, so every pointer to it that a
        // test still holds is dead after this call. Pass an object made with new, and not the one
        // already installed.
        delete m_comms;
        m_comms = comms;
    }
};

// A transport that counts its discovery broadcasts and sends nothing.
class CountingComms : public Comms
{
public:
    explicit CountingComms(int type = 0) { m_connectionType = type; }
    bool DiscoverServers() override
    {
        ++Broadcasts;
        return true;
    }
    bool Connect(int slot) override
    {
        // The slot is only written down and true returned; no link is opened. A join therefore
        // gets as far as the waiting page, and the next "MPWFClientWaiting" finds a transport that
        // is not connected.
        Connects.push_back(slot);
        return true;
    }
    // A discovered server in the next slot.
    DeviceDetails* AddServer(const std::string& name, int worldId, int maxPlayers, int players)
    {
        DeviceDetails* d = new DeviceDetails();
        std::snprintf(d->name, sizeof(d->name), "%s", name.c_str());
        d->settings.SetWorldId(worldId);
        d->settings.SetMaxPlayers(maxPlayers);
        // One byte holds both numbers, the players in the high four bits and the maximum in the
        // low four: 2 players of 8 give 0x28. Both must stay within 0 to 15, as a larger maximum
        // would spill into the player bits. It is written after the setters so that this value is
        // the one that stands.
        d->settings.Bytes()[11] = static_cast<std::uint8_t>((players << 4) | maxPlayers);
        AddDevice(d, -1, false, false);
        return d;
    }
    int Broadcasts = 0;
    std::vector<int> Connects;
};

// The menu manager as the commands use it: texts into the movie, globals in a table, menus
// pushed on the movie's stack.
class TestMenuManager : public MenuManager
{
public:
    // The manager puts itself in the global instance pointer that menu code reaches it through,
    // and the destructor takes it out again, so only one may live at a time.
    TestMenuManager() { s_instance = this; }
    ~TestMenuManager() override { s_instance = nullptr; }
    void SetText(const char* name, const char* text, reel::character* root, bool html) override
    {
        // The text is recorded before the clip is looked up, so a test can check a text whose clip
        // this movie lacks. The invitation test does so with "lbl_message_text", which is not
        // placed anywhere.
        Texts.push_back(std::string(name) + "=" + text);
        if (reel::character* c = root ? Fx->Find(name, root) : Fx->Find(name))
            Fx->SetText(c, text, html);
    }
    reel::as_value GetGlobalVariable(const char* name) override
    {
        // The lookup uses find and not the index operator, which would add an empty entry for each
        // name read. Tests count the names in the table to tell whether a command wrote them.
        auto it = Globals.find(name);
        return it == Globals.end() ? reel::as_value() : it->second;
    }
    void SetGlobalVariable(const char* name, const reel::as_value& value) override { Globals[name] = value; }
    MenuBase* GetMenuByName(const char* name) override
    {
        // The cast gives null both for a name that is not registered and for a state that is not a
        // MenuBase.
        return dynamic_cast<MenuBase*>(Fx->GetState(name));
    }
    void PushMenu(MenuBase* menu) override { Fx->PushMenu(menu->name); }

    // Borrowed from the fixture's Menus. It is set in SetUp before the first command runs and is
    // no longer valid once TearDown has released the movie.
    MenuFX* Fx = nullptr;
    std::vector<std::string> Texts;
    std::map<std::string, reel::as_value> Globals;
};

class TestSynchronizer : public WorldSynchronizer
{
public:
    int GetPlayerCount() const override { return static_cast<int>(Names.size()); }
    const char* GetPlayerNameByNumber(int n) const override
    {
        // Numbers count from 0, and one outside the list gives null instead of a name: with two
        // players, 2 is already past the end. The returned pointer lasts until Names changes.
        return n >= 0 && n < static_cast<int>(Names.size()) ? Names[static_cast<std::size_t>(n)].c_str() : nullptr;
    }
    std::vector<std::string> Names;
};

class TestGameplay : public Gameplay
{
public:
    WorldSynchronizer* GetWorldSynchronizer() const override { return Synchronizer; }
    // Null until a test points it at a synchronizer of its own. A test that uses a local one has
    // to set this back to null before the local goes out of scope.
    WorldSynchronizer* Synchronizer = nullptr;
};

// ids of the movie's definitions
enum : std::uint16_t
{
    EMPTY = 1,
    TEXT,
    FRAMES,
    RANKS,
    GAMETYPE,
    INFOS,
    BUTTON,
    LIST,
    LOCAL,
    STATS,
    WAITING,
    ERRORLABEL,
    MESSAGEBOX,
    IGM,
    ENTRY,
    RANKICON,
    BOARD,
    FRIEND,
    LOGIN,
    PLAYERXP,
    SIGNNAME,
    SIGNBUTTON,
    SIGNCONTENT,
    ALLSIGNATURES,
    SIGNMENU,
    PLAYERINFOS,
    GRENADE,
    SELECTOR,
    FONT,
};

// "menu_multiplayerlocal" holds the list "mc_list" of five room buttons, the search page
// with "isMoreRoomsAvailable" and "playerStats"; "menu_IGM" its own "playerStats";
// "menu_multiplayerwaiting" the frames "ClientConnecting" and "ClientFailed";
// "menu_multiplayermessagebox" "lbl_message"."lbl_error"; "menu_leaderboard" holds
// "mc_leaderboard" with ten entries; "menu_friends" six friend buttons.
SwfMovie mpMovie()
{
    // A clip must be defined before another one can hold it, so the definitions run from the
    // leaves up: texts and frame clips, then buttons, then lists and whole menus. The named menus
    // are placed at the end.
    SwfMovie movie;
    tarn::test::defineClip(movie, EMPTY, {});
    tarn::test::defineTextField(movie, TEXT, FONT);
    tarn::test::defineFramesClip(movie, FRAMES, 12, {});
    tarn::test::defineFramesClip(movie, RANKS, 12, {}, {{TEXT, "number"}});
    // The order of the labels matters, since the room button shows the frame whose number is the
    // match type: type 2 lands on "captureflag", counted from 0.
    tarn::test::defineFramesClip(movie, GAMETYPE, 4, {"solo", "team", "captureflag", "defusebomb"});
    tarn::test::defineClip(movie, INFOS,
                           {{FRAMES, "mc_mapLogo"}, {GAMETYPE, "mc_gametype"}, {FRAMES, "aimAssist"}, {FRAMES, "regen"}});
    tarn::test::defineClip(movie, BUTTON,
                           {{INFOS, "mc_serverInfos"},
                            {TEXT, "lbl_message"},
                            {EMPTY, "mc_bluetoothhost"},
                            {TEXT, "lbl_nbplayers"},
                            {RANKS, "ranks"},
                            {TEXT, "lbl"}});
    tarn::test::defineClip(movie, LIST,
                           {{BUTTON, "btn_server01"},
                            {BUTTON, "btn_server02"},
                            {BUTTON, "btn_server03"},
                            {BUTTON, "btn_server04"},
                            {BUTTON, "btn_server05"}});
    // The number and the level text sit side by side because the two statistics pages write
    // different ones: the local page fills "number" and the in-game page fills "lvl".
    tarn::test::defineFramesClip(movie, PLAYERXP, 12, {}, {{TEXT, "number"}, {TEXT, "lvl"}});
    std::vector<std::pair<std::uint16_t, std::string>> stats = {{PLAYERXP, "playerXP"}};
    // One clip serves both statistics pages, so it carries the labels of both. "lblXPNumber" and
    // the ratio are read on the local page, "lblcurrentXpNumber" and "lblnextRankNumber" in
    // "menu_IGM".
    for (const char* name : {"rankNumber", "lblXPNumber", "rankName", "lblKillsNumber", "lblDeathsNumber",
                             "lblMatchesNumber", "lblRatioNumber", "lblcurrentXpNumber", "lbltotalXpNumber",
                             "lblnextRankNumber"})
        stats.push_back({TEXT, name});
    tarn::test::defineClip(movie, STATS, stats);
    tarn::test::defineClip(movie, LOCAL, {{LIST, "mc_list"}, {EMPTY, "menu_multiplayersearch"}, {STATS, "playerStats"}});
    tarn::test::defineFramesClip(movie, WAITING, 3, {"idle", "ClientConnecting", "ClientFailed"});
    tarn::test::defineClip(movie, ERRORLABEL, {{TEXT, "lbl_error"}});
    tarn::test::defineClip(movie, MESSAGEBOX, {{ERRORLABEL, "lbl_message"}});
    tarn::test::defineClip(movie, IGM, {{STATS, "playerStats"}});
    tarn::test::defineClip(movie, RANKICON, {{TEXT, "rankNumber"}});
    std::vector<std::pair<std::uint16_t, std::string>> entry = {{RANKICON, "rank_icon"}};
    for (const char* name : {"lbl_position", "lbl_name", "lbl_matches", "lbl_kills", "lbl_deaths", "lbl_headshots",
                             "lbl_efficiency", "lbl_points", "lbl_rankvariation"})
        entry.push_back({TEXT, name});
    tarn::test::defineFramesClip(movie, ENTRY, 2, {"normal", "highlighted"}, entry);
    std::vector<std::pair<std::uint16_t, std::string>> entries;
    // Names have two digits, so the zero is added up to "entry09" and left out for "entry10".
    for (int i = 1; i <= 10; ++i)
        entries.push_back({ENTRY, (i < 10 ? "entry0" : "entry") + std::to_string(i)});
    tarn::test::defineClip(movie, BOARD, entries);
    tarn::test::defineClip(movie, FRIEND, {{TEXT, "lbl"}});
    tarn::test::defineClip(movie, LOGIN,
                           {{BOARD, "mc_leaderboard"},
                            {EMPTY, "btn_showMyRanking"},
                            {EMPTY, "btn_showLeaders"},
                            {FRIEND, "btn_friend01"},
                            {FRIEND, "btn_friend02"},
                            {FRIEND, "btn_friend03"},
                            {FRIEND, "btn_friend04"},
                            {FRIEND, "btn_friend05"},
                            {FRIEND, "btn_friend06"}});
    tarn::test::defineClip(movie, SIGNNAME, {{TEXT, "lbl"}});
    // The frame number tells a button's state: 0 idle, 1 released, 2 disabled. The signature test
    // reads 1 for the chosen signature and 2 for a locked one.
    tarn::test::defineFramesClip(movie, SIGNBUTTON, 3, {"idle", "released", "disabled"}, {{SIGNNAME, "signName"}});
    // Two buttons are enough for the page's two outcomes, signature 0 unlocked and signature 8
    // locked; the other signatures have no button in this movie.
    tarn::test::defineClip(movie, SIGNCONTENT, {{SIGNBUTTON, "btn_sign0"}, {SIGNBUTTON, "btn_sign8"}});
    tarn::test::defineClip(movie, ALLSIGNATURES, {{SIGNCONTENT, "mc_content"}});
    tarn::test::defineClip(movie, SIGNMENU, {{ALLSIGNATURES, "allSignature"}});
    tarn::test::defineClip(movie, PLAYERINFOS, {{FRAMES, "icon"}, {TEXT, "XP"}, {TEXT, "rankName"}});
    tarn::test::defineClip(movie, GRENADE, {{TEXT, "number"}});
    tarn::test::defineClip(movie, SELECTOR,
                           {{PLAYERINFOS, "PlayerInfos"}, {GRENADE, "grenade0"}, {GRENADE, "grenade1"}});
    // Each menu gets a depth of its own, because a depth holds one clip at a time. The names must
    // match those given to the MenuBase members of the fixture, or the states would find no clip.
    tarn::test::placeNamed(movie, LOCAL, 1, "menu_multiplayerlocal");
    tarn::test::placeNamed(movie, WAITING, 2, "menu_multiplayerwaiting");
    tarn::test::placeNamed(movie, MESSAGEBOX, 3, "menu_multiplayermessagebox");
    tarn::test::placeNamed(movie, MESSAGEBOX, 4, "menu_multiplayererrormessagebox");
    tarn::test::placeNamed(movie, IGM, 5, "menu_IGM");
    tarn::test::placeNamed(movie, LOGIN, 6, "menu_multiplayeronlinelogin");
    tarn::test::placeNamed(movie, SIGNMENU, 7, "menu_multiplayerSign");
    tarn::test::placeNamed(movie, SELECTOR, 8, "menu_weaponsSelector");
    movie.showFrame();
    return movie;
}

// Constant (83, n) names text n of table 0 ("m<n>"), (81, n) text n of table 1 ("t<n>").
std::string constants()
{
    tarn::test::ConstantsWriter w;
    for (int n = 0; n <= 30; ++n)
        w.set(71, n, n);
    // The table number goes in the upper 16 bits and the text number in the lower 16. Entry 11 is
    // 65536 + 11 = 65547, which leads to text 11 of table 1, "t11".
    for (int i = 0; i <= 199; ++i)
        w.set(81, i, (1 << 16) | i);
    // With the upper bits zero the plain number means table 0. The range has to match the 700
    // texts that language() builds, so that no constant points past its table.
    for (int i = 0; i <= 699; ++i)
        w.set(83, i, i);
    return w.finish();
}

std::string language()
{
    tarn::test::LanguageTable messages{"menu", {}};
    for (int i = 0; i <= 699; ++i)
        messages.texts.push_back({"k" + std::to_string(i), "m" + std::to_string(i)});
    tarn::test::LanguageTable texts{"texts", {}};
    for (int i = 0; i <= 199; ++i)
        texts.texts.push_back({"t" + std::to_string(i), "t" + std::to_string(i)});
    // These four replace their "m" texts because the code under test fills arguments into them:
    // rank 2 has to come out as "Rank 2", which a text without a directive could not show. The
    // loop above must have run first, since the entries have to exist.
    messages.texts[611].text = "Rank %d";
    messages.texts[324].text = "%s invites you (%s)";
    messages.texts[325].text = "Sent to %s";
    messages.texts[507].text = "Kills: %s";
    // The position in this list is the table number that constants() encodes: messages is 0 and
    // texts is 1. Swapping them would exchange every "m" text with a "t" text.
    return tarn::test::buildLanguageFile({messages, texts});
}

class MenuMPTest : public tarn::test::MenuMovieTest
{
protected:
    void SetUp() override
    {
        MenuMovieTest::SetUp();
        // Constants are in place before the application and the menus are made. The rank cache is
        // static and outlives a test, so it is emptied here and again in TearDown, and no test
        // sees ranks built under another one's constants.
        const std::string c = constants();
        LoadConstants(c.data(), static_cast<int>(c.size()));
        RanksMP::RanksCache.clear();
        App = std::make_unique<TestApplication>();
        std::string lang = language();
        // The stream reads from the string's own buffer, so lang has to stay in scope until
        // LoadTables has finished.
        BufferStream buffer(1, static_cast<int>(lang.size()), lang.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        App->GetStringMgr()->LoadTables(stream);

        // The player that the base fixture holds is released before this fixture's MenuFX is made
        // and loads its own movie.
        Fx.reset();
        Menus = std::make_unique<MenuFX>();
        ASSERT_TRUE(Menus->Load(write(mpMovie(), "menus/mp.swf").c_str()));
        // Naming RenderFX in the call picks that class's update and passes by any override in
        // MenuFX. The movie advances one frame before the states are registered on it.
        Menus->RenderFX::Update(k_framePeriod, false);
        MenuFX::State* states[] = {&Local, &Waiting, &Box, &ErrorBox, &Igm, &Login};
        // The count must equal the length of the array above. A MenuBase added to the fixture
        // belongs in this array, and also in the list TearDown clears.
        Menus->RegisterStates(states, 6);
        Manager.Fx = Menus.get();
        Comms_ = new CountingComms();
        App->SetComms(Comms_);
        ASSERT_TRUE(Web.Start());
        // Every web request gets a plain answer at once, so that the server never waits on one.
        Web.SetDefault({{tarn::test::HttpLengthReply("f|0|r|s|")}, 0, true, false});
        // The directory is given the server's address, port included, so the server must already
        // be running here.
        Directory = std::make_unique<kestrel_test::ServiceDirectory>(KFolder, Web.BaseURL() + "/ws/index.php");
        ASSERT_TRUE(Directory->loaded());
        // Code under test reaches the online manager and the gameplay through these pointers. Both
        // now point at members of the fixture, so TearDown clears them before anything is taken
        // down.
        MerlinManager::Singleton = &Online;
        Gameplay::s_instance = &Play;

        // The settings object is shared by the whole process, not made anew for each test, so
        // every value the tests rely on is put back to its start here.
        Profile = GameSettings::GetInstance();
        Profile->SetXPWifi(0);
        Profile->SetXPOnline(0);
        Profile->m_mpDeaths = 0;
        Profile->m_mpHeadshots = 0;
        Profile->SetSkill(SkillsMP::SKILL_NONE);
        Profile->Multiplayer() = MultiplayerMatchSettings();
        // The test entry can only be toggled, so it is toggled only when it is on; an
        // unconditional call would switch it on in every other test.
        if (Profile->ShowAlpha01Server())
            Profile->ToggleAlpha01();
        // These are static members of MenuBase and keep what the last test left. A leftover
        // s_timer or s_counter would shift the moment at which the next search broadcasts or drops
        // its list.
        MenuBase::s_needClearRoomData = false;
        MenuBase::s_needOnlineDisconnect = false;
        MenuBase::s_timer = 0;
        MenuBase::s_counter = 0;
        MenuBase::s_subMenuState = 0;
    }

    void TearDown() override
    {
        MerlinManager::Singleton = nullptr;
        Gameplay::s_instance = nullptr;
        Menus.reset();
        for (MenuFX::State* s : {static_cast<MenuFX::State*>(&Local), static_cast<MenuFX::State*>(&Waiting),
                                 static_cast<MenuFX::State*>(&Box), static_cast<MenuFX::State*>(&ErrorBox),
                                 static_cast<MenuFX::State*>(&Igm), static_cast<MenuFX::State*>(&Login)})
        {
            // The menu states are members of the fixture and outlive the movie released above.
            // Their clip and focus pointers lead into that movie, so they are cleared while
            // nothing uses them.
            s->clip = nullptr;
            s->savedFocus = nullptr;
        }
        App.reset();
        // Script values go before the player library that holds their texts.
        Manager.Globals.clear();
        RanksMP::RanksCache.clear();
        FreeConstants();
        MenuMovieTest::TearDown();
    }

    // The text of the request the component sends next, as the web-service server receives it.
    std::string nextWebRequest(KestrelWebComponent* component)
    {
        // The count is taken first, so only a request that arrives during this call is returned.
        // Just the given component is updated, which keeps requests queued in other components out
        // of the result. A null component or a wait that runs out gives "(nothing sent)", so a
        // check that nothing is sent takes the full wait.
        const std::size_t before = Web.RequestCount();
        if (!component || !kestrel_test::PumpUntil([&] { component->Update(); },
                                                   [&] { return Web.RequestCount() > before; }, 2000))
            return "(nothing sent)";
        // Once the request is captured the exchange is dropped. The component is then free for
        // another request, and a test can feed it the answer it wants instead of the server's
        // default one.
        component->Cancel();
        return kestrel_test::DecodeRequest(Web.Requests().back());
    }

    // The lobby client made as the lobby-server result makes it, logged in to the scripted lobby.
    void enterLobby()
    {
        // Both login answers are scripted before the client exists, as it connects and logs in
        // while it is being pumped below. A failed assertion here leaves only this helper, not the
        // calling test.
        ASSERT_TRUE(LobbyServer.Start());
        LobbyServer.Answer(1, tarn::test::LobbyBody(2).frame());
        LobbyServer.Answer(5, tarn::test::LobbyBody::reply(6).string("x").string("abc").frame());
        Online.MakeSureConfigIsLoaded();
        // Errors are unmuted for the login and the caller's setting is put back at the end, so a
        // test that runs with muted errors keeps them muted after entering the lobby.
        const bool muted = Online.m_errorsMuted;
        Online.m_errorsMuted = false;
        Online.m_loginRequested = true;
        const std::string address = "127.0.0.1:" + std::to_string(LobbyServer.Port());
        // The manager is handed the address as the result of a request that was never sent, so it
        // makes the lobby client and connects it to the scripted server on its chosen port.
        Online.OnRequestSuccess(107, address.c_str(), static_cast<int>(address.size()));
        KestrelMPLobby* client = Online.GetLobbyClient();
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(kestrel_test::PumpUntil([&] { client->Update(); },
                                            [&] { return client->GetState() == KestrelMPBase::STATE_IN_LOBBY; }));
        Online.m_errorsMuted = muted;
    }

    reel::character* find(const char* path) { return Menus->Find(path); }
    std::string text(const char* path)
    {
        const char* t = Menus->GetText(path);
        return t ? t : "(none)";
    }
    bool visible(const char* path)
    {
        // A clip that is not found counts as hidden, so a false result alone does not show that
        // the path exists.
        reel::character* c = find(path);
        return c && c->get_visible();
    }
    int frame(const char* path)
    {
        // Frames count from 0, which leaves -1 free to mean that there is no such clip.
        reel::character* c = find(path);
        return c ? c->get_current_frame() : -1;
    }
    std::string member(const char* path, const char* name)
    {
        reel::as_value v;
        if (!menump::GetMember(find(path), name, v))
            return "(none)";
        // Booleans get a prefix because the menus store both kinds: "isMoreRoomsAvailable" is a
        // real boolean and reads "bool true", while "validServer" is the text "true". A change
        // from one to the other would fail the tests. Numbers are cut to whole ones.
        if (v.is_bool())
            return v.to_bool() ? "bool true" : "bool false";
        if (v.is_number_type())
            return std::to_string(static_cast<int>(v.to_number()));
        return v.to_string();
    }

    kestrel_test::DebugLines Debug;
    kestrel_test::AppFolder KFolder;
    tarn::test::HttpCaptureServer Web;
    // Declared after the folder and the web server it is built from, so it is destroyed before
    // them.
    std::unique_ptr<kestrel_test::ServiceDirectory> Directory;
    tarn::test::LobbyScriptServer LobbyServer;
    std::unique_ptr<TestApplication> App;
    std::unique_ptr<MenuFX> Menus;
    TestMenuManager Manager;
    MerlinManager Online;
    TestGameplay Play;
    // A plain pointer to the transport that App owns. It must not be used after a test installs
    // another transport or the online disconnect has removed this one.
    CountingComms* Comms_ = nullptr;
    GameSettings* Profile = nullptr;
    MenuBase Local{"menu_multiplayerlocal"}, Waiting{"menu_multiplayerwaiting"}, Box{"menu_multiplayermessagebox"},
        ErrorBox{"menu_multiplayererrormessagebox"}, Igm{"menu_IGM"}, Login{"menu_multiplayeronlinelogin"};
};

TEST_F(MenuMPTest, NumberArguments)
{
    // Only the last two or three characters are read, and characters that are not digits add
    // nothing: "1234" gives 234 and 34, "x05" gives 5, "abc" gives 0. A slot is the two-digit
    // number less one, so "1234" is slot 33 and an empty argument is -1.
    const struct
    {
        const char* argument;
        int three;
        int two;
        int slot;
    } cases[] = {
        {"", 0, 0, -1},      {"7", 7, 7, 6},          {"03", 3, 3, 2},         {"1234", 234, 34, 33},
        {"x05", 5, 5, 4},    {"abc", 0, 0, -1},      {"99", 99, 99, 98},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(menump::LastDigits(c.argument, 3), c.three);
        EXPECT_EQ(menump::LastDigits(c.argument, 2), c.two);
        EXPECT_EQ(menump::Slot(c.argument), c.slot);
    }
    EXPECT_EQ(menump::Slot(nullptr), -1);

    // Deaths add up from the last three digits: 234 from the first call and 0 from the empty one.
    Local.OnMultiplayerFSCommand("MPAddDeath", "1234");
    Local.OnMultiplayerFSCommand("MPAddDeath", "");
    Local.OnMultiplayerFSCommand("MPAddHeadshot", "12");
    EXPECT_EQ(Profile->m_mpDeaths, 234);
    EXPECT_EQ(Profile->m_mpHeadshots, 12);
    // Three digits would give 203 here, so the result 3 shows that the signature number is read
    // from fewer.
    Local.OnMultiplayerFSCommand("MPSetSignatures", "1203");
    EXPECT_EQ(Profile->GetKillSignature(), 3);
}

TEST_F(MenuMPTest, JoinTakesTheListIndexAndASlotOutsideTheListMovesNoServer)
{
    for (int i = 0; i < 4; ++i)
        Comms_->AddServer("s" + std::to_string(i), WorldSynchronizer::MapIndexToWorldId(0), 8, 1);
    // "03" is the third line of the list, slot 2. That server changes places with the one in slot
    // 0, so s2 moves to the front and s0 to slot 2, and the connect is always made to slot 0.
    Local.OnMultiplayerFSCommand("MPWFJoin", "03");
    ASSERT_NE(Comms_->GetDevice(0), nullptr);
    EXPECT_STREQ(Comms_->GetDevice(0)->name, "s2");
    EXPECT_EQ(Comms_->Connects, std::vector<int>{0});
    EXPECT_EQ(MenuBase::s_subMenuState, 1);
    EXPECT_EQ(Menus->GetCurrentState(), &Waiting);
    EXPECT_EQ(frame("menu_multiplayerwaiting"), 1);

    // "00", "34" and "" name slots −1, 33 and −1: no server moves, and the join goes on with
    // the one already in slot 0.
    for (const char* argument : {"00", "34", ""})
    {
        SCOPED_TRACE(argument);
        Comms_->Connects.clear();
        MenuBase::s_subMenuState = 0;
        Local.OnMultiplayerFSCommand("MPWFJoin", argument);
        EXPECT_EQ(Comms_->Connects, std::vector<int>{0});
        EXPECT_EQ(MenuBase::s_subMenuState, 1);
        EXPECT_STREQ(Comms_->GetDevice(0)->name, "s2");
        EXPECT_STREQ(Comms_->GetDevice(2)->name, "s0");
    }

    // Not connected: the waiting page fails once.
    Local.OnMultiplayerFSCommand("MPWFClientWaiting", "");
    // Frame 1 was "ClientConnecting"; the failure moves the page on to frame 2, "ClientFailed".
    EXPECT_EQ(MenuBase::s_subMenuState, 4);
    EXPECT_EQ(frame("menu_multiplayerwaiting"), 2);
}

// The local search, its broadcasts and a join, with a server listed or none, say nothing of
// their own.
TEST_F(MenuMPTest, SearchingBroadcastingAndJoiningPrintNothing)
{
    // The clock starts well above zero because s_timer starts at 0: the first broadcast is then
    // due at once, without a wait.
    tarn::test::FakeClock clock(10000);
    // Without the application, "MPWFSearch" opens no transport: its broadcast would leave the host.
    Application* const app = Application::s_instance;
    Application::s_instance = nullptr;
    // Everything printed from here to the last line of the test is collected, so the search, the
    // three broadcasts and both joins are covered by one comparison.
    testing::internal::CaptureStdout();
    Local.OnMultiplayerFSCommand("MPWFSearch", "");
    Application::s_instance = app;
    EXPECT_EQ(Comms_->CountNumDevices(), 0u);
    Local.OnMultiplayerFSCommand("MPWFJoin", "01");
    EXPECT_EQ(MenuBase::s_counter, 20);
    EXPECT_EQ(MenuBase::s_subMenuState, 1);
    EXPECT_TRUE(Comms_->Connects.empty()) << "no server, no connect";
    for (int i = 0; i < 3; ++i)
    {
        // A step of 300 ms is over the 250 ms pause, so each round sends one broadcast and three
        // rounds give exactly three.
        clock.advance(300);
        Local.OnMultiplayerFSCommand("MPWFFindServer", "");
    }
    EXPECT_EQ(Comms_->Broadcasts, 3);
    Comms_->AddServer("host", WorldSynchronizer::MapIndexToWorldId(0), 8, 1);
    Local.OnMultiplayerFSCommand("MPWFJoin", "01");
    EXPECT_EQ(Comms_->Connects, std::vector<int>{0});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MenuMPTest, FindServerBroadcastsEvery250MsAndRefreshesEveryTwentieth)
{
    tarn::test::FakeClock clock(10000);
    // What "MPWFSearch" sets, without the transport it opens (its broadcast would leave the host).
    MenuBase::s_timer = 0;
    MenuBase::s_counter = 20;
    Comms_->AddServer("silent", WorldSynchronizer::MapIndexToWorldId(1), 4, 1);

    // Every 50 ms for 5 s: 100 commands.
    for (int i = 0; i < 100; ++i)
    {
        Local.OnMultiplayerFSCommand("MPWFFindServer", "");
        // As long as fewer than 19 broadcasts have gone out the silent server has to stay listed,
        // so the list is looked at after each command and not just at the end.
        if (Comms_->Broadcasts < 19)
        {
            EXPECT_EQ(Comms_->CountNumDevices(), 1u) << "before the 20th broadcast, at " << i;
        }
        clock.advance(50);
    }
    // A broadcast needs more than 250 ms since the last: one every 300 ms of 50 ms steps.
    EXPECT_EQ(Comms_->Broadcasts, 17);
    EXPECT_EQ(MenuBase::s_counter, 3);
    EXPECT_EQ(Comms_->CountNumDevices(), 1u);
    // Three more broadcasts bring the counter to zero, which empties the list and sets it back to
    // 20. The limit of 100 rounds ends the loop even if no broadcast comes.
    for (int i = 0; i < 100 && Comms_->Broadcasts < 20; ++i)
    {
        Local.OnMultiplayerFSCommand("MPWFFindServer", "");
        clock.advance(50);
    }
    EXPECT_EQ(Comms_->Broadcasts, 20);
    EXPECT_EQ(Comms_->CountNumDevices(), 0u) << "the server that did not answer is dropped";
    EXPECT_EQ(MenuBase::s_counter, 20);

    // A hosting or connected transport does not search.
    Comms_->m_isHost = true;
    // A full second is far more than the pause needs, so hosting is the only reason left for no
    // broadcast to go out.
    clock.advance(1000);
    Local.OnMultiplayerFSCommand("MPWFFindServer", "");
    EXPECT_EQ(Comms_->Broadcasts, 20);
}

TEST_F(MenuMPTest, ServerListPagesAndNavigationVariable)
{
    // The member starts as false so that the later true can only come from
    // UpdateNavigationVariable.
    Menus->SetMember("menu_multiplayersearch", "isMoreRoomsAvailable", reel::as_value(false));
    // Seven servers on five buttons fill one page and leave two for the second. The remainder by 5
    // keeps the map index within 0 to 4.
    for (int i = 0; i < 7; ++i)
        Comms_->AddServer("server" + std::to_string(i), WorldSynchronizer::MapIndexToWorldId(i % 5), 8, 2);

    Local.OnMultiplayerFSCommand("MPWFUpdateCurrentPage", "mc_list");
    Local.UpdateNavigationVariable();
    EXPECT_EQ(text("mc_list.btn_server01.lbl"), "server0");
    EXPECT_EQ(text("mc_list.btn_server05.lbl"), "server4");
    EXPECT_EQ(member("menu_multiplayersearch", "isMoreRoomsAvailable"), "bool true");

    // This command only turns the page; the buttons keep their old texts until
    // "MPWFUpdateCurrentPage" draws them again. Page 1 starts at server 5, and its three unused
    // buttons are emptied.
    Local.OnMultiplayerFSCommand("MPWFGetMoreRooms", "");
    Local.OnMultiplayerFSCommand("MPWFUpdateCurrentPage", "mc_list");
    Local.UpdateNavigationVariable();
    EXPECT_EQ(text("mc_list.btn_server01.lbl"), "server5");
    EXPECT_EQ(text("mc_list.btn_server02.lbl"), "server6");
    EXPECT_EQ(text("mc_list.btn_server03.lbl"), "");
    EXPECT_EQ(member("mc_list.btn_server03", "validServer"), "false");
    EXPECT_EQ(member("mc_list.btn_server02", "validServer"), "true");
    EXPECT_EQ(member("menu_multiplayersearch", "isMoreRoomsAvailable"), "bool true") << "page 1 cycles back";

    Local.OnMultiplayerFSCommand("MPWFGetMoreRooms", "");
    Local.OnMultiplayerFSCommand("MPWFUpdateCurrentPage", "mc_list");
    EXPECT_EQ(text("mc_list.btn_server01.lbl"), "server0");

    // The test entry takes the first button.
    Profile->ToggleAlpha01();
    Local.OnMultiplayerFSCommand("MPWFUpdateCurrentPage", "mc_list");
    // The entry pushes every server down one button, so the page ends with server3 where server4
    // was.
    EXPECT_EQ(text("mc_list.btn_server01.lbl"), "Alpha01");
    EXPECT_EQ(text("mc_list.btn_server02.lbl"), "server0");
    EXPECT_EQ(text("mc_list.btn_server05.lbl"), "server3");
    EXPECT_FALSE(visible("mc_list.btn_server01.mc_mapLogo")) << "the test entry has no settings";
    Profile->ToggleAlpha01();
}

TEST_F(MenuMPTest, ShowRoomDetailedOrNot)
{
    reel::character* list = find("mc_list");
    ASSERT_NE(list, nullptr);
    MultiplayerMatchSettings settings;
    settings.SetWorldId(WorldSynchronizer::MapIndexToWorldId(3));
    settings.SetMatchType(2);
    settings.SetAutoLock(true);
    settings.SetRegeneration(false);
    settings.SetMaxPlayers(8);
    // Byte 8 is what the button shows as the rank: the value 5 appears both as the text "5" and as
    // frame 5 of "ranks".
    settings.Bytes()[8] = 5;

    // Slots count from 0 and button names from 01, so slot 1 is "btn_server02".
    Local.ShowRoom("btn_server", list, 1, "Room", &settings, 3, true, false);
    EXPECT_EQ(member("mc_list.btn_server02", "validServer"), "true");
    EXPECT_EQ(text("mc_list.btn_server02.lbl"), "Room");
    // A frame of -2 means the frame is not checked for that clip. The map index and the match type
    // are used directly as frames, 3 and 2. For the two switches frame 0 is on and 1 is off: auto
    // lock is set and shows 0, regeneration is not and shows 1.
    const struct
    {
        const char* path;
        bool visible;
        int frame;
    } detailed[] = {
        {"mc_list.btn_server02.mc_serverInfos", true, -2}, {"mc_list.btn_server02.lbl_message", false, -2},
        {"mc_list.btn_server02.mc_bluetoothhost", false, -2}, {"mc_list.btn_server02.mc_mapLogo", true, 3},
        {"mc_list.btn_server02.mc_gametype", true, 2},        {"mc_list.btn_server02.aimAssist", true, 0},
        {"mc_list.btn_server02.regen", true, 1},              {"mc_list.btn_server02.ranks", true, 5},
        {"mc_list.btn_server02.lbl_nbplayers", true, -2},
    };
    for (const auto& c : detailed)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(visible(c.path), c.visible);
        if (c.frame != -2)
        {
            EXPECT_EQ(frame(c.path), c.frame);
        }
    }
    EXPECT_EQ(text("mc_list.btn_server02.lbl_nbplayers"), "3/8");
    EXPECT_EQ(text("mc_list.btn_server02.ranks.number"), "5");

    // No multiplayer map: the name and the info clip, nothing of the details.
    settings.SetWorldId(1234);
    // The last argument marks a Bluetooth host. It is true here and was false above, which is why
    // that icon appears although the details are hidden.
    Local.ShowRoom("btn_server", list, 1, "Other", &settings, 3, true, true);
    EXPECT_EQ(text("mc_list.btn_server02.lbl"), "Other");
    EXPECT_TRUE(visible("mc_list.btn_server02.mc_serverInfos"));
    EXPECT_TRUE(visible("mc_list.btn_server02.mc_bluetoothhost"));
    for (const char* child : {"mc_mapLogo", "mc_gametype", "aimAssist", "regen", "lbl_nbplayers", "ranks"})
        EXPECT_FALSE(visible(("mc_list.btn_server02." + std::string(child)).c_str())) << child;

    // An empty slot.
    Local.ShowRoom("btn_server", list, 1, "", nullptr, 0, false, false);
    EXPECT_EQ(member("mc_list.btn_server02", "validServer"), "false");
    EXPECT_FALSE(visible("mc_list.btn_server02.mc_serverInfos"));
    EXPECT_TRUE(visible("mc_list.btn_server02.lbl_message"));

    // A prefix longer than the path buffer names no button; slots outside 0 to 98 none either.
    Local.ShowRoom(std::string(60, 'p').c_str(), list, 0, "x", nullptr, 0, true, false);
    Local.ShowRoom("btn_server", list, -1, "x", nullptr, 0, true, false);
    // The button has never been given the member, so "(none)" proves that neither call reached it,
    // not even with a wrong value.
    EXPECT_EQ(member("mc_list.btn_server01", "validServer"), "(none)");
}

TEST_F(MenuMPTest, ErrorTable)
{
    // Each row ties a code to its message and to the follow-up it asks for, clearing the room data
    // or going offline; no row asks for both. The last row is a code the table does not know: it
    // shows "m59" and asks for the disconnect.
    const struct
    {
        int code;
        const char* message;
        bool clear;
        bool disconnect;
    } cases[] = {
        {0, "m602", false, false},    {1, "m1", false, false},        {46, "m590", false, false},
        {47, "m587", false, false},   {49, "m321", false, false},     {52, "m421", false, false},
        {63, "m243", true, false},    {67, "m242", false, false},     {504, "m253", true, false},
        {16398, "m253", true, false}, {16399, "m245", false, false},  {16464, "m53", false, true},
        {-9999, "m1", false, false},  {-997, "m653", false, false},   {-996, "m246", true, false},
        {-995, "m244", false, true},  {-994, "m58", true, false},     {12345, "m59", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        // DisplayError sets these flags but does not lower them, so they are reset for each row.
        // The code is stored in the manager first so that its return to 0 can be seen.
        MenuBase::s_needClearRoomData = false;
        MenuBase::s_needOnlineDisconnect = false;
        Online.m_errorCode = c.code;
        Box.DisplayError(c.code);
        EXPECT_EQ(text("menu_multiplayermessagebox.lbl_message.lbl_error"), c.message);
        EXPECT_EQ(MenuBase::s_needClearRoomData, c.clear);
        EXPECT_EQ(MenuBase::s_needOnlineDisconnect, c.disconnect);
        EXPECT_EQ(Online.m_errorCode, 0);
    }

    // The requests are served by the next update of any menu.
    Online.m_roomRequestPending = true;
    MenuBase::ClearRoomData();
    EXPECT_EQ(Online.GetOnlineSubState(), 8);
    EXPECT_FALSE(Online.m_roomRequestPending);
    EXPECT_FALSE(MenuBase::s_needClearRoomData);
    Online.MakeSureConfigIsLoaded();
    // The login is brought to the logged-in state by a fed answer, so that the disconnect has a
    // session to end and sends the logout.
    kestrel_test::Feed(*Online.GetLogin(), tarn::test::ServiceSuccess(15, "u|UID|t|7|"));
    ASSERT_TRUE(Online.GetLogin()->IsLoggedIn());
    MenuBase::DisconnectOnline();
    EXPECT_TRUE(Online.m_errorsMuted);
    // The disconnect removes the transport too, so Comms_ must not be touched in the rest of this
    // test.
    EXPECT_EQ(App->GetComms(), nullptr);
    EXPECT_EQ(nextWebRequest(Online.GetLogin()).rfind("f|17|", 0), 0u) << "the logout";
    EXPECT_FALSE(MenuBase::s_needOnlineDisconnect);

    // The online manager pushes the box of the code, unless errors are muted.
    EXPECT_STREQ(MerlinManager::ErrorMenuName(-996), "menu_multiplayermessagebox");
    EXPECT_STREQ(MerlinManager::ErrorMenuName(-2), "menu_multiplayererrormessagebox");
    // Errors are still muted from the disconnect, so nothing is pushed. The same call after
    // unmuting brings up the box, which shows that the muting alone held it back.
    Online.DisplayError(-2);
    EXPECT_EQ(Menus->GetCurrentState(), nullptr);
    Online.m_errorsMuted = false;
    Online.DisplayError(-2);
    EXPECT_EQ(Menus->GetCurrentState(), &ErrorBox);
    EXPECT_EQ(text("menu_multiplayererrormessagebox.lbl_message.lbl_error"), "m59");
}

TEST_F(MenuMPTest, PlayerStatsPages)
{
    // The arguments are XP, kills, deaths and matches. 300 XP is rank 2, shown on frame 1 because
    // frames count from 0, and 7 kills over 2 deaths give "3.50". With no deaths there is no ratio
    // to work out and a dash is shown.
    Local.RefreshPlayerStats(300, 7, 2, 4);
    EXPECT_EQ(text("menu_multiplayerlocal.playerStats.playerXP.number"), "2");
    EXPECT_EQ(frame("menu_multiplayerlocal.playerStats.playerXP"), 1);
    EXPECT_EQ(text("menu_multiplayerlocal.playerStats.rankNumber"), "Rank 2");
    EXPECT_EQ(text("menu_multiplayerlocal.playerStats.lblXPNumber"), "300");
    EXPECT_EQ(text("menu_multiplayerlocal.playerStats.lblKillsNumber"), "7");
    EXPECT_EQ(text("menu_multiplayerlocal.playerStats.lblMatchesNumber"), "4");
    EXPECT_EQ(text("menu_multiplayerlocal.playerStats.lblRatioNumber"), "3.50");
    Local.RefreshPlayerStats(0, 7, 0, 0);
    EXPECT_EQ(text("menu_multiplayerlocal.playerStats.lblRatioNumber"), "-");

    // The next rank's threshold; at the top rank the table's last entry.
    Local.RefreshIGMPlayerStats(300, 25, 3, 1);
    EXPECT_EQ(text("menu_IGM.playerStats.playerXP.lvl"), "2");
    EXPECT_EQ(text("menu_IGM.playerStats.lblcurrentXpNumber"), "25");
    // The table counts from 0, so entry 1 is where rank 2 begins and entry 2 is the next goal.
    // Rank 72 begins at entry 71, the last one, and no index past it may be read.
    EXPECT_EQ(text("menu_IGM.playerStats.lblnextRankNumber"), std::to_string(RanksMP::xpForRankWifi[2]));
    Local.RefreshIGMPlayerStats(RanksMP::xpForRankWifi[71] + 10, 0, 0, 0);
    EXPECT_EQ(text("menu_IGM.playerStats.playerXP.lvl"), "72");
    EXPECT_EQ(text("menu_IGM.playerStats.lblnextRankNumber"), std::to_string(RanksMP::xpForRankWifi[71]));

    // "MPUnlockOneRank" stops 5 below the next threshold, and stays at the top.
    Profile->SetXPWifi(0);
    Local.OnMultiplayerFSCommand("MPUnlockOneRank", "");
    EXPECT_EQ(Profile->GetXPWifi(), RanksMP::xpForRankWifi[1] - 5);
    Local.OnMultiplayerFSCommand("MPUnlockAllRanks", "");
    EXPECT_EQ(Profile->GetXPWifi(), RanksMP::xpForRankWifi[71]);
    Local.OnMultiplayerFSCommand("MPUnlockOneRank", "");
    EXPECT_EQ(Profile->GetXPWifi(), RanksMP::xpForRankWifi[71]);
}

// The online statistics come from the player's own ranking record, and only once a ranking
// answer has brought it: before the first answer, and again while a new request is out, the
// page shows nothing and the online XP is left alone.
TEST_F(MenuMPTest, OnlineStatsWaitForTheRankingAnswer)
{
    Online.MakeSureConfigIsLoaded();
    BrimfallLeaderboard& board = *Online.GetBrimfallLeaderboard();
    const auto shown = [&] {
        return text("menu_multiplayerlocal.playerStats.lblXPNumber") + " " +
               text("menu_multiplayerlocal.playerStats.lblKillsNumber") + " " +
               text("menu_multiplayerlocal.playerStats.lblMatchesNumber");
    };
    // A record no answer brought.
    board.GetOwnEntry().stats[BrimfallLeaderboard::STAT_POINTS] = 500;
    board.GetOwnEntry().stats[BrimfallLeaderboard::STAT_KILLS] = 8;
    board.GetOwnEntry().stats[BrimfallLeaderboard::STAT_MATCHES] = 6;
    Profile->SetXPOnline(40);
    Local.OnMultiplayerFSCommand("MPRefreshPlayerStats", "piazza");
    EXPECT_EQ(shown(), "0 0 0");
    EXPECT_EQ(Profile->GetXPOnline(), 40);

    // The player ranked 7th: 3 matches, 9 kills, 2 deaths, 300 points.
    kestrel_test::Feed(board, "g|112|r|s|y|7|Me|3|9|2|1|0|300|0|");
    ASSERT_TRUE(board.IsReady());
    // With "wifi" the page shows the local statistics, which are still zero, even though the
    // online record is ready.
    Local.OnMultiplayerFSCommand("MPRefreshPlayerStats", "wifi");
    EXPECT_EQ(shown(), "0 0 0");
    // The record's points replace the online XP, a higher one too; the argument's case is ignored.
    Profile->SetXPOnline(900);
    Local.OnMultiplayerFSCommand("MPRefreshPlayerStats", "PIAZZA");
    EXPECT_EQ(shown(), "300 9 3");
    EXPECT_EQ(Profile->GetXPOnline(), 300);

    // A new ranking request: the record is the last answer's until the next one is read.
    board.customSendRankGet(0, 10);
    // The request is captured and then cancelled, so no answer follows and the leaderboard stays
    // in its waiting state for the checks below.
    EXPECT_EQ(nextWebRequest(&board).rfind("g|112|", 0), 0u);
    Profile->SetXPOnline(40);
    Local.OnMultiplayerFSCommand("MPRefreshPlayerStats", "piazza");
    EXPECT_EQ(shown(), "0 0 0");
    EXPECT_EQ(Profile->GetXPOnline(), 40);
}

TEST_F(MenuMPTest, FriendsPages)
{
    std::vector<std::string> friends;
    for (int i = 0; i < 13; ++i)
        friends.push_back("f" + std::to_string(i));
    // Thirteen names on six buttons make pages that start at f0, f6 and f12. "1" goes forward, "0"
    // goes back and an empty argument returns to the first page. Both directions wrap: forward
    // from f12 comes to f0, and back from f0 comes to f12, where the sixth button is empty.
    const struct
    {
        const char* argument;
        const char* first;
        const char* last;
    } steps[] = {
        {"", "f0", "f5"}, {"1", "f6", "f11"}, {"1", "f12", ""}, {"1", "f0", "f5"},
        {"0", "f12", ""}, {"0", "f6", "f11"}, {"", "f0", "f5"},
    };
    // No list yet: it is asked for and six empty names show.
    Online.MakeSureConfigIsLoaded();
    // Reading the request also cancels it, so the component is free to take the list that is fed
    // to it further down.
    Login.OnMultiplayerFSCommand("MPPLZRefreshFriends", "");
    EXPECT_NE(nextWebRequest(Online.GetFriends()), "(nothing sent)") << "the friend list is asked for";
    EXPECT_EQ(text("btn_friend01.lbl"), "");

    std::vector<tarn::test::FriendRecord> records;
    for (const std::string& name : friends)
    {
        tarn::test::FriendRecord r;
        r.name = name;
        records.push_back(r);
    }
    kestrel_test::Feed(*Online.GetFriends(),
                       tarn::test::ServiceSuccess(61, tarn::test::FriendListPayload(records)));
    ASSERT_EQ(Online.GetFriends()->GetFriendsCount(), 13);
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.argument);
        Login.OnMultiplayerFSCommand("MPPLZRefreshFriends", s.argument);
        EXPECT_EQ(text("btn_friend01.lbl"), s.first);
        EXPECT_EQ(text("btn_friend06.lbl"), s.last);
    }
}

TEST_F(MenuMPTest, LeaderboardPage)
{
    Online.MakeSureConfigIsLoaded();
    BrimfallLeaderboard& board = *Online.GetBrimfallLeaderboard();
    Online.SetUserName("Me");
    Login.OnMultiplayerFSCommand("MPPLZLeaderboard", "MyRanking");
    // Asking for the player's own ranking hides the old lines and sets "refreshed" to false until
    // an answer has been shown.
    EXPECT_EQ(nextWebRequest(&board), "g|113|i|5|u||p|5|c|1|l|0|");
    EXPECT_FALSE(visible("mc_leaderboard.entry01"));
    EXPECT_EQ(member("mc_leaderboard", "refreshed"), "bool false");

    // No answer yet: nothing shown, still not refreshed.
    Login.OnMultiplayerFSCommand("MPPLZLeaderboardRefresh", "");
    EXPECT_EQ(member("mc_leaderboard", "refreshed"), "bool false");

    // An answer without records: the top of the board instead.
    kestrel_test::Feed(board, "g|112|r|s|n|");
    Login.OnMultiplayerFSCommand("MPPLZLeaderboardRefresh", "");
    // The fallback is a new request of another kind, 112 in place of 113, and the button for the
    // player's own ranking is hidden because there is none to show.
    EXPECT_EQ(nextWebRequest(&board), "g|112|i|5|u||p|10|c|1|l|0|");
    EXPECT_FALSE(visible("btn_showMyRanking"));

    kestrel_test::Feed(board, "g|112|r|s|n|1|Ace|1|12|0|0|0|300|0|2|me|1|3|4|0|0|0|0|");
    Login.OnMultiplayerFSCommand("MPPLZLeaderboardRefresh", "");
    EXPECT_EQ(member("mc_leaderboard", "refreshed"), "bool true");
    EXPECT_TRUE(visible("mc_leaderboard.entry01"));
    EXPECT_TRUE(visible("mc_leaderboard.entry02"));
    EXPECT_FALSE(visible("mc_leaderboard.entry03"));
    // Efficiency is kills over deaths as a percentage, with no deaths counted as one: 12 kills and
    // 0 deaths give 1200.0, while 3 kills and 4 deaths give 75.0.
    EXPECT_EQ(text("mc_leaderboard.entry01.lbl_efficiency"), "1200.0");
    EXPECT_EQ(text("mc_leaderboard.entry02.lbl_efficiency"), "75.0");
    EXPECT_EQ(text("mc_leaderboard.entry01.lbl_name"), "Ace");
    EXPECT_EQ(text("mc_leaderboard.entry01.rank_icon.rankNumber"), "2");
    EXPECT_EQ(frame("mc_leaderboard.entry01"), 0);
    EXPECT_EQ(frame("mc_leaderboard.entry02"), 1) << "the player's own line, case ignored";
}

TEST_F(MenuMPTest, LoginCredentialsAndRooms)
{
    // Login without user name, then without password: errors 46 and 47 in the message box.
    Login.OnMultiplayerFSCommand("MPPLZLogin", "");
    // The user name is checked before the password, so with both missing only the message for the
    // name appears.
    EXPECT_EQ(text("menu_multiplayermessagebox.lbl_message.lbl_error"), "m590");
    Login.OnMultiplayerFSCommand("MPPLZUsername", "a-very-long-user-name-beyond-sixteen-bytes");
    // The name is cut to its first sixteen characters, and this shorter form is what the login
    // request carries below.
    EXPECT_STREQ(Online.GetUserName(), "a-very-long-user");
    Login.OnMultiplayerFSCommand("MPPLZLogin", "");
    EXPECT_EQ(text("menu_multiplayermessagebox.lbl_message.lbl_error"), "m587");
    Login.OnMultiplayerFSCommand("MPPLZPassword", "secret");
    Online.MakeSureConfigIsLoaded();
    Login.OnMultiplayerFSCommand("MPPLZLogin", "");
    EXPECT_TRUE(Online.m_loginRequested);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the request begins with this text.
    const std::string login = nextWebRequest(Online.GetLogin());
    EXPECT_EQ(login.rfind("f|15|", 0), 0u) << login;
    EXPECT_NE(login.find("|u|a-very-long-user|p|secret|o|1|un|1|n|1|l|EN|piazza|1|"), std::string::npos) << login;
    // A login after a successful one carries the user id that one was given.
    kestrel_test::Feed(*Online.GetLogin(), "f|15|r|s|u|X7|t|7|");
    ASSERT_STREQ(Online.GetLobbyLoginName(), "X7");
    // The requests a login success makes are not this test's.
    Online.GetUser()->Cancel();
    Online.GetFriends()->Cancel();
    Login.OnMultiplayerFSCommand("MPPLZLogin", "");
    const std::string again = nextWebRequest(Online.GetLogin());
    EXPECT_NE(again.find("|u|a-very-long-user|p|secret|o|1|un|1|n|1|l|EN|t|7|udid|X7|piazza|1|"), std::string::npos)
        << again;
    // A minimum version above the game's refuses the login.
    kestrel_test::Feed(*Online.GetServerConfig(),
                       "f|1|r|s|MerlinURL|" + Web.BaseURL() + "/ws/index.php|type|1|KSPHPVerNo|3|min|9.0|");
    Login.OnMultiplayerFSCommand("MPPLZLogin", "");
    // The configuration answer sets the minimum to 9.0, and the command then ends in sub-state 14
    // instead of starting a login.
    EXPECT_EQ(Online.GetOnlineSubState(), 14);

    // The trailing space is part of the command.
    App->SetRoomName("room");
    Login.OnMultiplayerFSCommand("MPPLZSetRoomNameField", "");
    Login.OnMultiplayerFSCommand("MPPLZSetRoomNameField ", "");

    // Rooms: a slot past the list joins nothing.
    LobbyManager* lobby = Online.GetLobbyManager();
    // The failed attempts above may have left a code in the manager, so it is cleared before the
    // lobby part begins.
    Online.m_errorCode = 0;
    enterLobby();
    EXPECT_EQ(member("menu_multiplayeronlinelogin", "connectionStatus"), "1");
    // The automatic start: as its host 3 (and the invitation goes out), as a guest 2; either
    // way the automatic start is over.
    const struct
    {
        bool host;
        const char* status;
    } starts[] = {{true, "3"}, {false, "2"}};
    for (const auto& start : starts)
    {
        // Both flags are static and the automatic start is used up by the login success, so they
        // are set again for each round. The success handler is called directly, with the client
        // already in the lobby.
        Application::s_autoStartGame = true;
        Application::s_autoStartGameHost = start.host;
        Online.m_errorsMuted = false;
        Online.OnMPLoginSuccess(nullptr);
        EXPECT_EQ(member("menu_multiplayeronlinelogin", "connectionStatus"), start.status);
        EXPECT_FALSE(Application::s_autoStartGame);
        if (start.host)
        {
            EXPECT_EQ(nextWebRequest(Online.GetMessage()).rfind("f|", 0), 0u) << "the invitation";
        }
    }
    Online.m_errorsMuted = true;
    tarn::test::LobbyRoom room;
    room.id = 4;
    room.name = "R1";
    room.players = 2;
    // The button later shows "2/8": the 2 is the number of players, and the 8 can only come from
    // the end of this text.
    room.parameters = "0|1|10|5|3|1|0|0|2|8";
    lobby->SetRequestType(LobbyManager::REQUEST_PAGED_LIST);
    lobby->Activate(true);
    const tarn::test::LobbyBody list = tarn::test::LobbyRoomListReply(97, {room});
    DataPacketLobby packet;
    packet.setMessageBody(reinterpret_cast<const unsigned char*>(list.body().data()),
                          static_cast<int>(list.body().size()));
    // The list handler goes on from where the packet has been read to, so the two bytes and two
    // integers at its front are taken off first. Without this it would read them as part of the
    // list.
    int skip = 0;
    unsigned char marker = 0;
    packet.getByte(marker);
    packet.getByte(marker);
    packet.getInt(skip);
    packet.getInt(skip);
    lobby->OnMPListSessionSuccess(&packet);
    // Showing the rooms asks for the next list; its answer frees the client for the join.
    LobbyServer.Answer(96, list.frame());
    lobby->Refresh();
    KestrelMPLobby* client = Online.GetLobbyClient();
    ASSERT_TRUE(kestrel_test::PumpUntil([&] { client->Update(); },
                                        [&] { return client->GetPendingRequest() == KestrelMPLobby::REQUEST_NONE; }));
    Login.OnMultiplayerFSCommand("MPPLZUpdateCurrentPage", "mc_list");
    EXPECT_EQ(text("mc_list.btn_server01.lbl"), "R1");
    EXPECT_EQ(text("mc_list.btn_server01.lbl_nbplayers"), "2/8");
    EXPECT_EQ(member("mc_list.btn_server02", "validServer"), "false");
    // Counted before both joins. "04" is slot 3 in a list with one room and must leave the current
    // lobby null; the join of "01" then adds the frame that is waited for.
    const std::size_t frames = LobbyServer.FrameCount();
    Login.OnMultiplayerFSCommand("MPPLZJoin", "04");
    EXPECT_EQ(Online.GetCurrentLobby(), nullptr);
    Login.OnMultiplayerFSCommand("MPPLZJoin", "01");
    ASSERT_NE(Online.GetCurrentLobby(), nullptr);
    EXPECT_EQ(Online.GetCurrentLobby()->name, "R1");
    ASSERT_TRUE(LobbyServer.WaitForFrames(frames + 1, 5000));
    EXPECT_EQ(LobbyServer.Types().back(), 15) << "the join request";

    // A match player past the count is no friend to add.
    TestSynchronizer synchronizer;
    // Two players have the numbers 0 and 1, so "2" is the first number past the end and "1" is
    // "p1". Unlike room slots, this argument has nothing subtracted from it.
    synchronizer.Names = {"p0", "p1"};
    Play.Synchronizer = &synchronizer;
    Login.OnMultiplayerFSCommand("MPPLZAddFriend", "2");
    EXPECT_EQ(nextWebRequest(Online.GetFriends()), "(nothing sent)");
    Login.OnMultiplayerFSCommand("MPPLZAddFriend", "1");
    const std::string added = nextWebRequest(Online.GetFriends());
    EXPECT_EQ(added.rfind("f|59|", 0), 0u) << added;
    // The player is named by the key "n", with the request's message.
    EXPECT_NE(added.find("|n|p1|m|m9|"), std::string::npos) << added;

    // Names are never formats.
    Online.SetUserName("%s%n");
    Login.OnMultiplayerFSCommand("MPPLZSendInvite", "%d%s");
    const std::string invitation = nextWebRequest(Online.GetMessage());
    EXPECT_EQ(invitation.rfind("f|77|", 0), 0u) << invitation;
    // Type 8, the subject and the body, then the recipient by the key "n".
    EXPECT_NE(invitation.find("|t|8|l|m180|o|%s%n invites you (%s%n)|n|%d%s|"), std::string::npos) << invitation;
    EXPECT_EQ(Manager.Texts.back(), "lbl_message_text=Sent to %d%s");
    // The synchronizer is a local of this test, so the pointer is cleared before it is destroyed.
    Play.Synchronizer = nullptr;
}

TEST_F(MenuMPTest, MatchSettingsRoundTrip)
{
    // A reference to the profile's own settings, so what "MPSaveSettings" writes is seen through
    // it without fetching them again.
    MultiplayerMatchSettings& s = Profile->Multiplayer();
    s.SetWorldId(WorldSynchronizer::MapIndexToWorldId(2));
    s.SetMatchType(3);
    s.SetAutoLock(true);
    s.SetTimeLimit(10);
    s.SetScoreLimit(25);
    s.SetMaxPlayers(6);
    Local.OnMultiplayerFSCommand("MPLoadSettings", "");
    EXPECT_EQ(Manager.Globals["_multiplayerLevel"].to_number(), 2);
    EXPECT_EQ(Manager.Globals["_multiplayerMatchType"].to_number(), 3);
    EXPECT_TRUE(Manager.Globals["_autoLock"].to_bool());
    EXPECT_EQ(Manager.Globals.count("_isPlayerHost"), 0u) << "outside a match";

    // The movie's numbers are floating point. The level is cut to a whole number, so 4.7 selects
    // map index 4 and is not rounded up to 5.
    Manager.Globals["_multiplayerLevel"] = reel::as_value(4.7);
    Manager.Globals["_maxPlayer"] = reel::as_value(20);
    Manager.Globals["_HostPrivate"] = reel::as_value(true);
    Local.OnMultiplayerFSCommand("MPSaveSettings", "");
    EXPECT_EQ(s.GetWorldId(), WorldSynchronizer::MapIndexToWorldId(4));
    // The maximum keeps only its low four bits, so 20 is stored as 4.
    EXPECT_EQ(s.GetMaxPlayers(), 20 & 15);
    EXPECT_TRUE(s.IsThirdFlag());
    // The score limit was not changed in the table: 25 went out with the load and came back with
    // the save.
    EXPECT_EQ(s.GetScoreLimit(), 25);

    // No world id: the movie's value stays.
    Manager.Globals.clear();
    // The table has been emptied, so a count of 0 shows that the load wrote no level for a world
    // id of -1.
    s.SetWorldId(-1);
    Local.OnMultiplayerFSCommand("MPLoadSettings", "");
    EXPECT_EQ(Manager.Globals.count("_multiplayerLevel"), 0u);
}

} // namespace

namespace {

TEST_F(MenuMPTest, BluetoothStartTakesTheSelectedDifficulty)
{
    const int saved = Profile->GetDifficulty();
    // A menu is pushed so that the start command has something to pop; without it the null state
    // checked below would prove nothing.
    Menus->PushMenu("menu_multiplayerlocal");
    Profile->SetDifficulty(GameSettings::DIFFICULTY_0);
    Profile->SetSelectedDifficulty(GameSettings::DIFFICULTY_2);
    std::uint8_t* bytes = Profile->Multiplayer().Bytes();
    // Both bytes get values other than 0, so that their being cleared by the start can be seen.
    bytes[4] = 7;
    bytes[5] = 9;
    Local.OnMultiplayerFSCommand("MPBTStartGame", "");
    EXPECT_EQ(Profile->GetDifficulty(), GameSettings::DIFFICULTY_2);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(Menus->GetCurrentState(), nullptr) << "every menu popped";
    Profile->SetSelectedDifficulty(GameSettings::DIFFICULTY_0);
    Profile->SetDifficulty(saved);
}

TEST_F(MenuMPTest, KillSignaturePage)
{
    Profile->SetKillSignature(0);
    Local.OnMultiplayerFSCommand("MPrefreshKillSign", "");
    EXPECT_EQ(member("menu_multiplayerSign", "setSign"), "0");
    // Signature 0 is always unlocked and chosen; signature 8 needs 50 kills.
    EXPECT_EQ(frame("menu_multiplayerSign.btn_sign0"), 1);
    EXPECT_EQ(frame("menu_multiplayerSign.btn_sign8"), 2);
    EXPECT_EQ(text("menu_multiplayerSign.btn_sign8.signName.lbl"), "Kills: 50");
}

TEST_F(MenuMPTest, LoadoutPageAndChoices)
{
    // Exactly on the threshold counts as having reached the rank, so this is rank 2: icon frame 1,
    // and entry 2 of the table as the next goal.
    Profile->SetXPWifi(RanksMP::xpForRankWifi[1]);
    Local.OnMultiplayerFSCommand("MPrefreshWeaponSelector", "");
    StringMgr* strings = App->GetStringMgr();
    // The expected amounts go through the same formatter as the page, so the test does not depend
    // on how the language groups digits.
    const std::string xp = strings->formatAmount(RanksMP::xpForRankWifi[1], false, false);
    const std::string next = strings->formatAmount(RanksMP::xpForRankWifi[2], false, false);
    EXPECT_EQ(text("menu_weaponsSelector.PlayerInfos.XP"), "t11" + xp + "/" + next);
    EXPECT_EQ(frame("menu_weaponsSelector.PlayerInfos.icon"), 1);
    const RanksMP::Rank rank = RanksMP::GetUnlockedItemsForXp(RanksMP::xpForRankWifi[1]);
    EXPECT_EQ(text("menu_weaponsSelector.grenade0.number"), std::to_string(rank.fragGrenades));
    EXPECT_EQ(text("menu_weaponsSelector.grenade1.number"), std::to_string(rank.flashGrenades));

    // At the top rank the XP stands alone.
    Profile->SetXPWifi(RanksMP::xpForRankWifi[71]);
    Local.OnMultiplayerFSCommand("MPrefreshWeaponSelector", "");
    EXPECT_EQ(text("menu_weaponsSelector.PlayerInfos.XP"),
              "t11" + std::string(strings->formatAmount(RanksMP::xpForRankWifi[71], false, false)));

    // Skills: "-1" always clears; an id the rank has not unlocked is refused.
    int locked = -1;
    const RanksMP::Rank first = RanksMP::GetUnlockedItemsForRank(1);
    // Picks the lowest skill whose bit is not set for rank 1. The same id can then be accepted at
    // the top rank and refused at the first.
    for (int id = 0; id < SkillsMP::SKILL_COUNT && locked < 0; ++id)
        if (!((first.skills >> id) & 1u))
            locked = id;
    ASSERT_GE(locked, 0);
    char argument[8];
    std::snprintf(argument, sizeof(argument), "%02d", locked);
    Local.OnMultiplayerFSCommand("MPSetSkill", argument);
    EXPECT_EQ(Profile->GetSkill(), locked) << "unlocked at the top rank";
    Profile->SetXPWifi(0);
    // The skill is cleared before the refused attempt; otherwise it would still hold the locked id
    // and the refusal could not be told from an acceptance.
    Local.OnMultiplayerFSCommand("MPSetSkill", "-1");
    EXPECT_EQ(Profile->GetSkill(), -1);
    Local.OnMultiplayerFSCommand("MPSetSkill", argument);
    EXPECT_EQ(Profile->GetSkill(), -1) << "locked at rank 1";
}

TEST_F(MenuMPTest, OnlineRequestsAndTimeOuts)
{
    Local.OnMultiplayerFSCommand("MPPLZP2P", "");
    EXPECT_NE(Online.GetLogin(), nullptr) << "the components are made";
    EXPECT_EQ(Menus->GetCurrentState(), &Login);

    // An unanswered room request turns into error −2 after 25 s.
    static unsigned int now = 100000;
    KS_API_SetTimeSource([]() { return now; });
    enterLobby();
    Online.SetUserName("host");
    Online.m_errorsMuted = false;
    Login.OnMultiplayerFSCommand("MPPLZHost", "");
    EXPECT_TRUE(Online.m_roomRequestPending);
    EXPECT_EQ(Online.GetOnlineSubState(), 8);
    EXPECT_EQ(Profile->Multiplayer().GetWorldId(), WorldSynchronizer::MapIndexToWorldId(0));
    // Two frames belong to the lobby login, so the request to create the room is the third.
    ASSERT_TRUE(LobbyServer.WaitForFrames(3, 5000));
    EXPECT_EQ(LobbyServer.Types().back(), 11) << "the create request";
    // Exactly 25000 is still within the limit and one more is past it, so the comparison is a
    // strict one.
    now += 25000;
    Login.OnMultiplayerFSCommand("MPPLZCheckForError", "");
    EXPECT_EQ(Menus->GetCurrentState(), &Login) << "not yet";
    now += 1;
    Login.OnMultiplayerFSCommand("MPPLZCheckForError", "");
    EXPECT_EQ(Menus->GetCurrentState(), &ErrorBox);
    EXPECT_EQ(text("menu_multiplayererrormessagebox.lbl_message.lbl_error"), "m59");
    KS_API_SetTimeSource(nullptr);

    // The room's owner, as the lobby client tells it, sends its settings only when one changed.
    // The online match link is a client of the match server on every device, the owner's too.
    CountingComms* link = new CountingComms(2);
    // This deletes the first transport, so Comms_ is no longer valid for the rest of the test.
    App->SetComms(link);
    Online.SetOnlineSubState(MerlinManager::SUBSTATE_NONE);
    Local.OnMultiplayerFSCommand("MPLoadSettings", "");
    // The setting does change here, and still nothing is sent: being the room's owner is a
    // condition of its own, which the client does not meet until it is in the room.
    Manager.Globals["_scoreLimit"] = reel::as_value(35);
    Local.OnMultiplayerFSCommand("MPSaveSettings", "");
    EXPECT_EQ(Online.GetOnlineSubState(), MerlinManager::SUBSTATE_NONE) << "not the room's owner yet";
    // The create was answered: the client may send again.
    LobbyServer.Send(tarn::test::LobbyBody::reply(12).intValue(99).frame());
    KestrelMPLobby* client = Online.GetLobbyClient();
    ASSERT_TRUE(kestrel_test::PumpUntil([&] { client->Update(); },
                                        [&] { return client->GetState() == KestrelMPBase::STATE_IN_ROOM; }));
    const std::size_t frames = LobbyServer.FrameCount();
    Online.SetOnlineSubState(MerlinManager::SUBSTATE_NONE);
    // The load fills the table from the settings as they are, so the save right after it writes
    // the same values back and finds nothing to send.
    Local.OnMultiplayerFSCommand("MPLoadSettings", "");
    Local.OnMultiplayerFSCommand("MPSaveSettings", "");
    EXPECT_EQ(Online.GetOnlineSubState(), MerlinManager::SUBSTATE_NONE) << "nothing changed";
    Manager.Globals["_scoreLimit"] = reel::as_value(40);
    Local.OnMultiplayerFSCommand("MPSaveSettings", "");
    // Frames that follow the client's entry into the room may still be on their way, so the
    // request is looked for among everything that came after the count, not as the last frame.
    const auto requested = [&] {
        const std::vector<int> types = LobbyServer.Types();
        return std::find(types.begin() + static_cast<std::ptrdiff_t>(std::min(frames, types.size())), types.end(),
                         33) != types.end();
    };
    // The frame has already been handed to the connection, so there is nothing to update while
    // waiting for the server to record it.
    EXPECT_TRUE(kestrel_test::PumpUntil([] {}, requested)) << "the set-game-parameter request";
    EXPECT_EQ(Online.GetOnlineSubState(), 8);
    // One request, sent by the changed save (the unchanged one went before it on the same
    // connection), carrying the settings as game-parameter text.
    char parameters[128] = {};
    ASSERT_GT(Profile->Multiplayer().WriteToGameParam(parameters), 0);
    const std::vector<std::string> sent = LobbyServer.Frames();
    const std::vector<int> types = LobbyServer.Types();
    std::vector<std::string> requests;
    // Frames and types are copied one after the other and a frame may arrive in between, so the
    // loop stops at the shorter of the two.
    for (std::size_t i = frames; i < types.size() && i < sent.size(); ++i)
        if (types[i] == 33)
            requests.push_back(sent[i]);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find(parameters), std::string::npos) << parameters;
}

TEST_F(MenuMPTest, StartGameAsksTheLobbyClientToStartAndSendsNoLaunch)
{
    // The room owner's launch goes out when the lobby confirms its ready status; the start
    // command only enters the joining sub-state and asks the lobby client to start, which for
    // this client sends nothing.
    enterLobby();
    KestrelMPLobby* client = Online.GetLobbyClient();
    ASSERT_NE(client, nullptr);
    const std::size_t frames = LobbyServer.FrameCount();
    Online.SetOnlineSubState(MerlinManager::SUBSTATE_NONE);
    // The sub-state was set to none just before, so the joining state can only come from this
    // command.
    Login.OnMultiplayerFSCommand("MPPLZStartGame", "");
    EXPECT_EQ(Online.GetOnlineSubState(), MerlinManager::SUBSTATE_JOINING_ROOM);
    EXPECT_NE(client->GetPendingRequest(), KestrelMPLobby::REQUEST_LAUNCH);

    // A request sent afterwards on the same connection marks the end of what the command sent.
    Online.SetUserName("host");
    Login.OnMultiplayerFSCommand("MPPLZHost", "");
    ASSERT_TRUE(LobbyServer.WaitForFrames(frames + 1, 5000));
    const std::vector<int> types = LobbyServer.Types();
    ASSERT_GT(types.size(), frames);
    // Frames on one connection keep their order, so anything the start command had sent would
    // stand at this index, ahead of the create request.
    EXPECT_EQ(types[frames], 11) << "the create request comes first";
    EXPECT_EQ(std::count(types.begin() + static_cast<std::ptrdiff_t>(frames), types.end(), 42), 0)
        << "no launch request";
}

} // namespace

namespace {

TEST(MenuMPFormat, DataFormatsTakeArgumentsAsText)
{
    // Each directive takes the next argument as text, whatever its letter, width or length:
    // "%-08lld!" gives "A!". A doubled percent sign gives one, a single one at the end gives
    // nothing, and a directive without an argument left stays empty. An argument such as "%n" is
    // copied and not read as a format.
    const struct
    {
        const char* format;
        const char* out;
    } cases[] = {
        {"Rank %d", "Rank A"},     {"%s and %s", "A and %n"}, {"%.2f%%", "A%"},
        {"%s %s %s", "A %n "},     {"tail %", "tail "},      {"%-08lld!", "A!"},
    };
    char out[64];
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        menump::FormatArgs(out, sizeof(out), c.format, {"A", "%n"});
        EXPECT_STREQ(out, c.out);
    }
    // A size of 6 leaves room for five characters and the closing zero, so the exclamation mark is
    // lost along with the rest of the argument.
    menump::FormatArgs(out, 6, "%s!", {"abcdefgh"});
    EXPECT_STREQ(out, "abcde") << "cut to the buffer";
    // The buffer still holds "abcde" at this point, so the empty result shows that a null format
    // writes an empty string and does not leave the buffer as it was.
    menump::FormatArgs(out, sizeof(out), nullptr, {});
    EXPECT_STREQ(out, "");
}

} // namespace
