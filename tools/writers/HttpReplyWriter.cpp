/*
 * Builds HTTP replies and the service texts they carry as strings in memory; the functions share
 * no state and send nothing. A payload writer turns records into delimited text, ServiceSuccess
 * can put the function's prefix before it, and one of the three HTTP writers frames the result as
 * a body. Nothing is escaped on the way, so a field value must not contain the '|' or '^' that
 * separates fields.
 */
#include "tools/writers/HttpReplyWriter.h"

#include <cstdio>

namespace tarn
{
namespace test
{

namespace
{

std::string statusLine(int status)
{
    // Any status but 200 and 404 gets a placeholder reason, so 500 gives "HTTP/1.1 500 Status".
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Status";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

} // namespace

std::string HttpLengthReply(const std::string& body, int status, const std::string& extraHeaders)
{
    // The length counts the body's bytes, not characters. The lone "\r\n" after the extra headers
    // is the blank line that ends the header block.
    return statusLine(status) + "Content-Length: " + std::to_string(body.size()) + "\r\nContent-Type: text/plain\r\n" +
           extraHeaders + "\r\n" + body;
}

std::string HttpChunkedReply(const std::vector<std::string>& chunks, const std::string& extension)
{
    std::string reply = statusLine(200) + "Transfer-Encoding: chunked\r\n\r\n";
    for (const std::string& chunk : chunks)
    {
        // An empty piece would be written with size 0, which marks the last chunk, and the client
        // would stop reading there.
        if (chunk.empty())
            continue;
        char size[32];
        // The size covers the chunk's data alone, without its closing "\r\n": 26 bytes give "1a".
        std::snprintf(size, sizeof size, "%zx", chunk.size());
        reply += size + extension + "\r\n" + chunk + "\r\n";
    }
    return reply + "0\r\n\r\n";
}

std::string HttpCloseReply(const std::string& body, int status)
{
    return statusLine(status) + "Connection: close\r\n\r\n" + body;
}

} // namespace test
} // namespace tarn

namespace tarn
{
namespace test
{

std::string ServiceSuccess(int functionId, const std::string& payload)
{
    return "f|" + std::to_string(functionId) + "|r|s|" + payload;
}

std::string ServiceFailure(int functionId, int code)
{
    return "f|" + std::to_string(functionId) + "|r|e|" + std::to_string(code) + "|";
}

std::string FriendListPayload(const std::vector<FriendRecord>& friends)
{
    // Each record brings its own leading '|', so an empty list gives "x|0|y" with no trailing bar.
    std::string payload = "x|" + std::to_string(friends.size()) + "|y";
    for (const FriendRecord& f : friends)
        payload += "|" + f.userNumber + "^" + f.name + "^" + f.country + "^" + f.reputation + "^" +
                   std::to_string(f.totalTrophyScore) + "^" + std::to_string(f.state) + "^" + f.currentGame + "^" +
                   std::to_string(f.trophy) + "^" + f.language + "^" + f.avatarKey + "^" + f.avatarLastUpdate;
    return payload;
}

std::string RankingPayload(const std::vector<RankRecord>& entries, bool withPlayer, int playerPosition, int playerScore)
{
    // Here every value ends with '|' instead, and no count is written. Position 3, score 50 and
    // one entry (1, "a", 90) give "y|3|x|50|1|a|90|"; without a player both numbers are ignored.
    std::string payload = withPlayer ? "y|" + std::to_string(playerPosition) + "|x|" + std::to_string(playerScore) + "|"
                                     : std::string("n|");
    for (const RankRecord& entry : entries)
        payload += std::to_string(entry.position) + "|" + entry.name + "|" + std::to_string(entry.score) + "|";
    return payload;
}

std::string MessageHeaderPayload(const std::vector<MessageHeaderRecord>& headers)
{
    // Appended piece by piece: gcc 12 takes the inlined `"x|" + std::to_string(…)` for an
    // overlapping copy (-Wrestrict), a known false positive of that compiler.
    std::string payload = "x|";
    payload += std::to_string(headers.size());
    payload += "|y";
    for (const MessageHeaderRecord& h : headers)
    {
        payload += '|';
        payload += std::to_string(h.id) + "^" + std::to_string(h.type) + "^" + h.title + "^" + h.sender + "^" +
                   h.senderNumber + "^" + h.createdTime + "^" + std::to_string(h.readState);
    }
    return payload;
}

std::string LiveFeedPayload(const std::vector<std::pair<std::string, std::string>>& feeds)
{
    std::string payload = std::to_string(feeds.size());
    for (const auto& feed : feeds)
        payload += "|" + feed.first + "^" + feed.second;
    return payload;
}

std::string RssDocument(const std::vector<RssChannelRecord>& channels)
{
    std::string text = "<?xml version=\"1.0\" ?>\n<rss version=\"2.0\">\n";
    for (const RssChannelRecord& channel : channels)
    {
        text += "<channel>\n<title>" + channel.title + "</title>\n";
        // An empty channel link drops the element, whereas an item's link element is written even
        // when empty.
        if (!channel.link.empty())
            text += "<link>" + channel.link + "</link>\n";
        text += "<description>" + channel.description + "</description>\n";
        for (const RssItemRecord& item : channel.items)
            text += "<item><title>" + item.title + "</title><description>" + item.description +
                    "</description><link>" + item.link + "</link></item>\n";
        text += "</channel>\n";
    }
    return text + "</rss>\n";
}

} // namespace test
} // namespace tarn
