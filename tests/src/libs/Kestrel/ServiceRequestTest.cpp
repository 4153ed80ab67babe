// Every request of the login, user, friends, leaderboard and message services, as the capture
// server receives it: decoded from its blob, byte for byte, with its method; and the requests
// that refuse their arguments, which send nothing.

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "src/libs/Kestrel/src/Online/Leaderboard/KestrelLeaderboard.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Message/KestrelMessage.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tests/support/HttpCaptureServer.h"

using namespace kestrel_test;

namespace
{

// The fixture points real service components at a local capture server. The server comes up first,
// its address goes into the service directory, and only then are the five components built, given
// the same user id and attached to one shared observer. A test calls a send method, then either
// pumps the component until the server has the request or checks that the call was refused. Tests
// therefore depend on three shared things: the server's running request count, the observer's call
// list and the id U1.
class KestrelServiceRequests : public ::testing::Test
{
protected:
    // The order is fixed. The server must be running before its base URL can be written into the
    // directory, and the directory must be loaded before the components are created. A failed
    // ASSERT here makes GoogleTest skip the test body, so the tests can use the pointers without
    // checking them.
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        directory = std::make_unique<ServiceDirectory>(folder, server.BaseURL() + "/ws/index.php");
        ASSERT_TRUE(directory->loaded());
        login = std::make_unique<KestrelLogin>();
        user = std::make_unique<KestrelUser>();
        friends = std::make_unique<KestrelUserFriend>();
        leaderboard = std::make_unique<KestrelLeaderboard>();
        message = std::make_unique<KestrelMessage>();
        for (KestrelWebComponent* component : components())
        {
            // This id is what appears as u|U1 in the expected texts. Requests that take an account
            // name as an argument, such as login or a password change, carry that name in the same
            // place instead, for example u|bob.
            component->SetUID("U1");
            // The observer is shared, so its list mixes the calls of all five components. A test
            // that looks at one call has to clear the list first.
            component->RegisterObserver(&observer);
        }
    }

    // The pointers are borrowed from the unique_ptr members and stay valid only while the fixture
    // lives. A new service has to be added here as well, or it gets neither the user id nor the
    // observer.
    std::vector<KestrelWebComponent*> components() const
    {
        return {login.get(), user.get(), friends.get(), leaderboard.get(), message.get()};
    }

    // Members are destroyed in reverse order of declaration. The components go first, while the
    // observer they registered still exists, and the directory goes before the server and the
    // folder it was built from. Keep that order when adding members.
    DebugLines debug;
    AppFolder folder;
    tarn::test::HttpCaptureServer server;
    // Held by pointer because it can only be constructed once the server is running and its base
    // URL is known.
    std::unique_ptr<ServiceDirectory> directory;
    RecordingObserver observer;
    std::unique_ptr<KestrelLogin> login;
    std::unique_ptr<KestrelUser> user;
    std::unique_ptr<KestrelUserFriend> friends;
    std::unique_ptr<KestrelLeaderboard> leaderboard;
    std::unique_ptr<KestrelMessage> message;
};

// One row of the request table: a call, and the request it must produce at the server.
struct RequestCase
{
    // The decoded text, compared whole, so field order and the final separator count too. It also
    // labels the row in failure messages.
    std::string expected;
    // True if the request must arrive as a POST. In the table that holds for functions 98, 66, 71
    // and 88.
    bool post;
    // Starts the request and returns the component's own result: 1 when accepted, 0 when refused.
    std::function<int()> send;
    // The component that send acts on. It has to be the same one, because the loop pumps and
    // cancels through this pointer.
    KestrelWebComponent* component;
};

} // namespace

TEST_F(KestrelServiceRequests, EveryRequestTextByteForByte)
{
    // The lambdas below capture these short names, the arrays and the entries string by reference,
    // so they must all stay in scope until the loop has run.
    KestrelLogin& l = *login;
    KestrelUser& u = *user;
    KestrelUserFriend& f = *friends;
    KestrelLeaderboard& b = *leaderboard;
    KestrelMessage& m = *message;
    const int trophies[] = {3, 5, 8};
    // A list of one shows that no comma is written: t|7| here, against t|3,5,8| for the three
    // numbers above.
    const int oneTrophy[] = {7};
    std::string entries;
    // The last two arguments are an array and how many of its elements to use. With a count of 1
    // only trophies[0] is taken, so the text holds two entries: sl|0|s|10 for the main score and
    // sl|1|s|3 for the extra one, both with l|1|t|2. The row that passes entries.c_str() expects
    // exactly that after the user id.
    KestrelLeaderboard::addScoreEntry(entries, 10, 1, 2, trophies, 1);
    // Rows come in pairs or threes where an argument changes the layout. A null or -1 optional
    // argument drops its field, while 0 can be a real value: sendRankGetAroundPlayer writes l|0|
    // for 0 and no l for -1. A final true sends a name as un, false as n, in the calls with that
    // choice. Message types are a bit mask written as a list: 5 is 1+4 and gives t|1,4, and 63
    // gives all six bits. Type 32 is left out of the count request, giving t||, but kept in the
    // header request.
    const std::vector<RequestCase> cases = {
        // login
        {"f|15|i|5|u|bob|p|pw|un|1|n|1|piazza|1|ver|1.0|", false, [&] { return l.SendLogin("bob", "pw", nullptr, 0, nullptr, nullptr, true); }, &l},
        {"f|15|i|5|u|bob|p|pw|o|3|d|dd|un|1|n|1|l|en|udid|dev|piazza|0|ver|1.0|", false, [&] { return l.SendLogin("bob", "pw", "dev", 3, "dd", "en", false); }, &l},
        {"f|11|i|5|u|bob|p|pw|e|e@x|c|FR|ef|1|o|0|d|dd|udid|dev|ver|1.0|piazza|1|", false, [&] { return l.sendRegister("bob", "pw", "e@x", "FR", true, "dev", false, "dd", true); }, &l},
        {"f|11|i|5|u|bob|p|pw|e|e@x|c|FR|ef|0|o|1|ver|1.0|piazza|0|", false, [&] { return l.sendRegister("bob", "pw", "e@x", "FR", false, nullptr, true, nullptr, false); }, &l},
        {"f|17|i|5|u|U1|", false, [&] { return l.SendLogout(); }, &l},
        {"f|16|i|5|u|U1|", false, [&] { return l.SendKeepAlive(); }, &l},
        {"f|107|i|5|u|U1|", false, [&] { return l.SendGetLobbyServer(); }, &l},
        {"f|108|i|5|u|U1|cn|c9|", false, [&] { return l.SendGameInvitationGetLobbyServer("c9"); }, &l},
        {"f|95|i|5|u|U1|l|de|", false, [&] { return l.SendGetProductInfo("de"); }, &l},
        {"f|95|i|5|u|U1|", false, [&] { return l.SendGetProductInfo(""); }, &l},
        {"f|95|i|5|u|U1|", false, [&] { return l.SendGetProductInfo(nullptr); }, &l},
        {"f|83|i|5|u|U1|t|4|", false, [&] { return l.SendGetAPNSInfo(4); }, &l},
        // user profile
        {"f|81|i|5|u|U1", false, [&] { return u.sendGetUserInfo(nullptr, false); }, &u},
        {"f|81|i|5|u|U1|un|amy|", false, [&] { return u.sendGetUserInfo("amy", true); }, &u},
        {"f|82|i|5|u|U1|birthday|b|", false, [&] { return u.sendUpdateUserInfo(nullptr, -1, nullptr, nullptr, nullptr, -1, "b"); }, &u},
        {"f|82|i|5|u|U1|email|e", false, [&] { return u.sendUpdateUserInfo("e", -1, nullptr, nullptr, nullptr, -1, nullptr); }, &u},
        {"f|82|i|5|u|U1|email|e|email_flag|1|country|FR|firstname|A|lastname|B|sex|0|birthday|b|", false, [&] { return u.sendUpdateUserInfo("e", 1, "FR", "A", "B", 0, "b"); }, &u},
        {"f|53|i|5|u|bob|n|amy|nf|1|", false, [&] { return u.sendGetCountry("bob", "amy", true); }, &u},
        {"f|53|i|5|u|bob|nf|0|", false, [&] { return u.sendGetCountry("bob", nullptr, false); }, &u},
        {"f|54|i|5|u|bob|p|pw|nc|DE|", false, [&] { return u.sendChangeCountry("bob", "pw", "DE"); }, &u},
        {"f|51|i|5|u|bob|p|pw|ne|e@x|", false, [&] { return u.sendChangeEmail("bob", "pw", "e@x"); }, &u},
        {"f|50|i|5|u|bob|p|pw|np|n1|vp|n1|", false, [&] { return u.sendChangePassword("bob", "pw", "n1", "n1"); }, &u},
        {"f|14|i|5|u|bob|p|pw|nu|rob|o|1|", false, [&] { return u.sendChangeUserName("bob", "pw", "rob", true); }, &u},
        {"f|52|i|5|u|bob|", false, [&] { return u.sendRetrievalPassword("bob"); }, &u},
        {"f|58|i|5|u|U1|n|amy|", false, [&] { return u.sendGetUserUID("amy", false); }, &u},
        {"f|58|i|5|u|U1|un|amy|", false, [&] { return u.sendGetUserUID("amy", true); }, &u},
        {"f|57|i|5|u|U1|", false, [&] { return u.sendGetUsedApp(nullptr); }, &u},
        {"f|57|i|5|u|bob|", false, [&] { return u.sendGetUsedApp("bob"); }, &u},
        {"f|98|i|5|u|U1|l|en|", true, [&] { return u.sendGetGeneralConditions("en"); }, &u},
        {"f|97|i|5|u|U1|a|3|", false, [&] { return u.sendSetUserState(3); }, &u},
        {"f|64|i|5|u|U1", false, [&] { return u.sendGetUserState(nullptr, false); }, &u},
        {"f|64|i|5|u|U1|n|amy|", false, [&] { return u.sendGetUserState("amy", false); }, &u},
        {"f|110|i|5|u|U1|mind|happy|", false, [&] { return u.sendSetUserMind("happy"); }, &u},
        {"f|67|i|5|u|U1", false, [&] { return u.sendGetReputation(nullptr, true); }, &u},
        {"f|67|i|5|u|U1|n|amy|", false, [&] { return u.sendGetReputation("amy", false); }, &u},
        {"f|68|i|5|u|U1|un|amy|r|5|", false, [&] { return u.sendPointUserReputation("amy", 5, true); }, &u},
        {"f|68|i|5|u|U1|n|amy|r|1|", false, [&] { return u.sendPointUserReputation("amy", 1, false); }, &u},
        {"f|69|i|5|u|U1", false, [&] { return u.sendGetUserBestScore(nullptr, false); }, &u},
        {"f|69|i|5|u|U1|un|amy|", false, [&] { return u.sendGetUserBestScore("amy", true); }, &u},
        {"f|85|i|5|u|U1|t|3,5,8|", false, [&] { return u.sendAwardTrophy(trophies, 3); }, &u},
        {"f|85|i|5|u|U1|t|7|", false, [&] { return u.sendAwardTrophy(oneTrophy, 1); }, &u},
        {"f|86|i|5|u|U1|", false, [&] { return u.sendGetGameTrophyList(-1); }, &u},
        {"f|86|i|5|u|U1|p|4|", false, [&] { return u.sendGetGameTrophyList(4); }, &u},
        {"f|87|i|5|u|U1|p|4|un|amy|", false, [&] { return u.sendGetUserGameTrophyList(4, "amy", true); }, &u},
        {"f|87|i|5|u|U1", false, [&] { return u.sendGetUserGameTrophyList(-1, nullptr, false); }, &u},
        {"f|63|i|5|u|U1|d|0|l|10|n|amy|", false, [&] { return u.sendGetUserGameList("amy", 0, 10, false); }, &u},
        {"f|63|i|5|u|U1|d|1|l|2", false, [&] { return u.sendGetUserGameList(nullptr, 1, 2, true); }, &u},
        {"f|66|i|5|u|U1|k|k1|d|data|", true, [&] { return u.sendSetUserStoreData("k1", "data"); }, &u},
        {"f|65|i|5|u|U1|k|k1", false, [&] { return u.sendGetUserStoreData("k1", nullptr, false); }, &u},
        {"f|65|i|5|u|U1|k|k1|un|amy|", false, [&] { return u.sendGetUserStoreData("k1", "amy", true); }, &u},
        {"f|72|i|5|u|U1|k|k1|", false, [&] { return u.sendDelUserStoreData("k1"); }, &u},
        {"f|99|i|5|u|U1|", false, [&] { return u.sendGetChatWarning(); }, &u},
        // avatars, icons and feeds
        {"f|70|i|5|u|U1|", false, [&] { return u.sendGetUserAvatar(nullptr, false); }, &u},
        {"f|70|i|5|u|U1|un|amy|", false, [&] { return u.sendGetUserAvatar("amy", true); }, &u},
        {"f|70|i|5|u|U1|n|amy|", false, [&] { return u.sendGetUserAvatar("amy", false); }, &u},
        {"f|71|i|5|u|U1|d|QUJD|", true, [&] { return u.sendUploadUserAvatar("QUJD"); }, &u},
        {"f|101|i|5|u|U1|d|K|", false, [&] { return u.sendDownloadUserAvatar("K"); }, &u},
        {"f|102|i|5|u|U1|d|K|", false, [&] { return u.sendDelUserAvatar("K"); }, &u},
        {"f|103|i|5|u|U1|", false, [&] { return u.sendGetUserAvatarList(); }, &u},
        {"f|84|i|5|u|U1|t|9|rt|2|", false, [&] { return u.sendGetTrophyIcon(9, 2); }, &u},
        {"f|90|i|5|u|U1|p|3|pn|pn1|", false, [&] { return u.sendGetGameIcon(3, "pn1"); }, &u},
        {"f|90|i|5|u|U1|", false, [&] { return u.sendGetGameIcon(-1, nullptr); }, &u},
        {"f|88|i|5|u|U1|", true, [&] { return u.sendGetAdvRSS(-1); }, &u},
        {"f|88|i|5|u|U1|p|2|", true, [&] { return u.sendGetAdvRSS(2); }, &u},
        {"f|89|i|5|u|U1|a|6|", false, [&] { return u.sendGetAdvAttachment(6); }, &u},
        {"f|111|i|5|u|U1|c|20|", false, [&] { return u.sendGetLiveFeeds(20); }, &u},
        // friends
        {"f|73|i|5|u|U1|", false, [&] { return f.sendGetUserFriendsCount(); }, &f},
        {"f|61|i|5|u|U1|a|0|c|10|", false, [&] { return f.sendGetUserFriends(0, 10); }, &f},
        {"f|59|i|5|u|U1|un|amy|m|hi|", false, [&] { return f.sendAddUserFriend("amy", "hi", true); }, &f},
        {"f|59|i|5|u|U1|n|amy|", false, [&] { return f.sendAddUserFriend("amy", nullptr, false); }, &f},
        {"f|62|i|5|u|U1|n|amy|c|1|", false, [&] { return f.sendConfirmUserFriend("amy", 7, false); }, &f},
        {"f|62|i|5|u|U1|un|amy|c|0|", false, [&] { return f.sendConfirmUserFriend("amy", 0, true); }, &f},
        {"f|60|i|5|u|U1|un|amy|", false, [&] { return f.sendDelUserFriend("amy", true); }, &f},
        // leaderboard
        {"f|0|i|5|u|U1|t|2|s|500|", false, [&] { return b.sendHighScore(500, -1, 2); }, &b},
        {"f|0|i|5|u|U1|l|3|t|2|s|500|", false, [&] { return b.sendHighScore(500, 3, 2); }, &b},
        {"f|0|i|5|u|U1|l|1|t|2|sl|0|s|10|l|1|t|2|sl|1|s|3|", false, [&] { return b.sendHighScore(entries.c_str()); }, &b},
        {"f|12|i|5|u|U1|p|1|t|3|x|50|c|1|l|2|", false, [&] { return b.sendRankGet(2, 50, 1, 3, true); }, &b},
        {"f|12|i|5|u|U1|p|1|t|3|x|50|c|0|", false, [&] { return b.sendRankGet(-1, 50, 1, 3, false); }, &b},
        {"f|13|i|5|u|U1|p|1|t|3|", false, [&] { return b.sendRankGetAroundPlayer(-1, 1, 3); }, &b},
        {"f|13|i|5|u|U1|p|1|t|3|l|0|", false, [&] { return b.sendRankGetAroundPlayer(0, 1, 3); }, &b},
        {"f|12|i|5|u|U1|p|1|t|3|l|4|", false, [&] { return b.sendRankGetFriends(4, 1, 3); }, &b},
        // messages
        {"f|74|i|5|u|U1|t|1,4|r|0|", false, [&] { return m.SendGetMessageCount(5, 0); }, &m},
        {"f|74|i|5|u|U1|", false, [&] { return m.SendGetMessageCount(-1, 0); }, &m},
        {"f|74|i|5|u|U1|t||r|1|", false, [&] { return m.SendGetMessageCount(32, 1); }, &m},
        {"f|75|i|5|u|U1|t|32|r|1|a|0|c|10|", false, [&] { return m.SendGetMessageHeader(32, 1, 0, 10); }, &m},
        {"f|75|i|5|u|U1|t|1,2,4,8,16,32|r|0|a|5|c|5|", false, [&] { return m.SendGetMessageHeader(63, 0, 5, 5); }, &m},
        {"f|75|i|5|u|U1|r|1|a|0|c|10|", false, [&] { return m.SendGetMessageHeader(-1, 1, 0, 10); }, &m},
        {"f|76|i|5|u|U1|m|17|", false, [&] { return m.SendReadMessage(17); }, &m},
        {"f|77|i|5|u|U1|t|2|l|title|o|body|n|amy|", false, [&] { return m.SendOnlineMessage("amy", 2, "title", "body", 4, false); }, &m},
        {"f|77|i|5|u|U1|t|0|l|a|o|b|un|amy|", false, [&] { return m.SendOnlineMessage("amy", 0, "a", "b", 1, true); }, &m},
        {"f|78|i|5|u|U1|m|17|", false, [&] { return m.SendDeleteMessage(17); }, &m},
        {"f|91|i|5|u|U1|", false, [&] { return m.SendGetMySentMessageCount(); }, &m},
        {"f|92|i|5|u|U1|a|0|c|5|", false, [&] { return m.SendGetMySentMessageHeader(0, 5); }, &m},
        {"f|93|i|5|u|U1|m|3|", false, [&] { return m.SendReadMySentMessage(3); }, &m},
        {"f|94|i|5|u|U1|m|3|", false, [&] { return m.SendDelMySentMessage(3); }, &m},
    };
    // The rows run one at a time on the same five components, so each must be finished with its
    // component before the next row uses it.
    for (const RequestCase& c : cases)
    {
        // The count before sending is also the index of the request about to arrive: with 4
        // requests captured, the new one is Requests()[4].
        const std::size_t before = server.RequestCount();
        // Fatal on purpose. A refused call sends nothing, so waiting for its request would only
        // run into the pump's limit.
        ASSERT_EQ(c.send(), 1) << c.expected;
        // The send call only starts the work. Update has to be called repeatedly to move the
        // transfer on, and the loop ends as soon as the server has counted one more request.
        ASSERT_TRUE(PumpUntil([&] { c.component->Update(); }, [&] { return server.RequestCount() > before; }))
            << c.expected;
        // Only the request matters here, so the transfer is dropped without waiting for a reply.
        // This leaves the component ready for the next row, which often uses the same one.
        c.component->Cancel();
        bool post = false;
        // DecodeRequest returns the plain text and reports the method through its second argument.
        // These checks are not fatal, so one run can list several wrong rows.
        EXPECT_EQ(DecodeRequest(server.Requests()[before], &post), c.expected);
        EXPECT_EQ(post, c.post) << c.expected;
    }
}

// A refusal has to show in four ways: the call returns 0, the component is not left pending, the
// observer hears exactly the listed calls, and nothing reaches the server.
TEST_F(KestrelServiceRequests, RefusedArgumentsSendNothing)
{
    KestrelLogin& l = *login;
    KestrelUser& u = *user;
    KestrelMessage& m = *message;
    // Describes one refused call. An empty calls list is a requirement too: the call must fail
    // without telling the observer anything.
    struct Refusal
    {
        std::function<int()> send;
        KestrelWebComponent* component;
        // The text reads failure, function number, error code. The function number is the f value
        // of the accepted request, so a refused login reports 15 and a refused registration 11.
        std::vector<std::string> calls;
    };
    // 256 characters is a length that sendSetUserMind must refuse. Like the empty text, it is
    // refused without a call to the observer.
    const std::string longMind(256, 'm');
    // Several rows sit next to values the request test accepts: sendGetLiveFeeds takes 20 but not
    // 21 or 0, reputation takes 1 and 5 but not 3, and a message of type 2 goes out with 4 as its
    // fifth argument but not with 0. An empty name and a null name also differ for
    // sendRetrievalPassword: the first reports 67, the second -100.
    const Refusal refusals[] = {
        {[&] { return l.SendLogin("bob", nullptr, nullptr, 0, nullptr, nullptr, false); }, &l, {"failure 15 -100"}},
        {[&] { return l.SendLogin(nullptr, "pw", nullptr, 0, nullptr, nullptr, false); }, &l, {"failure 15 -100"}},
        {[&] { return l.sendRegister("bob", "pw", "e", nullptr, false, nullptr, false, nullptr, false); }, &l, {"failure 11 -100"}},
        {[&] { return u.sendUpdateUserInfo(nullptr, -1, nullptr, nullptr, nullptr, -1, nullptr); }, &u, {"failure 82 -100"}},
        {[&] { return u.sendGetCountry(nullptr, "amy", false); }, &u, {"failure 53 -100"}},
        {[&] { return u.sendChangeCountry("bob", "pw", nullptr); }, &u, {"failure 54 -100"}},
        {[&] { return u.sendChangeEmail("bob", nullptr, "e"); }, &u, {"failure 51 -100"}},
        {[&] { return u.sendChangePassword("bob", "pw", "n1", "n2"); }, &u, {"failure 50 -100"}},
        {[&] { return u.sendChangeUserName("bob", "pw", nullptr, false); }, &u, {"failure 14 -100"}},
        {[&] { return u.sendRetrievalPassword(""); }, &u, {"failure 52 67"}},
        {[&] { return u.sendRetrievalPassword(nullptr); }, &u, {"failure 52 -100"}},
        {[&] { return u.sendGetUserUID(nullptr, true); }, &u, {"failure 58 -100"}},
        {[&] { return u.sendSetUserState(1); }, &u, {"failure 97 -100"}},
        {[&] { return u.sendSetUserMind(""); }, &u, {}},
        {[&] { return u.sendSetUserMind(longMind.c_str()); }, &u, {}},
        {[&] { return u.sendPointUserReputation("amy", 3, true); }, &u, {"failure 68 -100"}},
        {[&] { return u.sendPointUserReputation(nullptr, 1, true); }, &u, {"failure 68 -100"}},
        {[&] { return u.sendAwardTrophy(nullptr, 2); }, &u, {"failure 85 -100"}},
        {[&] { return u.sendGetUserGameList("amy", -1, 0, true); }, &u, {"failure 63 -100"}},
        {[&] { return u.sendSetUserStoreData(nullptr, "d"); }, &u, {"failure 66 -100"}},
        {[&] { return u.sendGetUserStoreData(nullptr, nullptr, false); }, &u, {"failure 65 -100"}},
        {[&] { return u.sendDelUserStoreData(nullptr); }, &u, {"failure 72 -100"}},
        {[&] { return u.sendUploadUserAvatar(nullptr); }, &u, {"failure 71 -100"}},
        {[&] { return u.sendDelUserAvatar(nullptr); }, &u, {"failure 102 -100"}},
        {[&] { return u.sendGetTrophyIcon(1, 3); }, &u, {}},
        {[&] { return u.sendGetLiveFeeds(21); }, &u, {}},
        {[&] { return u.sendGetLiveFeeds(0); }, &u, {}},
        {[&] { return m.SendOnlineMessage("amy", 1, "l", "o", 4, false); }, &m, {"failure 77 -100"}},
        {[&] { return m.SendOnlineMessage("amy", 2, "l", "o", 0, false); }, &m, {"failure 77 -100"}},
        {[&] { return m.SendOnlineMessage("amy", 2, nullptr, "o", 3, false); }, &m, {"failure 77 -100"}},
    };
    // The lambdas have no printable name, so failures are identified by the row's position,
    // counted from 0.
    int index = 0;
    for (const Refusal& r : refusals)
    {
        // Without this, calls from earlier rows would still be in the shared list and the exact
        // comparison below would fail.
        observer.calls.clear();
        EXPECT_EQ(r.send(), 0) << index;
        EXPECT_FALSE(r.component->IsPending()) << index;
        // No Update runs between the send and this check, so a refusal must be reported from
        // inside the send call itself.
        EXPECT_EQ(observer.calls, r.calls) << index;
        ++index;
    }
    // The refused sendGetTrophyIcon(1, 3) must not leave its 3 behind as the current icon type.
    EXPECT_EQ(user->getTrophyIconType(), -1);
    // Checked once for the whole table: the count is still zero after all the refusals.
    EXPECT_EQ(server.RequestCount(), 0u);
}
