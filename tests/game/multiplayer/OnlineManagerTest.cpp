// The online services manager and the room browser as state holders: credentials cut to their
// fields, requests kept unsent, answers given back as set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/multiplayer/LobbyManager.h"
#include "game/multiplayer/MerlinManager.h"

namespace {

TEST(OnlineManager, CredentialsAreCutToTheirFieldsAtCharacterBoundaries)
{
    MerlinManager online;
    const struct
    {
        std::string in;
        std::string name;
        std::string password;
    } cases[] = {
        {"", "", ""},
        {"short", "short", "short"},
        {std::string(40, 'a'), std::string(31, 'a'), std::string(34, 'a')},
        // "é" is two bytes; the one that would be split at byte 31 (34) is left out whole.
        {std::string(30, 'a') + "\xC3\xA9" + "bcd", std::string(30, 'a'), std::string(30, 'a') + "\xC3\xA9" + "bc"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.in);
        online.SetUserName(c.in.c_str());
        online.SetPassword(c.in.c_str());
        EXPECT_EQ(online.GetUserName(), c.name);
        EXPECT_EQ(online.GetPassword(), c.password);
    }
    online.SetUserName(nullptr);
    EXPECT_STREQ(online.GetUserName(), "");
}

TEST(OnlineManager, RequestsAreKeptAndAnswersStayEmpty)
{
    MerlinManager online;
    EXPECT_EQ(online.GetLobbyClient(), nullptr);
    EXPECT_FALSE(online.HasLeaderboard());
    EXPECT_EQ(online.GetFriendsCount(), 0);
    EXPECT_EQ(online.GetFriendName(0), nullptr);
    online.MakeSureConfigIsLoaded();
    online.MakeSureConfigIsLoaded();
    online.SendLogin("me", "secret", nullptr, "EN");
    online.SendRankGet(0, 10);
    EXPECT_FALSE(online.IsLeaderboardReceived());
    EXPECT_EQ(online.GetUnsentRequests(), (std::vector<std::string>{"config", "login me  EN", "rank get 0 10"}))
        << "the password is not kept in the list";

    LobbyManager& lobby = *online.GetLobbyManager();
    EXPECT_EQ(lobby.GetLobby(0), nullptr);
    lobby.SetRooms({{"a", "", 1}, {"b", "", 2}}, false);
    EXPECT_EQ(lobby.GetLobby(1)->name, "b");
    EXPECT_EQ(lobby.GetLobby(2), nullptr);
    EXPECT_EQ(lobby.GetLobby(-1), nullptr);
    lobby.JoinLobby(nullptr);
    lobby.CancelAutoMatch();
    lobby.AutoMatch(3);
    lobby.CancelAutoMatch();
    EXPECT_EQ(lobby.GetUnsentRequests(), (std::vector<std::string>{"auto match 3", "cancel auto match"}));
}

} // namespace
