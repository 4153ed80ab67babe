#include "src/libs/Kestrel/src/Online/Common/KestrelHttpReply.h"

#include <cctype>
#include <cstring>

namespace
{

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equalsIgnoringCase(const std::string& text, std::size_t at, const char* word)
{
    const std::size_t length = std::strlen(word);
    if (at + length > text.size())
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (lower(text[at + i]) != lower(word[i]))
            return false;
    return true;
}

// The value of a header field (blanks trimmed), found by name on any line after the status
// line; false when the header has no such field.
bool fieldValue(const std::string& header, const char* name, std::string& value)
{
    std::size_t line = header.find("\r\n");
    const std::size_t nameLength = std::strlen(name);
    while (line != std::string::npos)
    {
        const std::size_t start = line + 2;
        std::size_t end = header.find("\r\n", start);
        // The end of the header ends its last line.
        if (end == std::string::npos)
            end = header.size();
        if (equalsIgnoringCase(header, start, name) && start + nameLength < end && header[start + nameLength] == ':')
        {
            std::size_t from = start + nameLength + 1;
            std::size_t to = end;
            while (from < to && (header[from] == ' ' || header[from] == '\t'))
                ++from;
            while (to > from && (header[to - 1] == ' ' || header[to - 1] == '\t'))
                --to;
            value.assign(header, from, to - from);
            return true;
        }
        line = end < header.size() ? end : std::string::npos;
    }
    return false;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

long long KestrelHttpReply::HeaderEnd(const std::string& reply)
{
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos || end == 0 ? -1 : static_cast<long long>(end);
}

long long KestrelHttpReply::FindHeaderName(const std::string& reply, const char* name)
{
    const long long end = HeaderEnd(reply);
    if (end < 0 || !name || !*name)
        return -1;
    const std::size_t length = std::strlen(name);
    for (std::size_t at = 0; at + length <= static_cast<std::size_t>(end); ++at)
        if (equalsIgnoringCase(reply, at, name))
            return static_cast<long long>(at);
    return -1;
}

long long KestrelHttpReply::ContentLength(const std::string& reply)
{
    const long long end = HeaderEnd(reply);
    if (end < 0)
        return -1;
    std::string value;
    if (!fieldValue(reply.substr(0, static_cast<std::size_t>(end)), "Content-Length", value))
        return 0;
    if (value.empty() || value.size() > 12)
        return -1;
    long long length = 0;
    for (char c : value)
    {
        if (c < '0' || c > '9')
            return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

bool KestrelHttpReply::DecodeChunked(const std::string& body, std::size_t& at, std::string& decoded, bool& last,
                                     bool& ended)
{
    last = false;
    ended = false;
    for (;;)
    {
        const std::size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return body.size() - at <= 64; // a size line still arriving (bounded)
        std::size_t i = at;
        while (i < lineEnd && (body[i] == ' ' || body[i] == '\t'))
            ++i;
        unsigned long long size = 0;
        int digits = 0;
        for (; i < lineEnd && hexDigit(body[i]) >= 0; ++i, ++digits)
        {
            size = size * 16 + static_cast<unsigned long long>(hexDigit(body[i]));
            if (size > kMaxBody)
                return false;
        }
        // A size line is hex digits, optionally followed by blanks or a chunk extension.
        if (digits == 0 || (i < lineEnd && body[i] != ';' && body[i] != ' ' && body[i] != '\t'))
            return false;
        const std::size_t data = lineEnd + 2;
        if (size == 0)
        {
            last = true;
            // Trailer lines, then an empty line.
            std::size_t trailer = data;
            for (;;)
            {
                const std::size_t end = body.find("\r\n", trailer);
                if (end == std::string::npos)
                    return true;
                if (end == trailer)
                {
                    ended = true;
                    return true;
                }
                trailer = end + 2;
            }
        }
        if (body.size() < data + size + 2)
            return true; // the chunk is still arriving
        if (body.compare(data + size, 2, "\r\n") != 0)
            return false;
        if (decoded.size() + size > kMaxBody)
            return false;
        decoded.append(body, data, size);
        at = data + size + 2;
    }
}

void KestrelHttpReply::Reset()
{
    m_buffer.clear();
    m_decoded.clear();
    m_headerPending = true;
    m_lengthKnown = false;
    m_chunked = false;
    m_lastChunk = false;
    m_chunkAt = 0;
    m_contentLength = 0;
}

KestrelHttpReply::Progress KestrelHttpReply::Append(const char* data, std::size_t length)
{
    if (length > 0 && data)
    {
        if (m_buffer.size() + length > (m_headerPending ? kMaxHeader + kMaxBody : kMaxBody))
            return MALFORMED;
        m_buffer.append(data, length);
    }
    if (m_headerPending)
    {
        const Progress header = ReadHeader();
        if (header != COMPLETE)
            return header;
    }
    return CheckBody();
}

KestrelHttpReply::Progress KestrelHttpReply::ReadHeader()
{
    const long long end = HeaderEnd(m_buffer);
    if (end < 0)
        return m_buffer.size() > kMaxHeader ? MALFORMED : NEED_MORE;
    const std::string header = m_buffer.substr(0, static_cast<std::size_t>(end));
    std::string coding;
    if (fieldValue(header, "Transfer-Encoding", coding))
    {
        std::string lowered;
        for (char c : coding)
            lowered += lower(c);
        m_chunked = lowered.find("chunked") != std::string::npos;
    }
    std::string value;
    // A chunked reply is framed by its chunks whatever length it announces.
    if (!m_chunked && fieldValue(header, "Content-Length", value))
    {
        m_contentLength = ContentLength(m_buffer);
        if (m_contentLength < 0 || static_cast<unsigned long long>(m_contentLength) > kMaxBody)
            return MALFORMED;
        m_lengthKnown = true;
    }
    m_buffer.erase(0, static_cast<std::size_t>(end) + 4);
    m_headerPending = false;
    return COMPLETE;
}

KestrelHttpReply::Progress KestrelHttpReply::CheckBody()
{
    if (m_lengthKnown)
    {
        if (m_buffer.size() < static_cast<std::size_t>(m_contentLength))
            return NEED_MORE;
        // Bytes past the announced length belong to nothing we asked for.
        m_buffer.resize(static_cast<std::size_t>(m_contentLength));
        return COMPLETE;
    }
    if (m_chunked)
    {
        bool ended = false;
        if (!DecodeChunked(m_buffer, m_chunkAt, m_decoded, m_lastChunk, ended))
            return MALFORMED;
        return ended ? COMPLETE : NEED_MORE;
    }
    return NEED_MORE;
}

KestrelHttpReply::Progress KestrelHttpReply::Close()
{
    if (m_headerPending)
        return MALFORMED;
    if (m_lengthKnown)
        return m_buffer.size() >= static_cast<std::size_t>(m_contentLength) ? COMPLETE : MALFORMED;
    if (m_chunked)
    {
        bool ended = false;
        if (!DecodeChunked(m_buffer, m_chunkAt, m_decoded, m_lastChunk, ended))
            return MALFORMED;
        return m_lastChunk ? COMPLETE : MALFORMED;
    }
    return COMPLETE;
}
