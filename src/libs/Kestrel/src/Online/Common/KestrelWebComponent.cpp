/*
 * Carries a service's request out and its reply back. A send turns the text into a blob parameter,
 * gives it to m_http and sets m_enable; Update polls while that flag is set, then passes the
 * finished reply to OnUpdateParse. The parser walks one shared cursor over m_replyText, so tokens
 * must be read in reply order, and services override the success and failure handlers to go on
 * from where the cursor stands. LoadConfig or SetURL has to run before a send, which uses the
 * stored URL.
 */
#include "src/libs/Kestrel/src/Online/Common/KestrelWebComponent.h"

#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSereverConfig.h"
#include "src/libs/Kestrel/src/Online/Common/SSEncDec.h"

KestrelWebComponent::~KestrelWebComponent()
{
    delete[] m_host;
    delete[] m_path;
    delete[] m_version;
    delete[] m_url;
    delete m_http;
}

// The blob is owned here and freed after copying. A null request is encoded as an empty text, and
// a null blob leaves just "b=".
std::string KestrelWebComponent::BlobParameter(const char* request)
{
    char* blob = SSEncDec_String2Blob(request ? request : "");
    std::string parameter = "b=";
    if (blob)
        parameter += blob;
    delete[] blob;
    return parameter;
}

void KestrelWebComponent::SetURL(const char* url)
{
    delete[] m_url;
    delete[] m_host;
    delete[] m_path;
    m_url = KS_API_STRNEW(url ? url : "");
    m_host = KS_API_STRNEW(KestrelHttp::HostOfURL(m_url).c_str());
    // The third slash is the one that ends the host. The search returns the position after it, so
    // one step back makes the path begin with a slash, as in /ope/ServerConfig.php. A URL without
    // a third slash gets an empty path.
    const char* afterHost = KS_API_STRCHRFIND(m_url, '/', 3);
    m_path = KS_API_STRNEW(afterHost ? afterHost - 1 : "");
}

// Takes copies, so a component must load again to see a directory that changed afterwards.
int KestrelWebComponent::LoadConfig()
{
    SetURL(KestrelSereverConfig::GetMerlinURL());
    delete[] m_version;
    m_version = KS_API_STRNEW(KestrelSereverConfig::GetPhpVer());
    m_qgi = static_cast<unsigned int>(KestrelSereverConfig::GetQgi());
    return 1;
}

int KestrelWebComponent::SendByGet(const char* request)
{
    if (!m_http)
        return 0;
    m_enable = true;
    const std::string parameter = BlobParameter(request);
    _KS_DEBUG_OUT("SendByGet %s\n", parameter.c_str());
    m_http->sendByGet(m_url, parameter.c_str());
    return 1;
}

int KestrelWebComponent::SendByPost(const char* request)
{
    if (!m_http)
        return 0;
    m_enable = true;
    const std::string parameter = BlobParameter(request);
    _KS_DEBUG_OUT("SendByPost buffer length %d\n", static_cast<int>(parameter.size()));
    m_http->sendByPost(m_url, parameter.c_str());
    return 1;
}

void KestrelWebComponent::Cancel()
{
    m_enable = false;
    _KS_DEBUG_OUT("KestrelWebComponent::Cancel(): m_enable is changed to false!!\n");
    // Without a cursor, Rest gives an empty text and token reads give empty tokens.
    m_cursor = nullptr;
    m_replyEnd = nullptr;
    m_replyLength = 0;
    if (m_http)
        m_http->Cancel();
}

void KestrelWebComponent::Update()
{
    if (!m_enable || !m_http)
        return;
    m_http->UpdateRequest();
    if (m_http->IsInProgress())
        return;
    // Cleared before anything is reported, so that an observer which sends its next request from
    // the callback leaves the flag set for it.
    m_enable = false;
    _KS_DEBUG_OUT("KestrelWebComponent::Update(): m_enable is changed to false!!\n");
    if (m_http->IsErrorOccurred())
    {
        // Cancelling comes before the observer call; the other way round it would cancel a retry
        // sent from OnNetworkError.
        Cancel();
        if (m_observer)
            m_observer->OnNetworkError();
        return;
    }
    OnUpdateParse();
}

// For "f|1|r|s|a|b" the kind gives 0 and the id makes it 1, "r" and "s" are consumed, and the
// success handler starts with the cursor at "a|b". With "g|3" the function id is 500 + 3 = 503.
void KestrelWebComponent::OnUpdateParse()
{
    const char* response = m_http ? m_http->GetResponse() : nullptr;
    const int length = m_http ? m_http->GetResponseLen() : 0;
    if (response && length > 0)
        m_replyText.assign(response, static_cast<std::size_t>(length));
    else
        m_replyText.clear();
    StartResponseParser(response ? m_replyText.c_str() : nullptr, static_cast<int>(m_replyText.size()));
    if (!m_cursor || m_replyLength <= 0 || !*m_cursor)
    {
        if (m_observer)
            m_observer->OnNetworkError();
        return;
    }
    char kind[kKindTokenSize];
    GetNextResponseToken(kind, sizeof kind);
    int functionId = GetFunctionID(kind, 0);
    if (functionId < 0)
    {
        if (m_observer)
            m_observer->OnNetworkError();
        return;
    }
    functionId += GetNextResponseIntToken();
    char token[kTokenSize];
    if (std::strcmp(GetNextResponseToken(token, sizeof token), "r") != 0)
    {
        if (m_observer)
            m_observer->OnNetworkError();
        return;
    }
    GetNextResponseToken(token, sizeof token);
    if (std::strcmp(token, "s") == 0)
        OnUpdateSuccess(functionId);
    else if (std::strcmp(token, "e") == 0)
        OnUpdateFailure(functionId);
}

// The payload points into m_replyText, which the next parsed reply overwrites, so an observer that
// needs it longer must copy it.
void KestrelWebComponent::OnUpdateSuccess(int functionId)
{
    if (m_observer)
        m_observer->OnRequestSuccess(functionId, Rest(), RestLength());
}

void KestrelWebComponent::OnUpdateFailure(int functionId)
{
    const int code = GetNextResponseIntToken();
    if (m_observer)
        m_observer->OnRequestFailure(functionId, code);
}

// The text is borrowed and must outlive the token reads. A null text or a length of zero or less
// leaves nothing to read.
void KestrelWebComponent::StartResponseParser(const char* text, int length)
{
    m_cursor = text;
    m_replyLength = text && length > 0 ? length : 0;
    m_replyEnd = text ? text + m_replyLength : nullptr;
}

int KestrelWebComponent::RestLength() const
{
    if (!m_cursor || !m_replyEnd || m_cursor >= m_replyEnd)
        return 0;
    // Stops at a zero byte if one comes before the end of the reply, as the token reader does.
    return static_cast<int>(strnlen(m_cursor, static_cast<std::size_t>(m_replyEnd - m_cursor)));
}

// Reading "ab||c" gives "ab", an empty token and "c". The end of the text also gives an empty
// token, so callers cannot tell the two apart by the result.
char* KestrelWebComponent::GetNextResponseToken(char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = 0;
    if (!m_cursor || m_cursor >= m_replyEnd || !*m_cursor)
        return buffer;
    if (*m_cursor == '|')
    {
        ++m_cursor;
        return buffer;
    }
    const char* end = m_cursor;
    while (end < m_replyEnd && *end && *end != '|')
        ++end;
    const std::size_t length = static_cast<std::size_t>(end - m_cursor);
    // A token of 300 characters read into 256 bytes keeps 255 and the terminator; the cursor still
    // passes the whole token, so the next read stays aligned.
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, m_cursor, kept);
    buffer[kept] = 0;
    m_cursor = end < m_replyEnd && *end == '|' ? end + 1 : end;
    return buffer;
}

int KestrelWebComponent::GetNextResponseIntToken()
{
    char token[kTokenSize];
    return KS_API_ATOI(GetNextResponseToken(token, sizeof token));
}

// The token is consumed even when it does not match.
bool KestrelWebComponent::IsNextResponseIntToken(int value) { return GetNextResponseIntToken() == value; }

bool KestrelWebComponent::IsNextResponseStringToken(const char* text)
{
    char token[kTokenSize];
    // A null text returns false without consuming a token.
    return text && std::strcmp(GetNextResponseToken(token, sizeof token), text) == 0;
}

// OnUpdateParse passes 0 to get the kind's offset alone and adds the id afterwards; −1 marks an
// unknown kind.
int KestrelWebComponent::GetFunctionID(const char* kind, int id)
{
    if (kind && std::strcmp(kind, "f") == 0)
        return id;
    if (kind && std::strcmp(kind, "g") == 0)
        return id + 500;
    return -1;
}
