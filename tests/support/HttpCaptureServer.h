#pragma once
// A small HTTP server for tests, on 127.0.0.1 at a free port, serving one connection at a time on
// a thread of its own. It records the exact bytes of every request and answers each with the next
// scripted reply: its pieces sent one by one (with a pause between them, so that the client
// receives them in separate reads), then the connection closed or kept open for the next request.
// Every wait is bounded, and the server stops when it is destroyed.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarn
{
namespace test
{

struct ScriptedReply
{
    std::vector<std::string> pieces;
    // Pause before every piece after the first.
    int pauseMs = 0;
    // Close the connection after the last piece; otherwise wait for the next request on it.
    bool close = true;
    // Send nothing and keep the connection open until the client closes it.
    bool silent = false;
};

class HttpCaptureServer
{
public:
    HttpCaptureServer() = default;
    ~HttpCaptureServer();
    HttpCaptureServer(const HttpCaptureServer&) = delete;
    HttpCaptureServer& operator=(const HttpCaptureServer&) = delete;

    // Listens on 127.0.0.1 at a port the system picks; false when that fails.
    bool Start();
    void Stop();
    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>".
    std::string BaseURL() const;

    // Replies are used in order, one per request; with none queued, the default reply answers
    // (at first a 404 that closes the connection).
    void Queue(const ScriptedReply& reply);
    void SetDefault(const ScriptedReply& reply);

    std::vector<std::string> Requests() const;
    std::size_t RequestCount() const;
    // Waits (at most `timeoutMs` of real time) until `count` requests have arrived.
    bool WaitForRequests(std::size_t count, int timeoutMs) const;

private:
    void Serve();
    void ServeConnection(int connection);
    // Reads one whole request (header and Content-Length body); false when the client closed.
    bool ReadRequest(int connection, std::string& request);
    // Sleeps in small steps; false when the server is stopping.
    bool Pause(int ms) const;

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_arrived;
    std::deque<ScriptedReply> m_queue;
    ScriptedReply m_default{{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, 0, true, false};
    std::vector<std::string> m_requests;
    std::string m_pending;
};

} // namespace test
} // namespace tarn
