// Writes starting inputs for the online fuzz targets: lobby replies and pushes from the lobby
// frame writer behind their reader byte, web and lobby replies to the online services manager,
// leaderboard answers, and profile files.

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

#include "fuzz/game_online_fuzz_common.h"
#include "tools/writers/LobbyFrameWriter.h"

using namespace tarn::test;

namespace
{

// The body behind the type (and the status of a reply), behind the reader byte.
std::string input(int reader, const LobbyBody& body, bool reply)
{
    return std::string(1, static_cast<char>(reader)) + body.body().substr(reply ? 10 : 6);
}

[[maybe_unused]] std::vector<std::string> lobbySeeds()
{
    std::vector<std::string> out;
    LobbyRoom room;
    room.id = 3;
    room.name = "Ann";
    room.players = 1;
    room.parameters = "0|1|10|5|3|1|0|0|1|8";
    LobbyRoom hidden = room;
    hidden.id = 4;
    hidden.parameters = "0|1|10|5|3|1|0|1|1|8";
    out.push_back(input(fuzz::READ_ROOM_PAGE, LobbyRoomListReply(97, {room, hidden, room, room, room}), true));
    out.push_back(input(fuzz::READ_ROOMS_BY_NAME,
                        LobbyBody::reply(54).intValue(1).intValue(3).string("Ann").string("t").byte(0).byte(1), true));
    LobbyBody joined = LobbyBody::reply(16).intValue(2);
    LobbyPlayer(joined, "Ann", "t", 2, "p");
    LobbyPlayer(joined, "Bob", "short-text", 3, "");
    out.push_back(input(fuzz::READ_JOIN, joined, true));
    out.push_back(input(fuzz::READ_REJOIN, joined, true));
    out.push_back(input(fuzz::READ_ROOM_INFO,
                        LobbyBody::reply(60)
                            .string("Ann")
                            .blob("data")
                            .byte(1)
                            .byte(2)
                            .intValue(3)
                            .intValue(4)
                            .string("x")
                            .byte(5)
                            .byte(6),
                        true));
    out.push_back(input(fuzz::READ_CREATE, LobbyBody::reply(12).intValue(99), true));
    out.push_back(input(fuzz::READ_LOGIN, LobbyBody::reply(6).string("x").string("abcdefghij"), true));
    for (int i = 0; i < fuzz::k_pushTypeCount; ++i)
    {
        LobbyBody push(fuzz::k_pushTypes[i]);
        switch (fuzz::k_pushTypes[i])
        {
        case 21:
        case 32:
            push.string("Ann").string("Bob");
            break;
        case 35:
            push.string("0|1|10|5|3|1|0|0|1|8");
            break;
        case 38:
            push.string("Ann").string("p");
            break;
        case 41:
            push.string("Ann").byte(3);
            break;
        case 50:
            push = LobbyGameServerPush("127.0.0.1", 7000, 40000, 99);
            break;
        case 76:
            push.intValue(7);
            break;
        case 80:
            push.string("x");
            break;
        default:
            LobbyPlayer(push, "Cy", "c", 2, "q");
            break;
        }
        out.push_back(input(fuzz::READ_PUSH + i, push, false));
    }
    return out;
}

std::string record(int position, const std::string& name)
{
    return std::to_string(position) + "|" + name + "|1|2|3|4|5|6|7|";
}

[[maybe_unused]] std::vector<std::string> leaderboardSeeds()
{
    return {
        "\x00" + std::string("y|4|me|1|2|3|4|5|600|7|") + record(1, "ann") + record(2, "bob"),
        "\x00" + std::string("y|-1|") + record(1, "ann"),
        "\x00" + std::string("n|") + record(1, "ann") + record(2, "bob"),
        "\x01" + record(1, "me") + record(2, "bob"),
        "\x01" + record(5, "ann") + std::string("6|me|"),
    };
}

[[maybe_unused]] std::vector<std::string> profileSeeds()
{
    const std::string header("_Piazza_Profile_Head_V_0.0.0.1", 31);
    return {
        header + '\x01' + "0123456789abcdef" + "secret" + std::string(10, '\0'),
        header + '\x00' + "Bob" + std::string(13, '\0') + std::string(16, '\0'),
        header + '\x01' + "Bob",
        std::string("_Piazza_Profile_Head_V_0.0.0.2", 31) + '\x01' + std::string(32, 'x'),
    };
}

// Web replies to the online services manager (service, function and payload) and a lobby
// session: its connection, the login, a join that lists the player, and the replies to the
// status, player-parameter and game-parameter requests.
[[maybe_unused]] std::vector<std::string> onlineSeeds()
{
    const auto web = [](int service, bool failure, int function, const std::string& payload)
    { return std::string(1, static_cast<char>(service | (failure ? 8 : 0))) + static_cast<char>(function) + payload; };
    std::vector<std::string> out = {
        // The lobby server's address, for a game (table entry 4) and an invitation (5).
        web(0, false, 4, "203.0.113.7:4500|0|x"),
        web(0, false, 5, "lobby.example:70000"),
        web(0, false, 4, ":4500|"),
        web(0, false, 4, "host:|"),
        web(3, false, 1, "ok"),
        web(4, false, 6, ""),
        // Failures: login with the missing-account code and another, the password reminder,
        // the score upload, the friends service, an unknown function.
        web(0, true, 15, "67|"),
        web(0, true, 15, "2147483647|"),
        web(0, true, 52, "67"),
        web(4, true, 21, "5"),
        web(2, true, 61, "-1|x"),
        web(1, true, 200, "999999999999|"),
    };
    std::string session = LobbyBody(2).frame() + LobbyBody::reply(6).string("x").string("abcdefghij").frame();
    LobbyBody joined = LobbyBody::reply(16).intValue(2);
    LobbyPlayer(joined, "Bob", "t", 2, "p");
    LobbyPlayer(joined, "Ann", "t", 3, "");
    session += joined.frame();
    for (int type : {40, 37, 34, 40})
        session += LobbyBody::reply(type).frame();
    for (char choice : {'\0', '\3', '\4'})
        out.push_back(std::string("\x10") + choice + session);
    out.push_back(std::string("\x10\0") + LobbyBody(2).frame() + LobbyBody::reply(40, 5).string("refused").frame());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
#if defined(TARN_SEEDS_game_lobby_replies)
    return fuzz::writeSeeds(argc, argv, lobbySeeds());
#elif defined(TARN_SEEDS_game_online_replies)
    return fuzz::writeSeeds(argc, argv, onlineSeeds());
#elif defined(TARN_SEEDS_game_leaderboard_reply)
    return fuzz::writeSeeds(argc, argv, leaderboardSeeds());
#else
    return fuzz::writeSeeds(argc, argv, profileSeeds());
#endif
}
