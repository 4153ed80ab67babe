// The latency probe's reply reader. The input's first byte chooses a raw or a ping socket; the
// probe's identifier and sequence number follow, then the reply as the socket delivered it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/libs/Kestrel/src/Online/Ping/KestrelPing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5 || size > 4096)
        return 0;
    const bool raw = data[0] & 1;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::memcpy(&identifier, data + 1, 2);
    std::memcpy(&sequence, data + 3, 2);
    unsigned int sent = 0;
    int ttl = 0;
    const bool accepted =
        KestrelPing::ReadReply(data + 5, static_cast<int>(size - 5), raw, identifier, sequence, sent, ttl);
    // An accepted reply holds at least an echo header and the send time.
    if (accepted && size - 5 < 16)
        std::abort();
    if (!accepted && (sent != 0 || ttl != -1))
        std::abort();
    return 0;
}
