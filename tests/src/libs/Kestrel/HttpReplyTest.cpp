// The framing of HTTP replies: the header, the Content-Length rules, chunks decoded at the close,
// bodies that are neither, and what is refused as malformed.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelHttpReply.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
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
    EXPECT_EQ(KestrelHttpReply::FindHeaderName(reply, "CONTENT-length"), 17);
    EXPECT_EQ(KestrelHttpReply::FindHeaderName(reply, "hello"), -1); // the body is not the header
    const struct
    {
        const char* reply;
        long long length;
    } lengths[] = {
        {"HTTP/1.1 200 OK\r\nServer: x", -1}, // no complete header
        {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", 0},
        // The key on the header's last line has no line end of its own inside the header.
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", -1},
        // Only these two spellings count.
        {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\nServer: x\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-length: 6\r\nServer: x\r\n\r\n", 6},
        {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 7\r\nServer: x\r\n\r\n", 0},
        // The value as atoi reads it.
        {"HTTP/1.1 200 OK\r\nContent-Length:   12x\r\nServer: x\r\n\r\n", 12},
        {"HTTP/1.1 200 OK\r\nContent-Length: ten\r\nServer: x\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\nServer: x\r\n\r\n", -5},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\nServer: x\r\n\r\n", 1LL << 60},
    };
    for (const auto& l : lengths)
        EXPECT_EQ(KestrelHttpReply::ContentLength(l.reply), l.length) << l.reply;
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
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: x\r\n\r\nhello", false, KestrelHttpReply::COMPLETE,
         "hello"},
        {"writer's length", HttpLengthReply("hello", 200, "Server: x\r\n"), false, KestrelHttpReply::COMPLETE,
         "hello"},
        {"empty body", HttpLengthReply(""), false, KestrelHttpReply::COMPLETE, ""},
        {"status 404", HttpLengthReply("f|1|r|e|9", 404), false, KestrelHttpReply::COMPLETE, "f|1|r|e|9"},
        // The length on the last line is -1: complete only at the close, the body undecoded.
        {"length on the last line, open", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false,
         KestrelHttpReply::NEED_MORE, "hello"},
        {"length on the last line", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n5\r\nhello\r\n0\r\n\r\n", true,
         KestrelHttpReply::COMPLETE, "5\r\nhello\r\n0\r\n\r\n"},
        // In lower case the length is known but 0.
        {"lower case, no body", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\nServer: x\r\n\r\n", false,
         KestrelHttpReply::COMPLETE, ""},
        {"length as atoi reads it", "HTTP/1.1 200 OK\r\nContent-Length: 3 bytes\r\nServer: x\r\n\r\nabc", false,
         KestrelHttpReply::COMPLETE, "abc"},
        // Without a length the chunks are decoded at the close, whatever the header says.
        {"chunked", HttpChunkedReply({"hello", " world"}), true, KestrelHttpReply::COMPLETE, "hello world"},
        {"chunked, open", HttpChunkedReply({"hello", " world"}), false, KestrelHttpReply::NEED_MORE,
         "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"},
        {"chunks without their header", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         true, KestrelHttpReply::COMPLETE, "hello world"},
        {"chunked with an extension", HttpChunkedReply({std::string(26, 'z')}, ";x=1"), true,
         KestrelHttpReply::COMPLETE, std::string(26, 'z')},
        {"chunked with trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\n", true,
         KestrelHttpReply::COMPLETE, "abc"},
        {"last chunk without its empty line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n",
         true, KestrelHttpReply::COMPLETE, "ab"},
        {"a length wins over chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 13\r\nServer: x\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         false, KestrelHttpReply::COMPLETE, "3\r\nabc\r\n0\r\n\r\n"},
        // A body that is neither framed by a length nor chunked is delivered empty.
        {"neither", HttpCloseReply("abc"), true, KestrelHttpReply::COMPLETE, ""},
        {"neither, open", HttpCloseReply("abc"), false, KestrelHttpReply::NEED_MORE, "abc"},
        {"no size at the start", "HTTP/1.1 200 OK\r\n\r\nxyz\r\nabc\r\n0\r\n\r\n", true, KestrelHttpReply::COMPLETE,
         ""},
        // What is refused: a reply cut short, and sizes past the limits.
        {"no header end", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", true, KestrelHttpReply::MALFORMED, ""},
        {"garbage", "garbage", true, KestrelHttpReply::MALFORMED, ""},
        {"cut before its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nServer: x\r\n\r\nabc", true,
         KestrelHttpReply::MALFORMED, ""},
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\nServer: x\r\n\r\n", true,
         KestrelHttpReply::MALFORMED, ""},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true,
         KestrelHttpReply::MALFORMED, ""},
        {"chunks without their last one", "HTTP/1.1 200 OK\r\n\r\n3\r\nabc\r\n", true, KestrelHttpReply::MALFORMED, ""},
        {"huge chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\nab\r\n", true,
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

    // A read that goes past the length never equals it: the reply completes at the close, with
    // every byte.
    const Outcome longer = feed("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nServer: x\r\n\r\nabcjunk", 2048);
    EXPECT_EQ(longer.progress, KestrelHttpReply::COMPLETE);
    EXPECT_EQ(longer.body, "abcjunk");
}

TEST(KestrelHttpReply, ChunkDecodingIsTraced)
{
    kestrel_test::DebugLines debug;
    std::string body;
    EXPECT_EQ(KestrelHttpReply::DecodeChunked("5\r\nhello\r\n 6;x\r\n world\r\n0\r\n\r\n", body),
              KestrelHttpReply::CHUNKS_DECODED);
    EXPECT_EQ(body, "hello world");
    const std::vector<std::string> expected = {
        "The http content is:\n5\r\nhello\r\n 6;x\r\n world\r\n0\r\n\r\n\n",
        "The posChunkSize is: 1",
        "The charactor is:\n53\n",
        "The tmpPosChunkSize is: 3",
        "The chunk size is: 5\n",
        "current pos is: 3\n",
        "chunkDataBuf is:\nhello\n",
        "current whole content is:\nhello\n",
        "The posChunkSize is: 14\n",
        "The chunkSizeBuf is:  6;x\n",
        "The charactor is:\n32\n",
        "The charactor is:\n54\n",
        "The charactor is:\n59\n",
        "The charactor is:\n120\n",
        "The tmpPosChunkSize is: 16\n",
        "The chunk size is: 6\n",
        "current pos is: 16\n",
        "chunkDataBuf is:\n world\n",
        "current whole content is:\nhello world\n",
        "The posChunkSize is: 25\n",
        "The chunkSizeBuf is: 0\n",
        "The charactor is:\n48\n",
        "The tmpPosChunkSize is: 27\n",
        "The chunk size is: 0\n",
    };
    EXPECT_EQ(debug.lines(), expected);

    // A size line short of its data keeps what there is, and the decoding is cut there.
    EXPECT_EQ(KestrelHttpReply::DecodeChunked("9\r\nabc", body), KestrelHttpReply::CHUNKS_CUT);
    EXPECT_EQ(body, "abc");
    EXPECT_EQ(KestrelHttpReply::DecodeChunked("\r\nabc", body), KestrelHttpReply::CHUNKS_NONE);
    EXPECT_EQ(body, "");
}
