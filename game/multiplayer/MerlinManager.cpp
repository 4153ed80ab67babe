#include "game/multiplayer/MerlinManager.h"

#include <cstdio>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/LittleEndian.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/LobbyManager.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/ui/RenderFX.h"

MerlinManager* MerlinManager::Singleton = nullptr;

namespace {

// Copies at most size − 1 bytes, backing off a UTF-8 character that the cut would split.
void copyCut(char* out, int size, const char* text)
{
    if (!text)
        text = "";
    int length = static_cast<int>(std::strlen(text));
    if (length > size - 1)
        length = RenderFX::CompleteUtf8Length(text, size - 1);
    std::memcpy(out, text, static_cast<std::size_t>(length));
    out[length] = '\0';
}

std::string text(const char* value) { return value ? value : ""; }

std::int32_t readInt(const std::uint8_t* bytes) { return korin::io::le::getS32(bytes); }

} // namespace

bool MerlinManager::LeaderboardRecord::FromBytes(const std::uint8_t* bytes, std::size_t size, LeaderboardRecord& out)
{
    if (!bytes || size < k_storedSize)
    {
        korin::os::Printer::log("MerlinManager: leaderboard record too short", korin::ELL_WARNING);
        return false;
    }
    LeaderboardRecord r;
    r.position = readInt(bytes);
    int n = 0;
    while (n < k_nameSize - 1 && bytes[4 + n])
        ++n;
    std::memcpy(r.name, bytes + 4, static_cast<std::size_t>(n));
    r.name[n] = '\0';
    r.matches = readInt(bytes + 132);
    r.kills = readInt(bytes + 136);
    r.deaths = readInt(bytes + 140);
    r.headshots = readInt(bytes + 144);
    r.efficiency = readInt(bytes + 148);
    r.points = readInt(bytes + 152);
    r.rankVariation = readInt(bytes + 156);
    out = r;
    return true;
}

MerlinManager::MerlinManager() : m_lobbyManager(new LobbyManager()) {}

MerlinManager::~MerlinManager()
{
    delete m_lobbyManager;
    delete m_brimfallLeaderboard;
}

void MerlinManager::SetBrimfallLeaderboard(BrimfallLeaderboard* leaderboard)
{
    if (leaderboard == m_brimfallLeaderboard)
        return;
    delete m_brimfallLeaderboard;
    m_brimfallLeaderboard = leaderboard;
}

void MerlinManager::Update(int) {}

void MerlinManager::SendKeepAlive() {}

void MerlinManager::SetUserName(const char* name) { copyCut(m_userName, k_userNameSize, name); }

void MerlinManager::SetPassword(const char* password) { copyCut(m_password, k_passwordSize, password); }

void MerlinManager::SetUserId(const char* id) { copyCut(m_userId, k_userIdSize, id); }

void MerlinManager::MakeSureConfigIsLoaded()
{
    if (m_configRequested)
        return;
    m_configRequested = true;
    record("config");
}

const char* MerlinManager::ErrorMenuName(int code)
{
    switch (code)
    {
    case 504:
    case 16399:
    case 63:
    case 16398:
    case -996:
        return "menu_multiplayermessagebox";
    default:
        return "menu_multiplayererrormessagebox";
    }
}

void MerlinManager::DisplayError(int code)
{
    if (m_errorsMuted)
        return;
    MenuManager* menus = MenuManager::s_instance;
    MenuBase* menu = menus ? menus->GetMenuByName(ErrorMenuName(code)) : nullptr;
    if (!menu)
        return;
    menus->PushMenu(menu);
    menu->DisplayError(code);
}

void MerlinManager::SendLogin(const char* user, const char* password, const char* userId, const char* language)
{
    (void)password;
    record("login " + text(user) + " " + text(userId) + " " + text(language));
}

void MerlinManager::SendLogout() { record("logout"); }

void MerlinManager::SendRetrievalPassword(const char* user) { record("retrieve password " + text(user)); }

const char* MerlinManager::GetFriendName(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_friends.size()))
        return nullptr;
    return m_friends[static_cast<std::size_t>(index)].c_str();
}

void MerlinManager::SendGetUserFriendsCount() { record("friends count"); }

void MerlinManager::SendGetUserFriends(int start, int count)
{
    record("friends " + std::to_string(start) + " " + std::to_string(count));
}

void MerlinManager::SendAddUserFriend(const char* name, const char* message)
{
    record("add friend " + text(name) + " " + text(message));
}

void MerlinManager::SendOnlineMessage(const char* recipient, int type, const char* subject, const char* body,
                                      int length)
{
    std::string bodyText = body ? std::string(body, length > 0 ? static_cast<std::size_t>(length) : 0) : "";
    record("message " + text(recipient) + " " + std::to_string(type) + " " + text(subject) + " " + bodyText);
}

void MerlinManager::SetLeaderboardAnswer(const std::vector<LeaderboardRecord>& records, const LeaderboardRecord* own)
{
    m_leaderboardReceived = true;
    m_records = records;
    m_hasOwnRecord = own != nullptr;
    if (own)
        m_ownRecord = *own;
}

void MerlinManager::SendRankGet(int board, int count)
{
    m_leaderboardReceived = false;
    m_records.clear();
    record("rank get " + std::to_string(board) + " " + std::to_string(count));
}

void MerlinManager::SendRankGetAroundPlayer(int board, int count)
{
    m_leaderboardReceived = false;
    m_records.clear();
    record("rank around player " + std::to_string(board) + " " + std::to_string(count));
}

void MerlinManager::SendCreateLobby(const char* name, int maximumPlayers, const char* gameParameters,
                                    const char* roomData)
{
    record("create lobby " + text(name) + " " + std::to_string(maximumPlayers) + " " + text(gameParameters) + " " +
           text(roomData));
}

void MerlinManager::SendSetGameParameter(const char* parameters) { record("set game parameter " + text(parameters)); }

void MerlinManager::SendLeaveLobby() { record("leave lobby"); }

void MerlinManager::SendLobbyDisconnect() { record("lobby disconnect"); }

void MerlinManager::SendStartGame() { record("start game"); }
