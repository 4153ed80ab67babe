#pragma once
// The framing of one HTTP reply as a client socket receives it piece by piece. The header ends at
// the first "\r\n\r\n" past the reply's first byte. When the header names "Content-Length" (in any
// case) the length is known: the reply is complete once the body holds exactly that many bytes,
// else when the server closes. Without a known length the body is decoded as chunks when the
// server closes; a body that is not chunked at all is delivered empty. The HTTP status line is
// not examined.
//
// What is refused (MALFORMED), since each would hand on bytes that are not the reply's as a whole
// reply: a connection closed before the header ended, or before the body reached a positive known
// length; a chunked body whose chunks stop before their last (size 0) chunk; a header over 64 KB
// and a body or an announced length over 16 MB.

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
    // What a chunk decoding came to.
    enum Chunks
    {
        CHUNKS_DECODED, // up to the last (size 0) chunk
        CHUNKS_NONE,    // no size line at the start: nothing decoded, the body is empty
        CHUNKS_CUT      // the chunks stop before their last one
    };

    // Replies larger than this (header or body) are refused as malformed.
    static constexpr std::size_t kMaxHeader = 64 * 1024;
    static constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

    void Reset();
    // Adds received bytes; COMPLETE once the body has reached the known length.
    Progress Append(const char* data, std::size_t length);
    // The server closed the connection: decodes the chunks when no length is known; whether what
    // arrived is a whole reply.
    Progress Close();
    // Decodes the body so far as chunks, in place (the body becomes the decoded data).
    Chunks DecodeBody();

    bool IsHeaderPending() const { return m_headerPending; }
    bool IsLengthKnown() const { return m_lengthKnown; }
    long long GetContentLength() const { return m_contentLength; }
    // The bytes received so far, without the header once it has been read; after Close, the
    // body as delivered.
    const std::string& GetBuffer() const { return m_buffer; }
    const std::string& GetBody() const { return m_buffer; }

    // Helpers over a raw reply text (status line, header, empty line, body).
    // Index of the name within the header (case ignored), or −1.
    static long long FindHeaderName(const std::string& reply, const char* name);
    // The length the header gives: −1 without a complete header or when the key is on the
    // header's last line, 0 when the header has neither "Content-Length:" nor "Content-length:"
    // after a line break, else the value as atoi reads it (saturated, never overflowing).
    static long long ContentLength(const std::string& reply);
    // Index of the first "\r\n\r\n" above index 0, or −1.
    static long long HeaderEnd(const std::string& reply);
    // Decodes `input` as chunks into `body` (emptied first), tracing each step.
    static Chunks DecodeChunked(const std::string& input, std::string& body);

private:
    std::string m_buffer;
    bool m_headerPending = true;
    bool m_lengthKnown = false;
    long long m_contentLength = 0;
};
