#pragma once
// Writers of HTTP/1.1 replies as a web-service server sends them: framed by Content-Length, by
// chunked transfer coding, or by closing the connection; and the web services' reply texts that
// such replies carry: success and failure replies, friend lists, rankings, message headers,
// live feeds and RSS documents.

#include <string>
#include <utility>
#include <vector>

namespace tarn
{
namespace test
{

// "HTTP/1.1 <status> <reason>", Content-Length, Content-Type, the extra header lines (each ending
// in "\r\n") and the body: the length is never on the header's last line, where the client does
// not read it.
std::string HttpLengthReply(const std::string& body, int status = 200, const std::string& extraHeaders = "");
// A chunked reply: one chunk per piece (in lower-case hex sizes), the last chunk and an empty
// trailer. `extension` is appended to every size line (";name=value" for chunk extensions).
std::string HttpChunkedReply(const std::vector<std::string>& chunks, const std::string& extension = "");
// A reply without length or chunking: the body ends when the server closes the connection.
std::string HttpCloseReply(const std::string& body, int status = 200);

// "f|<id>|r|s|<payload>".
std::string ServiceSuccess(int functionId, const std::string& payload);
// "f|<id>|r|e|<code>|".
std::string ServiceFailure(int functionId, int code);

// One friend of a friend list, its values in the order the reply carries them.
struct FriendRecord
{
    std::string userNumber, name, country;
    // "<reputation>,<bad count>,<good count>".
    std::string reputation;
    int totalTrophyScore = 0;
    int state = 0;
    std::string currentGame;
    int trophy = 0;
    std::string language, avatarKey, avatarLastUpdate;
};
// The friend-list payload: "x|<count>|y|" and one '^'-separated record per friend.
std::string FriendListPayload(const std::vector<FriendRecord>& friends);

struct RankRecord
{
    int position = 0;
    std::string name;
    int score = 0;
};
// A ranking payload without countries or score data: "y|<position>|x|<score>|" and the entries
// for a player with a position, "n|" and the entries otherwise.
std::string RankingPayload(const std::vector<RankRecord>& entries, bool withPlayer, int playerPosition = 0,
                           int playerScore = 0);

struct MessageHeaderRecord
{
    int id = 0;
    int type = 1;
    std::string title, sender, senderNumber, createdTime;
    int readState = 0;
};
// The received-headers payload: "x|<count>|y|" and one '^'-separated record per header.
std::string MessageHeaderPayload(const std::vector<MessageHeaderRecord>& headers);

// The live-feed payload: "<count>|a^b|c^d".
std::string LiveFeedPayload(const std::vector<std::pair<std::string, std::string>>& feeds);

struct RssItemRecord
{
    std::string title, description, link;
};
struct RssChannelRecord
{
    std::string title, link, description;
    std::vector<RssItemRecord> items;
};
// An RSS document: '<rss version="2.0">' with the channels and their items (texts as given).
std::string RssDocument(const std::vector<RssChannelRecord>& channels);

} // namespace test
} // namespace tarn
