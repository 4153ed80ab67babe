#pragma once
// What the online library fixes of the servers it talks to. The web-service server answers HTTP
// on port 80; its service directory comes from one fixed endpoint, and every other service from
// the directory's "MerlinURL". The lobby server's address comes from the login service or from
// "oconf.bar" ("MerlinMPURL"); the match server's from the lobby.

namespace KestrelServers
{

constexpr int kWebServicePort = 80;
// The server-configuration endpoint. No such service is operated for this game, so the host is
// one that resolves nowhere; a deployment (or a test) points the library at its own server with
// KestrelSereverConfig::SetServerConfigURL.
constexpr char kServerConfigURL[] = "http://config.kestrel.example/ope/ServerConfig.php";
constexpr char kServerConfigPath[] = "/ope/ServerConfig.php";
// The function id of the server-configuration request.
constexpr int kServerConfigFunction = 1;
// The failure code reported when a configuration reply lacks a required key.
constexpr int kIncompleteConfiguration = 40;
// The failure code whose reply still carries directory pairs.
constexpr int kConfigurationWithPairs = 101;

// The lobby server speaks TCP frames: a 2-byte big-endian body length (at most 4096) and a body
// that begins with the marker bytes 01 02 and a big-endian 32-bit message type. The client sends a
// keep-alive after this long without a send.
constexpr int kLobbyMaxFrameBody = 4096;
constexpr unsigned char kLobbyFrameMarker[2] = {0x01, 0x02};
constexpr unsigned int kLobbyKeepAliveMs = 10000;

} // namespace KestrelServers
