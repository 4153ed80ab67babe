/*
 * Carries the player from the web login to a running online match. Update creates the web
 * components once the configuration is loaded, then drives them and the lobby client, whose
 * results come back through the On... callbacks. A login leads through the country and lobby
 * server requests to a connection, a lobby login and then the room browser. Callbacks publish
 * progress through m_subState and errors through m_errorCode, while m_errorsMuted makes many of
 * them return at once. The manager owns the current room and the player records, and m_localPlayer
 * points into m_players.
 */
#include "game/multiplayer/MerlinManager.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <netdb.h>
#include <strings.h>

#include "game/app/Application.h"
#include "game/app/Diagnostics.h"
#include "base/ReplaceFile.h"
#include "game/app/FileSystemLinux.h"
#include "game/app/GameSettings.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/LobbyManager.h"
#include "game/multiplayer/LobbyPacketText.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuMPHelpers.h"
#include "game/ui/MenuManager.h"
#include "game/ui/MenuFX.h"
#include "game/ui/RenderFX.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"
#include "game/world/Gameplay.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Common/CIPhoneSocket.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSereverConfig.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Message/KestrelMessage.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"

MerlinManager* MerlinManager::Singleton = nullptr;

namespace
{

const char k_defaultEmail[] = "player@example.com";
// Stands until a country reply with text in it replaces it.
const char k_defaultCountry[] = "CN";
// More than inet_ntop needs for IPv4: 15 characters and the terminator.
const int k_addressSize = 128;
// Web results.
const int k_register = 11;
const int k_login = 15;
const int k_scoreUpload = 21;
const int k_retrievePassword = 52;
const int k_country = 53;
const int k_friendsFailure = 61;
const int k_lobbyServer = 107;
const int k_invitationLobbyServer = 108;
// An error code, not a function id like its neighbours: OnRequestFailure compares it with
// errorCode.
const int k_accountMissing = 67;
// Lobby codes.
const int k_errorUnreported = 16385;
const int k_errorKeptInLevel = 16464;
const int k_cannotStart = 16416;

std::string s_profileFolder;

// Copies at most size − 1 bytes, backing off a UTF-8 character that the cut would split.
void copyCut(char* out, int size, const char* text)
{
    if (!text)
        text = "";
    // The scan stops at size bytes, so a longer text gives exactly size and fails the next test.
    // With size 17, a 20-byte name gives 17 and is cut to 16 bytes, or fewer if the cut would fall
    // inside a character.
    int length = static_cast<int>(strnlen(text, static_cast<std::size_t>(size)));
    if (length > size - 1)
        length = RenderFX::CompleteUtf8Length(text, size - 1);
    std::memcpy(out, text, static_cast<std::size_t>(length));
    out[length] = '\0';
}

// Cuts at a plain byte count, unlike copyCut; null becomes an empty text.
void copyBounded(char* out, std::size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

} // namespace

MerlinManager::MerlinManager()
{
    Singleton = this;
    const Application* app = Application::s_instance;
    m_config = new KestrelSereverConfig(app ? app->GetVersionOnline() : "1.0.0");
    // Registered before the request goes out, so a reply finds its observer.
    m_config->RegisterObserver(this);
    int status = 0;
    m_config->SendGetServerConfig(status);
    m_lobbyLoginName[0] = '\0';
    m_subState = SUBSTATE_SETUP;
    LoadProfile();
    copyBounded(m_country, sizeof(m_country), k_defaultCountry);
    copyBounded(m_email, sizeof(m_email), k_defaultEmail);
    m_errorCode = 0;
    // While this is set, DisplayError, OnRequestSuccess and OnRequestFailure return without
    // acting, so a login gets no further than its request.
    m_errorsMuted = true;
    m_errorBoxShown = false;
    m_lobbyManager = new LobbyManager();
    LoadProfile();
    m_loginRequested = false;
    m_roomRequestPending = false;
    ResetMessageTimers();
    CIPhoneSocket::Startup();
}

MerlinManager::~MerlinManager()
{
    // The room is left and the login ended while the clients that send these messages still exist.
    if (m_lobby && m_lobby->mpIsInRoom())
        m_lobby->mpSendLeaveLobby();
    if (m_login && m_login->IsLoggedIn())
        m_login->SendLogout();
    delete m_lobby;
    delete m_login;
    delete m_user;
    delete m_message;
    delete m_friends;
    delete m_leaderboard;
    delete m_config;
    // Goes before m_currentLobby: the browser's destructor makes the manager forget a current room
    // that is still in one of its lists, so that room is not deleted twice.
    delete m_lobbyManager;
    m_lobbyManager = nullptr;
    ClearPlayers();
    for (_LOBBY_INFO* info : m_lobbyInfos)
        delete info;
    m_lobbyInfos.clear();
    delete m_currentLobby;
    CIPhoneSocket::Clearup();
    // Cleared last, because the browser's destructor still reaches the manager through it. The
    // test leaves a newer instance's pointer alone.
    if (Singleton == this)
        Singleton = nullptr;
}

// Runs in stages: the configuration until it is loaded, then login and user, the other web
// components once logged in, and the lobby client once it exists. A later stage relies on objects
// the earlier ones create.
void MerlinManager::Update(int ms)
{
    if (m_config)
        m_config->Update();
    if (KestrelSereverConfig::IsConfigLoaded() && !m_login)
        OnConfigLoaded();
    if (!m_login)
        return;
    m_login->Update();
    if (m_user)
        m_user->Update();
    if (!m_login->IsLoggedIn())
        return;
    if (m_message)
        m_message->Update();
    if (m_leaderboard)
        m_leaderboard->Update();
    if (m_friends)
        m_friends->Update();
    if (!m_lobby)
        return;
    // The browser rests while a join or create request is open and during a room or game, so no
    // list request or time-out comes up then.
    if (!m_roomRequestPending && !m_lobby->mpIsInRoom() && !m_lobby->mpIsInGame())
        m_lobbyManager->Update(ms);
    // Comes last, since it may delete m_lobby.
    UpdateLobby();
}

void MerlinManager::UpdateLobby()
{
    if (!m_lobby)
        return;
    // A disconnect the client reports from inside its update deletes it only once the update
    // is over (OnMPDisconnectSuccess).
    m_inLobbyUpdate = true;
    m_lobby->Update();
    m_inLobbyUpdate = false;
    // The flag is cleared with the deletion, so a client created later is not removed by an old
    // disconnect.
    if (m_deleteLobby)
    {
        m_deleteLobby = false;
        delete m_lobby;
        m_lobby = nullptr;
    }
}

void MerlinManager::SendKeepAlive() {}

void MerlinManager::SetUserName(const char* name) { copyCut(m_userName, k_userNameSize, name); }

void MerlinManager::SetPassword(const char* password) { copyCut(m_password, k_passwordSize, password); }

void MerlinManager::SetOnlineSubState(OnlineSubState state)
{
    // Passing states are not remembered, so m_previousSubState holds the last lasting one: going
    // from ROOM_LIST to JOINING_ROOM to WEB_ERROR leaves ROOM_LIST there.
    if (m_subState != SUBSTATE_NONE && m_subState != SUBSTATE_JOINING_ROOM && m_subState != SUBSTATE_WIFI_UNAVAILABLE &&
        m_subState != SUBSTATE_WEB_ERROR)
        m_previousSubState = m_subState;
    m_subState = state;
}

void MerlinManager::ResetMessageTimers()
{
    for (int& timer : m_messageTimers)
        timer = -1;
}

// The two time-outs LobbyManager reports, 63 and ERROR_AUTO_MATCH_TIMEOUT, share the plain message
// box with three more codes; other codes get the error box.
const char* MerlinManager::ErrorMenuName(int code)
{
    switch (code)
    {
    case 504:
    case 16399:
    case 63:
    case 16398:
    case ERROR_AUTO_MATCH_TIMEOUT:
        return "menu_multiplayermessagebox";
    default:
        return "menu_multiplayererrormessagebox";
    }
}

void MerlinManager::DisplayError(int code)
{
    if (m_errorsMuted)
        return;
    // Tests the stored code rather than the argument: an error stored as unreported is dropped
    // without a box.
    if (m_errorCode == k_errorUnreported)
    {
        m_errorCode = 0;
        return;
    }
    if (m_errorBoxShown && m_errorCode == -1)
        return;
    const Gameplay* play = Gameplay::s_instance;
    // In a level with a HUD, or with a box already up, no new box opens and the stored error is
    // normally dropped. It stays for a host with connected clients and for k_errorKeptInLevel, so
    // that other code can still read it.
    if ((play && play->GetHud()) || m_errorBoxShown)
    {
        const Application* app = Application::s_instance;
        const Comms* comms = app ? app->GetComms() : nullptr;
        const bool hostWithClients = comms && comms->m_isHost && comms->GetConnectedDevicesNo() > 0;
        if (m_errorCode != k_errorKeptInLevel && !hostWithClients)
            m_errorCode = 0;
        return;
    }
    MenuManager* menus = MenuManager::s_instance;
    MenuBase* menu = menus ? menus->GetMenuByName(ErrorMenuName(code)) : nullptr;
    if (menu)
    {
        menus->PushMenu(menu);
        // The menu is pushed first and then told the code to show.
        menu->DisplayError(code);
    }
    m_errorBoxShown = true;
    // The error counts as handled once it was shown; callers pass the code by value, so clearing
    // it here does not affect them.
    m_errorCode = 0;
}

// ---- profile

void MerlinManager::SetProfileFolder(const char* folder) { s_profileFolder = folder ? folder : ""; }

// The folder set by SetProfileFolder wins, then the file system's save path, then "data".
std::string MerlinManager::ProfilePath()
{
    std::string folder = s_profileFolder;
    if (folder.empty())
    {
        const Application* app = Application::s_instance;
        FileSystemLinux* files = app ? app->GetFileSystem() : nullptr;
        folder = files ? files->getSaveFilesPath() : "data";
    }
    return folder + "/" + k_profileFile;
}

bool MerlinManager::LoadProfile()
{
    // Cleared before the file is opened, so a missing or foreign file leaves empty texts and no
    // automatic login instead of old values.
    m_userName[0] = '\0';
    m_password[0] = '\0';
    m_autoLogin = false;
    const std::string path = ProfilePath();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
    {
        appDebugLog("LoadProfile(), File %s not found \n", path.c_str());
        return false;
    }
    unsigned char bytes[k_profileSize + 1] = {};
    const std::size_t size = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    // A file holding no more than the header has no fields to read and is refused like one with a
    // different header.
    if (size <= static_cast<std::size_t>(k_profileHeaderSize) ||
        std::memcmp(bytes, k_profileHeader, k_profileHeaderSize) != 0)
        return false;
    // A short file reads as zeros past its end; the fields become terminated texts.
    m_autoLogin = bytes[31] != 0;
    // The name takes bytes 32 to 47 and the password 48 to 63. A 16-character field has no
    // terminator in the file, so index 16 is set by hand.
    std::memcpy(m_userName, bytes + 32, 16);
    m_userName[16] = '\0';
    std::memcpy(m_password, bytes + 48, 16);
    m_password[16] = '\0';
    return true;
}

bool MerlinManager::SaveProfile()
{
    unsigned char bytes[k_profileSize] = {};
    // LoadProfile refuses a file that does not start with this header.
    std::memcpy(bytes, k_profileHeader, k_profileHeaderSize);
    bytes[31] = m_autoLogin ? 1 : 0;
    std::memcpy(bytes + 32, m_userName, strnlen(m_userName, 16));
    // Without automatic login the password bytes stay zero, so the next LoadProfile gives an empty
    // password.
    if (m_autoLogin)
        std::memcpy(bytes + 48, m_password, strnlen(m_password, 16));
    // Written beside the old profile and renamed over it only once written whole, so a cut
    // write or a full disk keeps the old one.
    const std::string path = ProfilePath();
    if (!ReplaceFileWhole(path.c_str(), bytes, sizeof(bytes), nullptr, 0))
    {
        appLog("SaveProfile(), Error creating file %s \n", path.c_str());
        return false;
    }
    return true;
}

// ---- configuration and versions

void MerlinManager::MakeSureConfigIsLoaded()
{
    // m_login set means the components were already made.
    if (m_login)
        return;
    // Uses the locally stored configuration when the server's has not arrived, so the components
    // can be created at once.
    if (!KestrelSereverConfig::IsConfigLoaded() && m_config)
        m_config->loadConfigFromLocal();
    OnConfigLoaded();
}

// Creates just the components still missing and registers the manager with them. Afterwards
// m_login is set, which keeps Update and MakeSureConfigIsLoaded from coming here again.
void MerlinManager::OnConfigLoaded()
{
    if (!m_user)
        m_user = new KestrelUser();
    if (!m_login)
        m_login = new KestrelLogin();
    if (!m_friends)
        m_friends = new KestrelUserFriend();
    if (!m_message)
        m_message = new KestrelMessage();
    if (!m_leaderboard)
        m_leaderboard = CreateLeaderboard();
    KestrelObserver* observer = this;
    m_user->RegisterObserver(observer);
    m_login->RegisterObserver(observer);
    m_friends->RegisterObserver(observer);
    m_message->RegisterObserver(observer);
    m_leaderboard->RegisterObserver(observer);
    SetOnlineSubState(SUBSTATE_SETUP);
}

BrimfallLeaderboard* MerlinManager::CreateLeaderboard() { return new BrimfallLeaderboard(); }

// Both versions are turned into numbers first: 1.2.3 gives 66051 and 1.3.0 gives 66304, so a game
// at 1.2.3 fails a minimum of 1.3.0.
bool MerlinManager::IsVersionUpToDate() const
{
    const int version = VersionStrToNumber(KestrelSereverConfig::GetGameVersion());
    const int minimum = VersionStrToNumber(KestrelSereverConfig::GetGameMinVersion());
    // A version that cannot be weighed cannot be shown to be recent enough.
    if (version < 0 || minimum < 0)
        return false;
    return version >= minimum;
}

int MerlinManager::VersionStrToNumber(const char* version)
{
    // A missing version counts as 0, the lowest number, and not as the -1 of one that does not
    // fit.
    if (!version)
        return 0;
    // The first three parts weigh 65536, 256 and 1, so 1.2.3 is 65536 + 512 + 3 = 66051. The
    // fourth is read but adds nothing. Parts above 255 run into the next higher one: 1.256 equals
    // 2.0.
    static const std::int64_t k_weights[] = {65536, 256, 1, 0};
    // Past this a part cannot fit whatever its weight; more digits only keep it there.
    const std::int64_t k_partLimit = std::numeric_limits<int>::max();
    char text[16];
    copyBounded(text, sizeof(text), version);
    std::int64_t number = 0;
    int part = 0;
    const char* p = text;
    while (part < 4)
    {
        std::int64_t value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // The value stops growing soon after passing the limit, so its product with 65536
            // still fits in 64 bits however many digits follow.
            if (value <= k_partLimit)
                value = value * 10 + (*p - '0');
            ++p;
        }
        number += value * k_weights[part];
        // 32767.255.255 is exactly the largest int, while 32768 alone gives 2147483648 and is
        // refused. The fourth part is exempt from the part limit because its weight is 0.
        if ((k_weights[part] != 0 && value > k_partLimit) || number > k_partLimit)
        {
            appDebugLog("[MerlinManager] version \"%s\": part %d does not fit\n", text, part + 1);
            return -1;
        }
        // Reading ends at the first character that is neither digit nor dot, so 1.2.3-beta counts
        // as 1.2.3.
        if (*p != '.')
            break;
        ++p;
        ++part;
    }
    return static_cast<int>(number);
}

// Takes over a buffer made with new[] and frees it. The caller gets back a new buffer with the
// dotted address, to free with delete[], or null when the look-up fails.
void MerlinManager::TransToIp(char*& name)
{
    // The look-up has to come before the delete, since it reads the name.
    hostent* host = name ? CIPhoneSocket::GetHostIP(name) : nullptr;
    delete[] name;
    name = nullptr;
    // inet_ntop with AF_INET reads four bytes, so an address of another length is refused.
    if (!host || host->h_length != 4 || !host->h_addr_list || !host->h_addr_list[0])
        return;
    name = new char[k_addressSize];
    if (!inet_ntop(AF_INET, host->h_addr_list[0], name, k_addressSize))
    {
        delete[] name;
        name = nullptr;
    }
}

// ---- current room and players

void MerlinManager::SetCurrentLobby(_LOBBY* room)
{
    // The manager owns its room, so setting the same one again would delete it and keep the dead
    // pointer. Passing null frees the current room.
    if (room == m_currentLobby)
        return;
    delete m_currentLobby;
    m_currentLobby = room;
}

void MerlinManager::ClearPlayers()
{
    for (_PLAYER* player : m_players)
        delete player;
    m_players.clear();
    // Points into the list just emptied, so it has to go with it.
    m_localPlayer = nullptr;
}

// Rebuilds the list with the local player as its single entry, in status 2 and with parameters
// "0".
void MerlinManager::AddLocalPlayer()
{
    ClearPlayers();
    // The strings are made with the record rather than assigned into it: gcc 12 takes an
    // assignment's inlined copy for an overlapping one (-Wrestrict), a known false positive of
    // that compiler.
    auto* local = new _PLAYER{std::string(m_userName, strnlen(m_userName, sizeof(m_userName))), m_shortText, 2, "0"};
    m_players.push_back(local);
    m_localPlayer = local;
}

namespace
{

// One player record: name, short text (7 characters kept), status and parameter text.
bool readPlayer(DataPacket* packet, MerlinManager::_PLAYER& player)
{
    // Texts read as empty when they fail, so the status byte is what reveals a record cut short.
    ReadLobbyText(packet, player.name);
    ReadLobbyText(packet, player.shortText);
    if (!packet->getByte(player.status))
        return false;
    ReadLobbyText(packet, player.parameters);
    if (player.shortText.size() > 7)
        player.shortText.resize(7);
    return true;
}

} // namespace

void MerlinManager::ReadPlayers(DataPacket* packet, bool ignoreCase)
{
    // Replaces the whole list. If the packet ends early, the players read completely before that
    // stay, and m_localPlayer remains null when the player's own name was not among them.
    ClearPlayers();
    int count = 0;
    if (!packet || !packet->getInt(count))
        return;
    for (int i = 0; i < count; ++i)
    {
        auto* player = new _PLAYER();
        if (!readPlayer(packet, *player))
        {
            delete player;
            break;
        }
        m_players.push_back(player);
        // A join matches the name without regard to case, a rejoin exactly.
        const bool own = ignoreCase ? strcasecmp(player->name.c_str(), m_userName) == 0
                                    : std::strcmp(player->name.c_str(), m_userName) == 0;
        if (own)
            m_localPlayer = player;
    }
}

// ---- web services

void MerlinManager::OnRequestSuccess(int functionId, const char* reply, int length)
{
    if (m_errorsMuted)
        return;
    switch (functionId)
    {
    case 0:
    case 12:
        SetOnlineSubState(SUBSTATE_LEADERBOARD_DONE);
        break;
    case 13:
        SetOnlineSubState(SUBSTATE_LEADERBOARD_DONE_2);
        break;
    case k_register:
        SetOnlineSubState(SUBSTATE_NONE);
        // A new account is logged in straight away with the name and password it was registered
        // with.
        if (m_login)
            m_login->SendLogin(m_userName, m_password, nullptr, 1, nullptr, "EN", true);
        break;
    case k_login:
    {
        if (!m_login)
            break;
        // Kept for the lobby login, which OnMPEstablishConnectionSuccess sends later with this
        // name and number.
        copyBounded(m_lobbyLoginName, sizeof(m_lobbyLoginName), m_login->GetUID());
        m_lobbyLoginNumber = static_cast<int>(m_login->GetQGI());
        KestrelComponent* const components[] = {m_user, m_leaderboard, m_message, m_friends};
        // The other web components need the user id from the login before they send requests of
        // their own.
        for (KestrelComponent* component : components)
            if (component)
                component->SetUID(m_login->GetUID());
        // The country reply carries the login on: its case saves the profile and asks for the
        // lobby server.
        if (m_user)
            m_user->sendGetCountry(m_login->GetUID(), m_userName, false);
        if (m_friends)
        {
            m_friends->sendGetUserFriendsCount();
            m_friends->sendGetUserFriends(0, 0);
        }
        SetOnlineSubState(SUBSTATE_JOINING_ROOM);
        break;
    }
    case k_retrievePassword:
    {
        MenuManager* menus = MenuManager::s_instance;
        // Opened directly, as this is a success and must not pass through the error state that
        // DisplayError works on.
        if (MenuBase* box = menus ? menus->GetMenuByName("menu_multiplayererrormessagebox") : nullptr)
        {
            menus->PushMenu(box);
            box->DisplayError(k_retrievePassword);
        }
        // Later callbacks are ignored until someone lifts the mute.
        m_errorsMuted = true;
        break;
    }
    case k_country:
        // An empty reply keeps the country already held.
        if (m_user && m_user->getCountry() && m_user->getCountry()[0])
            copyBounded(m_country, sizeof(m_country), m_user->getCountry());
        SaveProfile();
        if (m_login)
            m_login->SendGetLobbyServer();
        break;
    case k_lobbyServer:
    case k_invitationLobbyServer:
    {
        // The reply is taken by its length instead of relying on a terminator; null or a length of
        // 0 or less gives an empty address.
        const std::string address(reply ? reply : "", reply && length > 0 ? static_cast<std::size_t>(length) : 0);
        m_lobbyAddress = "socket://" + address;
        // A client from an earlier login or invitation goes before the new one is made; the
        // manager holds one at a time.
        delete m_lobby;
        m_lobby = new KestrelMPLobby(this, m_lobbyAddress.c_str());
        if (m_friends && m_login)
            m_friends->SetUID(m_login->GetUID());
        m_lobby->SetName(m_userName);
        // The login continues in OnMPEstablishConnectionSuccess once the connection stands.
        m_lobby->mpSendEstablishConnection();
        SetOnlineSubState(SUBSTATE_JOINING_ROOM);
        break;
    }
    case 8888:
        SetOnlineSubState(SUBSTATE_WEB_DONE);
        break;
    default:
        break;
    }
}

void MerlinManager::LogRequestFailure(int functionId, int code)
{
    appLog("[GameStateMultiplayer] OnRequestFailure: func_id: %d errorid: %d\n", functionId, code);
}

void MerlinManager::OnRequestFailure(int functionId, int errorCode)
{
    if (m_errorsMuted)
        return;
    switch (functionId)
    {
    case 1:
        break;
    case k_login:
        SetOnlineSubState(SUBSTATE_WEB_ERROR);
        m_errorCode = errorCode;
        // A missing account is shown at once and not logged as a request failure.
        if (errorCode == k_accountMissing)
        {
            DisplayError(errorCode);
            return;
        }
        LogRequestFailure(functionId, errorCode);
        break;
    case k_retrievePassword:
        if (errorCode == k_accountMissing)
        {
            m_errorCode = errorCode;
            LogRequestFailure(functionId, errorCode);
            // Shown before the mute is set, because DisplayError does nothing while muted.
            DisplayError(ERROR_ACCOUNT_NOT_EXIST);
            m_errorCode = 0;
            m_errorsMuted = true;
            return;
        }
        [[fallthrough]];
    case k_scoreUpload:
        // A failed score upload is passed to the world synchronizer and stores no error code of
        // its own.
        if (WorldSynchronizer* sync = Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr)
            sync->ScoreUploadFailure();
        break;
    case k_friendsFailure:
        SetOnlineSubState(SUBSTATE_WEB_ERROR);
        m_errorCode = errorCode;
        LogRequestFailure(functionId, errorCode);
        break;
    default:
        SetOnlineSubState(SUBSTATE_WEB_ERROR);
        m_errorCode = errorCode;
        appLog("[MerlinManager] OnRequestFailure: %d, func_id: %d\n, Name: %s", errorCode, functionId, m_userName);
        break;
    }
    // Cases that store no code show nothing here unless an earlier error is still held.
    if (m_errorCode != 0)
        DisplayError(m_errorCode);
}

void MerlinManager::OnRequestTimeout(int functionId)
{
    if (m_errorsMuted)
        return;
    // A time-out changes the state alone: it stores no code and opens no box.
    SetOnlineSubState(SUBSTATE_WEB_ERROR);
    appLog("[MerlinManager] OnRequestTimeout: Function: %d - Error: %d\n", functionId, m_errorCode);
}

void MerlinManager::OnNetworkError()
{
    // Without m_login no online session has begun, so there is nothing to report as lost.
    if (m_errorsMuted || !m_login)
        return;
    SetOnlineSubState(SUBSTATE_WEB_ERROR);
    m_errorCode = ERROR_LOST_CONNECTION;
    appLog("[MerlinManager] OnUserNetworkError: %d\n", m_errorCode);
    DisplayError(ERROR_LOST_CONNECTION);
}

void MerlinManager::OnDownloadError(int) {}

// ---- lobby

void MerlinManager::OnMPNetworkError(int code)
{
    if (m_errorsMuted)
        return;
    m_errorCode = code;
    appLog("[MerlinManager] OnMPNetworkError: %d\n", code);
    // When the player is not settled in a lasting state, the connection is given up; otherwise the
    // client reconnects, and a successful connection logs in to the lobby again.
    if (m_subState == SUBSTATE_NONE || m_subState == SUBSTATE_JOINING_ROOM || m_subState == SUBSTATE_WIFI_UNAVAILABLE ||
        m_subState == SUBSTATE_WEB_ERROR)
        SetOnlineSubState(SUBSTATE_WIFI_UNAVAILABLE);
    else if (m_lobby)
        // During room play the client reconnects (it is back in state 0 after the error).
        m_lobby->mpSendEstablishConnection();
    DisplayError(code);
}

void MerlinManager::OnMPFunctionError(char* message, int code)
{
    if (m_errorsMuted)
        return;
    SetOnlineSubState(SUBSTATE_WIFI_UNAVAILABLE);
    // Tells a null message from an empty one, since m_errorText is empty for both.
    m_hasErrorText = message != nullptr;
    m_errorText = message ? message : "";
    m_errorCode = code;
    appLog("[MerlinManager] OnMPFunctionError: %d\n", code);
    DisplayError(code);
}

void MerlinManager::OnMPEstablishConnectionSuccess()
{
    if (m_errorsMuted || !m_lobby)
        return;
    // Relies on the web login having stored the name and number.
    m_lobby->mpSendLobbyLogin(m_lobbyLoginNumber, m_lobbyLoginName, static_cast<int>(std::strlen(m_lobbyLoginName)), 0);
    SetOnlineSubState(SUBSTATE_JOINING_ROOM);
}

void MerlinManager::OnMPLoginSuccess(DataPacket* packet)
{
    if (m_errorsMuted)
        return;
    LobbyLoginDone(packet);
}

void MerlinManager::LobbyLoginDone(DataPacket* packet)
{
    std::string unused;
    std::string shortText;
    ReadLobbyText(packet, unused);
    ReadLobbyText(packet, shortText);
    copyBounded(m_shortText, sizeof(m_shortText), shortText.c_str());
    // The login is no longer wanted, so the connection is closed; OnMPDisconnectSuccess then ends
    // the web login as well.
    if (!m_loginRequested)
    {
        if (m_lobby)
            m_lobby->mpSendDisconnect();
        return;
    }
    MenuManager* menus = MenuManager::s_instance;
    if (MenuBase* login = menus ? menus->GetMenuByName("menu_multiplayeronlinelogin") : nullptr)
    {
        // The login menu's movie receives 1 for an ordinary login, 2 for an automatic start as
        // guest and 3 for an automatic start as host.
        int status = 1;
        if (Application::s_autoStartGame && Application::s_autoStartGameHost)
        {
            status = 3;
            if (m_message)
            {
                char body[512];
                menump::FormatArgs(body, sizeof(body), menump::Message(324), {m_userName, m_userName});
                m_message->SendOnlineMessage(Application::s_roomName ? Application::s_roomName : "", 8,
                                             menump::Message(180), body, static_cast<int>(std::strlen(body)), false);
            }
            // The automatic start is used up here, so a later login counts as an ordinary one.
            // Without an application object the flags are cleared by hand.
            if (Application* app = Application::s_instance)
                app->StopAutoStartGame();
            else
                Application::s_autoStartGame = Application::s_autoStartGameHost = false;
        }
        else if (Application::s_autoStartGame)
        {
            status = 2;
            if (Application* app = Application::s_instance)
                app->StopAutoStartGame();
            else
                Application::s_autoStartGame = false;
        }
        if (reel::character* clip = login->GetClip())
            clip->set_member(reel::zu_stringi("connectionStatus"), reel::as_value(static_cast<double>(status)));
        m_connectionStatus = status;
    }
    SetOnlineSubState(SUBSTATE_NONE);
    if (m_leaderboard)
        m_leaderboard->customSendRankGet(0, 0);
}

void MerlinManager::OnMPDisconnectSuccess()
{
    // The client is inside its own update when it reports this: it goes once the update is over.
    if (m_inLobbyUpdate)
        m_deleteLobby = true;
    else
    {
        delete m_lobby;
        m_lobby = nullptr;
    }
    // The web login ends together with the lobby connection.
    if (m_login && m_login->IsLoggedIn())
        m_login->SendLogout();
}

void MerlinManager::OnMPCreateSessionSuccess(DataPacket* packet)
{
    if (m_errorsMuted)
        return;
    appDebugLog("Create lobby Success\n");
    AddLocalPlayer();
    // A room goes by its owner's name; PlayerLeft compares this text with the owner named by the
    // server.
    copyBounded(m_roomName, sizeof(m_roomName), m_userName);
    int id = 0;
    // MatchServerPush checks the match server's room id against this one.
    if (packet && packet->getInt(id))
        m_currentRoomId = id;
    if (m_lobby)
        m_lobby->mpSendSetPlayerStatus(3);
    SetOnlineSubState(SUBSTATE_IN_ROOM);
}

void MerlinManager::OnMPJoinSessionSuccess(DataPacket* packet)
{
    if (m_errorsMuted)
        return;
    appDebugLog("Join lobby Success\n");
    ReadPlayers(packet, true);
    // m_currentLobby was set by LobbyManager::JoinLobby when the request went out, and supplies
    // the id and name that this code does not take from the reply.
    if (!m_players.empty() && m_currentLobby)
    {
        m_currentRoomId = m_currentLobby->id;
        copyBounded(m_roomName, sizeof(m_roomName), m_currentLobby->name.c_str());
    }
    if (m_lobby)
        m_lobby->mpSendSetPlayerStatus(3);
    SetOnlineSubState(SUBSTATE_IN_ROOM);
    // The player gave up while the join was on its way.
    if (!m_roomRequestPending && m_lobby)
        m_lobby->mpSendLeaveLobby();
}

void MerlinManager::OnMPRejoinLobbySuccess(DataPacket* packet, bool inRoom)
{
    if (m_errorsMuted)
        return;
    // A room list that arrives late is then ignored, as the browser drops replies while inactive.
    m_lobbyManager->Activate(false);
    ReadPlayers(packet, false);
    if (inRoom)
        SetOnlineSubState(SUBSTATE_IN_ROOM);
}

void MerlinManager::OnMPListSessionSuccess(DataPacket* packet)
{
    if (m_errorsMuted)
        return;
    m_lobbyManager->OnMPListSessionSuccess(packet);
    SetOnlineSubState(SUBSTATE_ROOM_LIST);
}

// Shares the list path; LobbyManager tells the two replies apart by its request type.
void MerlinManager::OnMPGetLobbyForName(DataPacket* packet) { OnMPListSessionSuccess(packet); }

void MerlinManager::OnMPGetLobbyForFriend(DataPacket*)
{
    if (!m_errorsMuted)
        SetOnlineSubState(SUBSTATE_ROOM_LIST);
}

void MerlinManager::OnMPLeaveSessionSuccess()
{
    // Not subject to m_errorsMuted, so leaving is recorded even while other callbacks are muted.
    SetOnlineSubState(SUBSTATE_OUT_OF_ROOM);
    appDebugLog("Leave lobby Success");
}

void MerlinManager::OnMPKickOutPlayerSuccess() { SetOnlineSubState(SUBSTATE_IN_ROOM); }

void MerlinManager::OnMPSetParamSuccess(int type)
{
    if (type == 37)
    {
        for (_PLAYER* player : m_players)
            if (player->name == m_userName)
                player->parameters.clear();
    }
    else if (type == 40 && m_localPlayer)
    {
        // Type 40 flips the local player between status 2 and 3. On reaching 3 the room's master
        // launches the game, while going back to 2 launches nothing.
        if (m_localPlayer->status == 2)
        {
            m_localPlayer->status = 3;
            if (m_lobby && m_lobby->mpIsMaster())
                m_lobby->mpSendLaunchLobbyGame();
        }
        else if (m_localPlayer->status == 3)
            m_localPlayer->status = 2;
    }
}

void MerlinManager::OnMPStartGameSuccess(DataPacket*)
{
    if (m_errorsMuted)
        return;
    appDebugLog("Launch lobby Success");
    SetOnlineSubState(SUBSTATE_GAME_LAUNCHED);
}

void MerlinManager::OnMPStartGameFailed(int code)
{
    // Other failure codes leave the state unchanged.
    if (!m_errorsMuted && code == k_cannotStart)
        SetOnlineSubState(SUBSTATE_CANNOT_START);
}

void MerlinManager::OnMPGetLobbyInfo(DataPacket* packet)
{
    if (m_errorsMuted || !packet)
        return;
    auto* info = new _LOBBY_INFO();
    // The reads follow the packet's field order, because each one moves its cursor. The manager
    // keeps the record and frees it in its destructor.
    ReadLobbyText(packet, info->name);
    ReadLobbyBlob(packet, info->data);
    packet->getByte(info->bytes[0]);
    packet->getByte(info->bytes[1]);
    packet->getInt(info->values[0]);
    packet->getInt(info->values[1]);
    ReadLobbyText(packet, info->text);
    packet->getByte(info->moreBytes[0]);
    packet->getByte(info->moreBytes[1]);
    m_lobbyInfos.push_back(info);
    SetOnlineSubState(SUBSTATE_ROOM_INFO);
}

void MerlinManager::OnMPAutoMatchRequeset(int status)
{
    if (!m_errorsMuted && (status == 0 || status == KestrelMPLobby::kAutoMatchJoined))
        SetOnlineSubState(SUBSTATE_NONE);
}

void MerlinManager::OnMPAutoMatchRequesetCancel()
{
    if (!m_errorsMuted)
        SetOnlineSubState(SUBSTATE_OUT_OF_ROOM);
}

void MerlinManager::PlayerLeft(DataPacket* packet)
{
    std::string master;
    ReadLobbyText(packet, master);
    // The packet names the room's owner before the leaving player. If the owner changed, the room
    // takes the new name: when owner A leaves and the push names B, m_roomName becomes B, and B's
    // own client also becomes master.
    if (strcasecmp(master.c_str(), m_roomName) != 0)
    {
        copyBounded(m_roomName, sizeof(m_roomName), master.c_str());
        if (m_lobby && !m_lobby->mpIsMaster() && strcasecmp(master.c_str(), m_userName) == 0)
        {
            m_lobby->SetMaster(true);
            const Gameplay* play = Gameplay::s_instance;
            MenuManager* menus = MenuManager::s_instance;
            MenuFX* fx = menus ? menus->GetMenuFX() : nullptr;
            MenuFX::State* current = fx ? fx->GetCurrentState() : nullptr;
            // An open statistics menu replays its "show" animation after the change of master,
            // unless the game refreshes those statistics itself.
            if (!(play && play->ShouldRefreshMultiplayerInGameStats()) && current &&
                std::strcmp(current->name, "menu_stats") == 0)
                fx->PlayAnim(current->clip.get_ptr(), "show");
        }
        if (Hud* hud = Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr)
            hud->ShowHostMessage();
    }
    std::string leaving;
    ReadLobbyText(packet, leaving);
    // The push concerns this player, so the whole list goes and the client returns to the lobby
    // state.
    if (leaving == m_userName)
    {
        ClearPlayers();
        SetOnlineSubState(SUBSTATE_OUT_OF_ROOM);
        if (m_lobby)
            m_lobby->SetState(KestrelMPBase::STATE_IN_LOBBY);
        return;
    }
    if (m_players.empty())
    {
        appLog("OnMPProcessPushMessages: error get list failed push leave\n");
        return;
    }
    for (auto it = m_players.begin(); it != m_players.end(); ++it)
        if ((*it)->name == leaving)
        {
            // Cleared before the record is deleted, so it does not point to freed memory.
            if (*it == m_localPlayer)
                m_localPlayer = nullptr;
            delete *it;
            m_players.erase(it);
            // The erase made the iterator invalid, so the loop ends here.
            return;
        }
}

void MerlinManager::MatchServerPush(DataPacket* packet)
{
    // Accepted just after a launch. The next line leaves that state, so a repeated push does not
    // start a second connection.
    if (m_subState != SUBSTATE_GAME_LAUNCHED)
        return;
    SetOnlineSubState(SUBSTATE_MATCH_SERVER);
    std::string host;
    ReadLobbyText(packet, host);
    // Made with new[] because TransToIp frees the buffer with delete[] and puts another in its
    // place.
    char* address = new char[host.size() + 1];
    std::memcpy(address, host.c_str(), host.size() + 1);
    TransToIp(address);
    if (!address)
    {
        appLog("GET SERVER IP FAILED\n");
        return;
    }
    // Ports are unsigned 16-bit values on the wire.
    short tcp = 0;
    short udp = 0;
    packet->getShort(tcp);
    packet->getShort(udp);
    // getShort gives a signed value: port 40000 arrives as -25536, and the cast restores it.
    const unsigned short tcpPort = static_cast<unsigned short>(tcp);
    const unsigned short udpPort = static_cast<unsigned short>(udp);
    appDebugLog("tcp_port = %d\n", tcpPort);
    appDebugLog("udp_port = %d\n", udpPort);
    int room = 0;
    packet->getInt(room);
    // A push for a different room must not connect this player; the address is freed on this way
    // out too.
    if (room != m_currentRoomId)
    {
        appDebugLog("Wrong lobby\n");
        delete[] address;
        return;
    }
    // The connection uses the UDP port; the TCP port is just logged.
    if (Application* app = Application::s_instance)
        app->StartNetCommunication(NetworkCst::CONNECTION_ONLINE, false, address, udpPort);
    delete[] address;
}

void MerlinManager::OnMPProcessPushMessages(DataPacket* packet, int type)
{
    if (!packet)
        return;
    switch (type)
    {
    case 17:
    case 18:
    {
        auto* player = new _PLAYER();
        // A record cut short is discarded rather than added half filled.
        if (readPlayer(packet, *player))
            m_players.push_back(player);
        else
            delete player;
        break;
    }
    case 21:
    case 32:
        PlayerLeft(packet);
        break;
    case 35:
    {
        std::string text;
        ReadLobbyText(packet, text);
        std::snprintf(m_notice, sizeof(m_notice), "change Game Param to %s", text.c_str());
        break;
    }
    case 38:
    {
        // Name, a text the game does not use, then the new parameter text as a blob.
        std::string name;
        std::string unused;
        std::string text;
        ReadLobbyText(packet, name);
        ReadLobbyText(packet, unused);
        // A push cut before its text changes nothing.
        if (!ReadLobbyBlob(packet, text))
            break;
        for (_PLAYER* player : m_players)
            if (player->name == name)
                player->parameters = text;
        break;
    }
    case 41:
    {
        // Name, a text the game does not use, then the status byte.
        std::string name;
        std::string unused;
        ReadLobbyText(packet, name);
        ReadLobbyText(packet, unused);
        // Without a player list there is nobody to update, so the status is left unread.
        if (m_players.empty())
        {
            appLog("OnMPProcessPushMessages: error get list failed\n");
            break;
        }
        unsigned char status = 0;
        if (!packet->getByte(status))
        {
            appLog("OnMPProcessPushMessages: error get status failed\n");
            break;
        }
        for (_PLAYER* player : m_players)
            if (player->name == name)
            {
                player->status = status;
                break;
            }
        break;
    }
    case 44:
        // Opens the way for push 50, which MatchServerPush accepts in this state.
        SetOnlineSubState(SUBSTATE_GAME_LAUNCHED);
        break;
    case 47:
    {
        _PLAYER update;
        if (!readPlayer(packet, update))
            break;
        // A known player is overwritten in place, not replaced by a new record, so m_localPlayer
        // stays valid if it points there. An unknown name is added below.
        for (_PLAYER* player : m_players)
            if (player->name == update.name)
            {
                *player = update;
                return;
            }
        m_players.push_back(new _PLAYER(update));
        break;
    }
    case 50:
        MatchServerPush(packet);
        break;
    case 76:
    {
        int id = 0;
        if (packet->getInt(id))
            m_currentRoomId = id;
        // The list shrinks to the local player, like after creating a room.
        AddLocalPlayer();
        break;
    }
    case 80:
    {
        std::string unused;
        ReadLobbyText(packet, unused);
        // Reported as k_errorKeptInLevel, the code DisplayError leaves stored when a level's HUD
        // keeps it from opening a box.
        OnMPFunctionError(m_lobby ? const_cast<char*>(m_lobby->getErrMsg()) : nullptr, k_errorKeptInLevel);
        break;
    }
    default:
        break;
    }
}
