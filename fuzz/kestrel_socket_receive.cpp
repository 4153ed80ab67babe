// The online client's socket state machine over a scripted connection: the host resolves, the
// connection opens and takes the request at once, and the reply arrives in pieces whose size the
// first byte chooses (its top bit makes the connection fail once the reply is out instead of
// closing). The machine frames the reply and hands its body to the observer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/kestrel_fuzz_common.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSocket.h"

namespace
{

class Observer : public KestrelSocketObserver
{
public:
    const char* GetRequestData() override { return "GET / HTTP/1.1\r\n\r\n"; }
    int GetRequestLength() override { return 18; }
    void SetResponseData(const char* data, int length) override { Body.assign(data, static_cast<std::size_t>(length)); }
    void SetResponseLen(int length) override { Length = length; }

    std::string Body;
    int Length = 0;
};

class ScriptedSocket : public KestrelSocket
{
public:
    ScriptedSocket(Observer* observer, const std::uint8_t* data, std::size_t size, std::size_t step, bool failAtEnd)
        : KestrelSocket("fuzz.invalid", 80, observer), Data(data), Size(size), Step(step), FailAtEnd(failAtEnd)
    {
        static char address[4] = {127, 0, 0, 1};
        static char* addresses[2] = {address, nullptr};
        Host.h_name = const_cast<char*>("fuzz.invalid");
        Host.h_addrtype = 2;
        Host.h_length = 4;
        Host.h_addr_list = addresses;
    }

    int GetLocalIP(char* output) override
    {
        std::strcpy(output, "127.0.0.1");
        return 1;
    }
    hostent* GetHostByName(const char*) override { return &Host; }
    int GetHostName(char**) override { return 0; }
    int CreateSocket() override
    {
        m_socket = 3;
        return 1;
    }
    int GetLastError() override { return 0; }
    int SetNonBlocking() override { return 0; }
    int Connect() override { return 1; }
    int ConnectByName(const char*, int) override { return 1; }
    int CloseSocket() override
    {
        m_socket = -1;
        return 0;
    }
    int Select(int) override { return 1; }
    int Send(const char*, int length) override { return length; }
    int Recv(char* buffer, int size) override
    {
        if (At >= Size)
            return FailAtEnd ? -1 : 0;
        std::size_t piece = Step < Size - At ? Step : Size - At;
        if (piece > static_cast<std::size_t>(size))
            piece = static_cast<std::size_t>(size);
        std::memcpy(buffer, Data + At, piece);
        At += piece;
        return static_cast<int>(piece);
    }
    int IsReadyForRW() override { return 1; }
    KestrelSocket* Accept() override { return nullptr; }
    int Bind(const char*, int) override { return -1; }
    int SendTo(const char*, int, const char*, int) override { return -1; }
    int RecvFrom(char*, int) override { return -1; }
    int RecvFromUnkownIP(char*, int, char**, int*) override { return -1; }
    int Listen(int) override { return -1; }
    int ConnectTo(const char*, int) override { return -1; }
    int CreateTcpSocket() override { return -1; }
    int CreateUdpSocket() override { return -1; }
    int CreateIcmpSocket() override { return -1; }
    const char* GetSocketAddr() override { return "127.0.0.1"; }
    int GetSocketPort() override { return 80; }
    void SetBroadcast() override {}
    int SendBroadcast(const char*, int, int) override { return -1; }

private:
    hostent Host{};
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Step;
    bool FailAtEnd;
    std::size_t At = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    KS_DEBUG_SetSink(&kestrel_fuzz::quiet, nullptr);
    Observer observer;
    ScriptedSocket socket(&observer, data + 1, size - 1, 1 + (data[0] & 0x7F) * 17, data[0] & 0x80);
    socket.Start();
    // Each call reads at most one piece: enough calls for every piece and the steps around them.
    for (std::size_t i = 0; i < size + 8 && socket.IsInProgress(); ++i)
        socket.Run();
    return 0;
}
