/*
 * Builds the text of each user account request, sends it by GET or POST, and later reads the reply
 * into members that the getters hand out. Each send method checks its arguments first; a refused
 * call sends nothing and returns 0. The function number ties the two halves together: it goes into
 * the request and selects the reader in OnUpdateSuccess. Replies are fields separated by bars,
 * some of them led by the name of the user they are about. The members hold only the latest reply
 * of their kind, so a new one replaces what the getters returned before.
 */
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"

#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelRss.h"

namespace
{

// Function numbers: each goes into its request text, into the failure report of a refused call
// and, where the reply carries data read here, into a case of OnUpdateSuccess.
enum
{
    kChangeUserName = 14,
    kChangePassword = 50,
    kChangeEmail = 51,
    kRetrievePassword = 52,
    kGetCountry = 53,
    kChangeCountry = 54,
    kUsedApp = 57,
    kUserUID = 58,
    kGameList = 63,
    kUserState = 64,
    kGetStoreData = 65,
    kSetStoreData = 66,
    kReputation = 67,
    kPointReputation = 68,
    kBestScore = 69,
    kDelStoreData = 72,
    kUserInfo = 81,
    kUpdateUserInfo = 82,
    kAwardTrophy = 85,
    kGameTrophyList = 86,
    kUserGameTrophyList = 87,
    kSetUserState = 97,
    kGeneralConditions = 98,
    kChatWarning = 99,
    kSetUserMind = 110,
};

// The first three limit reply texts as they are stored; kPartLimit bounds one piece of a request,
// kRequestLimit the whole request, and kMindLimit the text that sendSetUserMind accepts.
constexpr std::size_t kShortText = 15;
constexpr std::size_t kText = 127;
constexpr std::size_t kLongText = 255;
constexpr std::size_t kPartLimit = 127;
constexpr std::size_t kRequestLimit = 4095;
constexpr std::size_t kMindLimit = 255;

} // namespace

KestrelUser::KestrelUser() : m_advFeed(std::make_unique<rss>())
{
    // Comes before the connection is made, because KestrelHttp takes the host, version and path as
    // they stand at that moment.
    LoadConfig();
    m_http = new KestrelHttp(m_host, m_version, m_path);
}

KestrelUser::~KestrelUser() = default;

// Tells the observer, if there is one, that the request failed before it was sent. The 0 is
// returned so that callers can end with this call.
int KestrelUser::Refuse(int functionId, int code)
{
    if (m_observer)
        m_observer->OnRequestFailure(functionId, code);
    return 0;
}

// For the name Bob this gives "|n|Bob|", or "|un|Bob|" by user name. It starts with its own bar,
// so the text before it must not end with one. Null gives an empty suffix, which leaves the
// request without a name. The limit counts the key and the bars as well as the name.
std::string KestrelUser::NameSuffix(const char* name, bool byUserName)
{
    if (!name)
        return std::string();
    return KestrelFields::Cut(std::string(byUserName ? "|un|" : "|n|") + name + "|", kPartLimit);
}

int KestrelUser::sendGetUserInfo(const char* name, bool byUserName)
{
    // The false goes with requests whose next piece brings its own leading bar, such as the name
    // suffix; requests continued by Pair leave it at its default.
    KestrelRequestText request(kUserInfo, m_qgi, m_uid, false);
    request.Append(NameSuffix(name, byUserName));
    return SendByGet(request.Limit(kRequestLimit).c_str());
}

// Changes only what is given: null texts and numbers of -1 are left out of the request, and a call
// with nothing to change is refused. For example, country "FR" and sex 1 alone append
// "|country|FR|sex|1".
int KestrelUser::sendUpdateUserInfo(const char* email, int emailFlag, const char* country, const char* firstName,
                                    const char* lastName, int sex, const char* birthday)
{
    if (!email && emailFlag == -1 && !country && !firstName && !lastName && sex == -1 && !birthday)
        return Refuse(kUpdateUserInfo);
    KestrelRequestText request(kUpdateUserInfo, m_qgi, m_uid, false);
    auto part = [&request](const char* key, const std::string& value, const char* end) {
        // The limit applies to each part on its own, key and bars included, so one long value does
        // not take room from the others.
        request.Append(std::string("|") + key + "|" + value + end, kPartLimit);
    };
    if (email)
        part("email", email, "");
    if (emailFlag != -1)
        part("email_flag", std::to_string(emailFlag), "");
    if (country)
        part("country", country, "");
    if (firstName)
        part("firstname", firstName, "");
    if (lastName)
        part("lastname", lastName, "");
    if (sex != -1)
        part("sex", std::to_string(sex), "");
    // The last part, and the only one that adds a closing bar.
    if (birthday)
        part("birthday", birthday, "|");
    return SendByGet(request.Limit(kRequestLimit).c_str());
}

// The name is optional and left out when null, while nf goes out in every request as 1 or 0.
int KestrelUser::sendGetCountry(const char* user, const char* name, bool nf)
{
    if (!user)
        return Refuse(kGetCountry);
    KestrelRequestText request(kGetCountry, m_qgi, user);
    if (name)
        request.Pair("n", name);
    return SendByGet(request.Pair("nf", nf ? 1 : 0).Limit(kRequestLimit).c_str());
}

// Needs all three texts, but only null is refused: an empty string passes this check and is sent.
int KestrelUser::sendChangeCountry(const char* user, const char* password, const char* country)
{
    if (!user || !password || !country)
        return Refuse(kChangeCountry);
    return SendByGet(
        KestrelRequestText(kChangeCountry, m_qgi, user).Pair("p", password).Pair("nc", country).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendChangeEmail(const char* user, const char* password, const char* email)
{
    if (!user || !password || !email)
        return Refuse(kChangeEmail);
    return SendByGet(
        KestrelRequestText(kChangeEmail, m_qgi, user).Pair("p", password).Pair("ne", email).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendChangePassword(const char* user, const char* password, const char* newPassword,
                                    const char* confirmation)
{
    // The null checks must come first, since a string_view cannot be made from a null pointer. The
    // two new passwords are compared by content, so a mismatch is refused here without asking the
    // server.
    if (!user || !password || !newPassword || !confirmation || std::string_view(newPassword) != confirmation)
        return Refuse(kChangePassword);
    return SendByGet(KestrelRequestText(kChangePassword, m_qgi, user)
                         .Pair("p", password)
                         .Pair("np", newPassword)
                         .Pair("vp", confirmation)
                         .Limit(kRequestLimit)
                         .c_str());
}

int KestrelUser::sendChangeUserName(const char* user, const char* password, const char* newName, bool o)
{
    if (!user || !password || !newName)
        return Refuse(kChangeUserName);
    return SendByGet(KestrelRequestText(kChangeUserName, m_qgi, user)
                         .Pair("p", password)
                         .Pair("nu", newName)
                         .Pair("o", o ? 1 : 0)
                         .Limit(kRequestLimit)
                         .c_str());
}

int KestrelUser::sendRetrievalPassword(const char* user)
{
    if (!user)
        return Refuse(kRetrievePassword);
    // An empty name is told apart from a null one by its own failure code, 67; null uses the
    // default code.
    if (!*user)
        return Refuse(kRetrievePassword, 67);
    return SendByGet(KestrelRequestText(kRetrievePassword, m_qgi, user).Limit(kRequestLimit).c_str());
}

// The name is required here, unlike in the requests built with NameSuffix, where null simply
// leaves it out.
int KestrelUser::sendGetUserUID(const char* name, bool byUserName)
{
    if (!name)
        return Refuse(kUserUID);
    return SendByGet(KestrelRequestText(kUserUID, m_qgi, m_uid).Pair(byUserName ? "un" : "n", name).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendGetUsedApp(const char* user)
{
    // Without a user the request is made for the own m_uid.
    return SendByGet(KestrelRequestText(kUsedApp, m_qgi, user ? user : m_uid).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendGetGeneralConditions(const char* language)
{
    return SendByPost(KestrelRequestText(kGeneralConditions, m_qgi, m_uid).Pair("l", language).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendSetUserState(int state)
{
    // States 2 and 3 are the only ones that can be set; another value is refused before sending.
    if (state != 2 && state != 3)
        return Refuse(kSetUserState);
    return SendByGet(KestrelRequestText(kSetUserState, m_qgi, m_uid).Pair("a", state).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendGetUserState(const char* name, bool byUserName)
{
    KestrelRequestText request(kUserState, m_qgi, m_uid, false);
    return SendByGet(request.Append(NameSuffix(name, byUserName)).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendSetUserMind(const char* mind)
{
    // These refusals are silent: 0 is returned as from Refuse, but the observer is not told. The
    // length is counted in bytes, so 255 bytes of UTF-8 may be fewer characters.
    if (!mind || !*mind || std::string_view(mind).size() > kMindLimit)
        return 0;
    return SendByGet(KestrelRequestText(kSetUserMind, m_qgi, m_uid).Pair("mind", mind).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendGetReputation(const char* name, bool byUserName)
{
    KestrelRequestText request(kReputation, m_qgi, m_uid, false);
    return SendByGet(request.Append(NameSuffix(name, byUserName)).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendPointUserReputation(const char* name, int r, bool byUserName)
{
    // The rating r can only be 1 or 5; values between them are refused too.
    if (!name || (r != 1 && r != 5))
        return Refuse(kPointReputation);
    return SendByGet(KestrelRequestText(kPointReputation, m_qgi, m_uid)
                         .Pair(byUserName ? "un" : "n", name)
                         .Pair("r", r)
                         .Limit(kRequestLimit)
                         .c_str());
}

int KestrelUser::sendGetUserBestScore(const char* name, bool byUserName)
{
    KestrelRequestText request(kBestScore, m_qgi, m_uid, false);
    return SendByGet(request.Append(NameSuffix(name, byUserName)).Limit(kRequestLimit).c_str());
}

// Sends several trophies in one request, joined by commas: the ids 3, 7 and 9 become "3,7,9". An
// empty list is refused.
int KestrelUser::sendAwardTrophy(const int* trophyIds, int count)
{
    if (!trophyIds || count < 1)
        return Refuse(kAwardTrophy);
    std::string list;
    // Appended piece by piece: gcc 12 takes the inlined `"," + std::to_string(…)` for an
    // overlapping copy (-Wrestrict), a known false positive of that compiler.
    for (int i = 0; i < count; ++i)
    {
        if (i)
            list += ',';
        list += std::to_string(trophyIds[i]);
    }
    return SendByGet(KestrelRequestText(kAwardTrophy, m_qgi, m_uid).Pair("t", list.c_str()).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendGetGameTrophyList(int p)
{
    KestrelRequestText request(kGameTrophyList, m_qgi, m_uid);
    // -1 means that no p is given, and the key is then left out altogether.
    if (p != -1)
        request.Pair("p", p);
    return SendByGet(request.Limit(kRequestLimit).c_str());
}

int KestrelUser::sendGetUserGameTrophyList(int p, const char* name, bool byUserName)
{
    // Both optional pieces start with a bar, so either can be missing: p 2 and the name Bob append
    // "|p|2|n|Bob|", and without p only "|n|Bob|" remains.
    KestrelRequestText request(kUserGameTrophyList, m_qgi, m_uid, false);
    if (p != -1)
        request.Append("|p|" + std::to_string(p));
    return SendByGet(request.Append(NameSuffix(name, byUserName)).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendGetUserGameList(const char* name, int d, int l, bool byUserName)
{
    if (d < 0 || l < 0)
        return Refuse(kGameList);
    KestrelRequestText request(kGameList, m_qgi, m_uid);
    // l is appended by hand, without a closing bar, because the name suffix that may follow starts
    // with one: l 20 and the name Bob give "l|20|n|Bob|".
    request.Pair("d", d).Append("l|" + std::to_string(l));
    return SendByGet(request.Append(NameSuffix(name, byUserName)).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendSetUserStoreData(const char* key, const char* data)
{
    if (!key)
        return Refuse(kSetStoreData);
    // The data goes out by POST, while reading and deleting a key use GET.
    return SendByPost(KestrelRequestText(kSetStoreData, m_qgi, m_uid).Pair("k", key).Pair("d", data).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendGetUserStoreData(const char* key, const char* name, bool byUserName)
{
    if (!key)
        return Refuse(kGetStoreData);
    KestrelRequestText request(kGetStoreData, m_qgi, m_uid);
    // Written without a closing bar, as the name suffix brings its own.
    request.Append("k|" + std::string(key));
    return SendByGet(request.Append(NameSuffix(name, byUserName)).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendDelUserStoreData(const char* key)
{
    if (!key)
        return Refuse(kDelStoreData);
    return SendByGet(KestrelRequestText(kDelStoreData, m_qgi, m_uid).Pair("k", key).Limit(kRequestLimit).c_str());
}

int KestrelUser::sendGetChatWarning() { return SendByGet(KestrelRequestText(kChatWarning, m_qgi, m_uid).c_str()); }

// Null clears the stored password instead of leaving the old one in place.
void KestrelUser::setPassword(const char* password)
{
    if (password)
        m_password.Set(password);
    else
        m_password.Clear();
}

// Reads the optional "n|name" at the start of a reply and returns the index of the first field
// after it, so callers can read both forms alike. For n|Bob|75 it stores Bob and returns 2, where
// 75 stands; for a plain 75 it returns 0. The old name is cleared first, so a reply without a
// prefix leaves no name from an earlier one.
std::size_t KestrelUser::ReadNamePrefix(const KestrelFields& fields)
{
    m_otherUserName.Clear();
    if (!fields.Is(0, "n"))
        return 0;
    m_otherUserName.Set(fields.Field(1), kShortText);
    return 2;
}

void KestrelUser::ReadUserInfo(const KestrelFields& fields)
{
    // The keys between the values are not compared: value v (from 1) is at start + 2(v - 1).
    const std::size_t start = ReadNamePrefix(fields) + 1;
    // Without a prefix start is 1, so values 1 and 2 are fields 1 and 3. With one it is 3, and
    // they are fields 3 and 5.
    auto value = [&](std::size_t v) { return fields.Field(start + 2 * (v - 1)); };
    m_userId.Set(value(1), kShortText);
    m_userName.Set(value(2), kShortText);
    m_email.Set(value(3), kText);
    m_emailFlag = KestrelFields::IntOf(value(4)) != 0;
    m_country.Set(value(5), kText);
    m_avatarKey.Set(value(6), kText);
    m_avatarLastUpdate.Set(value(7), kText);
    // The reputation reply writes the same member, there read as a fraction; the later of the two
    // replies wins.
    m_reputation = KestrelFields::IntOf(value(8));
    m_firstName.Set(value(9), kText);
    m_lastName.Set(value(10), kText);
    m_sex = KestrelFields::IntOf(value(11)) != 0;
    m_birthday.Set(value(12), kText);
    m_onlineTime = KestrelFields::IntOf(value(13));
    m_totalTrophies = KestrelFields::IntOf(value(14));
    m_extraText.Set(value(15), kLongText);
}

// Reads the reply token by token, in the fixed order d, then t. A reply that does not start with d
// changes nothing, and one without t after it updates the first text and keeps the old second one.
void KestrelUser::ReadGeneralConditions()
{
    // The texts may be long: their tokens are read into buffers of the whole rest's size.
    std::vector<char> token(static_cast<std::size_t>(RestLength()) + 1);
    if (!IsNextResponseStringToken("d"))
        return;
    m_conditionsD.Set(GetNextResponseToken(token.data(), token.size()));
    if (!IsNextResponseStringToken("t"))
        return;
    m_conditionsT.Set(GetNextResponseToken(token.data(), token.size()));
}

// Reads a state that may be led by a user's name and may end with a number. In t|2|x|hi|a|5 the
// state is 2, the text hi and the value 5; n|Bob| in front moves each field on by two. The key
// before the text, x here, is skipped without being compared.
void KestrelUser::ReadUserState(const KestrelFields& fields)
{
    // Everything is reset first, so a reply that lacks a part shows -1 or an empty text, not what
    // an earlier reply left.
    m_stateText.Clear();
    m_currentState = -1;
    m_stateValue = -1;
    m_otherUserName.Clear();
    std::size_t textField = 0;
    if (fields.Is(0, "n") || fields.Is(0, "un"))
    {
        m_otherUserName.Set(fields.Field(1), kShortText);
        if (fields.Is(2, "t"))
        {
            m_currentState = fields.Int(3);
            textField = 5;
        }
        else
            textField = 4;
    }
    else
    {
        // With neither a name nor a state, the members stay at their reset values.
        if (!fields.Is(0, "t"))
            return;
        m_currentState = fields.Int(1);
        textField = 3;
    }
    m_stateText.Set(fields.Field(textField), kShortText);
    // The value follows the text directly and counts only when its key is a; otherwise it stays
    // -1.
    if (fields.Is(textField + 1, "a"))
        m_stateValue = fields.Int(textField + 2);
}

void KestrelUser::ReadGameList(const KestrelFields& fields)
{
    m_games.clear();
    // Clearing alone keeps the old capacity; this asks for the memory of a long earlier list to be
    // given back.
    m_games.shrink_to_fit();
    // With the prefix the count is one less than the fields: n|x|a^b^1|c^d^2 gives three games,
    // the last one empty. Games are only made for fields the reply holds, plus that one.
    const std::size_t start = ReadNamePrefix(fields);
    // Without a prefix, a^b^1|c^d^2 has one separator and gives two games.
    const std::size_t count = fields.Separators() + 1 - (start ? 1 : 0);
    m_games.resize(count);
    KestrelFields values;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Each game is split again at its carets: a^b^1 gives product id a, name b and 1 trophy.
        values.Split(fields.Field(i + start), '^');
        m_games[i].productId = values.Text(0, kText);
        m_games[i].name = values.Text(1, kText);
        m_games[i].trophies = values.Int(2);
    }
}

// Called with the function number of an answered request. The rest of the reply is split once for
// all cases, but some of them read the unsplit text instead.
void KestrelUser::OnUpdateSuccess(int functionId)
{
    const KestrelFields fields(RestText(), '|');
    switch (functionId)
    {
    case kUserInfo:
        ReadUserInfo(fields);
        break;
    case kGetCountry:
        // Field 0 is the key, which is not compared; the country is the field after it.
        m_country.Set(fields.Field(1), kText);
        break;
    case kUserUID:
        // The whole rest is the id, taken unsplit and without a length limit.
        m_userIdReply.Set(RestText());
        break;
    case kGeneralConditions:
        ReadGeneralConditions();
        break;
    case kUserState:
        ReadUserState(fields);
        break;
    case kReputation:
    {
        // The field after the optional name is itself a list with commas: 4.5,1,9 means a
        // reputation of 4.5, 1 bad vote and 9 good ones. The bad count comes first.
        const KestrelFields values(fields.Field(ReadNamePrefix(fields)), ',');
        m_reputation = values.Double(0);
        m_badReputation = values.Int(1);
        m_goodReputation = values.Int(2);
        break;
    }
    case kBestScore:
        m_bestScore = fields.Int(ReadNamePrefix(fields));
        break;
    case kGetStoreData:
        m_userData.Clear();
        m_userData.Set(fields.Field(ReadNamePrefix(fields)));
        break;
    case kGameList:
        ReadGameList(fields);
        break;
    case kChatWarning:
        // Cleared first, so an empty reply leaves no warning text behind.
        m_chatWarning.Clear();
        if (!RestText().empty())
            m_chatWarning.Set(RestText());
        break;
    default:
        // Takes each function number without a case above, including requests of this class whose
        // replies are not read here.
        ReadMediaReply(functionId, fields);
        break;
    }
    // Runs after the members are filled, so the base class's handling finds the new values in
    // place.
    KestrelWebComponent::OnUpdateSuccess(functionId);
}

// The pointer belongs to the game list and stays valid only until the next game list reply
// rebuilds it. An index outside the list gives null.
const char* KestrelUser::getUserGamePID(int index) const
{
    return index >= 0 && index < getNumberUserGameList() ? m_games[static_cast<std::size_t>(index)].productId.c_str()
                                                         : nullptr;
}

const char* KestrelUser::getUserGameName(int index) const
{
    return index >= 0 && index < getNumberUserGameList() ? m_games[static_cast<std::size_t>(index)].name.c_str() : nullptr;
}

// Returns -1 for an index outside the list, which keeps it apart from a game with 0 trophies.
int KestrelUser::getUserGameTrophy(int index) const
{
    return index >= 0 && index < getNumberUserGameList() ? m_games[static_cast<std::size_t>(index)].trophies : -1;
}
