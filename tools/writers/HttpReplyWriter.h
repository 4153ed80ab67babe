#pragma once
// Writers of HTTP/1.1 replies as a web-service server sends them: framed by Content-Length, by
// chunked transfer coding, or by closing the connection.

#include <string>
#include <vector>

namespace tarn
{
namespace test
{

// "HTTP/1.1 <status> <reason>", the extra header lines (each ending in "\r\n"), Content-Length
// and the body.
std::string HttpLengthReply(const std::string& body, int status = 200, const std::string& extraHeaders = "");
// A chunked reply: one chunk per piece (in lower-case hex sizes), the last chunk and an empty
// trailer. `extension` is appended to every size line (";name=value" for chunk extensions).
std::string HttpChunkedReply(const std::vector<std::string>& chunks, const std::string& extension = "");
// A reply without length or chunking: the body ends when the server closes the connection.
std::string HttpCloseReply(const std::string& body, int status = 200);

} // namespace test
} // namespace tarn
