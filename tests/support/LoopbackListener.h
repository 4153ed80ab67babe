#pragma once
// What the test servers share: a listening TCP socket on 127.0.0.1 at a port the system picks,
// and pauses that end early when the server is stopping.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tarn
{
namespace test
{

// The listening descriptor and its port, or −1 when no socket could listen.
inline int ListenOnLoopback(int backlog, int& port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    {
        close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

// Sleeps `ms` in steps of `stepMs`; false when `stop` was set meanwhile.
inline bool PauseUnlessStopping(const std::atomic<bool>& stop, int ms, int stepMs)
{
    for (int waited = 0; waited < ms; waited += stepMs)
    {
        if (stop)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return !stop;
}

} // namespace test
} // namespace tarn
