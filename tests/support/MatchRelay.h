#pragma once
// The match server of the tests: what the lobby's match-server address (push 50) points a game
// at. The lobby leaves the match server's inner working open; this relay is the tests' own
// definition of it:
// - it is the game's own link transport (CWlanIPhone) as an online host, bound to a free port on
//   127.0.0.1;
// - clients join it as they would any online host, and get connection ids in order of arrival
//   (the first client 1, the next 2, ...);
// - every game message (link message 7) it receives from one client is sent on, reliably, to
//   every other connected client, with nothing of its own added; it starts no match and sends
//   no game message itself.
// It runs on the test's own thread: the test pumps it between the updates of its clients.

#include <cstdint>
#include <memory>

class CWlanIPhone;

namespace tarn
{
namespace test
{

class MatchRelay
{
public:
    MatchRelay();
    ~MatchRelay();
    MatchRelay(const MatchRelay&) = delete;
    MatchRelay& operator=(const MatchRelay&) = delete;

    // Binds the host on a free port of 127.0.0.1; false when none could be bound.
    bool Start();
    std::uint16_t Port() const;
    // One frame of the host's link, then every game message that arrived, sent on.
    void Pump();
    int ConnectedClients() const;
    int Forwarded() const { return m_forwarded; }

private:
    std::unique_ptr<CWlanIPhone> m_link;
    int m_forwarded = 0;
};

} // namespace test
} // namespace tarn
