/*
 * Builds the login service's requests as key|value| pairs, sends them by GET and stores what the
 * replies carry. A request starts from a function number, m_qgi and a user; the reply handlers
 * switch on the same numbers and read the reply token by token, or split its rest at the bars. A
 * successful login reply sets the logged-in flag, and from then on Update sends keep-alives
 * whenever they are due and nothing else is pending. Login and keep-alive replies also bring m_t,
 * which the next login sends back.
 */
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"

#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSereverConfig.h"

namespace
{

// The same numbers go into the requests and come back in the reply handlers, so a new request that
// needs its own parsing also needs a case in OnUpdateSuccess.
enum
{
    kLogin = 15,
    kRegister = 11,
    kLogout = 17,
    kKeepAlive = 16,
    kLobbyServer = 107,
    kInvitationLobbyServer = 108,
    kProductInfo = 95,
    kPushInfo = 83,
};

// Applied to the login and registration texts only; the shorter requests are sent without a limit.
constexpr std::size_t kRequestLimit = 4095;
// Every optional pair is formatted on its own in a buffer of 128 bytes.
constexpr std::size_t kPairLimit = 127;
constexpr std::size_t kAddressSize = 31;
constexpr std::size_t kPathSize = 255;
constexpr std::size_t kSuggestedNameSize = 15;

// pair("l", "en") gives "l|en|": the closing bar is part of the pair, so pairs can be appended one
// after another without a separator.
std::string pair(const char* key, std::string_view value) { return std::string(key) + "|" + std::string(value) + "|"; }

} // namespace

KestrelLogin::KestrelLogin()
{
    // The configuration is loaded first because the KestrelHttp is built from m_host, m_version
    // and m_path.
    LoadConfig();
    m_http = new KestrelHttp(m_host, m_version, m_path);
}

KestrelLogin::~KestrelLogin()
{
    m_loggedIn = false;
    m_t = 0;
    m_lastKeepAlive = 0;
    m_keepAliveSent = false;
}

int KestrelLogin::Send(const KestrelRequestText& request) { return SendByGet(request.c_str()); }

int KestrelLogin::SendLogin(const char* user, const char* password, const char* deviceId, int o, const char* d,
                            const char* language, bool piazza)
{
    // A missing user or password is reported to the observer inside this call, before the 0 is
    // returned, and nothing is sent.
    if (!user || !password)
    {
        if (m_observer)
            m_observer->OnRequestFailure(kLogin, -100);
        return 0;
    }
    KestrelRequestText request(kLogin, m_qgi, user);
    request.Pair("p", password);
    if (o > 0)
        request.Append(pair("o", std::to_string(o)), kPairLimit);
    if (d)
        request.Append(pair("d", d), kPairLimit);
    // ReadLogin looks for these two keys, un and n, in the reply.
    request.Append(pair("un", "1"), kPairLimit);
    request.Append(pair("n", "1"), kPairLimit);
    if (language)
    {
        // The language is kept at sending time, so getLanguage answers the new one even if the
        // login then fails.
        m_language.Set(language);
        request.Append(pair("l", language), kPairLimit);
    }
    // m_t is still 0 on a new object, so the pair is left out until a login or keep-alive reply
    // has brought a positive value.
    if (m_t > 0)
        request.Append(pair("t", std::to_string(m_t)), kPairLimit);
    if (deviceId)
        request.Append(pair("udid", deviceId), kPairLimit);
    request.Append(pair("piazza", piazza ? "1" : "0"), kPairLimit);
    const char* version = KestrelSereverConfig::GetGameVersion();
    if (version && *version)
        request.Append(pair("ver", version), kPairLimit);
    return Send(request.Limit(kRequestLimit));
}

int KestrelLogin::sendRegister(const char* user, const char* password, const char* email, const char* country, bool ef,
                               const char* deviceId, bool o, const char* d, bool piazza)
{
    // All four texts are required here, while deviceId and d may be null and then leave their
    // pairs out.
    if (!user || !password || !email || !country)
    {
        if (m_observer)
            m_observer->OnRequestFailure(kRegister, -100);
        return 0;
    }
    KestrelRequestText request(kRegister, m_qgi, user);
    // Both flags are sent in every registration, as 0 or 1. SendLogin differs: there o is a
    // number, and 0 or less leaves the pair out.
    request.Pair("p", password).Pair("e", email).Pair("c", country).Pair("ef", ef ? 1 : 0).Pair("o", o ? 1 : 0);
    if (d)
        request.Append(pair("d", d), kPairLimit);
    if (deviceId)
        request.Append(pair("udid", deviceId), kPairLimit);
    const char* version = KestrelSereverConfig::GetGameVersion();
    if (version && *version)
        request.Append(pair("ver", version), kPairLimit);
    request.Append(pair("piazza", piazza ? "1" : "0"), kPairLimit);
    return Send(request.Limit(kRequestLimit));
}

int KestrelLogin::SendLogout()
{
    // The flag drops before the reply is in, so Update sends no more keep-alives even if the
    // logout request fails.
    m_loggedIn = false;
    return Send(KestrelRequestText(kLogout, m_qgi, m_uid));
}

int KestrelLogin::SendKeepAlive()
{
    // The time is noted before sending, so a failed send also waits a full interval before the
    // next try. This method does not look for a pending request; KeepAlive does that.
    NoteKeepAliveTime();
    return Send(KestrelRequestText(kKeepAlive, m_qgi, m_uid));
}

void KestrelLogin::NoteKeepAliveTime()
{
    m_lastKeepAlive = KS_API_GET_TIME();
    m_keepAliveSent = true;
}

bool KestrelLogin::ShouldSendKeepAlive() const
{
    // The clock wraps at 2^32; the difference read as a signed number stays right across the wrap.
    // Before the first keep-alive there is no earlier time to measure from: the starting 0 would
    // read as the future for half of the clock's cycle, and no keep-alive would go for weeks.
    if (!m_keepAliveSent)
        return m_loggedIn;
    // Example across the wrap: last 4294967000, now 89705. The unsigned difference is 296 + 89705
    // = 90001, so a keep-alive is due; at exactly 90000 it is not yet.
    const int elapsed = static_cast<int>(KS_API_GET_TIME() - m_lastKeepAlive);
    return m_loggedIn && elapsed > kKeepAliveIntervalMs;
}

void KestrelLogin::KeepAlive()
{
    // A send replaces the transfer in progress, whose reply would then never come: the keep-alive
    // waits until the pending request has been answered.
    if (ShouldSendKeepAlive() && !IsPending())
        SendKeepAlive();
}

int KestrelLogin::SendGetLobbyServer()
{
    NoteKeepAliveTime();
    return Send(KestrelRequestText(kLobbyServer, m_qgi, m_uid));
}

int KestrelLogin::SendGameInvitationGetLobbyServer(const char* cn)
{
    NoteKeepAliveTime();
    return Send(KestrelRequestText(kInvitationLobbyServer, m_qgi, m_uid).Pair("cn", cn));
}

int KestrelLogin::SendGetProductInfo(const char* language)
{
    KestrelRequestText request(kProductInfo, m_qgi, m_uid);
    // Unlike SendLogin, this leaves m_language as it is; a null or empty language just omits the
    // pair.
    if (language && *language)
        request.Pair("l", language);
    return Send(request);
}

int KestrelLogin::SendGetAPNSInfo(int t) { return Send(KestrelRequestText(kPushInfo, m_qgi, m_uid).Pair("t", t)); }

void KestrelLogin::Update()
{
    KeepAlive();
    KestrelWebComponent::Update();
}

// Reads the fixed order u, id, t, number, then the optional un, n and gct. The reads move forward
// through the reply, so their order here must match it. Without u or t the login counts as failed
// with code 40 and the logged-in flag stays as it was.
void KestrelLogin::ReadLogin()
{
    char token[kTokenSize];
    if (!IsNextResponseStringToken("u"))
    {
        if (m_observer)
            m_observer->OnRequestFailure(kLogin, 40);
        return;
    }
    // This happens before t is checked, so a reply that lacks t has already changed the user id
    // when the failure is reported.
    SetUID(GetNextResponseToken(token, sizeof token));
    if (!IsNextResponseStringToken("t"))
    {
        if (m_observer)
            m_observer->OnRequestFailure(kLogin, 40);
        return;
    }
    m_t = GetNextResponseIntToken();
    // Each optional key is tested on one token; a token that is not the key is passed over.
    if (IsNextResponseStringToken("un"))
        m_userName.Set(GetNextResponseToken(token, sizeof token));
    if (IsNextResponseStringToken("n"))
        m_name.Set(GetNextResponseToken(token, sizeof token));
    if (IsNextResponseStringToken("gct"))
        m_gct.Set(GetNextResponseToken(token, sizeof token));
    // Set before the observer is called, so that IsLoggedIn already answers true inside the
    // callback.
    m_loggedIn = true;
    if (m_observer)
        m_observer->OnRequestSuccess(kLogin, Rest(), RestLength());
}

void KestrelLogin::ReadPushInformation()
{
    const std::string_view rest(Rest(), static_cast<std::size_t>(RestLength()));
    // An empty rest keeps the values of an earlier reply instead of clearing them.
    if (rest.empty())
        return;
    const KestrelFields fields(rest, '|');
    m_pushAddress.Set(fields.Field(0), kAddressSize);
    m_pushPort = fields.Int(1);
    m_feedbackAddress.Set(fields.Field(2), kAddressSize);
    m_feedbackPort = fields.Int(3);
    m_certificatePath.Set(fields.Field(4), kPathSize);
    m_keyPath.Set(fields.Field(5), kPathSize);
    m_keyPassword.Set(fields.Field(6), kPathSize);
}

void KestrelLogin::ReadProducts()
{
    const std::string_view rest(Rest(), static_cast<std::size_t>(RestLength()));
    if (rest.empty())
        return;
    // From here the old list is gone. The rest "12^501^Chess|13^502^Golf" gives two products, the
    // first with gameId 12, productId 501 and the name Chess.
    m_products.clear();
    const KestrelFields records(rest, '|');
    m_products.resize(records.Count());
    KestrelFields values;
    for (std::size_t i = 0; i < records.Count(); ++i)
    {
        values.Split(records.Field(i), '^');
        m_products[i].gameId = values.Int(0);
        m_products[i].productId = values.Int(1);
        m_products[i].name = values.Text(2, kPathSize);
    }
}

void KestrelLogin::OnUpdateSuccess(int functionId)
{
    switch (functionId)
    {
    case kLogin:
        // ReadLogin tells the observer about success or failure itself, so this case returns
        // without running the base class handler.
        ReadLogin();
        return;
    case kKeepAlive:
    {
        char token[kTokenSize];
        // The first token is read only to step over it; the second one is the new m_t.
        GetNextResponseToken(token, sizeof token);
        m_t = GetNextResponseIntToken();
        break;
    }
    case kLogout:
        m_loggedIn = false;
        break;
    case kPushInfo:
        ReadPushInformation();
        break;
    case kProductInfo:
        ReadProducts();
        break;
    default:
        break;
    }
    KestrelWebComponent::OnUpdateSuccess(functionId);
}

void KestrelLogin::OnUpdateFailure(int functionId)
{
    const int code = GetNextResponseIntToken();
    // The key test must stay last: it uses up a token, which may happen only for a registration
    // refused with code 48. The suggestion is stored before the observer hears of the failure, so
    // the callback can already read it.
    if (functionId == kRegister && code == 48 && IsNextResponseStringToken("u"))
    {
        char token[kTokenSize];
        m_suggestedUserName.Set(GetNextResponseToken(token, sizeof token), kSuggestedNameSize);
    }
    if (m_observer)
        m_observer->OnRequestFailure(functionId, code);
}

int KestrelLogin::getProductQGI(int index) const
{
    // Valid indexes run from 0 to the count minus 1; others give -1, also while no product list
    // has arrived.
    return index >= 0 && index < getProductListCount() ? m_products[static_cast<std::size_t>(index)].gameId : -1;
}

int KestrelLogin::getProductID(int index) const
{
    return index >= 0 && index < getProductListCount() ? m_products[static_cast<std::size_t>(index)].productId : -1;
}

const char* KestrelLogin::getProductName(int index) const
{
    // The pointer belongs to the stored product and holds only until the next product reply
    // rebuilds the list.
    return index >= 0 && index < getProductListCount() ? m_products[static_cast<std::size_t>(index)].name.c_str()
                                                       : nullptr;
}
