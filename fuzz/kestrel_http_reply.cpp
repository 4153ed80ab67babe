// HTTP replies into the online client's reply framing, cut into pieces as the socket receives
// them: the first byte chooses the piece size, the rest is the reply; the server then closes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "src/libs/Kestrel/src/Online/Common/KestrelHttpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t step = 1 + data[0] % 64;
    const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    KestrelHttpReply::ContentLength(reply);
    KestrelHttpReply::FindHeaderName(reply, "content-length");

    KestrelHttpReply framing;
    KestrelHttpReply::Progress progress = KestrelHttpReply::NEED_MORE;
    for (std::size_t at = 0; at < reply.size() && progress == KestrelHttpReply::NEED_MORE; at += step)
        progress = framing.Append(reply.data() + at, reply.size() - at < step ? reply.size() - at : step);
    // Complete before the close only at exactly the known length.
    if (progress == KestrelHttpReply::COMPLETE &&
        (!framing.IsLengthKnown() ||
         static_cast<long long>(framing.GetBody().size()) != framing.GetContentLength()))
        std::abort();
    if (progress == KestrelHttpReply::NEED_MORE)
    {
        progress = framing.Close();
        // At the close a known positive length is never handed on short.
        if (progress == KestrelHttpReply::COMPLETE && framing.IsLengthKnown() && framing.GetContentLength() > 0 &&
            static_cast<long long>(framing.GetBody().size()) < framing.GetContentLength())
            std::abort();
    }
    std::string decoded;
    KestrelHttpReply::DecodeChunked(reply, decoded);
    if (decoded.size() > reply.size())
        std::abort();
    return 0;
}
