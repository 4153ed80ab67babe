/*
 * Collects the bytes of a reply, cuts off its header and decides when the body is whole. Append
 * takes each received piece and Close is for the end of the connection; Reset must come before the
 * object is used for another reply. All of them work on m_buffer, which first holds header and
 * body together, then the body alone, and after chunk decoding the decoded data. The static
 * helpers work only on the text they are given.
 */
#include "src/libs/Kestrel/src/Online/Common/KestrelHttpReply.h"

#include <cctype>
#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace
{

// Far past any length a reply may carry, and far from overflowing while digits are added.
constexpr long long kSaturated = 1LL << 60;

// The chunk traces print the body decoded so far at every step: past this many traced bytes a
// reply of many small chunks would spend minutes of one frame on them, so the rest of its steps
// go untraced.
constexpr std::size_t kTraceBudget = 4 * 1024 * 1024;

// std::tolower is undefined for negative values other than EOF, so a char above 127 has to pass
// through unsigned char first.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Gives −1 for a character that is no digit in this base: 'F' is 15 in base 16 but −1 in base 10.
int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (lower(c) >= 'a' && lower(c) <= 'f')
        value = lower(c) - 'a' + 10;
    return value >= 0 && value < base ? value : -1;
}

// A number as atoi (base 10) or strtol (base 16) reads it from `at`: blanks skipped, a sign,
// for base 16 an optional "0x", then digits up to the first other character (or `end`).
long long readNumber(const std::string& text, std::size_t at, std::size_t end, int base)
{
    while (at < end && isBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < end && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // The prefix is skipped only when a hexadecimal digit follows; otherwise the "0" is read as
    // the number and reading stops at the 'x'.
    if (base == 16 && at + 2 < end && text[at] == '0' && lower(text[at + 1]) == 'x' &&
        digitValue(text[at + 2], 16) >= 0)
        at += 2;
    long long value = 0;
    // "1A3" in base 16 goes 1, 26, 419. Once the value reaches kSaturated / base it becomes
    // kSaturated and stays there for all further digits, so the multiplication cannot overflow.
    for (; at < end && digitValue(text[at], base) >= 0; ++at)
        value = value >= kSaturated / base ? kSaturated : value * base + digitValue(text[at], base);
    return negative ? -value : value;
}

bool equalsIgnoringCase(const std::string& text, std::size_t at, const char* word, std::size_t length)
{
    if (at + length > text.size())
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (lower(text[at + i]) != lower(word[i]))
            return false;
    return true;
}

// The chunk decoding's debug lines, until their budget is spent.
class ChunkTrace
{
public:
    void number(const char* format, long long value)
    {
        if (take(32))
            _KS_DEBUG_OUT(format, static_cast<int>(value));
    }
    void text(const char* format, const std::string& value)
    {
        if (take(value.size()))
            _KS_DEBUG_OUT(format, value.c_str());
    }

private:
    // The budget is tested before the cost is added, so one large text may overshoot it; every
    // later trace is then dropped. The extra 32 bytes charge for the line itself, so that empty
    // texts also use up the budget.
    bool take(std::size_t bytes)
    {
        if (m_spent > kTraceBudget)
            return false;
        m_spent += bytes + 32;
        return true;
    }
    std::size_t m_spent = 0;
};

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
    // The name has to fit before the header's end, so a match in the body is never reported.
    for (std::size_t at = 0; at + length <= static_cast<std::size_t>(end); ++at)
        if (equalsIgnoringCase(reply, at, name, length))
            return static_cast<long long>(at);
    return -1;
}

long long KestrelHttpReply::ContentLength(const std::string& reply)
{
    const long long headerEnd = HeaderEnd(reply);
    if (headerEnd < 0)
        return -1;
    const std::size_t end = static_cast<std::size_t>(headerEnd);
    const std::string header = reply.substr(0, end);
    std::size_t key = header.find("\r\nContent-Length:");
    if (key == std::string::npos)
        key = header.find("\r\nContent-length:");
    if (key == std::string::npos)
        return 0;
    // Both spellings have the same length, so one offset serves either.
    const std::size_t value = key + std::strlen("\r\nContent-Length:");
    const std::size_t lineEnd = header.find("\r\n", value);
    if (lineEnd == std::string::npos)
        return -1;
    return readNumber(header, value, lineEnd, 10);
}

// For "4\r\nWiki\r\n0\r\n\r\n" the first size line ends at 1, the size is 4 and the data starts at
// 3. The next size line starts at 3 + 4 + 2 = 9 and holds 0, which ends the loop with body "Wiki".
// `input` and `body` must be different strings, since `body` is emptied before `input` is read.
KestrelHttpReply::Chunks KestrelHttpReply::DecodeChunked(const std::string& input, std::string& body)
{
    ChunkTrace trace;
    body.clear();
    trace.text("The http content is:\n%s\n", input);
    std::size_t lineEnd = input.find("\r\n");
    trace.number("The posChunkSize is: %d", lineEnd == std::string::npos ? -1 : static_cast<long long>(lineEnd));
    if (lineEnd == std::string::npos || lineEnd == 0)
        return CHUNKS_NONE;
    for (std::size_t i = 0; i < lineEnd; ++i)
        trace.number("The charactor is:\n%d\n", static_cast<unsigned char>(input[i]));
    // Reading stops at the first character that is not a hexadecimal digit, so a chunk extension
    // after the size is ignored. A line without a leading number reads as 0 and decodes to an
    // empty body.
    long long size = readNumber(input, 0, lineEnd, 16);
    std::size_t data = lineEnd + 2;
    trace.number("The tmpPosChunkSize is: %d", static_cast<long long>(data));
    trace.number("The chunk size is: %d\n", size);
    while (size >= 1)
    {
        trace.number("current pos is: %d\n", static_cast<long long>(data));
        // Fewer bytes when the input ends earlier.
        const std::size_t from = data < input.size() ? data : input.size();
        // The size is compared with what is left before it is narrowed, so a huge announced size
        // takes just the remaining bytes.
        const std::size_t take =
            static_cast<unsigned long long>(size) < input.size() - from ? static_cast<std::size_t>(size) : input.size() - from;
        const std::string chunk = input.substr(from, take);
        trace.text("chunkDataBuf is:\n%s\n", chunk);
        body += chunk;
        trace.text("current whole content is:\n%s\n", body);
        // The next size line starts after the chunk's own "\r\n".
        const unsigned long long next = static_cast<unsigned long long>(data) + static_cast<unsigned long long>(size) + 2;
        lineEnd = next < input.size() ? input.find("\r\n", static_cast<std::size_t>(next)) : std::string::npos;
        trace.number("The posChunkSize is: %d\n", lineEnd == std::string::npos ? -1 : static_cast<long long>(lineEnd));
        // The bytes taken from the last chunk stay in `body`; only the result tells the caller
        // that the data is incomplete.
        if (lineEnd == std::string::npos)
            return CHUNKS_CUT;
        const std::size_t line = static_cast<std::size_t>(next);
        trace.text("The chunkSizeBuf is: %s\n", input.substr(line, lineEnd - line));
        for (std::size_t i = line; i < lineEnd; ++i)
            trace.number("The charactor is:\n%d\n", static_cast<unsigned char>(input[i]));
        size = readNumber(input, line, lineEnd, 16);
        data = lineEnd + 2;
        trace.number("The tmpPosChunkSize is: %d\n", static_cast<long long>(data));
        trace.number("The chunk size is: %d\n", size);
    }
    return CHUNKS_DECODED;
}

void KestrelHttpReply::Reset()
{
    m_buffer.clear();
    m_headerPending = true;
    m_lengthKnown = false;
    m_contentLength = 0;
}

KestrelHttpReply::Progress KestrelHttpReply::Append(const char* data, std::size_t length)
{
    if (length > 0 && data)
    {
        // While the header is pending a piece may carry both header and body, so both limits are
        // added. Testing before the append means a refused piece is not stored.
        if (m_buffer.size() + length > (m_headerPending ? kMaxHeader + kMaxBody : kMaxBody))
            return MALFORMED;
        m_buffer.append(data, length);
    }
    if (m_headerPending)
    {
        const long long end = HeaderEnd(m_buffer);
        // Without the blank line everything so far counts as header, which keeps an endless header
        // from filling memory.
        if (end < 0)
            return m_buffer.size() > kMaxHeader ? MALFORMED : NEED_MORE;
        if (static_cast<std::size_t>(end) > kMaxHeader)
            return MALFORMED;
        if (FindHeaderName(m_buffer, "Content-Length") >= 0)
        {
            m_contentLength = ContentLength(m_buffer);
            if (m_contentLength > static_cast<long long>(kMaxBody))
                return MALFORMED;
            m_lengthKnown = true;
        }
        // The 4 is the blank line's "\r\n\r\n". What remains is the start of the body, which may
        // have come in the same piece.
        m_buffer.erase(0, static_cast<std::size_t>(end) + 4);
        m_headerPending = false;
        // The combined limit above lets a short header bring a body over kMaxBody, so the body is
        // measured again on its own.
        if (m_buffer.size() > kMaxBody)
            return MALFORMED;
    }
    // Also reached in the call that finishes the header, so a reply announcing length 0 completes
    // at once.
    return m_lengthKnown && static_cast<long long>(m_buffer.size()) == m_contentLength ? COMPLETE : NEED_MORE;
}

KestrelHttpReply::Chunks KestrelHttpReply::DecodeBody()
{
    // The input is moved out first because DecodeChunked empties its output before reading.
    const std::string input = std::move(m_buffer);
    return DecodeChunked(input, m_buffer);
}

// Call it once per reply: without a known length, a second call would decode the already decoded
// body again. CHUNKS_NONE counts as complete, with an empty body.
KestrelHttpReply::Progress KestrelHttpReply::Close()
{
    if (m_headerPending)
        return MALFORMED;
    if (m_lengthKnown)
        return m_contentLength > 0 && static_cast<long long>(m_buffer.size()) < m_contentLength ? MALFORMED : COMPLETE;
    return DecodeBody() == CHUNKS_CUT ? MALFORMED : COMPLETE;
}
