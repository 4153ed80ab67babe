// Writes the starting inputs of the online client's fuzz targets: replies framed every way the
// reply writers frame them (behind the piece-size byte), request blobs of typical requests, the
// services' reply payloads (behind the byte that chooses the reply) and RSS documents.

#include <string>
#include <utility>
#include <vector>

#include "fuzz/seed_main.h"
#include "src/libs/Kestrel/src/Online/Common/SSEncDec.h"
#include "tools/writers/HttpReplyWriter.h"

// Builds the starting inputs for one fuzz target, picked at compile time by its TARN_SEEDS_ macro,
// and passes them to writeSeeds, whose result is the exit code. Most blocks put a byte in front of
// each payload, which the target takes off first; the blob and RSS blocks add none. Some payloads
// come from the reply writers and others are spelled out by hand.
int main(int argc, char** argv)
{
    using namespace tarn::test;
    std::vector<std::string> seeds;
#if defined(TARN_SEEDS_kestrel_http_reply) || defined(TARN_SEEDS_kestrel_socket_receive)
    const std::vector<std::string> replies = {
        HttpLengthReply("f|15|r|s|abc|def"),
        HttpLengthReply("", 404, "Server: x\r\n"),
        HttpChunkedReply({"f|1|r|", "s|MerlinURL|u|"}),
        HttpChunkedReply({std::string(300, 'x')}, ";ext=1"),
        HttpCloseReply("f|2|r|e|101|"),
        "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabc",
    };
    // The six replies get the leading bytes 0, 7, 14, 21, 28 and 35, so each starts out with a
    // different one.
    for (std::size_t i = 0; i < replies.size(); ++i)
        seeds.push_back(std::string(1, static_cast<char>(i * 7)) + replies[i]);
#elif defined(TARN_SEEDS_kestrel_blob_decode)
    for (const char* request : {"f|1|i|5|v|1.0|", "f|15|i|5|u|user|n|name|", "abc", ""})
    {
        char* blob = SSEncDec_String2Blob(request);
        // push_back copies the text up to its terminator into a string of its own, so the array
        // can be freed right after.
        seeds.push_back(blob);
        delete[] blob;
    }
#elif defined(TARN_SEEDS_kestrel_service_reply)
    const std::vector<std::pair<int, std::string>> inputs = {
        {0, "u|12345|t|77|un|user|n|Name|gct|abc|"},
        {0x80 | 1, "48|u|suggested|"},
        {0x80 | 0, "40|"},
        {3, "t|90|"},
        {2, ""},
        {4, "1.2.3.4|7000|"},
        {6, "1^2^Prod|3^4^Other"},
        {7, "1.2.3.4|2195|5.6.7.8|2196|cert.pem|key.pem|pw"},
        {8, "MerlinURL|http://x/|type|1|KSPHPVerNo|3|configured|1|"},
        {0x80 | 8, "101|MerlinURL|http://x/|"},
        {9, "QGI: 1234\r\nOther: x\n"},
        {10, "Date: 2026-100\nMerlinURL: http://x/\ntype: 1\nKSPHPVerNo: 3\n\nafter: y\n"},
    };
    for (const auto& [selector, payload] : inputs)
        seeds.push_back(std::string(1, static_cast<char>(selector)) + payload);
#elif defined(TARN_SEEDS_kestrel_friend_reply)
    const FriendRecord bob{"A", "Bob", "FR", "4.5,1,9", 120, 2, "Game", 7, "fr", "K", "T"};
    const FriendRecord ann{"A2", "Ann", "DE", "0,0,0", 0, 1, "", 0, "de", "", ""};
    // The count-and-character constructor is needed for a zero byte: a string made from a literal
    // starting with '\0' would be empty.
    seeds.push_back(std::string(1, '\0') + FriendListPayload({bob, ann}));
    seeds.push_back(std::string(1, '\0') + FriendListPayload({}));
    seeds.push_back(std::string(1, '\1') + "5");
#elif defined(TARN_SEEDS_kestrel_leaderboard_reply)
    const std::vector<RankRecord> entries = {{1, "Ann", 3000}, {2, "Bob", 2500}};
    seeds.push_back(std::string(1, '\1') + RankingPayload(entries, true, 7, 1200));
    seeds.push_back(std::string(1, '\1') + RankingPayload(entries, false));
    seeds.push_back(std::string(1, '\1') + "y|-1|x|0|1|Ann|3000|");
    seeds.push_back(std::string(1, '\x15') + "y|3|x|FR|900|4|1|Ann|DE|3000|1|");
    seeds.push_back(std::string(1, '\2') + "4|Cy|100|5|Di|90|");
    seeds.push_back(std::string(1, '\0') + "a|b|c|42|");
#elif defined(TARN_SEEDS_kestrel_message_reply)
    // The target takes this byte modulo 6 as an index into its reply ids, so the bytes 0 to 4 in
    // this block stand for 74, 75, 76, 91 and 92.
    seeds.push_back(std::string(1, '\0') + "1^3^1^0|2^0^0^0");
    seeds.push_back(std::string(1, '\1') +
                    MessageHeaderPayload({{17, 2, "Hello", "amy", "N1", "2026", 1}, {18, 4, "Hi", "bob", "N2", "2027", 0}}));
    seeds.push_back(std::string(1, '\2') + "the|body");
    seeds.push_back(std::string(1, '\3') + "12|");
    seeds.push_back(std::string(1, '\4') + "x|1|y|5^Title^N1,N2^amy,bob^2028");
#elif defined(TARN_SEEDS_kestrel_feed_reply)
    seeds.push_back(std::string(1, '\0') + LiveFeedPayload({{"a", "b"}, {"c", "d"}}));
    seeds.push_back(std::string(1, '\1') + "n|bob|d|K|t|T");
    seeds.push_back(std::string(1, '\3') + "k1^u1^1|k2^u2^0");
    // The byte is kept apart from the text because a hex escape takes every hex digit after it: in
    // one literal, \x34 would swallow the following a.
    seeds.push_back(std::string(1, '\x34') + "a|S|b|F");
    seeds.push_back(std::string(1, '\5') + "i|ICON|c|CODE|n|42");
    seeds.push_back(std::string(1, '\6') +
                    RssDocument({{"News", "http://x", "d", {{"One", "&lt;b&gt;first", "l1"}, {"Two", "second", "l2"}}}}));
    seeds.push_back(std::string(1, '\x08') + "n|x|a^b^1|c^d^2");
    seeds.push_back(std::string(1, '\x09') + "n|bob|t|3|s|away|a|1");
    seeds.push_back(std::string(1, '\x0B') + "n|bob|id|U7|un|Bobby|e|a@b");
    seeds.push_back(std::string(1, '\x0C') + "d|text|t|title|rest");
#elif defined(TARN_SEEDS_kestrel_rss_document)
    seeds.push_back(RssDocument({{"News", "http://x", "d", {{"One", "a<b>c</b>d", "l1"}, {"Two", "x &lt; y", "l2"}}},
                                 {"Other", "", "e", {}}}));
    // Without an rss element the target reads no feed from this one; it serves loading and writing
    // back, with line breaks, a tab, an attribute and a comment.
    seeds.push_back("<a>\r\n\t<b x=\"1\">t</b>\r\n\t<!--note-->\r\n</a>\r\n");
#endif
    return fuzz::writeSeeds(argc, argv, seeds);
}
