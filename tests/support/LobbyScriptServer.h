#pragma once
// A scripted lobby server for tests, on 127.0.0.1 at a free port, serving one connection at a
// time on a thread of its own. It records every frame it receives byte for byte (length prefix
// included), answers each request type with its scripted reply (or with none), and on command
// sends pushes, sends bytes of any kind (a frame split across writes with a pause between them,
// a frame of any declared length), stops reading, or closes the connection. Every wait is
// bounded, and the server stops when it is destroyed.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarn
{
namespace test
{

class LobbyScriptServer
{
public:
    struct Reply
    {
        // Written one after the other, with `pauseMs` before every piece after the first.
        std::vector<std::string> pieces;
        int pauseMs = 0;
    };

    LobbyScriptServer() = default;
    ~LobbyScriptServer();
    LobbyScriptServer(const LobbyScriptServer&) = delete;
    LobbyScriptServer& operator=(const LobbyScriptServer&) = delete;

    // Listens on 127.0.0.1 at a port the system picks; false when that fails.
    bool Start();
    void Stop();
    int Port() const { return m_port; }
    // "socket://127.0.0.1:<port>".
    std::string Address() const;
    // Frames with a one-byte length (the older letter-coded protocol) instead of two bytes.
    void SetShortFraming(bool shortFraming) { m_shortFraming = shortFraming; }

    // Every request of `type` is answered with `reply`; Silence takes the answer away again.
    void Answer(int type, const Reply& reply);
    void Answer(int type, const std::string& frame) { Answer(type, Reply{{frame}, 0}); }
    void Silence(int type);

    // Sent on the current connection, in the order given, by the server's thread.
    void Send(const Reply& bytes);
    void Send(const std::string& bytes) { Send(Reply{{bytes}, 0}); }
    void SetReading(bool reading);
    void CloseConnection();

    std::vector<std::string> Frames() const;
    std::size_t FrameCount() const;
    // The message types of the frames received (−1 for a frame too short to carry one).
    std::vector<int> Types() const;
    std::size_t BytesReceived() const;
    // Waits (at most `timeoutMs` of real time) until `count` frames have arrived.
    bool WaitForFrames(std::size_t count, int timeoutMs) const;
    bool WaitForConnection(int timeoutMs) const;
    // Waits until the commands given so far have been carried out.
    bool WaitForCommands(int timeoutMs) const;
    bool Connected() const { return m_connection >= 0; }
    int Connections() const { return m_connections; }

private:
    struct Command
    {
        enum Kind
        {
            SEND,
            CLOSE
        } kind;
        Reply bytes;
    };

    void Serve();
    void ServeConnection();
    void TakeFrames();
    bool SendAll(const std::string& bytes);
    bool SendReply(const Reply& reply);
    bool Pause(int ms) const;
    void Close();

    int m_listener = -1;
    std::atomic<int> m_connection{-1};
    std::atomic<int> m_connections{0};
    int m_port = 0;
    std::atomic<bool> m_shortFraming{false};
    std::atomic<bool> m_reading{true};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::map<int, Reply> m_answers;
    std::deque<Command> m_commands;
    bool m_busy = false;
    std::vector<std::string> m_frames;
    std::size_t m_bytesReceived = 0;
    std::string m_pending;
};

} // namespace test
} // namespace tarn
