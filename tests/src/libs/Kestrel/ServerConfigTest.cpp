// The service directory: "oconf.bar", the configuration request and its replies, and the cache
// "serverConfig.sav".

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelConfigFile.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelServers.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSereverConfig.h"
#include "src/libs/Kestrel/src/Online/Common/SSEncDec.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"
#include "tools/writers/HttpReplyWriter.h"

using namespace kestrel_test;
using tarn::test::HttpCaptureServer;
using tarn::test::HttpLengthReply;

namespace
{

// Runs the configuration client against a local HTTP server and checks what ends up in the
// directory and in the cache file. The directory is static and shared by all configuration
// objects, so it is reset around each test. A test queues a reply, constructs a configuration,
// which reads "oconf.bar", and calls fetch to send the request and pump it until nothing is
// pending. It then reads the values through the static getters and compares the observer's calls
// and the files in the application folder.
class KestrelServerConfig : public ::testing::Test
{
protected:
    // The order matters: the server must be running before its base URL is used, and "oconf.bar"
    // must exist before a test constructs a configuration. The second QGI stands after an empty
    // line and must not replace the 5.
    void SetUp() override
    {
        KestrelSereverConfig::ResetServerConfig();
        ASSERT_TRUE(server.Start());
        KestrelSereverConfig::SetServerConfigURL((server.BaseURL() + "/ope/ServerConfig.php").c_str());
        folder.write("oconf.bar", "QGI: 5\r\nMerlinMPURL: tcp://127.0.0.1:9\r\n\r\nQGI: 6\n");
    }
    // The URL and the directory are static and would otherwise carry over into the next test.
    void TearDown() override
    {
        KestrelSereverConfig::SetServerConfigURL(nullptr);
        KestrelSereverConfig::ResetServerConfig();
    }

    // Sends the configuration request and runs it to its end.
    std::vector<std::string> fetch(KestrelSereverConfig& config, int expectedStatus = 0)
    {
        // The observer lives only in this call, so it is unregistered before returning. The
        // configuration would otherwise keep a pointer to a destroyed object.
        RecordingObserver observer;
        config.RegisterObserver(&observer);
        // 99 is none of the statuses the tests expect (-1, 0, 1), so a status that was never
        // written shows up.
        int status = 99;
        EXPECT_EQ(config.SendGetServerConfig(status), 1);
        EXPECT_EQ(status, expectedStatus);
        EXPECT_TRUE(PumpUntil([&] { config.Update(); }, [&] { return !config.IsPending(); }));
        config.RegisterObserver(nullptr);
        return observer.calls;
    }

    // Builds the cache's date line as year and month, the month without a leading zero, as in
    // "Date: 2020-7".
    std::string dateLine() const
    {
        KestrelSereverConfig::Date today;
        KestrelSereverConfig::GetCurTimeDate(today);
        return "Date: " + std::to_string(today.first) + "-" + std::to_string(today.second) + "\r\n";
    }

    DebugLines debug;
    AppFolder folder;
    HttpCaptureServer server;
};

} // namespace

TEST_F(KestrelServerConfig, RequestReplyAndCache)
{
    // After "f|1|r|s|" the reply is a run of key and value pairs. It holds a repeated key and an
    // empty value on purpose, to show which of them reach the directory.
    server.Queue({{HttpLengthReply("f|1|r|s|MerlinURL|http://ws.example/ws.php|latest||type|1|KSPHPVerNo|3|"
                                   "configured|1|MerlinURL|second|")},
                  0,
                  true});
    KestrelSereverConfig config("1.0");
    EXPECT_EQ(KestrelSereverConfig::GetQgi(), 5);
    EXPECT_STREQ(KestrelSereverConfig::GetGameVersion(), "1.0");
    // The recorded call lists the reply's function number, its payload and the payload's length.
    // Configuration pairs go to the directory, so the payload is empty.
    EXPECT_EQ(fetch(config), std::vector<std::string>{"success 1 [] 0"});

    // The request: the blob of "f|1|i|5|v|1.0|" and no version parameter.
    char* blob = SSEncDec_String2Blob("f|1|i|5|v|1.0|");
    // An assertion rather than an expectation, because the next check indexes the first request.
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET " + server.BaseURL() + "/ope/ServerConfig.php?b=" + blob +
                                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                        "\r\n\r\n");
    char* text = SSEncDec_Blob2String(blob);
    EXPECT_STREQ(text, "f|1|i|5|v|1.0|");
    delete[] text;
    delete[] blob;
    EXPECT_TRUE(debug.contains("[GetWebConfig] before String2Blob -> buffer = f|1|i|5|v|1.0|\n"));

    EXPECT_TRUE(KestrelSereverConfig::IsConfigLoaded());
    EXPECT_TRUE(KestrelSereverConfig::IsConfigured());
    EXPECT_STREQ(KestrelSereverConfig::GetMerlinURL(), "http://ws.example/ws.php"); // the first value wins
    EXPECT_STREQ(KestrelSereverConfig::GetPhpVer(), "3");
    EXPECT_STREQ(KestrelSereverConfig::GetwebURLType(), "1");
    EXPECT_STREQ(KestrelSereverConfig::GetGameLatestVersion(), ""); // an empty value is skipped
    // "configured" only sets the flag read by IsConfigured and is not stored as a pair.
    EXPECT_STREQ(KestrelSereverConfig::GetValue("configured"), "");
    EXPECT_STREQ(KestrelSereverConfig::GetValue(nullptr), "");
    // Three fixed lines come first, then the pairs sorted by key with upper case before lower, not
    // in the reply's order. Neither the empty "latest" nor "configured" is written.
    EXPECT_EQ(folder.read("serverConfig.sav"), "GameVer: 1.0\r\nQGI: 5\r\n" + dateLine() +
                                                   "KSPHPVerNo: 3\r\nMerlinURL: http://ws.example/ws.php\r\n"
                                                   "type: 1\r\n");
    EXPECT_FALSE(folder.exists("serverConfig.sav.tmp"));

    // Loaded: a second call sends nothing.
    int status = 99;
    EXPECT_EQ(config.SendGetServerConfig(status), 1);
    // Status 1 means already loaded, against 0 for a request that was sent. The return value is 1
    // in both cases.
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(config.IsPending());
    EXPECT_EQ(server.RequestCount(), 1u);

    // The next session starts from the cache.
    KestrelSereverConfig::ResetServerConfig();
    // The reset emptied the directory, so the values below can only come from the file.
    KestrelSereverConfig later("1.0");
    EXPECT_EQ(later.loadConfigFromLocal(), 1);
    EXPECT_STREQ(KestrelSereverConfig::GetMerlinURL(), "http://ws.example/ws.php");
    EXPECT_STREQ(KestrelSereverConfig::GetValue("GameVer"), "1.0");
    EXPECT_EQ(later.GetCacheDate().first, later.GetCurrentDate().first);
    // A cache written in the current month passes even with an allowance of 0.
    EXPECT_FALSE(later.isOutOfDate(0));
}

TEST_F(KestrelServerConfig, FailureReplies)
{
    // Pairs a reply with the calls the observer must see, the MerlinURL left in the directory and
    // whether the configuration counts as loaded.
    struct Case
    {
        const char* reply;
        std::vector<std::string> calls;
        const char* merlin;
        bool loaded;
    };
    // A success without KSPHPVerNo is reported as failure 40, yet its pairs are kept. Error 101
    // keeps its pairs too, while error 5 drops them. A reply for function 2 passes its payload
    // through, and text that is no reply becomes a network error.
    const Case cases[] = {
        {"f|1|r|s|MerlinURL|u|type|1|", {"failure 1 40"}, "u", false},
        {"f|1|r|e|101|MerlinURL|v|configured|1|", {"failure 1 101"}, "v", false},
        {"f|1|r|e|5|MerlinURL|w|", {"failure 1 5"}, "", false},
        {"f|2|r|s|payload", {"success 2 [payload] 7"}, "", false},
        {"nonsense", {"network error"}, "", false},
    };
    for (const Case& c : cases)
    {
        // Without the reset, the MerlinURL of the previous row would still be there for the rows
        // that expect none.
        KestrelSereverConfig::ResetServerConfig();
        server.Queue({{HttpLengthReply(c.reply)}, 0, true});
        KestrelSereverConfig config("1.0");
        EXPECT_EQ(fetch(config), c.calls) << c.reply;
        EXPECT_STREQ(KestrelSereverConfig::GetMerlinURL(), c.merlin) << c.reply;
        EXPECT_EQ(KestrelSereverConfig::IsConfigLoaded(), c.loaded) << c.reply;
    }
    // After a 101 failure "configured" is kept as an ordinary pair.
    EXPECT_FALSE(folder.exists("serverConfig.sav"));
}

TEST_F(KestrelServerConfig, MissingGameIdOrVersion)
{
    {
        // "oconf.bar" still supplies the id here, so the empty version alone stops the request.
        KestrelSereverConfig config("");
        int status = 0;
        EXPECT_EQ(config.SendGetServerConfig(status), 0);
        EXPECT_EQ(status, -1);
    }
    KestrelSereverConfig::ResetServerConfig();
    folder.write("oconf.bar", "");
    std::remove((folder.path() + "/oconf.bar").c_str());
    KestrelSereverConfig config("1.0");
    EXPECT_TRUE(debug.contains("[KestrelSereverConfig] load config - oconf.bar not found \n"));
    // With no file the id is 0, which stops the request just as an empty version does.
    EXPECT_EQ(KestrelSereverConfig::GetQgi(), 0);
    int status = 0;
    EXPECT_EQ(config.SendGetServerConfig(status), 0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(server.RequestCount(), 0u);
    // A long version is cut to the 49 characters the field holds.
    KestrelSereverConfig longer(std::string(80, 'v').c_str());
    EXPECT_EQ(std::string(KestrelSereverConfig::GetGameVersion()), std::string(49, 'v'));
}

TEST_F(KestrelServerConfig, CacheFiles)
{
    KestrelSereverConfig config("1.0");
    // A missing cache gives 0, against 1 for a usable one.
    EXPECT_EQ(config.loadConfigFromLocal(), 0);
    EXPECT_TRUE(debug.contains("[KestrelSereverConfig] loadConfigFromLocal - serverConfig.sav not found \n"));

    // An empty fourth line ends the reading: only "GameVer" of the first three lines is kept.
    folder.write("serverConfig.sav", "GameVer: 1.0\r\nQGI: 5\r\nDate: 2020-7\r\n\r\nMerlinURL: u\r\ntype: 1\r\n"
                                     "KSPHPVerNo: 3\r\n");
    // The load reports 0, yet the version and date it had already read stay available.
    EXPECT_EQ(config.loadConfigFromLocal(), 0);
    EXPECT_EQ(KestrelSereverConfig::GetDirectory().size(), 1u);
    EXPECT_STREQ(KestrelSereverConfig::GetValue("GameVer"), "1.0");
    EXPECT_EQ(config.GetCacheDate().first, 2020);
    EXPECT_EQ(config.GetCacheDate().second, 7);
    EXPECT_TRUE(config.isOutOfDate(30));

    // Key and value rules: blanks before both dropped, later ':' kept, long texts cut.
    const std::string text = "  key:  a:b\nlong" + std::string(40, 'k') + ": " + std::string(300, 'v') +
                             "\r\nnocolon\r\n\r\nafter: x";
    const KestrelConfigLines lines = KestrelParseConfigText(text.data(), text.size());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"key", "a:b"}));
    // The key has 4 + 40 = 44 characters and is cut to 31. The value is cut from 300 to 255.
    EXPECT_EQ(lines[1].first.size(), 31u);
    EXPECT_EQ(lines[1].second.size(), 255u);
    // A line without a colon becomes a key with an empty value. The empty line after it ends the
    // reading, so "after" is not among the three pairs.
    EXPECT_EQ(lines[2], (std::pair<std::string, std::string>{"nocolon", ""}));
}

TEST_F(KestrelServerConfig, ServerTextsWithLineBreaksAreNotCached)
{
    // Written as it is, the last value would put "MerlinURL: forged" on a line of its own, and the
    // next load would read that as a real pair. The pair is left out of the cache and the others
    // are still written.
    server.Queue({{HttpLengthReply("f|1|r|s|MerlinURL|u|type|1|KSPHPVerNo|3|evil|x\r\nMerlinURL: forged|")}, 0, true});
    KestrelSereverConfig config("1.0");
    EXPECT_EQ(fetch(config), std::vector<std::string>{"success 1 [] 0"});
    const std::string cache = folder.read("serverConfig.sav");
    EXPECT_EQ(cache.find("forged"), std::string::npos);
    EXPECT_NE(cache.find("MerlinURL: u\r\n"), std::string::npos);
    EXPECT_STREQ(KestrelServers::kServerConfigPath, "/ope/ServerConfig.php");
}
