// The user service's pictures and feeds: avatars, trophy and game icons, the advertisement feed
// with its attachment, and the live feeds. Picture data travels as text and is kept as text.

#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelRss.h"
#include "src/libs/Kestrel/src/Online/Common/SlimXml.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"

namespace
{

// Each id opens its request and comes back as the functionId that selects the case in
// ReadMediaReply, so the values must agree with the server.
enum
{
    kAvatar = 70,
    kUploadAvatar = 71,
    kTrophyIcon = 84,
    kAdvFeed = 88,
    kAdvAttachment = 89,
    kGameIcon = 90,
    kDownloadAvatar = 101,
    kDelAvatar = 102,
    kAvatarList = 103,
    kLiveFeeds = 111,
};

// Length limits handed to Set and Text when names, avatar keys, dates and the icon code are
// stored. Picture data is stored without a limit.
constexpr std::size_t kShortText = 15;
constexpr std::size_t kAvatarText = 31;
constexpr std::size_t kIconCode = 7;
// Limits what may be asked for; ReadLiveFeeds bounds the answer by the entries that really
// arrived.
constexpr int kMaxLiveFeeds = 20;

} // namespace

// With a null name no name pair is sent, and the request identifies only the current user through
// m_uid.
int KestrelUser::sendGetUserAvatar(const char* name, bool byUserName)
{
    KestrelRequestText request(kAvatar, m_qgi, m_uid);
    if (name)
        request.Pair(byUserName ? "un" : "n", name);
    return SendByGet(request.c_str());
}

// Goes by POST, unlike the other avatar requests, with the picture text in the d pair. Null data
// is refused before a request is built.
int KestrelUser::sendUploadUserAvatar(const char* data)
{
    if (!data)
        return Refuse(kUploadAvatar);
    return SendByPost(KestrelRequestText(kUploadAvatar, m_qgi, m_uid).Pair("d", data).c_str());
}

int KestrelUser::sendDownloadUserAvatar(const char* key)
{
    return SendByGet(KestrelRequestText(kDownloadAvatar, m_qgi, m_uid).Pair("d", key).c_str());
}

int KestrelUser::sendDelUserAvatar(const char* key)
{
    if (!key)
        return Refuse(kDelAvatar);
    return SendByGet(KestrelRequestText(kDelAvatar, m_qgi, m_uid).Pair("d", key).c_str());
}

int KestrelUser::sendGetUserAvatarList() { return SendByGet(KestrelRequestText(kAvatarList, m_qgi, m_uid).c_str()); }

int KestrelUser::sendGetTrophyIcon(int t, int rt)
{
    // Returning before the assignment keeps the type of an earlier request, whose reply may still
    // have to be read by it.
    if (rt < 0 || rt > 2)
        return 0;
    // ReadMediaReply looks for no type in the reply and relies on this value, so it has to be set
    // before the request goes out.
    m_trophyIconType = rt;
    return SendByGet(KestrelRequestText(kTrophyIcon, m_qgi, m_uid).Pair("t", t).Pair("rt", rt).c_str());
}

// The two arguments are independent: -1 leaves out p and null leaves out pn, so either, both or
// neither may be sent.
int KestrelUser::sendGetGameIcon(int p, const char* pn)
{
    KestrelRequestText request(kGameIcon, m_qgi, m_uid);
    if (p != -1)
        request.Pair("p", p);
    if (pn)
        request.Pair("pn", pn);
    return SendByGet(request.c_str());
}

int KestrelUser::sendGetAdvRSS(int p)
{
    KestrelRequestText request(kAdvFeed, m_qgi, m_uid);
    if (p != -1)
        request.Pair("p", p);
    return SendByPost(request.c_str());
}

int KestrelUser::sendGetAdvAttachment(int a)
{
    return SendByGet(KestrelRequestText(kAdvAttachment, m_qgi, m_uid).Pair("a", a).c_str());
}

int KestrelUser::sendGetLiveFeeds(int c)
{
    // Accepts 1 to 20; a call with 21 returns 0 and sends nothing.
    if (c < 1 || c > kMaxLiveFeeds)
        return 0;
    return SendByGet(KestrelRequestText(kLiveFeeds, m_qgi, m_uid).Pair("c", c).c_str());
}

void KestrelUser::ReadAvatar(const KestrelFields& fields)
{
    // Index of the next tag to look at. For "n|Bob|d|k1|t|5" it goes from 0 to 2 past the name,
    // finds d, stores k1, moves to 4, finds t and stores 5.
    std::size_t test = 0;
    KestrelText* key = &m_avatarKey;
    KestrelText* lastUpdate = &m_avatarLastUpdate;
    if (fields.Is(0, "n"))
    {
        m_otherUserName.Set(fields.Field(1), kShortText);
        key = &m_otherAvatarKey;
        lastUpdate = &m_otherAvatarLastUpdate;
        test = 2;
    }
    if (fields.Is(test, "d"))
    {
        key->Set(fields.Field(test + 1), kAvatarText);
        test += 2;
    }
    else
        test += 1; // without d, the test falls on the field after the prefix
    // With an empty field in place of d, as in "n|Bob||t|5", the index is 3 here and the date is
    // still found; the key then keeps its old value.
    if (fields.Is(test, "t"))
        lastUpdate->Set(fields.Field(test + 1), kAvatarText);
}

void KestrelUser::ReadLiveFeeds(const KestrelFields& fields)
{
    m_liveFeedCount = fields.Int(0);
    // Returns with the old entries still in the list. The accessors compare the index with the
    // count as well, so those entries are no longer reachable.
    if (m_liveFeedCount <= 0)
        return;
    // The server's count is believed only as far as the reply holds entries.
    const int present = static_cast<int>(fields.Separators());
    // For "5|a^b|c^d" there are two separators, so the count drops from 5 to 2. Without this the
    // list would be sized by a number the server merely claims.
    if (m_liveFeedCount > present)
        m_liveFeedCount = present;
    m_liveFeeds.clear();
    m_liveFeeds.resize(static_cast<std::size_t>(m_liveFeedCount));
    KestrelFields values;
    // Field 0 holds the count, so entry j of the reply lands at index j - 1.
    for (std::size_t j = 1; j <= m_liveFeeds.size(); ++j)
    {
        values.Split(fields.Field(j), '^');
        m_liveFeeds[j - 1].first = values.Text(0);
        m_liveFeeds[j - 1].second = values.Text(1);
    }
}

// Returns true when the id is one this reader handles, even if nothing was stored, and false to
// leave the reply to the caller.
bool KestrelUser::ReadMediaReply(int functionId, const KestrelFields& fields)
{
    const std::string_view rest = RestText();
    // An empty rest changes nothing, except where a reply first frees what it replaces.
    if (rest.empty() && functionId != kDownloadAvatar && functionId != kAdvAttachment)
        return functionId == kAvatar || functionId == kAvatarList || functionId == kTrophyIcon ||
               functionId == kGameIcon || functionId == kAdvFeed || functionId == kLiveFeeds;
    switch (functionId)
    {
    case kAvatar:
        // Emptied first, so that after a reply about the own avatar no name from an earlier lookup
        // remains.
        m_otherUserName.Clear();
        ReadAvatar(fields);
        return true;
    case kDownloadAvatar:
        // The own picture is dropped on every download reply, including one of the form
        // "n|Bob|data", whose data goes to the other user's member.
        m_avatarData.Clear();
        if (!fields.Is(0, "n"))
            m_avatarData.Set(fields.Field(0));
        else
        {
            m_otherUserName.Set(fields.Field(1), kShortText);
            m_otherAvatarData.Set(fields.Field(2));
        }
        return true;
    case kAvatarList:
    {
        m_avatars.clear();
        // One entry per field: "a^x^0|b^y^1" gives two avatars, with keys a and b and status 0 and
        // 1.
        m_avatars.resize(fields.Count());
        KestrelFields values;
        for (std::size_t i = 0; i < m_avatars.size(); ++i)
        {
            values.Split(fields.Field(i), '^');
            m_avatars[i].key = values.Text(0, kAvatarText);
            m_avatars[i].lastUpdate = values.Text(1, kAvatarText);
            m_avatars[i].status = values.Int(2);
        }
        return true;
    }
    case kTrophyIcon:
        if (m_trophyIconType == 0)
            m_firstTrophyIcon.Set(rest);
        else if (m_trophyIconType == 1)
            m_secondTrophyIcon.Set(rest);
        else if (m_trophyIconType == 2)
        {
            m_secondTrophyIcon.Set(fields.Field(1));
            m_firstTrophyIcon.Set(fields.Field(3));
        }
        return true;
    case kGameIcon:
        m_gameIcon.Clear();
        // The values stand at the odd positions 1, 3 and 5; the fields between them are not looked
        // at.
        m_gameIcon.Set(fields.Field(1));
        m_gameIconCode.Set(fields.Field(3), kIconCode);
        m_gameIconNumber = fields.Int(5);
        return true;
    case kAdvFeed:
    {
        slim::XmlDocument document;
        // Parses the raw rest and not the split fields, so a '|' inside the XML does no harm.
        document.loadFromMemory(rest.data(), rest.size());
        for (const slim::XmlNode* child : document.getChildren())
            if (child->getType() == slim::ELEMENT && child->getName() == "rss")
            {
                // Only the first top-level rss element is read, and without one the earlier feed
                // stays. The document is destroyed at the end of this block, so the feed must not
                // keep pointers into it.
                m_advFeed->read(child);
                break;
            }
        return true;
    }
    case kAdvAttachment:
        // Runs for an empty reply too, so an attachment from an earlier request does not linger.
        m_advAttachment.Clear();
        if (!rest.empty())
            m_advAttachment.Set(rest);
        return true;
    case kLiveFeeds:
        ReadLiveFeeds(fields);
        return true;
    // Upload and delete replies also end here, since nothing is stored for them.
    default:
        return false;
    }
}

const char* KestrelUser::getAvatarKey(int index) const
{
    // The pointer leads into m_avatars and is valid only until the next avatar list reply rebuilds
    // it.
    return index >= 0 && index < getAvatarCount() ? m_avatars[static_cast<std::size_t>(index)].key.c_str() : nullptr;
}

const char* KestrelUser::getAvatarLastUpdate(int index) const
{
    return index >= 0 && index < getAvatarCount() ? m_avatars[static_cast<std::size_t>(index)].lastUpdate.c_str() : nullptr;
}

int KestrelUser::getAvatarStatus(int index) const
{
    // 0 also answers a bad index, so check against getAvatarCount to tell it from a real status of
    // 0.
    return index >= 0 && index < getAvatarCount() ? m_avatars[static_cast<std::size_t>(index)].status : 0;
}

const char* KestrelUser::getLiveFeedFirst(int index) const
{
    // Both bounds are needed: the count may be zero or negative while older entries remain, and
    // the size guards the access itself.
    return index >= 0 && static_cast<std::size_t>(index) < m_liveFeeds.size() && index < m_liveFeedCount
               ? m_liveFeeds[static_cast<std::size_t>(index)].first.c_str()
               : nullptr;
}

const char* KestrelUser::getLiveFeedSecond(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_liveFeeds.size() && index < m_liveFeedCount
               ? m_liveFeeds[static_cast<std::size_t>(index)].second.c_str()
               : nullptr;
}
