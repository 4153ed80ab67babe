// The framing of HTTP replies: header, Content-Length, chunked bodies, close-delimited bodies
// and what is refused as malformed.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelHttpReply.h"
#include "tools/writers/HttpReplyWriter.h"

namespace
{

struct Outcome
{
    KestrelHttpReply::Progress progress;
    std::string body;
};

// Feeds the reply in pieces of `step` bytes, then (unless it completed) the server's close.
Outcome feed(const std::string& reply, std::size_t step, bool close = true)
{
    KestrelHttpReply framing;
    for (std::size_t at = 0; at < reply.size(); at += step)
    {
        const auto progress = framing.Append(reply.data() + at, std::min(step, reply.size() - at));
        if (progress != KestrelHttpReply::NEED_MORE)
            return {progress, framing.GetBody()};
    }
    if (!close)
        return {KestrelHttpReply::NEED_MORE, framing.GetBody()};
    const auto progress = framing.Close();
    return {progress, framing.GetBody()};
}

} // namespace

TEST(KestrelHttpReply, HeaderHelpers)
{
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: x\r\n\r\nhello";
    EXPECT_EQ(KestrelHttpReply::HeaderEnd(reply), 45);
    EXPECT_EQ(KestrelHttpReply::ContentLength(reply), 5);
    EXPECT_EQ(KestrelHttpReply::FindHeaderName(reply, "server"), 36);
    EXPECT_EQ(KestrelHttpReply::FindHeaderName(reply, "hello"), -1); // the body is not the header
    EXPECT_EQ(KestrelHttpReply::ContentLength("HTTP/1.1 200 OK\r\nServer: x"), -1);
    EXPECT_EQ(KestrelHttpReply::ContentLength("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"), 0);
    // Any case of the name, and on the header's last line.
    EXPECT_EQ(KestrelHttpReply::ContentLength("HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n"), 5);
    EXPECT_EQ(KestrelHttpReply::ContentLength("HTTP/1.1 200 OK\r\nCONTENT-LENGTH:  7 \r\n\r\n"), 7);
    EXPECT_EQ(KestrelHttpReply::ContentLength("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\n"), -1);
    EXPECT_EQ(KestrelHttpReply::ContentLength("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"), -1);
}

TEST(KestrelHttpReply, FramedReplies)
{
    using tarn::test::HttpChunkedReply;
    using tarn::test::HttpCloseReply;
    using tarn::test::HttpLengthReply;
    struct Case
    {
        const char* name;
        std::string reply;
        bool close;
        KestrelHttpReply::Progress progress;
        std::string body;
    };
    const std::vector<Case> cases = {
        // Complete as soon as the body is in, without the server closing.
        {"length", HttpLengthReply("hello", 200, "Server: x\r\n"), false, KestrelHttpReply::COMPLETE, "hello"},
        {"length last line", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, KestrelHttpReply::COMPLETE,
         "hello"},
        {"length lower case", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello", false, KestrelHttpReply::COMPLETE,
         "hello"},
        {"empty body", HttpLengthReply(""), false, KestrelHttpReply::COMPLETE, ""},
        {"extra bytes", HttpLengthReply("abc") + "junk", false, KestrelHttpReply::COMPLETE, "abc"},
        {"status 404", HttpLengthReply("f|1|r|e|9", 404), false, KestrelHttpReply::COMPLETE, "f|1|r|e|9"},
        {"chunked", HttpChunkedReply({"hello", " world"}), false, KestrelHttpReply::COMPLETE, "hello world"},
        {"chunked with an extension", HttpChunkedReply({std::string(26, 'z')}, ";x=1"), false,
         KestrelHttpReply::COMPLETE, std::string(26, 'z')},
        {"chunked with trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\n", false,
         KestrelHttpReply::COMPLETE, "abc"},
        {"chunked closed after the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n",
         true, KestrelHttpReply::COMPLETE, "ab"},
        {"chunked wins over a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false,
         KestrelHttpReply::COMPLETE, "abc"},
        {"close-delimited", HttpCloseReply("abc"), true, KestrelHttpReply::COMPLETE, "abc"},
        {"close-delimited open", HttpCloseReply("abc"), false, KestrelHttpReply::NEED_MORE, "abc"},
        // What cannot be framed.
        {"no header end", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", true, KestrelHttpReply::MALFORMED, ""},
        {"garbage", "garbage", true, KestrelHttpReply::MALFORMED, ""},
        {"truncated length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, KestrelHttpReply::MALFORMED,
         "abc"},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: ten\r\n\r\nabc", true, KestrelHttpReply::MALFORMED, ""},
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", true, KestrelHttpReply::MALFORMED,
         ""},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", true,
         KestrelHttpReply::MALFORMED, ""},
        {"chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n",
         true, KestrelHttpReply::MALFORMED, ""},
        {"chunked cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true,
         KestrelHttpReply::MALFORMED, ""},
        {"huge chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\n", true,
         KestrelHttpReply::MALFORMED, ""},
    };
    for (const Case& c : cases)
        for (std::size_t step : {std::size_t(1), std::size_t(3), std::size_t(2048)})
        {
            const Outcome outcome = feed(c.reply, step, c.close);
            EXPECT_EQ(outcome.progress, c.progress) << c.name << ", pieces of " << step;
            if (outcome.progress != KestrelHttpReply::MALFORMED)
            {
                EXPECT_EQ(outcome.body, c.body) << c.name << ", pieces of " << step;
            }
        }
}

TEST(KestrelHttpReply, ChunkDecodingGoesOnFromWhereItStopped)
{
    const std::string body = "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    std::string decoded;
    std::size_t at = 0;
    bool last = false;
    bool ended = false;
    EXPECT_TRUE(KestrelHttpReply::DecodeChunked(body.substr(0, 12), at, decoded, last, ended));
    EXPECT_EQ(decoded, "hello");
    EXPECT_FALSE(last);
    EXPECT_TRUE(KestrelHttpReply::DecodeChunked(body, at, decoded, last, ended));
    EXPECT_EQ(decoded, "hello world");
    EXPECT_TRUE(last);
    EXPECT_TRUE(ended);
}
