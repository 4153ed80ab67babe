// Writes the starting inputs of the lobby fuzz targets with the lobby frame writer: a session's
// worth of replies and pushes as a stream, reply and push bodies behind their getter choices,
// and echo replies as ping and raw sockets deliver them (also as UDP datagrams, and as records of
// the probe's loop).

#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/LobbyFrameWriter.h"

int main(int argc, char** argv)
{
    using namespace tarn::test;
    std::vector<std::string> seeds;
    LobbyRoom room;
    room.id = 7;
    room.name = "Alpha";
    room.text = "bob";
    room.players = 2;
    room.parameters = "settings";
    LobbyBody joined = LobbyBody::reply(16).intValue(1);
    LobbyPlayer(joined, "ann", "t", 1, "p");
    const std::vector<std::string> bodies = {
        LobbyBody(2).body(),
        LobbyBody::reply(6).string("x").string("abc").body(),
        LobbyRoomListReply(97, {room, room}).body(),
        joined.body(),
        LobbyBody::reply(12).intValue(99).body(),
        LobbyBody::reply(43).body(),
        LobbyGameServerPush("10.0.0.5", 7891, 7892, 99).body(),
        LobbyBody::reply(57, 16433).body(),
        LobbyBody(76).intValue(4).body(),
        LobbyBody::reply(23)
            .string("r")
            .blob("b")
            .byte(1)
            .byte(2)
            .intValue(3)
            .intValue(4)
            .string("s")
            .byte(5)
            .byte(6)
            .body(),
        LobbyBody(38).string("ann").string("").blob("params").body(),
        LobbyBody::reply(40, 7).string("nope").body(),
        LobbyBody(4).body(),
    };
#if defined(TARN_SEEDS_kestrel_lobby_stream)
    std::string session;
    for (const std::string& body : bodies)
        session += LobbyFrameDeclaring(static_cast<int>(body.size()), body);
    for (char choice : {'\0', '\3', '\5', '\6'})
        seeds.push_back(std::string(1, choice) + session);
    seeds.push_back(std::string(1, '\0') + LobbyBody(2).frame() + LobbyFrameDeclaring(4097, "x"));
    seeds.push_back(std::string(1, '\0') + LobbyBody(2).frame() + LobbyFrameDeclaring(0, ""));
#elif defined(TARN_SEEDS_kestrel_lobby_packet)
    // Markers, type, status, then strings, blobs and sub-packets in turn.
    const std::string ops("\x00\x00\x09\x02\x04\x04\x05\x08\x00\x00\x09\x04\x02\x03\x06\x07", 16);
    for (const std::string& body : bodies)
        seeds.push_back(std::string(1, static_cast<char>(ops.size())) + ops + body);
    seeds.push_back(std::string(1, static_cast<char>(ops.size())) + ops +
                    LobbyBody::raw("").blob(LobbyBody(17).string("ann").body()).body());
#elif defined(TARN_SEEDS_kestrel_ping_reply)
    const std::string numbers("\x07\x00\x05\x00", 4);
    seeds.push_back(std::string(1, '\0') + numbers + IcmpEchoReply(7, 5, 1234));
    seeds.push_back("\x01" + numbers + IcmpEchoReply(7, 5, 1234, true));
    seeds.push_back("\x01" + numbers + IcmpEchoReply(7, 5, 1234, true, 24));
    seeds.push_back("\x01" + numbers + IcmpEchoReply(7, 5, 1234, true, 20, 8));
#elif defined(TARN_SEEDS_kestrel_ping_probe)
    // Records: control (clock steps of 64 ms; 0x40 the request's sequence, 0x80 its send time),
    // length, datagram.
    const auto record = [](int control, const std::string& datagram) {
        return std::string(1, static_cast<char>(control)) + static_cast<char>(datagram.size() & 0xFF) +
               static_cast<char>(datagram.size() >> 8) + datagram;
    };
    const std::string reply = IcmpEchoReply(7, 5, 1234);
    // Answered at once.
    seeds.push_back(record(0xC3, reply));
    // Another sequence number, nothing, the reply time-out and the request again (sent on the
    // next step), then its answer.
    seeds.push_back(record(0x80, reply) + record(0x00, "") + record(0x20, "") + record(0x00, "") + record(0xC1, reply));
    // Larger than the probe's buffer, then a raw socket's reply on a ping socket.
    seeds.push_back(record(0xC0, reply + std::string(400, 'x')) + record(0xC0, IcmpEchoReply(7, 5, 1234, true)));
    // Answered, then the pause to the next request and its answer.
    seeds.push_back(record(0xC0, reply) + record(0x3F, "") + record(0x3F, "") + record(0x00, "") + record(0xC2, reply));
#elif defined(TARN_SEEDS_kestrel_udp_receive)
    // Echo replies as the probe's socket receives them, behind the buffer-size byte, and an empty
    // datagram.
    seeds.push_back(std::string(1, '\x3F') + IcmpEchoReply(7, 5, 1234));
    seeds.push_back(std::string(1, '\x07') + IcmpEchoReply(7, 5, 1234, true));
    seeds.push_back(std::string(1, '\0'));
#endif
    return fuzz::writeSeeds(argc, argv, seeds);
}
