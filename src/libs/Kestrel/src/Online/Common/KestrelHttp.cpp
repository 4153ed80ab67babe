/*
 * Each send method writes a complete request as text, then has the socket start on it. Requests
 * without a body live in m_header alone, while posts join header and body in m_request;
 * m_requestInBuffer tells GetRequestData and GetRequestLength which of the two to offer the
 * socket, which was given this object as its observer. The reply comes back through
 * SetResponseData, and a new request or Cancel discards it. UpdateRequest drives the transfer by
 * running the socket.
 */
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"

#include <cstdlib>
#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/CIPhoneSocket.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace
{

const char kBoundary[] = "----TARN_HTTP_POST_AVI";

// A null pointer becomes an empty string, because building a std::string from null is undefined.
std::string text(const char* value) { return value ? std::string(value) : std::string(); }

} // namespace

std::string KestrelHttp::HostOfURL(const char* url)
{
    std::string host;
    if (!url)
        return host;
    char* field = nullptr;
    KS_API_PARSE_DATA_NEW(url, &field, 2, '/');
    host = field;
    delete[] field;
    return host;
}

KestrelHttp::KestrelHttp(const char* host, const char* version, const char* path)
    : m_host(KS_API_STRNEW(host)), m_version(KS_API_STRNEW(version)), m_path(KS_API_STRNEW(path))
{
    // "name:port" reaches a server on another port; a plain name uses the web port.
    std::string name = text(host);
    int port = kWebPort;
    // With "example.com:8080" the colon is at 11, the digits are "8080", the port becomes 8080 and
    // the name is cut to "example.com".
    const std::size_t colon = name.rfind(':');
    if (colon != std::string::npos)
    {
        const std::string digits = name.substr(colon + 1);
        // The largest port, 65535, has five digits, so longer texts count as 0 and strtol never
        // sees a number that could overflow.
        const long number = digits.empty() || digits.size() > 5 ? 0 : std::strtol(digits.c_str(), nullptr, 10);
        // strtol alone would accept "+80" or "80a", hence the check that there are only digits.
        // When a test fails, the name keeps its colon and the port stays kWebPort.
        if (number > 0 && number <= 0xFFFF && digits.find_first_not_of("0123456789") == std::string::npos)
        {
            port = static_cast<int>(number);
            name.resize(colon);
        }
    }
    m_socket = KestrelSocketFactory::GetSocket(host ? name.c_str() : nullptr, port, this);
}

KestrelHttp::~KestrelHttp()
{
    // Needs the socket, so it must run before m_socket is deleted.
    Cancel();
    delete[] m_host;
    delete[] m_version;
    delete[] m_path;
    delete[] m_response;
    delete m_socket;
}

// The pointer leads into a member string, so it holds only until the next send or Cancel changes
// that string.
const char* KestrelHttp::GetRequestData() { return m_requestInBuffer ? m_request.data() : m_header.c_str(); }

int KestrelHttp::GetRequestLength()
{
    return static_cast<int>(m_requestInBuffer ? m_request.size() : m_header.size());
}

// Keeps its own copy with one extra zero byte, so the reply can also be read as a C string. Length
// 0 leaves an empty but non-null response; a negative length leaves null.
void KestrelHttp::SetResponseData(const char* data, int length)
{
    delete[] m_response;
    m_response = nullptr;
    m_responseLen = 0;
    if (length < 0)
        return;
    m_response = new char[static_cast<std::size_t>(length) + 1]();
    if (data && length > 0)
        std::memcpy(m_response, data, static_cast<std::size_t>(length));
    m_responseLen = length;
}

void KestrelHttp::SetResponseLen(int length) { m_responseLen = length; }

// Must come last in a send method, once the buffers and m_requestInBuffer are set. Pointers
// obtained earlier from GetResponse are invalid afterwards.
void KestrelHttp::startRequest()
{
    m_socket->Start();
    delete[] m_response;
    m_response = nullptr;
    m_responseLen = 0;
}

void KestrelHttp::sendGet(const char* url, const char* query, bool withVersion)
{
    _KS_DEBUG_OUT("KestrelHttp::sendByGet()\n");
    // Returning before any member is touched leaves the previous request and reply as they were.
    if (!url || !query)
    {
        _KS_DEBUG_OUT("KestrelHttp::sendByGet() invalid parameters\n");
        return;
    }
    m_header = "GET ";
    m_header += url;
    m_header += "?";
    m_header += query;
    if (withVersion)
    {
        m_header += "&v=";
        m_header += text(m_version);
    }
    m_header += " HTTP/1.1\r\nHost: ";
    m_header += HostOfURL(url);
    m_header += "\r\n\r\n";
    m_request.clear();
    m_requestInBuffer = false;
    startRequest();
}

void KestrelHttp::sendByGet(const char* url, const char* query) { sendGet(url, query, true); }

void KestrelHttp::sendByGetWithNoVer(const char* url, const char* query) { sendGet(url, query, false); }

void KestrelHttp::sendByPost(const char* url, const char* body)
{
    _KS_DEBUG_OUT("KestrelHttp::sendByPost()\n");
    if (!url || !body)
    {
        _KS_DEBUG_OUT("KestrelHttp::sendByPost() invalid parameters\n");
        return;
    }
    // The version is added before the size is taken, so that Content-length covers it: body "a=1"
    // with version "2" gives "a=1&v=2", 7 bytes.
    const std::string form = std::string(body) + "&v=" + text(m_version);
    m_header = "POST ";
    m_header += url;
    m_header += " HTTP/1.1\r\nHost: ";
    m_header += HostOfURL(url);
    m_header += "\r\nContent-type: application/x-www-form-urlencoded\r\nContent-length: ";
    m_header += std::to_string(form.size());
    m_header += "\r\n\r\n";
    m_request = m_header + form;
    m_requestInBuffer = true;
    startRequest();
}

void KestrelHttp::sendVideoByPost(const char* url, const char* query, const char* data, int& length,
                                  const char* fileName)
{
    if (!url || !query || (!data && length > 0) || length < 0)
    {
        _KS_DEBUG_OUT("KestrelHttp::sendVideoByPost() invalid parameters\n");
        return;
    }
    const std::string fullQuery = std::string(query) + "&v=" + text(m_version);
    // The boundary is preceded by "--" where the part opens, and also followed by "--" where the
    // body ends, as multipart requires.
    std::string body = "--";
    body += kBoundary;
    body += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
    body += text(fileName);
    body += "\"\r\nContent-Type: video/avi\r\n\r\n";
    body.append(data ? data : "", static_cast<std::size_t>(length));
    body += "\r\n--";
    body += kBoundary;
    body += "--\r\n";
    m_header = "POST ";
    m_header += url;
    m_header += "?";
    m_header += fullQuery;
    m_header += " HTTP/1.1\r\nHost: ";
    m_header += HostOfURL(url);
    m_header += "\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=";
    m_header += kBoundary;
    m_header += "\r\nContent-length: ";
    m_header += std::to_string(body.size());
    m_header += "\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n\r\n";
    m_request = m_header + body;
    m_requestInBuffer = true;
    length = static_cast<int>(m_request.size());
    startRequest();
}

void KestrelHttp::downloadFile(const char* host, const char* path, const char* cookie, const char* referer,
                               int firstByte, int lastByte)
{
    _KS_DEBUG_OUT("KestrelHttp::downloadFile()\n");
    m_header = "GET ";
    m_header += text(path);
    m_header += " HTTP/1.1\r\nHost:";
    m_header += text(host);
    m_header += "\r\n";
    if (referer)
    {
        m_header += "Referer:";
        m_header += referer;
        m_header += "\r\n";
    }
    m_header += "Accept:*/*\r\nUser-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\nConnection:Keep-Alive\r\n";
    if (cookie)
    {
        m_header += "Set Cookie:0";
        m_header += cookie;
        m_header += "\r\n";
    }
    // Both ends are inclusive: 100 and 199 ask for 100 bytes, while 100 and 0 give "bytes=100-",
    // everything from byte 100 on. With firstByte 0 no range is sent and lastByte is ignored.
    if (firstByte > 0)
    {
        m_header += "Range: bytes=";
        m_header += std::to_string(firstByte);
        m_header += "-";
        if (lastByte > firstByte)
            m_header += std::to_string(lastByte);
        m_header += "\r\n";
    }
    m_header += "\r\n";
    m_request.clear();
    m_requestInBuffer = false;
    startRequest();
}

void KestrelHttp::UpdateRequest() { m_socket->Run(); }

bool KestrelHttp::IsInProgress() { return m_socket->IsInProgress(); }

bool KestrelHttp::IsErrorOccurred() { return m_socket->IsErrorOccurred(); }

// The socket is stopped before the request bytes it can ask for are cleared. m_header keeps its
// text.
void KestrelHttp::Cancel()
{
    m_socket->Cancel();
    m_request.clear();
    m_requestInBuffer = false;
    delete[] m_response;
    m_response = nullptr;
    m_responseLen = 0;
}
