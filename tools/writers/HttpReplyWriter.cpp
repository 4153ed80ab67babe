#include "tools/writers/HttpReplyWriter.h"

#include <cstdio>

namespace tarn
{
namespace test
{

namespace
{

std::string statusLine(int status)
{
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Status";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

} // namespace

std::string HttpLengthReply(const std::string& body, int status, const std::string& extraHeaders)
{
    return statusLine(status) + extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string HttpChunkedReply(const std::vector<std::string>& chunks, const std::string& extension)
{
    std::string reply = statusLine(200) + "Transfer-Encoding: chunked\r\n\r\n";
    for (const std::string& chunk : chunks)
    {
        if (chunk.empty())
            continue;
        char size[32];
        std::snprintf(size, sizeof size, "%zx", chunk.size());
        reply += size + extension + "\r\n" + chunk + "\r\n";
    }
    return reply + "0\r\n\r\n";
}

std::string HttpCloseReply(const std::string& body, int status)
{
    return statusLine(status) + "Connection: close\r\n\r\n" + body;
}

} // namespace test
} // namespace tarn
