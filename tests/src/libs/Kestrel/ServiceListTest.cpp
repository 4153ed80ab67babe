// The list replies of the friends, leaderboard and message services: their fields, over-long
// values cut, counts capped at the records a reply holds, and accessors outside the list.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Leaderboard/KestrelLeaderboard.h"
#include "src/libs/Kestrel/src/Online/Message/KestrelMessage.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tools/writers/HttpReplyWriter.h"

using namespace kestrel_test;
using tarn::test::ServiceFailure;
using tarn::test::ServiceSuccess;

namespace
{

// Feeds hand-written replies to the friends, leaderboard and message services and checks their
// accessors. Feed passes a reply straight to a service, so no server answers. Where a request
// matters, it is sent only for the state it sets and is cancelled at once. Each list reply carries
// a count and then its records, and the count decides the list's size even when records are
// missing. A count above 65536 is refused with a debug line. Members are built in declaration
// order, so the folder exists before the service directory that uses it.
class KestrelServiceLists : public ::testing::Test
{
protected:
    // An assertion here stops a test whose service directory did not load before its body runs.
    void SetUp() override { ASSERT_TRUE(directory.loaded()); }

    DebugLines debug;
    AppFolder folder;
    ServiceDirectory directory{folder, "http://127.0.0.1:9/ws/index.php"};
    RecordingObserver observer;
};

constexpr int kMissing = KestrelLeaderboard::kMissing;

} // namespace

TEST_F(KestrelServiceLists, FriendList)
{
    KestrelUserFriend friends;
    friends.RegisterObserver(&observer);
    EXPECT_EQ(friends.GetFriendsCount(), 0);
    // Field 1 is the count and the friends start at field 3, each with eleven values split by '^'.
    // The fourth value is itself a list: "4.5,1,9" is the reputation, then the bad and the good
    // counts.
    const std::string payload = "x|2|y|A^Bob^FR^4.5,1,9^120^2^Game^7^fr^K^T|A2^Ann^DE^0,0,0^0^1^^0^de^^";
    Feed(friends, ServiceSuccess(61, payload));
    ASSERT_EQ(friends.GetFriendsCount(), 2);
    EXPECT_STREQ(friends.GetUserNumber(0), "A");
    EXPECT_STREQ(friends.GetName(0), "Bob");
    EXPECT_STREQ(friends.GetCountry(0), "FR");
    EXPECT_EQ(friends.GetReputation(0), 4.5);
    EXPECT_EQ(friends.GetBadReputationCount(0), 1);
    EXPECT_EQ(friends.GetGoodReputationCount(0), 9);
    EXPECT_EQ(friends.GetTotalTrophyScore(0), 120);
    EXPECT_EQ(friends.GetState(0), 2);
    EXPECT_STREQ(friends.GetCurrentGame(0), "Game");
    EXPECT_EQ(friends.GetTrophy(0), 7);
    EXPECT_STREQ(friends.GetLanguage(0), "fr");
    EXPECT_STREQ(friends.GetAvatarKey(0), "K");
    EXPECT_STREQ(friends.GetAvatarLastUpdate(0), "T");
    EXPECT_STREQ(friends.GetName(1), "Ann");
    EXPECT_STREQ(friends.GetCurrentGame(1), "");
    EXPECT_EQ(friends.GetState(1), 1);
    // The observer still gets the whole payload and its length, although the service has parsed
    // it.
    EXPECT_EQ(observer.calls, std::vector<std::string>{"success 61 [" + payload + "] " + std::to_string(payload.size())});

    // Outside the list.
    EXPECT_EQ(friends.GetName(2), nullptr);
    // Outside the list, numbers answer -1 and texts answer null. An empty text therefore means a
    // friend without that value.
    EXPECT_EQ(friends.GetReputation(-1), -1.0);
    EXPECT_EQ(friends.GetTrophy(2), -1);
    EXPECT_EQ(friends.GetAvatarKey(-1), nullptr);

    // A failure leaves the list; a count reply replaces it with a count and no friends.
    Feed(friends, ServiceFailure(61, 3));
    EXPECT_EQ(friends.GetFriendsCount(), 2);
    Feed(friends, ServiceSuccess(73, "5"));
    EXPECT_EQ(friends.GetFriendsCount(), 5);
    // After a count reply the count is no bound for the accessors: it says 5 while index 0 has no
    // friend.
    EXPECT_EQ(friends.GetName(0), nullptr);
    EXPECT_EQ(friends.GetState(0), -1);
    Feed(friends, ServiceSuccess(73, "123456789"));
    // Only the first seven digits of the count are read.
    EXPECT_EQ(friends.GetFriendsCount(), 1234567);
}

TEST_F(KestrelServiceLists, FriendValuesAreCutAndCountsBounded)
{
    KestrelUserFriend friends;
    const std::string longText(200, 'x');
    tarn::test::FriendRecord record{longText, longText, "FR", "1,2,3", 0, 0, longText, 0, "french", longText, longText};
    // One record gives a one-digit count at offset 2, behind the first field and its separator.
    // The replacement below relies on that position.
    std::string payload = tarn::test::FriendListPayload({record});
    // The server's count holds: the friends it did not send are empty ones.
    payload.replace(2, 1, "65536");
    Feed(friends, ServiceSuccess(61, payload));
    // 65536 is the largest count accepted; 65537 is refused further down.
    ASSERT_EQ(friends.GetFriendsCount(), 65536);
    EXPECT_STREQ(friends.GetName(65535), "");
    EXPECT_STREQ(friends.GetAvatarKey(1), "");
    EXPECT_EQ(friends.GetReputation(1), 0.0);
    // An empty friend has state 0, unlike the -1 given outside the list.
    EXPECT_EQ(friends.GetState(1), 0);
    EXPECT_EQ(friends.GetName(65536), nullptr);
    // The long texts have 200 characters. Names, numbers and games keep 127, the avatar texts 31
    // and the language 2, so "french" becomes "fr".
    EXPECT_EQ(std::string(friends.GetName(0)).size(), 127u);
    EXPECT_EQ(std::string(friends.GetUserNumber(0)).size(), 127u);
    EXPECT_EQ(std::string(friends.GetCurrentGame(0)).size(), 127u);
    EXPECT_STREQ(friends.GetLanguage(0), "fr");
    EXPECT_EQ(std::string(friends.GetAvatarKey(0)).size(), 31u);
    EXPECT_EQ(std::string(friends.GetAvatarLastUpdate(0)).size(), 31u);

    // A count without any records replaces the whole earlier list, so none of the long texts may
    // show through.
    Feed(friends, ServiceSuccess(61, "x|3|y"));
    ASSERT_EQ(friends.GetFriendsCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(friends.GetName(i), "");
        EXPECT_EQ(friends.GetTrophy(i), 0);
    }

    // No list, and a count past the bound is refused with its line.
    for (const char* absurd : {"x|-5|y|a^b", "x|0|y|a^b", "x|65537|y|a^b", "x|2000000000|y|a^b"})
    {
        // Cleared on each round, so the check after the loop sees only the lines of the last
        // payload.
        debug.clear();
        Feed(friends, ServiceSuccess(61, absurd));
        EXPECT_EQ(friends.GetFriendsCount(), 0) << absurd;
        EXPECT_EQ(friends.GetName(0), nullptr) << absurd;
    }
    EXPECT_TRUE(debug.contains("KestrelUserFriend: a friend list of 2000000000 friends refused (at most 65536)\n"));
}

TEST_F(KestrelServiceLists, Rankings)
{
    KestrelLeaderboard board;
    board.RegisterObserver(&observer);
    // Before any ranking the size is -1, not 0.
    EXPECT_EQ(board.getLeaderboardSize(), -1);
    EXPECT_EQ(board.getCurrentPlayerLeaderboardPosition(), kMissing);

    // The names are the expected entries in order. An empty list stands for no ranking at all,
    // which is size -1.
    struct Case
    {
        std::string payload;
        int position;
        int score;
        std::vector<std::string> names;
    };
    // A leading "y" announces the player's position and score before the entries, and with "n" the
    // entries follow at once. A position of -1 makes both player values missing, although the
    // score field holds 0. Any other letter tried here ("q") gives no ranking.
    const Case cases[] = {
        {tarn::test::RankingPayload({{1, "Ann", 3000}, {2, "Bob", 2500}}, true, 7, 1200), 7, 1200, {"Ann", "Bob"}},
        {"n|1|Ann|3000|", kMissing, kMissing, {"Ann"}},
        {"y|-1|x|0|1|Ann|3000|", kMissing, kMissing, {"Ann"}},
        {"q|1|Ann|3000|", kMissing, kMissing, {}},
    };
    for (const Case& c : cases)
    {
        // The last argument says whether replies carry countries, which changes how many fields an
        // entry has. Cancelling drops the request, and the layout it chose still applies to the
        // reply fed next.
        board.sendRankGet(-1, 10, 1, 2, false);
        board.Cancel();
        Feed(board, ServiceSuccess(12, c.payload));
        EXPECT_EQ(board.getCurrentPlayerLeaderboardPosition(), c.position) << c.payload;
        EXPECT_EQ(board.getCurrentPlayerLeaderboardScore(), c.score) << c.payload;
        EXPECT_EQ(board.getLeaderboardSize(), c.names.empty() ? -1 : static_cast<int>(c.names.size())) << c.payload;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_STREQ(board.getLeaderboardEntryPlayerName(static_cast<int>(i)), c.names[i].c_str()) << c.payload;
    }

    Feed(board, ServiceSuccess(12, tarn::test::RankingPayload({{1, "Ann", 3000}, {2, "Bob", 2500}}, true, 7, 1200)));
    const char* name = nullptr;
    // length starts at -1 so that the 0 expected below has to be written by the call.
    int position = 0, score = 0, length = -1;
    const int* data = nullptr;
    ASSERT_TRUE(board.getLeaderboardEntry(1, name, position, score, data, length));
    EXPECT_STREQ(name, "Bob");
    EXPECT_EQ(position, 2);
    EXPECT_EQ(score, 2500);
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(board.getLeaderboardEntry(2, name, position, score, data, length));
    // The markers differ outside the list: -1 for a position, kMissing for a score.
    EXPECT_EQ(board.getLeaderboardEntryPlayerPosition(-1), -1);
    EXPECT_EQ(board.getLeaderboardEntryPlayerScore(2), kMissing);
    // The last request asked for no countries and the score-data length is 0, so both are null
    // even for an existing entry.
    EXPECT_EQ(board.getLeaderboardEntryPlayerCountry(0), nullptr);
    EXPECT_EQ(board.getLeaderboardEntryPlayerScoreData(0), nullptr);

    // An absurd score-data length makes no huge entries and no huge player data.
    board.SetScoreDataLength(1 << 30);
    Feed(board, ServiceSuccess(12, "y|3|x|900|4|5|1|Ann|3000|"));
    // The player's score comes before the score data in the reply, so it is kept although the data
    // and the entries are refused.
    EXPECT_EQ(board.getCurrentPlayerLeaderboardScore(), 900);
    EXPECT_EQ(board.getCurrentPlayerLeaderboardScoreData(), nullptr);
    EXPECT_EQ(board.getLeaderboardSize(), -1);
    EXPECT_TRUE(debug.contains("KestrelLeaderboard: 1073741824 score-data values refused (at most 65536)\n"));
    // The length outlasts a reply and decides where the next entry starts, so it goes back to 0
    // before the plain ranking below.
    board.SetScoreDataLength(0);

    Feed(board, ServiceSuccess(12, tarn::test::RankingPayload({{1, "Ann", 3000}, {2, "Bob", 2500}}, true, 7, 1200)));
    // A failure keeps the ranking; a score reply sets the player's position.
    Feed(board, ServiceFailure(12, 9));
    EXPECT_EQ(board.getLeaderboardSize(), 2);
    // The new position is field 3 of a score reply.
    Feed(board, ServiceSuccess(0, "a|b|c|42|"));
    EXPECT_EQ(board.getCurrentPlayerLeaderboardPosition(), 42);
}

TEST_F(KestrelServiceLists, RankingsWithCountriesAndScoreData)
{
    KestrelLeaderboard board;
    // The length has to be set before the reply is read. With countries, an entry is position,
    // name, country and score plus two data values, so the twelve fields after the player's make
    // two entries.
    board.SetScoreDataLength(2);
    board.sendRankGet(-1, 10, 1, 2, true);
    board.Cancel();
    // Player: position 3, country FR, score 900, data 4 and 5; then two entries of 6 fields.
    Feed(board, ServiceSuccess(12, "y|3|x|FR|900|4|5|1|Ann|DE|3000|1|2|2|Bob|IT|2500|3|4|"));
    EXPECT_EQ(board.getCurrentPlayerLeaderboardPosition(), 3);
    EXPECT_EQ(board.getCurrentPlayerLeaderboardScore(), 900);
    EXPECT_STREQ(board.getCurrentPlayerLeaderboardCountry(), "FR");
    ASSERT_NE(board.getCurrentPlayerLeaderboardScoreData(), nullptr);
    EXPECT_EQ(board.getCurrentPlayerLeaderboardScoreData()[1], 5);
    ASSERT_EQ(board.getLeaderboardSize(), 2);
    EXPECT_STREQ(board.getLeaderboardEntryPlayerCountry(1), "IT");
    EXPECT_EQ(board.getLeaderboardEntryPlayerScore(1), 2500);
    ASSERT_NE(board.getLeaderboardEntryPlayerScoreData(1), nullptr);
    EXPECT_EQ(board.getLeaderboardEntryPlayerScoreData(1)[0], 3);

    // The player's score data has its L values even when the reply lacks them: 0 then.
    for (const char* reply : {"y|3|x|FR|900|", "y|3|x|FR|900|7|"})
    {
        Feed(board, ServiceSuccess(12, reply));
        const int* data = board.getCurrentPlayerLeaderboardScoreData();
        ASSERT_NE(data, nullptr) << reply;
        // Offset 13 is where the first data value would stand, right after "y|3|x|FR|900|". In the
        // shorter reply it is the string's terminator, so 0 is expected.
        EXPECT_EQ(data[0], reply[13] == '7' ? 7 : 0) << reply;
        EXPECT_EQ(data[1], 0) << reply;
    }

    // Around the player: entries from field 0, without countries.
    board.sendRankGetAroundPlayer(-1, 1, 2);
    board.Cancel();
    // The score-data length is still 2, so without a country an entry takes five fields: 4, Cy,
    // 100, 7, 8 and then 5, Di, 90, 1, 2.
    Feed(board, ServiceSuccess(13, "4|Cy|100|7|8|5|Di|90|1|2|"));
    ASSERT_EQ(board.getLeaderboardSize(), 2);
    EXPECT_STREQ(board.getLeaderboardEntryPlayerName(1), "Di");
    EXPECT_EQ(board.getLeaderboardEntryPlayerCountry(1), nullptr);
    // This reply says nothing about the player, and the position 3 from the earlier ranking is not
    // kept.
    EXPECT_EQ(board.getCurrentPlayerLeaderboardPosition(), kMissing);

    std::string entries;
    const int values[] = {4, 5};
    KestrelLeaderboard::addScoreEntry(entries, 10, 1, 2, values, 2);
    // Each value gets its own group with the same "l" and "t". "sl" 0 carries the score 10, and
    // the data values follow as 1 and 2.
    EXPECT_EQ(entries, "l|1|t|2|sl|0|s|10|l|1|t|2|sl|1|s|4|l|1|t|2|sl|2|s|5|");
}

TEST_F(KestrelServiceLists, Messages)
{
    KestrelMessage messages;
    messages.RegisterObserver(&observer);
    EXPECT_EQ(messages.getCurrentMsgID(), -1);
    // Each group is a message type followed by three counts, so "1^3^1^0" gives type 1 the counts
    // 3, 1 and 0.
    Feed(messages, ServiceSuccess(74, "1^3^1^0|2^0^0^0"));
    EXPECT_EQ(messages.getMsgCount(1, 0), 3);
    EXPECT_EQ(messages.getMsgCount(1, 1), 1);
    EXPECT_EQ(messages.getMsgCount(1, 2), 0);
    EXPECT_EQ(messages.getMsgCount(2, 0), 0);
    // Type 32 is absent from the reply and still answers 0. Type 3 answers -1, as does a count
    // index past the third.
    EXPECT_EQ(messages.getMsgCount(32, 0), 0);
    EXPECT_EQ(messages.getMsgCount(3, 0), -1);
    EXPECT_EQ(messages.getMsgCount(1, 3), -1);

    const std::string longTitle(300, 't');
    // The last value of each header is its read state: 5 is reported as 1, and 0 as 0.
    Feed(messages, ServiceSuccess(75, tarn::test::MessageHeaderPayload({{17, 2, longTitle, "amy", "N1", "2026", 5},
                                                                        {18, 4, "Hi", "bob", "N2", "2027", 0}})));
    ASSERT_EQ(messages.getMsgListCount(), 2);
    EXPECT_EQ(messages.getMsgID(0), 17);
    EXPECT_EQ(messages.getMsgType(1), 4);
    EXPECT_EQ(std::string(messages.getMsgTitle(0)).size(), 127u);
    EXPECT_STREQ(messages.getMsgSender(1), "bob");
    EXPECT_STREQ(messages.getMsgSenderNumber(0), "N1");
    EXPECT_STREQ(messages.getMsgCreatedTime(1), "2027");
    EXPECT_EQ(messages.getMsgReadState(0), 1);
    EXPECT_EQ(messages.getMsgReadState(1), 0);
    // Outside the list the read state is 0, the same as for an unread message, so it cannot be
    // used to test an index. The id answers -1 there.
    EXPECT_EQ(messages.getMsgReadState(2), 0);
    EXPECT_EQ(messages.getMsgID(2), -1);
    EXPECT_EQ(messages.getMsgTitle(-1), nullptr);
    // These headers carry no recipients, so there is no name to return even for a valid message.
    EXPECT_EQ(messages.getMsgDesUserName(0, 0), nullptr);

    // Sending looks the id up in the current list: 18 is the second header, so the position is 1.
    // It survives the cancelling, and an id not in the list gives -1.
    messages.SendReadMessage(18);
    messages.Cancel();
    EXPECT_EQ(messages.getCurrentMsgPosition(), 1);
    Feed(messages, ServiceSuccess(76, "the|body"));
    // The body is the whole payload; a '|' inside it does not split it.
    EXPECT_STREQ(messages.getMsgBody(), "the|body");
    messages.SendReadMessage(99);
    messages.Cancel();
    EXPECT_EQ(messages.getCurrentMsgPosition(), -1);

    // Sent messages use another layout: id, title, recipient numbers, recipient names and time,
    // with both recipient lists split by commas.
    Feed(messages, ServiceSuccess(92, "x|1|y|5^Title^N1,N2^amy,averyveryverylongname^2028"));
    ASSERT_EQ(messages.getMsgListCount(), 1);
    EXPECT_STREQ(messages.getMsgTitle(0), "Title");
    EXPECT_STREQ(messages.getMsgDesUserNumberList(0), "N1,N2");
    // The layout has no sender and no type, so these are empty and 0, not left over from the
    // earlier list.
    EXPECT_STREQ(messages.getMsgSender(0), "");
    EXPECT_EQ(messages.getMsgType(0), 0);
    char* name = messages.getMsgDesUserName(0, 1);
    ASSERT_NE(name, nullptr);
    // A single recipient name is cut to 15 characters. It comes back as a new array that the
    // caller frees with delete[].
    EXPECT_STREQ(name, "averyveryverylo");
    delete[] name;
    char* number = messages.getMsgDesUserNumber(0, 0);
    EXPECT_STREQ(number, "N1");
    delete[] number;
    // Null for a recipient past the end of the list, and below for a message past the end.
    EXPECT_EQ(messages.getMsgDesUserNumber(0, 2), nullptr);
    EXPECT_EQ(messages.getMsgDesUserNumber(1, 0), nullptr);

    Feed(messages, ServiceSuccess(91, "12|"));
    EXPECT_EQ(messages.getMySentMsgCount(), 12);
    // The header count holds; headers the reply did not carry are empty ones.
    Feed(messages, ServiceSuccess(75, "x|3|y|1^1^t^s^n^c^0"));
    // One header was sent for a count of three, so indexes 1 and 2 are empty headers with id 0,
    // while index 3 is outside the list.
    ASSERT_EQ(messages.getMsgListCount(), 3);
    EXPECT_STREQ(messages.getMsgSender(0), "s");
    EXPECT_EQ(messages.getMsgID(2), 0);
    EXPECT_STREQ(messages.getMsgTitle(2), "");
    EXPECT_EQ(messages.getMsgReadState(2), 0);
    EXPECT_EQ(messages.getMsgDesUserName(2, 0), nullptr);
    EXPECT_EQ(messages.getMsgTitle(3), nullptr);
    // Drops the earlier lines, so the refusal found below belongs to the next reply.
    debug.clear();
    Feed(messages, ServiceSuccess(75, "x|999999999|y|1^1^t^s^n^c^0"));
    // A refused count also empties the list: the three headers from before are gone.
    EXPECT_EQ(messages.getMsgListCount(), 0);
    EXPECT_EQ(messages.getMsgID(0), -1);
    EXPECT_TRUE(debug.contains("KestrelMessage: a list of 999999999 message headers refused (at most 65536)\n"));
}
