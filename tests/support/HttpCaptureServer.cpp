/*
 * Accepts clients on a background thread, cuts their byte stream into whole requests and plays
 * back prepared replies. Serve() takes a connection, ServeConnection() loops over its requests,
 * and ReadRequest() assembles each one in m_pending, which belongs to the server thread. The
 * test's thread meets that thread at the reply queue, the default reply and the request list, all
 * under m_lock, and is woken through m_arrived. Waits for input are cut into short polls so that
 * m_stop is noticed soon and Stop() can join the thread.
 */
#include "tests/support/HttpCaptureServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/LoopbackListener.h"

namespace tarn
{
namespace test
{

namespace
{

constexpr int kStepMs = 10;
// A client that sends half a request and then nothing is dropped after this long.
constexpr int kRequestTimeoutMs = 5000;

// Finds the header name in a lowered copy, then parses the number from the original at the same
// offset, since lowering keeps the length. The 17 skips the line break and the name with its
// colon, and strtoul skips the blanks after it. Without the header the body counts as empty.
std::size_t contentLength(const std::string& header)
{
    std::string lowered;
    for (char c : header)
        lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lowered.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(header.c_str() + at + 17, nullptr, 10);
}

} // namespace

HttpCaptureServer::~HttpCaptureServer() { Stop(); }

bool HttpCaptureServer::Start()
{
    m_listener = ListenOnLoopback(16, m_port);
    if (m_listener < 0)
        return false;
    // Cleared before the thread starts, or a server started again after Stop() would leave Serve()
    // at once.
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void HttpCaptureServer::Stop()
{
    // The thread polls the listener, so it is joined before the descriptor is closed. A second
    // call finds nothing to join and no descriptor, which lets the destructor follow an explicit
    // Stop().
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        close(m_listener);
    m_listener = -1;
}

std::string HttpCaptureServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void HttpCaptureServer::Queue(const ScriptedReply& reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.push_back(reply);
}

void HttpCaptureServer::SetDefault(const ScriptedReply& reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_default = reply;
}

std::vector<std::string> HttpCaptureServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

std::size_t HttpCaptureServer::RequestCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests.size();
}

bool HttpCaptureServer::WaitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The predicate is tested before sleeping, so requests that arrived before the call count as
    // well.
    return m_arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

bool HttpCaptureServer::Pause(int ms) const { return PauseUnlessStopping(m_stop, ms, kStepMs); }

void HttpCaptureServer::Serve()
{
    while (!m_stop)
    {
        pollfd watched{m_listener, POLLIN, 0};
        if (poll(&watched, 1, kStepMs) <= 0)
            continue;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Bytes left over from the previous client must not become the start of this one's first
        // request.
        m_pending.clear();
        ServeConnection(connection);
        close(connection);
    }
}

// Bytes past the end of the request stay in m_pending, so a second request received in the same
// read is found on the next call without touching the socket.
bool HttpCaptureServer::ReadRequest(int connection, std::string& request)
{
    for (int waited = 0; waited < kRequestTimeoutMs && !m_stop;)
    {
        const std::size_t headerEnd = m_pending.find("\r\n\r\n");
        if (headerEnd != std::string::npos)
        {
            // With the blank line found at 50 and a Content-Length of 5, the request is 50 + 4 + 5
            // = 59 bytes long.
            const std::size_t total = headerEnd + 4 + contentLength(m_pending.substr(0, headerEnd));
            if (m_pending.size() >= total)
            {
                request = m_pending.substr(0, total);
                m_pending.erase(0, total);
                return true;
            }
        }
        pollfd watched{connection, POLLIN, 0};
        if (poll(&watched, 1, kStepMs) <= 0)
        {
            // Only polls that bring nothing count towards the timeout: 500 of them at 10 ms each.
            waited += kStepMs;
            continue;
        }
        char buffer[4096];
        const ssize_t received = recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0)
            return false;
        m_pending.append(buffer, static_cast<std::size_t>(received));
    }
    return false;
}

void HttpCaptureServer::ServeConnection(int connection)
{
    std::string request;
    while (!m_stop && ReadRequest(connection, request))
    {
        ScriptedReply reply;
        {
            // Recording the request and picking its reply under one lock keeps replies in step
            // with requests. The reply is copied, so the slow sending below runs without the lock.
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
            if (m_queue.empty())
                reply = m_default;
            else
            {
                reply = m_queue.front();
                m_queue.pop_front();
            }
        }
        // Waiters wake before the reply goes out, so a counted request may still be unanswered.
        m_arrived.notify_all();
        if (reply.silent)
        {
            // Hold the connection until the client gives up on it (a minute at most).
            for (int waited = 0; waited < 60000; waited += kStepMs)
            {
                pollfd watched{connection, POLLIN, 0};
                if (m_stop)
                    return;
                if (poll(&watched, 1, kStepMs) > 0)
                {
                    char buffer[256];
                    // Further bytes from the client are read and dropped; zero or an error means
                    // it has gone.
                    if (recv(connection, buffer, sizeof buffer, 0) <= 0)
                        return;
                }
            }
            return;
        }
        for (std::size_t i = 0; i < reply.pieces.size(); ++i)
        {
            if (i > 0 && !Pause(reply.pauseMs))
                return;
            const std::string& piece = reply.pieces[i];
            for (std::size_t sent = 0; sent < piece.size();)
            {
                // MSG_NOSIGNAL turns a write to a client that hung up into an error instead of a
                // SIGPIPE that would end the test process. One send may take just a part, hence
                // the loop.
                const ssize_t n = send(connection, piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += static_cast<std::size_t>(n);
            }
        }
        if (reply.close)
            return;
    }
}

} // namespace test
} // namespace tarn
