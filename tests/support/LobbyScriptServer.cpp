/*
 * Runs a scripted peer on a background thread that alternates between commands from the test and
 * bytes from the client. Serve() accepts a connection and ServeConnection() works on it: a queued
 * command goes first, otherwise received bytes are added to m_pending, from which TakeFrames()
 * cuts frames, records them and sends the matching answers. Answers, commands, frames and the byte
 * count are shared under m_lock, and m_changed wakes the waiting test after a change. The
 * connection descriptor is an atomic, with −1 for none, so it can be looked at without the lock.
 */
#include "tests/support/LobbyScriptServer.h"

#include <arpa/inet.h>
#include <chrono>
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

constexpr int kStepMs = 5;
// A client that takes nothing for this long is given up on.
constexpr int kSendTimeoutMs = 5000;

// Skips the length prefix and two more bytes, then reads four bytes, high byte first. With a
// two-byte prefix these are bytes 4 to 7, so a frame needs at least 8 bytes, and 00 00 01 02 (hex)
// gives 258.
int messageType(const std::string& frame, std::size_t prefix)
{
    if (frame.size() < prefix + 6)
        return -1;
    unsigned int type = 0;
    for (std::size_t i = prefix + 2; i < prefix + 6; ++i)
        type = (type << 8) | static_cast<unsigned char>(frame[i]);
    return static_cast<int>(type);
}

} // namespace

LobbyScriptServer::~LobbyScriptServer() { Stop(); }

bool LobbyScriptServer::Start()
{
    m_listener = ListenOnLoopback(4, m_port);
    if (m_listener < 0)
        return false;
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void LobbyScriptServer::Stop()
{
    // The thread must be gone before the descriptors it polls are closed.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    Close();
    if (m_listener >= 0)
        close(m_listener);
    m_listener = -1;
}

std::string LobbyScriptServer::Address() const { return "socket://127.0.0.1:" + std::to_string(m_port); }

void LobbyScriptServer::Answer(int type, const Reply& reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers[type] = reply;
}

void LobbyScriptServer::Silence(int type)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers.erase(type);
}

// Queues the bytes and returns; WaitForCommands() tells when the server's thread has dealt with
// them. A command given while no client is connected stays queued for the next connection.
void LobbyScriptServer::Send(const Reply& bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_commands.push_back(Command{Command::SEND, bytes});
}

void LobbyScriptServer::CloseConnection()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_commands.push_back(Command{Command::CLOSE, {}});
}

void LobbyScriptServer::SetReading(bool reading) { m_reading = reading; }

std::vector<std::string> LobbyScriptServer::Frames() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames;
}

std::size_t LobbyScriptServer::FrameCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames.size();
}

std::vector<int> LobbyScriptServer::Types() const
{
    std::vector<int> types;
    // The framing set at the time of this call is applied to all recorded frames, including those
    // received earlier.
    const std::size_t prefix = m_shortFraming ? 1 : 2;
    for (const std::string& frame : Frames())
        types.push_back(messageType(frame, prefix));
    return types;
}

std::size_t LobbyScriptServer::BytesReceived() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytesReceived;
}

bool LobbyScriptServer::WaitForFrames(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_frames.size() >= count; });
}

bool LobbyScriptServer::WaitForConnection(int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_connection >= 0; });
}

bool LobbyScriptServer::WaitForCommands(int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // An empty queue is not enough: a command leaves the queue before it is carried out, and
    // m_busy covers that gap.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_commands.empty() && !m_busy; });
}

bool LobbyScriptServer::Pause(int ms) const { return PauseUnlessStopping(m_stop, ms, kStepMs); }

// The exchange hands the descriptor to one caller and leaves −1, so calling this again, as Serve()
// does after ServeConnection(), cannot close it twice.
void LobbyScriptServer::Close()
{
    const int connection = m_connection.exchange(-1);
    if (connection >= 0)
        close(connection);
}

bool LobbyScriptServer::SendAll(const std::string& bytes)
{
    const int connection = m_connection;
    std::size_t sent = 0;
    for (int waited = 0; sent < bytes.size() && connection >= 0;)
    {
        if (m_stop || waited >= kSendTimeoutMs)
            return false;
        // MSG_DONTWAIT keeps a client that does not read from blocking the thread here; the poll
        // below waits for room in steps, so a stop is still noticed.
        const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // A full buffer or an interrupted call is worth another try; other errors end the send.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd watched{connection, POLLOUT, 0};
        if (poll(&watched, 1, kStepMs) <= 0)
            waited += kStepMs;
    }
    // Without a connection the loop is skipped and the result is false, even for no bytes.
    return connection >= 0;
}

bool LobbyScriptServer::SendReply(const Reply& reply)
{
    for (std::size_t i = 0; i < reply.pieces.size(); ++i)
    {
        if (i > 0 && !Pause(reply.pauseMs))
            return false;
        if (!SendAll(reply.pieces[i]))
            return false;
    }
    return true;
}

// One read may hold several frames or part of one, so this loops over the whole frames and leaves
// an incomplete tail in m_pending for the next read.
void LobbyScriptServer::TakeFrames()
{
    const std::size_t prefix = m_shortFraming ? 1 : 2;
    while (m_pending.size() >= prefix)
    {
        std::size_t length = static_cast<unsigned char>(m_pending[0]);
        // The length is high byte first and leaves out the prefix: 01 02 (hex) means 258, so the
        // frame is complete at 260 bytes.
        if (prefix == 2)
            length = (length << 8) | static_cast<unsigned char>(m_pending[1]);
        if (m_pending.size() < prefix + length)
            return;
        const std::string frame = m_pending.substr(0, prefix + length);
        m_pending.erase(0, prefix + length);
        Reply reply;
        bool answer = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_frames.push_back(frame);
            // Answers are looked up with two-byte framing alone; frames with a one-byte prefix are
            // recorded and get no scripted reply.
            const auto found = prefix == 2 ? m_answers.find(messageType(frame, prefix)) : m_answers.end();
            if (found != m_answers.end())
            {
                reply = found->second;
                answer = true;
            }
        }
        m_changed.notify_all();
        // Whole frames still in m_pending are then left until more bytes arrive and this runs
        // again.
        if (answer && !SendReply(reply))
            return;
    }
}

void LobbyScriptServer::ServeConnection()
{
    while (!m_stop && m_connection >= 0)
    {
        Command command{Command::SEND, {}};
        bool have = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_commands.empty())
            {
                command = m_commands.front();
                m_commands.pop_front();
                // Set under the same lock that takes the command out, so a waiter never sees an
                // empty queue and an idle server while a command is still to be run.
                m_busy = have = true;
            }
        }
        if (have)
        {
            if (command.kind == Command::CLOSE)
                Close();
            else
                SendReply(command.bytes);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_busy = false;
            }
            m_changed.notify_all();
            // Back to the loop condition, which ends the loop after a CLOSE, and on to the next
            // command before more input is read.
            continue;
        }
        // While reading is off, incoming bytes pile up in the system's socket buffers, yet
        // commands are still carried out.
        if (!m_reading)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
            continue;
        }
        pollfd watched{m_connection, POLLIN, 0};
        if (poll(&watched, 1, kStepMs) <= 0)
            continue;
        char buffer[16384];
        const ssize_t received = recv(m_connection, buffer, sizeof buffer, 0);
        if (received <= 0)
        {
            Close();
            break;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bytesReceived += static_cast<std::size_t>(received);
        }
        m_pending.append(buffer, static_cast<std::size_t>(received));
        TakeFrames();
    }
    m_changed.notify_all();
}

void LobbyScriptServer::Serve()
{
    while (!m_stop)
    {
        pollfd watched{m_listener, POLLIN, 0};
        if (poll(&watched, 1, kStepMs) <= 0)
            continue;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // A frame cut off by the last disconnect must not be joined to the new client's bytes.
        m_pending.clear();
        {
            // The descriptor is stored under the lock although it is atomic; otherwise
            // WaitForConnection() could test it just before the change and miss the wake-up.
            std::lock_guard<std::mutex> guard(m_lock);
            m_connection = connection;
            ++m_connections;
        }
        m_changed.notify_all();
        ServeConnection();
        // Needed when ServeConnection() ended because of m_stop with the connection still open;
        // after a disconnect it does nothing.
        Close();
    }
}

} // namespace test
} // namespace tarn
