// The bytes of every HTTP request the library builds, as the capture server receives them.

#include <gtest/gtest.h>
#include <string>

#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"
#include "tools/writers/HttpReplyWriter.h"

using namespace kestrel_test;
using tarn::test::HttpCaptureServer;

namespace
{

class KestrelHttpRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body; the port and base URL are asked for
        // only once the server runs.
        ASSERT_TRUE(server.Start());
        server.SetDefault({{tarn::test::HttpLengthReply("f|1|r|s|")}, 0, true});
        host = "127.0.0.1:" + std::to_string(server.Port());
        url = server.BaseURL() + "/ws/service.php";
    }

    // Drives the request to its end and returns the bytes the server received.
    std::string sent(KestrelHttp& http)
    {
        // Read before pumping, so that this count is also the index of the new request. The caller
        // starts the request first, and its bytes must reach the server during the pumping below.
        const std::size_t before = server.RequestCount();
        EXPECT_TRUE(PumpUntil([&] { http.UpdateRequest(); }, [&] { return !http.IsInProgress(); }));
        EXPECT_FALSE(http.IsErrorOccurred());
        EXPECT_TRUE(server.WaitForRequests(before + 1, 1000));
        const auto requests = server.Requests();
        // The EXPECT checks above don't stop the function, so a request that never arrived gives
        // an empty string instead of an index past the end.
        return requests.size() > before ? requests[before] : std::string();
    }

    // Declared first and so destroyed last: lines are still collected while the server shuts down.
    DebugLines debug;
    HttpCaptureServer server;
    std::string host;
    std::string url;
};

} // namespace

TEST_F(KestrelHttpRequests, GetAndPost)
{
    KestrelHttp http(host.c_str(), "7", "/ws/service.php");
    http.sendByGet(url.c_str(), "b=abc");
    // The request line carries the whole URL, not just its path, and the "7" given to the
    // constructor is appended as v=7.
    EXPECT_EQ(sent(http), "GET " + url + "?b=abc&v=7 HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    EXPECT_STREQ(http.GetResponse(), "f|1|r|s|");
    EXPECT_EQ(http.GetResponseLen(), 8);

    http.sendByGetWithNoVer(url.c_str(), "b=abc");
    EXPECT_EQ(sent(http), "GET " + url + "?b=abc HTTP/1.1\r\nHost: " + host + "\r\n\r\n");

    http.sendByPost(url.c_str(), "b=abc");
    // The version goes into the body here and is counted: "b=abc" is 5 bytes and "&v=7" is 4,
    // which makes 9.
    EXPECT_EQ(sent(http), "POST " + url + " HTTP/1.1\r\nHost: " + host +
                              "\r\nContent-type: application/x-www-form-urlencoded\r\nContent-length: 9\r\n\r\n"
                              "b=abc&v=7");

    // A query far longer than the old fixed request buffer goes out whole.
    const std::string longQuery = "b=" + std::string(5000, 'q');
    http.sendByGet(url.c_str(), longQuery.c_str());
    EXPECT_EQ(sent(http), "GET " + url + "?" + longQuery + "&v=7 HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
}

TEST_F(KestrelHttpRequests, MultipartPost)
{
    KestrelHttp http(host.c_str(), "7", nullptr);
    // The explicit size keeps the leading zero byte, which would otherwise end the text at once:
    // two escaped bytes and "video" make 7.
    const std::string data("\0\x01video", 7);
    int length = static_cast<int>(data.size());
    http.sendVideoByPost(url.c_str(), "b=q", data.data(), length, "clip.avi");
    // Each delimiter is "--" followed by the boundary, which itself starts with four dashes, hence
    // six; the closing one has two more at its end.
    const std::string body = "------TARN_HTTP_POST_AVI\r\nContent-Disposition: form-data; name=\"file\"; "
                             "filename=\"clip.avi\"\r\nContent-Type: video/avi\r\n\r\n" +
                             data + "\r\n------TARN_HTTP_POST_AVI--\r\n";
    // Unlike the plain POST, the query and version stay in the URL, and Content-length covers the
    // delimiters and part headers as well as the data.
    const std::string expected = "POST " + url + "?b=q&v=7 HTTP/1.1\r\nHost: " + host +
                                 "\r\nAccept: */*\r\nContent-Type: multipart/form-data; "
                                 "boundary=----TARN_HTTP_POST_AVI\r\nContent-length: " +
                                 std::to_string(body.size()) +
                                 "\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n\r\n" + body;
    // The length argument works both ways: it goes in as the 7 bytes of data and comes back as the
    // size of the whole request.
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    EXPECT_EQ(sent(http), expected);
}

TEST_F(KestrelHttpRequests, Downloads)
{
    KestrelHttp http(host.c_str(), "7", nullptr);
    const std::string fixed = "Accept:*/*\r\nUser-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
                              "Connection:Keep-Alive\r\n";
    // The host given here only fills the Host header; the connection still goes to the capture
    // server named in the constructor. Null referer and cookie leave their lines out, and a 0 to 0
    // range sends no Range line.
    http.downloadFile("files.example", "/a.png", nullptr, nullptr, 0, 0);
    EXPECT_EQ(sent(http), "GET /a.png HTTP/1.1\r\nHost:files.example\r\n" + fixed + "\r\n");
    // The end of 50 lies below the start of 100, so the range is left open as "100-"; the next
    // call, ending at 200, gets both bounds.
    http.downloadFile("files.example", "/a.png", "c=1", "http://r/", 100, 50);
    EXPECT_EQ(sent(http), "GET /a.png HTTP/1.1\r\nHost:files.example\r\nReferer:http://r/\r\n" + fixed +
                              "Set Cookie:0c=1\r\nRange: bytes=100-\r\n\r\n");
    http.downloadFile("files.example", "/a.png", nullptr, nullptr, 100, 200);
    EXPECT_EQ(sent(http), "GET /a.png HTTP/1.1\r\nHost:files.example\r\n" + fixed + "Range: bytes=100-200\r\n\r\n");
}

TEST_F(KestrelHttpRequests, InvalidArgumentsAndCancel)
{
    KestrelHttp http(host.c_str(), "7", nullptr);
    http.sendByGet(nullptr, "b=1");
    http.sendByPost(url.c_str(), nullptr);
    EXPECT_EQ(debug.count("KestrelHttp::sendByGet() invalid parameters\n"), 1);
    EXPECT_EQ(debug.count("KestrelHttp::sendByPost() invalid parameters\n"), 1);
    // A rejected call logs its one line and leaves the socket idle, so no request is under way.
    EXPECT_EQ(http.GetSocket()->GetState(), KestrelSocket::STATE_IDLE);

    http.sendByGet(url.c_str(), "b=1");
    // Runs the request to its end so that there is a response for Cancel to drop.
    sent(http);
    EXPECT_NE(http.GetResponse(), nullptr);
    http.Cancel();
    EXPECT_EQ(http.GetResponse(), nullptr);
    EXPECT_EQ(http.GetResponseLen(), 0);

    // The port stays part of the host, and text without a URL's form gives an empty string.
    EXPECT_EQ(KestrelHttp::HostOfURL("http://h.example:8080/a/b"), "h.example:8080");
    EXPECT_EQ(KestrelHttp::HostOfURL("nothing"), "");
    // A plain host name uses the web port.
    KestrelHttp plain("h.example", nullptr, nullptr);
    EXPECT_EQ(plain.GetSocket()->GetPort(), 80);
    EXPECT_EQ(http.GetSocket()->GetPort(), server.Port());
}
