#pragma once
// The framing of one HTTP reply as a client socket receives it piece by piece: the header ends at
// the first empty line; the body is then framed by Content-Length, by chunked transfer coding
// (only when Transfer-Encoding names it) or by the server closing the connection. Header names are
// matched without regard to case. Anything that cannot be framed is malformed, never a short or
// empty body reported as a reply.

#include <cstddef>
#include <string>

class KestrelHttpReply
{
public:
    enum Progress
    {
        NEED_MORE,
        COMPLETE,
        MALFORMED
    };

    // Replies larger than this (header or body) are refused as malformed.
    static constexpr std::size_t kMaxHeader = 64 * 1024;
    static constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

    void Reset();
    // Adds received bytes; COMPLETE once the whole framed body is in.
    Progress Append(const char* data, std::size_t length);
    // The server closed the connection: whether what arrived is a whole reply.
    Progress Close();

    bool IsHeaderPending() const { return m_headerPending; }
    bool IsLengthKnown() const { return m_lengthKnown; }
    bool IsChunked() const { return m_chunked; }
    long long GetContentLength() const { return m_contentLength; }
    // The bytes received so far, without the header once it has been read.
    const std::string& GetBuffer() const { return m_buffer; }
    // The body as delivered: the decoded chunks of a chunked reply, else the received body.
    const std::string& GetBody() const { return m_chunked ? m_decoded : m_buffer; }

    // Helpers over a raw reply text (status line, header, empty line, body).
    // Index of the name within the header (case ignored), or −1.
    static long long FindHeaderName(const std::string& reply, const char* name);
    // The Content-Length value, 0 when the header has none, −1 when there is no complete header
    // or the value is not a plain decimal number.
    static long long ContentLength(const std::string& reply);
    // Index of the first "\r\n\r\n" above index 0, or −1.
    static long long HeaderEnd(const std::string& reply);
    // Decodes a chunked body, going on from `at` (0 at first; it moves past each whole chunk, whose
    // data is appended to `decoded`). `last` tells whether the last (size 0) chunk was reached,
    // `ended` whether the empty line after its trailer has arrived too. False when malformed.
    static bool DecodeChunked(const std::string& body, std::size_t& at, std::string& decoded, bool& last,
                              bool& ended);

private:
    Progress ReadHeader();
    Progress CheckBody();

    std::string m_buffer;
    std::string m_decoded;
    bool m_headerPending = true;
    bool m_lengthKnown = false;
    bool m_chunked = false;
    bool m_lastChunk = false;
    std::size_t m_chunkAt = 0;
    long long m_contentLength = 0;
};
