#pragma once
// A network namespace of the calling process's own, for tests that bind the link's fixed port or
// send broadcasts: inside it only what the test starts is on the network. As an unprivileged
// user it is made inside a user namespace that maps the user to root. The process must still be
// single-threaded (a child the test forked).

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace tarn
{
namespace test
{

// Runs a shell command with its output dropped; true when it exited with status 0.
inline bool runQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// False where namespaces cannot be made here.
inline bool enterNetworkNamespace()
{
    if (unshare(CLONE_NEWNET) == 0)
        return true;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    writeProcFile("/proc/self/setgroups", "deny");
    return writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Brings the namespace's loopback interface up without a shell; false when it cannot.
inline bool bringLoopbackUp()
{
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(control, SIOCSIFFLAGS, &request) == 0);
    if (control >= 0)
        close(control);
    return up;
}

// Plays `play` in a forked child, in a network namespace of its own where one can be made (there
// the shell command `network` sets its interfaces up first), else on this machine's network. The
// child's report, `play`'s words (" network=own" added inside a namespace, "error=loopback" when
// `network` failed), goes to the file `reportPath`. True once the child has ended.
inline bool playInOwnNetwork(const std::string& reportPath, const std::string& network,
                             const std::function<std::string()>& play)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        const bool own = enterNetworkNamespace();
        if (own && !runQuietly(network))
            std::ofstream(reportPath) << "error=loopback";
        else
            std::ofstream(reportPath) << play() << (own ? " network=own" : "");
        std::fflush(nullptr);
        _exit(0);
    }
    int status = -1;
    return waitpid(child, &status, 0) == child;
}

} // namespace test
} // namespace tarn
