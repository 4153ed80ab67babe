#pragma once
// The latency probe: ICMP echo requests to the lobby host on a worker thread of its own, so that
// the lobby client can read the latest value each frame without waiting. A reachable host is
// measured every 5 seconds; an unanswered request is repeated every 2 seconds with the latency
// at −2. The probe reads the porting layer's clock, which is safe to read from its thread.

#include <atomic>
#include <mutex>

#include "src/libs/Kestrel/src/Online/Common/Thread.h"

class KestrelSocket;

class KestrelPing : public Thread
{
public:
    static constexpr int kRequestSize = 48;
    static constexpr int kReplyBufferSize = 324;
    static constexpr unsigned int kReplyTimeoutMs = 2000;
    static constexpr unsigned int kIntervalMs = 5000;

    enum Step
    {
        STEP_IDLE = 1,
        STEP_RESOLVE = 2,
        STEP_SEND = 3,
        STEP_WAIT = 4,
        STEP_PAUSE = 5
    };
    enum Latency
    {
        LATENCY_NONE = -1,
        LATENCY_TIMEOUT = -2
    };

    // `port` 0 is what the lobby client passes.
    KestrelPing(const char* host, int port);
    ~KestrelPing() override;

    // Needs a host, a port of 0 or more and an ICMP socket; −1 otherwise (the thread never runs).
    int Prepare() override;
    // One step of the probe, then a 1 ms sleep.
    void Kernel() override;
    void Finish() override;

    int GetLatency() const { return m_latency.load(); }
    int GetStep() const { return m_step.load(); }
    // The identifier and sequence number the next request of the process will carry.
    static int GetNextIdentifier();
    static int GetNextSequence();
    // The bytes of this probe's last request (zero before the first).
    void GetLastRequest(unsigned char out[kRequestSize]) const;

    // Reads a reply as the socket delivered it: with its IPv4 header on a raw socket (`raw`), the
    // ICMP message alone on a ping socket. True for an echo reply carrying `sequence` (and, on a
    // raw socket, `identifier`) long enough to hold the send time, which `sentTime` receives;
    // `ttl` receives the header's time-to-live, or −1 without one.
    static bool ReadReply(const unsigned char* data, int size, bool raw, unsigned short identifier,
                          unsigned short sequence, unsigned int& sentTime, int& ttl);

private:
    struct Timer
    {
        unsigned int start = 0;
        unsigned int period = 0;
        bool expired(unsigned int now) const { return now - start >= period; }
    };

    void SendRequest();
    void WaitForReply();
    void Pause();

    char* m_host = nullptr;
    int m_port = 0;
    char* m_address = nullptr;
    KestrelSocket* m_socket = nullptr;
    bool m_raw = false;
    std::atomic<int> m_latency{LATENCY_NONE};
    std::atomic<int> m_step{STEP_IDLE};
    Timer m_replyTimer;
    Timer m_intervalTimer;
    unsigned short m_identifier = 0;
    unsigned short m_sequence = 0;
    mutable std::mutex m_requestLock;
    unsigned char m_request[kRequestSize] = {};
};
