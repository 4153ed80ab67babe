// The user service's replies: user information with and without the other user's prefix, country,
// state, reputation, best score, stored data, game list, general conditions and chat warning; and
// the avatars, icons, advertisement feed and live feeds.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelRss.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"
#include "tools/writers/HttpReplyWriter.h"

using namespace kestrel_test;
using tarn::test::ServiceSuccess;

namespace
{

// Feeds ready-made replies to a user object and checks what its getters return and what the
// observer is told. Each test gets a fresh fixture: the folder and directory come first, then the
// user object is created and the observer registered, and reply() hands it a request number with a
// payload. The one object takes every reply of its test, so many checks rest on values left by
// earlier replies and the order of the calls matters.
class KestrelUserService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure ends SetUp here, before the user object exists; GoogleTest then skips
        // the test body, so no test reaches the empty pointer.
        ASSERT_TRUE(directory.loaded());
        user = std::make_unique<KestrelUser>();
        user->RegisterObserver(&observer);
    }

    // Wraps the payload as a successful reply to request id. No request has to be sent first,
    // except where reading the reply depends on one, as with the trophy icons.
    void reply(int id, const std::string& payload) { Feed(*user, ServiceSuccess(id, payload)); }

    DebugLines debug;
    AppFolder folder;
    // Built from folder, so it must stay declared after it: members are constructed in declaration
    // order.
    ServiceDirectory directory{folder, "http://127.0.0.1:9/ws/index.php"};
    // The user object is given this member's address. Being declared before user, it is destroyed
    // after it, so the address stays valid as long as user lives.
    RecordingObserver observer;
    std::unique_ptr<KestrelUser> user;
};

} // namespace

TEST_F(KestrelUserService, StartsEmpty)
{
    EXPECT_EQ(user->getCountry(), nullptr);
    // Single numbers start at -1, but the game count and the status of an absent avatar start at
    // 0, so no one value means "not read yet" for every getter.
    EXPECT_EQ(user->getUserBestScore(), -1);
    EXPECT_EQ(user->getCurrentUserState(), -1);
    EXPECT_EQ(user->getTrophyIconType(), -1);
    EXPECT_EQ(user->getLiveFeedCount(), -1);
    EXPECT_EQ(user->getNumberUserGameList(), 0);
    EXPECT_EQ(user->getUserGameName(0), nullptr);
    EXPECT_EQ(user->getUserGameTrophy(0), -1);
    EXPECT_EQ(user->getAvatarKey(0), nullptr);
    EXPECT_EQ(user->getAvatarStatus(0), 0);
    user->setPassword("secret");
    EXPECT_STREQ(user->getPassword(), "secret");
}

TEST_F(KestrelUserService, UserInformation)
{
    // Longer than the name that is kept: of these 20 characters the getter returns the first 15.
    const std::string longName(20, 'N');
    // Field names and values alternate between the bars: o carries the 77 of getOnlineTime, tt the
    // 12 of getTotalTrophy.
    reply(81, "id|U9|un|" + longName + "|e|a@b|ef|1|c|FR|ak|K|al|L|r|4|fn|Ann|ln|Lee|s|1|b|1990|o|77|tt|12|x|extra");
    EXPECT_STREQ(user->getUserID(), "U9");
    EXPECT_EQ(std::string(user->getUserName()), longName.substr(0, 15));
    EXPECT_STREQ(user->getEmail(), "a@b");
    EXPECT_TRUE(user->getEmailFlag());
    EXPECT_STREQ(user->getCountry(), "FR");
    EXPECT_STREQ(user->getUserAvatarKey(), "K");
    EXPECT_STREQ(user->getUserAvatarLastUpdate(), "L");
    EXPECT_EQ(user->getUserReputation(), 4.0);
    EXPECT_STREQ(user->getFirstName(), "Ann");
    EXPECT_STREQ(user->getLastName(), "Lee");
    EXPECT_TRUE(user->getSex());
    EXPECT_STREQ(user->getBirthday(), "1990");
    EXPECT_EQ(user->getOnlineTime(), 77);
    EXPECT_EQ(user->getTotalTrophy(), 12);
    EXPECT_STREQ(user->getExtraText(), "extra");
    EXPECT_EQ(user->getOtherUserName(), nullptr);

    // With the prefix the user id is field 3; missing values read as empty.
    reply(81, "n|bob|id|U7|un|Bobby");
    EXPECT_STREQ(user->getOtherUserName(), "bob");
    EXPECT_STREQ(user->getUserID(), "U7");
    EXPECT_STREQ(user->getUserName(), "Bobby");
    // The earlier FR is gone: a reply without c overwrites the old country with an empty string
    // instead of keeping it.
    EXPECT_STREQ(user->getCountry(), "");
    EXPECT_EQ(user->getOnlineTime(), 0);
    // The observer gets the whole payload, prefix included; 20 is its length in characters.
    EXPECT_EQ(observer.calls.back(), "success 81 [n|bob|id|U7|un|Bobby] 20");
}

TEST_F(KestrelUserService, ProfileReplies)
{
    reply(53, "c|DE|");
    EXPECT_STREQ(user->getCountry(), "DE");
    // The bar does not split this reply; the text is kept whole.
    reply(58, "U1|U2");
    EXPECT_STREQ(user->getUserUIDReply(), "U1|U2");

    // 600 characters must come back uncut, unlike the user name.
    const std::string conditions(600, 'c');
    reply(98, "d|" + conditions + "|t|Title|tail");
    EXPECT_EQ(std::string(user->getGeneralConditionsD()), conditions);
    EXPECT_STREQ(user->getGeneralConditionsT(), "Title");
    // The observer is handed only what follows the d and t values: "tail", 4 characters.
    EXPECT_EQ(observer.calls.back(), "success 98 [tail] 4");

    // One reply with the values expected after it; -1 and nullptr mark what the reply did not
    // supply.
    struct State
    {
        const char* payload;
        int state;
        const char* text;
        int value;
        const char* other;
    };
    // Names are matched by position, and a name that does not match uses up one field. In the
    // third row x stands where t is expected, so the state is -1, but s comes next and "away" is
    // read. In the last row q is used up, then 2 is met where s should be, so nothing is read. The
    // long text is cut to 15 characters. Each row also shows that the values of the row before are
    // not kept.
    const State states[] = {
        {"t|2|s|busy|a|5", 2, "busy", 5, nullptr},
        {"n|bob|t|3|s|away|a|1", 3, "away", 1, "bob"},
        {"un|bob|x|s|away", -1, "away", -1, "bob"},
        {"t|2|s|averyveryverylongstate|x|5", 2, "averyveryverylo", -1, nullptr},
        {"q|2|s|busy|a|5", -1, nullptr, -1, nullptr},
    };
    for (const State& s : states)
    {
        reply(64, s.payload);
        EXPECT_EQ(user->getCurrentUserState(), s.state) << s.payload;
        EXPECT_STREQ(user->getUserStateText(), s.text) << s.payload;
        EXPECT_EQ(user->getUserStateValue(), s.value) << s.payload;
        EXPECT_STREQ(user->getOtherUserName(), s.other) << s.payload;
    }

    // Commas split the three numbers: reputation, bad count, good count. The prefix of the next
    // reply still uses bars.
    reply(67, "4.5,1,9");
    EXPECT_EQ(user->getUserReputation(), 4.5);
    EXPECT_EQ(user->getUserBadReputationCount(), 1);
    EXPECT_EQ(user->getUserGoodReputationCount(), 9);
    reply(67, "n|amy|2.25,3,4");
    EXPECT_EQ(user->getUserReputation(), 2.25);
    EXPECT_STREQ(user->getOtherUserName(), "amy");
    reply(69, "1500");
    EXPECT_EQ(user->getUserBestScore(), 1500);
    EXPECT_EQ(user->getOtherUserName(), nullptr); // freed by every reply that may carry it
    reply(69, "n|amy|900");
    EXPECT_EQ(user->getUserBestScore(), 900);
    reply(65, "n|amy|stored");
    EXPECT_STREQ(user->getUserData(), "stored");

    reply(99, "be nice");
    EXPECT_STREQ(user->getChatWarning(), "be nice");
    // An empty payload removes the earlier text, and the getter then returns null, not an empty
    // string.
    reply(99, "");
    EXPECT_EQ(user->getChatWarning(), nullptr);
}

TEST_F(KestrelUserService, GameList)
{
    // Bars split the games and carets the fields of a game: "a^b^1" gives PID a, name b and trophy
    // 1.
    reply(63, "a^b^1|c^d^2");
    ASSERT_EQ(user->getNumberUserGameList(), 2);
    EXPECT_STREQ(user->getUserGamePID(1), "c");
    EXPECT_STREQ(user->getUserGameName(1), "d");
    EXPECT_EQ(user->getUserGameTrophy(0), 1);
    EXPECT_EQ(user->getUserGameName(2), nullptr);

    // With the prefix the count is the fields less one: the last game is empty.
    reply(63, "n|x|a^b^1|c^d^2");
    ASSERT_EQ(user->getNumberUserGameList(), 3);
    EXPECT_STREQ(user->getOtherUserName(), "x");
    EXPECT_STREQ(user->getUserGamePID(0), "a");
    // Four fields make a count of 3 although only two games follow the prefix. The extra entry
    // reads as "" and 0, while an index outside the list gives nullptr and -1.
    EXPECT_STREQ(user->getUserGameName(2), "");
    EXPECT_EQ(user->getUserGameTrophy(2), 0);
    EXPECT_EQ(user->getUserGameName(3), nullptr);
    EXPECT_EQ(user->getUserGameTrophy(-1), -1);
}

TEST_F(KestrelUserService, Avatars)
{
    reply(70, "d|K|t|T");
    EXPECT_STREQ(user->getUserAvatarKey(), "K");
    EXPECT_STREQ(user->getUserAvatarLastUpdate(), "T");
    // With t where d is expected, the new time is not taken and T stays.
    reply(70, "t|T2");
    EXPECT_STREQ(user->getUserAvatarLastUpdate(), "T");
    // The prefix sends key and time to the other user's fields; the user's own key K is left
    // alone.
    reply(70, "n|bob|d|K2|t|T2");
    EXPECT_STREQ(user->getOtherUserName(), "bob");
    EXPECT_STREQ(user->getOtherUserAvatarKey(), "K2");
    EXPECT_STREQ(user->getOtherUserAvatarLastUpdate(), "T2");
    EXPECT_STREQ(user->getUserAvatarKey(), "K");
    // Without d after the prefix the test for t falls on field 3.
    reply(70, "n|amy|t|T3");
    EXPECT_STREQ(user->getOtherUserName(), "amy");
    EXPECT_STREQ(user->getOtherUserAvatarLastUpdate(), "T2");
    // Here x fills the place of d, so t falls where it is looked for and T3 is read.
    reply(70, "n|amy|x|t|T3");
    EXPECT_STREQ(user->getOtherUserAvatarLastUpdate(), "T3");
    // 40 characters, of which the getter returns the first 31.
    const std::string longKey(40, 'k');
    reply(70, "d|" + longKey);
    EXPECT_EQ(std::string(user->getUserAvatarKey()), longKey.substr(0, 31));

    reply(101, "DATA");
    EXPECT_STREQ(user->getUserAvatarData(), "DATA");
    // Data for another user also drops the user's own data from the reply before.
    reply(101, "n|bob|OTHER");
    EXPECT_EQ(user->getUserAvatarData(), nullptr);
    EXPECT_STREQ(user->getOtherUserAvatarData(), "OTHER");

    reply(103, "k1^u1^1|k2^u2^0");
    ASSERT_EQ(user->getAvatarCount(), 2);
    EXPECT_STREQ(user->getAvatarKey(1), "k2");
    EXPECT_STREQ(user->getAvatarLastUpdate(0), "u1");
    EXPECT_EQ(user->getAvatarStatus(0), 1);
    // Status 0 is returned for a missing entry as well as for k2, whose status really is 0; only
    // the null key tells them apart.
    EXPECT_EQ(user->getAvatarStatus(2), 0);
    EXPECT_EQ(user->getAvatarKey(-1), nullptr);
}

TEST_F(KestrelUserService, IconsAttachmentAndLiveFeeds)
{
    struct Icon
    {
        int type;
        const char* payload;
        const char* first;
        const char* second;
    };
    // Type 0 keeps the whole payload as the first icon, bar included. Type 1 fills the second icon
    // and leaves the first as it was. Type 2 reads both by name: b gives the first, a the second.
    const Icon icons[] = {
        {0, "whole|rest", "whole|rest", nullptr},
        {1, "second|icon", "whole|rest", "second|icon"},
        {2, "a|S|b|F", "F", "S"},
    };
    for (const Icon& icon : icons)
    {
        // The reply does not name its icon type; the type of the last request decides how it is
        // read. So the request is made and cancelled at once, and the reply is then fed by hand.
        user->sendGetTrophyIcon(1, icon.type);
        user->Cancel();
        reply(84, icon.payload);
        EXPECT_STREQ(user->getFirstTrophyIcon(), icon.first) << icon.type;
        EXPECT_STREQ(user->getSecondTrophyIcon(), icon.second) << icon.type;
    }

    reply(90, "i|ICON|c|CODE12345|n|42");
    EXPECT_STREQ(user->getGameIcon(), "ICON");
    // Of the nine characters sent, seven are kept.
    EXPECT_STREQ(user->getGameIconCode(), "CODE123");
    EXPECT_EQ(user->getGameIconNumber(), 42);

    reply(89, "ATTACH");
    EXPECT_STREQ(user->getAdvAttachment(), "ATTACH");
    reply(89, "");
    EXPECT_EQ(user->getAdvAttachment(), nullptr);

    reply(111, tarn::test::LiveFeedPayload({{"a", "b"}, {"c", "d"}}));
    ASSERT_EQ(user->getLiveFeedCount(), 2);
    EXPECT_STREQ(user->getLiveFeedFirst(0), "a");
    EXPECT_STREQ(user->getLiveFeedSecond(1), "d");
    EXPECT_EQ(user->getLiveFeedFirst(2), nullptr);
    reply(111, "0");
    // A reply that reports no feeds gives 0, whereas -1 means that none has been read.
    EXPECT_EQ(user->getLiveFeedCount(), 0);
    EXPECT_EQ(user->getLiveFeedFirst(0), nullptr);
    // An absurd count makes no huge list: it is capped at the entries the reply holds.
    reply(111, "2000000000|x^y");
    EXPECT_EQ(user->getLiveFeedCount(), 1);
    EXPECT_STREQ(user->getLiveFeedSecond(0), "y");
}

TEST_F(KestrelUserService, AdvertisementFeedAppends)
{
    using tarn::test::RssChannelRecord;
    const std::string document = tarn::test::RssDocument(
        {RssChannelRecord{"News", "http://x", "d", {{"One", "first", "l1"}, {"Two", "&lt;b&gt;second", "l2"}}}});
    reply(88, document);
    ASSERT_EQ(user->getAdvRSS().channels.size(), 1u);
    const channel& news = user->getAdvRSS().channels[0];
    EXPECT_EQ(news.title, "News");
    ASSERT_EQ(news.items.size(), 2u);
    // The stored description keeps its entities; decoding them and removing the tag is left to
    // trimHTMLstr.
    EXPECT_EQ(news.items[1].description, "&lt;b&gt;second");
    EXPECT_EQ(trimHTMLstr(news.items[1].description), "second");
    // The same document again adds its channel a second time, 1 + 1 = 2, since nothing is replaced
    // or matched by title.
    reply(88, document);
    EXPECT_EQ(user->getAdvRSS().channels.size(), 2u);
    // A document without channels neither adds to the list nor clears it.
    reply(88, "<feed></feed>");
    EXPECT_EQ(user->getAdvRSS().channels.size(), 2u);
}
