/*
 * Asks for message counts, headers and bodies, sends and deletes messages, and keeps the replies
 * for the getters. Each request carries a function number, by which OnUpdateSuccess picks the
 * store to fill before it runs the base class handler. Received and sent headers share one list,
 * and both kinds of body share one text, so a reply of either kind replaces what the other left.
 * Texts handed out as const pointers belong to these stores and hold only until the next such
 * reply.
 */
#include "src/libs/Kestrel/src/Online/Message/KestrelMessage.h"

#include <algorithm>
#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelFields.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"

namespace
{

enum
{
    kCount = 74,
    kHeaders = 75,
    kRead = 76,
    kSend = 77,
    kDelete = 78,
    kSentCount = 91,
    kSentHeaders = 92,
    kReadSent = 93,
    kDeleteSent = 94,
};

constexpr std::size_t kTextSize = 127;
constexpr std::size_t kCountFieldSize = 31;
constexpr std::size_t kCountValueSize = 7;
constexpr std::size_t kSentCountSize = 15;
constexpr std::size_t kRecipientSize = 15;
// Fields 0 to 2 stand before the headers in a header reply; of these only field 1, the count, is
// read.
constexpr std::size_t kFirstHeaderField = 3;

// "1,4" for the bits 1 and 4 of `types` below `limit`.
std::string typeList(int types, int limit)
{
    // The limit bit itself is still tested: types 53 (1 + 4 + 16 + 32) gives "1,4,16" with limit
    // 16 and "1,4,16,32" with limit 32. If no bit matches, the list is empty.
    std::string list;
    // Appended piece by piece: gcc 12 takes the inlined `"," + std::to_string(…)` for an
    // overlapping copy (-Wrestrict), a known false positive of that compiler.
    for (int bit = 1; bit <= limit; bit <<= 1)
        if (types & bit)
        {
            if (!list.empty())
                list += ',';
            list += std::to_string(bit);
        }
    return list;
}

} // namespace

KestrelMessage::KestrelMessage()
{
    LoadConfig();
    m_http = new KestrelHttp(m_host, m_version, m_path);
}

KestrelMessage::~KestrelMessage() = default;

int KestrelMessage::SendGetMessageCount(int types, int r)
{
    KestrelRequestText request(kCount, m_qgi, m_uid);
    // With -1 both t and r are left out. SendGetMessageHeader leaves out only t in that case, and
    // it also lets through type 32, which is dropped here.
    if (types != -1)
        request.Pair("t", typeList(types, 16).c_str()).Pair("r", r);
    return SendByGet(request.c_str());
}

int KestrelMessage::SendGetMessageHeader(int types, int r, int a, int c)
{
    KestrelRequestText request(kHeaders, m_qgi, m_uid);
    if (types != -1)
        request.Pair("t", typeList(types, 32).c_str());
    return SendByGet(request.Pair("r", r).Pair("a", a).Pair("c", c).c_str());
}

int KestrelMessage::SendReadMessage(int m)
{
    // The id is noted when the request goes out, so until the reply arrives getCurrentMsgID names
    // the new message while getMsgBody still answers the previous body.
    m_currentId = m;
    return SendByGet(KestrelRequestText(kRead, m_qgi, m_uid).Pair("m", m).c_str());
}

int KestrelMessage::SendOnlineMessage(const char* name, int t, const char* l, const char* o, int length, bool byUserName)
{
    // Type 1 cannot be sent from here. The length serves only for this test against 0 and is not
    // part of the request.
    if (!name || !l || !o || length == 0 || t == 1)
    {
        if (m_observer)
            m_observer->OnRequestFailure(kSend, -100);
        return 0;
    }
    // The temporary request lives until the end of this whole expression, so its c_str() stays
    // valid while SendByGet runs. Kept in a variable for later use, the pointer would dangle.
    return SendByGet(KestrelRequestText(kSend, m_qgi, m_uid)
                         .Pair("t", t)
                         .Pair("l", l)
                         .Pair("o", o)
                         .Pair(byUserName ? "un" : "n", name)
                         .c_str());
}

// Only the server is asked: the stored header list stays as it is until new headers are fetched.
int KestrelMessage::SendDeleteMessage(int m) { return SendByGet(KestrelRequestText(kDelete, m_qgi, m_uid).Pair("m", m).c_str()); }

int KestrelMessage::SendGetMySentMessageCount() { return SendByGet(KestrelRequestText(kSentCount, m_qgi, m_uid).c_str()); }

int KestrelMessage::SendGetMySentMessageHeader(int a, int c)
{
    return SendByGet(KestrelRequestText(kSentHeaders, m_qgi, m_uid).Pair("a", a).Pair("c", c).c_str());
}

int KestrelMessage::SendReadMySentMessage(int m)
{
    m_currentId = m;
    return SendByGet(KestrelRequestText(kReadSent, m_qgi, m_uid).Pair("m", m).c_str());
}

int KestrelMessage::SendDelMySentMessage(int m)
{
    return SendByGet(KestrelRequestText(kDeleteSent, m_qgi, m_uid).Pair("m", m).c_str());
}

void KestrelMessage::ReadHeaders(bool sent)
{
    // The old list goes before any check, so a count of 0 or a refused count leaves an empty list
    // and not the previous one. shrink_to_fit asks for the memory back too, which clear alone does
    // not.
    m_headers.clear();
    m_headers.shrink_to_fit();
    m_listCount = 0;
    const KestrelFields fields(std::string_view(Rest(), static_cast<std::size_t>(RestLength())), '|');
    const int count = fields.Int(1);
    if (count <= 0)
        return;
    if (count > kMaxListCount)
    {
        _KS_DEBUG_OUT("KestrelMessage: a list of %d message headers refused (at most %d)\n", count, kMaxListCount);
        return;
    }
    // Only the headers the reply carries are stored; the others answer as empty ones.
    const std::size_t present = fields.Count() > kFirstHeaderField ? fields.Count() - kFirstHeaderField : 0;
    // With a count of 5 and 6 fields, present is 3: three headers are stored and m_listCount
    // becomes 5. With a count of 2 and the same fields, only two are stored. The memory taken thus
    // follows the size of the reply, not the number it claims.
    m_headers.resize(std::min(static_cast<std::size_t>(count), present));
    m_listCount = count;
    KestrelFields values;
    for (std::size_t i = 0; i < m_headers.size(); ++i)
    {
        Header& header = m_headers[i];
        values.Split(fields.Field(i + kFirstHeaderField), '^');
        header.id = values.Int(0);
        // The two layouts differ from value 1 on. A sent header keeps type 0, read state 0 and
        // empty sender texts; a received one keeps empty recipient lists.
        if (sent)
        {
            header.title = values.Text(1, kTextSize);
            header.recipientNumbers = values.Text(2, kTextSize);
            header.recipientNames = values.Text(3, kTextSize);
            header.createdTime = values.Text(4, kTextSize);
        }
        else
        {
            header.type = values.Int(1);
            header.title = values.Text(2, kTextSize);
            header.sender = values.Text(3, kTextSize);
            header.senderNumber = values.Text(4, kTextSize);
            header.createdTime = values.Text(5, kTextSize);
            header.readState = values.Int(6) != 0 ? 1 : 0;
        }
    }
}

void KestrelMessage::OnUpdateSuccess(int functionId)
{
    const std::string_view rest(Rest(), static_cast<std::size_t>(RestLength()));
    switch (functionId)
    {
    case kCount:
    {
        const KestrelFields fields(rest, '|');
        KestrelFields values;
        for (int i = 0; i < kTypeCount; ++i)
        {
            // Field i belongs to type 1 << i. Its value 0 is skipped and values 1 to 3 are stored,
            // so "4^5^2^1" as field 2 makes getMsgCount(4, 0) answer 5. Taking substr from
            // position 0 is valid for an empty field as well.
            const std::string_view field = fields.Field(static_cast<std::size_t>(i)).substr(0, kCountFieldSize);
            values.Split(field, '^');
            for (int which = 0; which < 3; ++which)
                m_counts[i][which] = values.Int(static_cast<std::size_t>(which) + 1, kCountValueSize);
        }
        break;
    }
    case kHeaders:
        ReadHeaders(false);
        break;
    case kSentHeaders:
        ReadHeaders(true);
        break;
    case kRead:
    case kReadSent:
        // The text is copied because rest is only a view into the reply. Once m_hasBody is set it
        // stays set, so an empty body reads as "" and not as null.
        m_body.assign(rest);
        m_hasBody = true;
        break;
    case kSentCount:
        m_sentCount = KestrelFields(rest, '|').Int(0, kSentCountSize);
        break;
    default:
        break;
    }
    KestrelWebComponent::OnUpdateSuccess(functionId);
}

int KestrelMessage::getMsgCount(int type, int which) const
{
    if (which < 0 || which > 2)
        return -1;
    // The type must be exactly one bit: 8 finds row 3, while 3 (two bits) or 64 finds none and
    // gives -1.
    for (int i = 0; i < kTypeCount; ++i)
        if (type == 1 << i)
            return m_counts[i][which];
    return -1;
}

const KestrelMessage::Header* KestrelMessage::At(int index) const
{
    // Stands in for headers that the reply counted but did not carry. Null therefore means only
    // that the index is outside the list, and that is the one case the getters below have to test.
    static const Header kEmpty;
    if (index < 0 || index >= m_listCount)
        return nullptr;
    return static_cast<std::size_t>(index) < m_headers.size() ? &m_headers[static_cast<std::size_t>(index)] : &kEmpty;
}

// Outside the list the id is -1; a header that was counted but not carried answers 0. The text
// getters make the same distinction with null and "".
int KestrelMessage::getMsgID(int index) const { return At(index) ? At(index)->id : -1; }
int KestrelMessage::getMsgType(int index) const { return At(index) ? At(index)->type : -1; }
const char* KestrelMessage::getMsgTitle(int index) const { return At(index) ? At(index)->title.c_str() : nullptr; }
const char* KestrelMessage::getMsgSender(int index) const { return At(index) ? At(index)->sender.c_str() : nullptr; }
const char* KestrelMessage::getMsgSenderNumber(int index) const { return At(index) ? At(index)->senderNumber.c_str() : nullptr; }
const char* KestrelMessage::getMsgDesUserNumberList(int index) const
{
    return At(index) ? At(index)->recipientNumbers.c_str() : nullptr;
}
const char* KestrelMessage::getMsgDesUserNameList(int index) const
{
    return At(index) ? At(index)->recipientNames.c_str() : nullptr;
}
const char* KestrelMessage::getMsgCreatedTime(int index) const { return At(index) ? At(index)->createdTime.c_str() : nullptr; }
// Here 0 is also the answer outside the list, so the index has to be checked against
// getMsgListCount first.
int KestrelMessage::getMsgReadState(int index) const { return At(index) ? At(index)->readState : 0; }

char* KestrelMessage::ListItem(const std::string& list, int k)
{
    if (list.empty() || k < 0)
        return nullptr;
    const KestrelFields items(list, ',');
    if (static_cast<std::size_t>(k) >= items.Count())
        return nullptr;
    // For the list "Ann,Bob" and k = 1 this is "Bob", copied into 4 bytes with its terminator.
    // Items are cut to 15 characters.
    const std::string item = items.Text(static_cast<std::size_t>(k), kRecipientSize);
    char* copy = new char[item.size() + 1];
    std::memcpy(copy, item.c_str(), item.size() + 1);
    return copy;
}

char* KestrelMessage::getMsgDesUserName(int index, int k) const
{
    return At(index) ? ListItem(At(index)->recipientNames, k) : nullptr;
}

char* KestrelMessage::getMsgDesUserNumber(int index, int k) const
{
    return At(index) ? ListItem(At(index)->recipientNumbers, k) : nullptr;
}

int KestrelMessage::getCurrentMsgPosition() const
{
    // At cannot answer null here because i stays below m_listCount. Headers that were not carried
    // compare with id 0. The search runs over whichever list, received or sent, came last.
    for (int i = 0; i < m_listCount; ++i)
        if (At(i)->id == m_currentId)
            return i;
    return -1;
}
