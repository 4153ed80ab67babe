/*
 * Sends friend requests and keeps the last friend list or friend count that came back. Each send
 * function builds a request text from a function number, the game and user members and its own
 * pairs, and passes it to SendByGet(). OnUpdateSuccess() later receives the same number and parses
 * the reply into m_friends, m_count and m_hasList. The getters read these through At(), so they
 * have no friends to give until a list reply has been read.
 */
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"

#include <algorithm>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelFields.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"

namespace
{

// These numbers go out in the request and come back in OnUpdateSuccess(), where they choose the
// parser.
enum
{
    kFriendCount = 73,
    kFriendList = 61,
    kAddFriend = 59,
    kConfirmFriend = 62,
    kDeleteFriend = 60,
};

constexpr std::size_t kTextSize = 127;
constexpr std::size_t kLanguageSize = 2;
constexpr std::size_t kAvatarSize = 31;
constexpr std::size_t kCountSize = 7;
constexpr std::size_t kMessagePairLimit = 255;
// A friend-list reply has three fields before its friends.
constexpr std::size_t kFirstFriendField = 3;

// The key tells which kind of name the pair holds, so the add, confirm and delete requests must
// all take it from here.
const char* nameKey(bool byUserName) { return byUserName ? "un" : "n"; }

} // namespace

KestrelUserFriend::KestrelUserFriend()
{
    // Runs before the connection object is built from the host, version and path members.
    LoadConfig();
    m_http = new KestrelHttp(m_host, m_version, m_path);
}

KestrelUserFriend::~KestrelUserFriend() = default;

int KestrelUserFriend::sendGetUserFriendsCount() { return SendByGet(KestrelRequestText(kFriendCount, m_qgi, m_uid).c_str()); }

int KestrelUserFriend::sendGetUserFriends(int a, int c)
{
    return SendByGet(KestrelRequestText(kFriendList, m_qgi, m_uid).Pair("a", a).Pair("c", c).c_str());
}

int KestrelUserFriend::sendAddUserFriend(const char* name, const char* message, bool byUserName)
{
    KestrelRequestText request(kAddFriend, m_qgi, m_uid);
    request.Pair(nameKey(byUserName), name);
    // Without a message the pair is left out altogether. With one, "hi" is appended as "m|hi|",
    // and the limit is passed for the whole pair, key and separators included.
    if (message)
        request.Append("m|" + std::string(message) + "|", kMessagePairLimit);
    return SendByGet(request.c_str());
}

int KestrelUserFriend::sendConfirmUserFriend(const char* name, int accept, bool byUserName)
{
    // Any nonzero `accept` is sent as 1, so the request carries 0 or 1 whatever the caller passes.
    return SendByGet(
        KestrelRequestText(kConfirmFriend, m_qgi, m_uid).Pair(nameKey(byUserName), name).Pair("c", accept ? 1 : 0).c_str());
}

int KestrelUserFriend::sendDelUserFriend(const char* name, bool byUserName)
{
    return SendByGet(KestrelRequestText(kDeleteFriend, m_qgi, m_uid).Pair(nameKey(byUserName), name).c_str());
}

// Ends the life of the strings behind the pointers that the text getters returned. This also
// happens whenever a list or count reply arrives, so callers must copy what they want to keep.
void KestrelUserFriend::Clear()
{
    m_friends.clear();
    m_friends.shrink_to_fit();
    m_count = 0;
    m_hasList = false;
}

// Splits the reply in three levels: '|' between the friends, '^' between one friend's values and
// ',' inside the reputation value. The old list is dropped first, so an empty or refused reply
// leaves no friends rather than stale ones.
void KestrelUserFriend::ReadFriendList(const char* rest, int length)
{
    Clear();
    // A null pointer or a length of zero or less becomes an empty view, which keeps a negative
    // length from turning into a huge size.
    const KestrelFields fields(std::string_view(rest ? rest : "", rest && length > 0 ? static_cast<std::size_t>(length) : 0), '|');
    const int count = fields.Int(1);
    if (count <= 0)
        return;
    // The count comes from the reply, so it is bounded before it is kept as the range of valid
    // indices.
    if (count > kMaxListCount)
    {
        _KS_DEBUG_OUT("KestrelUserFriend: a friend list of %d friends refused (at most %d)\n", count, kMaxListCount);
        return;
    }
    // Only the friends the reply carries are stored; the others answer as empty ones.
    const std::size_t present = fields.Count() > kFirstFriendField ? fields.Count() - kFirstFriendField : 0;
    // The smaller of the two numbers wins. If the reply announces 5 friends but has 6 fields, 6 -
    // 3 = 3 entries are stored while m_count still becomes 5.
    m_friends.resize(std::min(static_cast<std::size_t>(count), present));
    KestrelFields values;
    KestrelFields reputation;
    for (std::size_t i = 0; i < m_friends.size(); ++i)
    {
        Friend& entry = m_friends[i];
        values.Split(fields.Field(i + kFirstFriendField), '^');
        entry.userNumber = values.Text(0, kTextSize);
        entry.name = values.Text(1, kTextSize);
        entry.country = values.Text(2, kTextSize);
        // The fourth value is itself a list: "0.5,2,8" gives a reputation of 0.5, 2 bad votes and
        // 8 good ones.
        reputation.Split(values.Field(3), ',');
        entry.reputation = reputation.Double(0);
        entry.badReputation = reputation.Int(1);
        entry.goodReputation = reputation.Int(2);
        entry.totalTrophyScore = values.Int(4);
        entry.state = values.Int(5);
        entry.currentGame = values.Text(6, kTextSize);
        entry.trophy = values.Int(7);
        entry.language = values.Text(8, kLanguageSize);
        entry.avatarKey = values.Text(9, kAvatarSize);
        entry.avatarLastUpdate = values.Text(10, kAvatarSize);
    }
    m_count = count;
    // Set only once the entries are filled, and left false by the early returns above.
    m_hasList = true;
}

// The reply is stored before the base class is told, so whatever that call sets off already sees
// the new data. Replies to add, confirm and delete change nothing here.
void KestrelUserFriend::OnUpdateSuccess(int functionId)
{
    if (functionId == kFriendList)
        ReadFriendList(Rest(), RestLength());
    else if (functionId == kFriendCount)
    {
        // A bare count replaces the list. m_hasList stays false, so At() gives null for every
        // index even when the count is above zero.
        Clear();
        const KestrelFields fields(std::string_view(Rest(), static_cast<std::size_t>(RestLength())), '|');
        m_count = fields.Int(0, kCountSize);
    }
    KestrelWebComponent::OnUpdateSuccess(functionId);
}

// Tells two cases apart: null when there is no list or the index is outside it, and a shared empty
// friend when the friend was announced but not carried. With 5 announced and 3 stored, indices 3
// and 4 give the empty one and 5 gives null.
const KestrelUserFriend::Friend* KestrelUserFriend::At(int index) const
{
    static const Friend kEmpty;
    if (!m_hasList || index < 0 || index >= m_count)
        return nullptr;
    return static_cast<std::size_t>(index) < m_friends.size() ? &m_friends[static_cast<std::size_t>(index)] : &kEmpty;
}

// In all these getters a null from At() becomes a null pointer for text and -1 for numbers. A
// friend the reply did not carry gives the values of a default Friend instead, so its text is
// empty, not null.
const char* KestrelUserFriend::GetUserNumber(int index) const { return At(index) ? At(index)->userNumber.c_str() : nullptr; }
const char* KestrelUserFriend::GetName(int index) const { return At(index) ? At(index)->name.c_str() : nullptr; }
const char* KestrelUserFriend::GetCountry(int index) const { return At(index) ? At(index)->country.c_str() : nullptr; }
double KestrelUserFriend::GetReputation(int index) const { return At(index) ? At(index)->reputation : -1.0; }
int KestrelUserFriend::GetBadReputationCount(int index) const { return At(index) ? At(index)->badReputation : -1; }
int KestrelUserFriend::GetGoodReputationCount(int index) const { return At(index) ? At(index)->goodReputation : -1; }
int KestrelUserFriend::GetTotalTrophyScore(int index) const { return At(index) ? At(index)->totalTrophyScore : -1; }
int KestrelUserFriend::GetState(int index) const { return At(index) ? At(index)->state : -1; }
const char* KestrelUserFriend::GetCurrentGame(int index) const { return At(index) ? At(index)->currentGame.c_str() : nullptr; }
int KestrelUserFriend::GetTrophy(int index) const { return At(index) ? At(index)->trophy : -1; }
const char* KestrelUserFriend::GetLanguage(int index) const { return At(index) ? At(index)->language.c_str() : nullptr; }
const char* KestrelUserFriend::GetAvatarKey(int index) const { return At(index) ? At(index)->avatarKey.c_str() : nullptr; }
const char* KestrelUserFriend::GetAvatarLastUpdate(int index) const
{
    return At(index) ? At(index)->avatarLastUpdate.c_str() : nullptr;
}
