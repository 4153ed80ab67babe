/*
 * Fetches key and value settings from a web server and keeps them in static members, so all
 * instances share one map, one loaded flag and one game version. The constructor prepares the
 * address and the connection, SendGetServerConfig sends the request, and OnUpdateSuccess or
 * OnUpdateFailure reads the pairs of the reply. A complete set is marked as loaded and written to
 * a cache file, from which loadConfigFromLocal can fill the same map without the server. Once the
 * flag is set, neither route loads again until ResetServerConfig.
 */
#include "src/libs/Kestrel/src/Online/Common/KestrelSereverConfig.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelConfigFile.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelHttp.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelServers.h"

namespace
{

const char kConfigFile[] = "oconf.bar";
const char kCacheFile[] = "serverConfig.sav";
const char kCacheTemporary[] = "serverConfig.sav.tmp";

} // namespace

std::map<std::string, std::string> KestrelSereverConfig::s_urlMap;
bool KestrelSereverConfig::s_isLoadConfig = false;
// Handed out by GetValue when there is no entry, so its callers never receive null.
const char KestrelSereverConfig::s_emptyUrl[] = "";
bool KestrelSereverConfig::m_isConfigured = false;
char KestrelSereverConfig::s_GameVersion[KestrelSereverConfig::kGameVersionSize] = {};
int KestrelSereverConfig::m_webConfig_qgi = 0;
std::string KestrelSereverConfig::s_serverConfigURL = KestrelServers::kServerConfigURL;

// LoadConfig has to run before the KestrelHttp is made, since it calls SetURL and the connection
// is built from m_host and m_path. A version too long for its buffer is cut, and still ends in a
// zero.
KestrelSereverConfig::KestrelSereverConfig(const char* gameVersion)
{
    std::snprintf(s_GameVersion, sizeof s_GameVersion, "%s", gameVersion ? gameVersion : "");
    GetCurTimeDate(m_currentDate);
    LoadConfig();
    m_http = new KestrelHttp(m_host, nullptr, m_path);
}

KestrelSereverConfig::~KestrelSereverConfig() = default;

// Takes effect at the next LoadConfig, which a new object runs in its constructor; null restores
// the default.
void KestrelSereverConfig::SetServerConfigURL(const char* url)
{
    s_serverConfigURL = url ? url : KestrelServers::kServerConfigURL;
}

const char* KestrelSereverConfig::GetServerConfigURL() { return s_serverConfigURL.c_str(); }

// Clearing the game version also makes SendGetServerConfig refuse until a new object supplies one.
// The configured URL is kept.
void KestrelSereverConfig::ResetServerConfig()
{
    s_urlMap.clear();
    s_isLoadConfig = false;
    m_isConfigured = false;
    s_GameVersion[0] = 0;
    m_webConfig_qgi = 0;
}

// Stores the UTC year and the day of that year counted from 0, so 1 February 2024 is {2024, 31}.
void KestrelSereverConfig::GetCurTimeDate(Date& date)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    date.first = utc.tm_year + 1900;
    date.second = utc.tm_yday;
}

bool KestrelSereverConfig::isOutOfDate(int days) const
{
    // With `days` 7 a cache from {2024, 10} is still current on day 17 and out of date from day
    // 18. A cache from an earlier year is out of date whatever `days` is.
    return m_cacheDate.first < m_currentDate.first ||
           (m_cacheDate.first == m_currentDate.first && m_cacheDate.second + days < m_currentDate.second);
}

// The pointer belongs to the shared map, so it is invalid once the map is cleared by a new request
// or by ResetServerConfig.
const char* KestrelSereverConfig::GetValue(const char* key)
{
    if (!key)
        return s_emptyUrl;
    const auto found = s_urlMap.find(key);
    return found == s_urlMap.end() ? s_emptyUrl : found->second.c_str();
}

bool KestrelSereverConfig::IsComplete()
{
    return s_urlMap.count("MerlinURL") && s_urlMap.count("type") && s_urlMap.count("KSPHPVerNo");
}

// Returns 0 when the file is missing, and then no URL is set either. Without a "QGI" line m_qgi
// keeps its value, and if it is 0 no request can be sent.
int KestrelSereverConfig::LoadConfig()
{
    KestrelConfigLines lines;
    if (!KestrelReadConfigFile(kConfigFile, lines))
    {
        _KS_DEBUG_OUT("[KestrelSereverConfig] load config - %s not found \n", kConfigFile);
        return 0;
    }
    SetURL(s_serverConfigURL.c_str());
    for (const auto& [key, value] : lines)
        if (key == "QGI")
        {
            m_qgi = static_cast<unsigned int>(KS_API_ATOI(value.c_str()));
            m_webConfig_qgi = KS_API_ATOI(value.c_str());
        }
    return 1;
}

void KestrelSereverConfig::Update() { KestrelWebComponent::Update(); }

// `status` becomes −1 when the id or the game version is missing, 1 when the settings are already
// loaded and 0 when a request is under way. Only the first case returns 0.
int KestrelSereverConfig::SendGetServerConfig(int& status)
{
    if (m_qgi == 0 || s_GameVersion[0] == 0)
    {
        status = -1;
        return 0;
    }
    if (s_isLoadConfig)
    {
        status = 1;
        return 1;
    }
    status = 0;
    // ReadPairs never overwrites an existing key, so values left from before would win over the
    // new reply.
    s_urlMap.clear();
    char request[128];
    // With id 5 and version "1.2" the text ends in "i|5|v|1.2|". The version travels here, which
    // is why the request is sent without the usual "&v=".
    std::snprintf(request, sizeof request, "f|%d|i|%d|v|%s|", KestrelServers::kServerConfigFunction,
                  static_cast<int>(m_qgi), s_GameVersion);
    _KS_DEBUG_OUT("[GetWebConfig] before String2Blob -> buffer = %s\n", request);
    m_enable = true;
    const std::string parameter = BlobParameter(request);
    _KS_DEBUG_OUT("SendByGet %s\n", parameter.c_str());
    if (m_http)
        m_http->sendByGetWithNoVer(m_url, parameter.c_str());
    return 1;
}

// Reads key and value in turn until a key comes back empty. A pair with an empty value is skipped,
// and the first of two equal keys is kept. With `plain` set, "configured" is stored like any other
// key and does not change m_isConfigured.
void KestrelSereverConfig::ReadPairs(bool plain)
{
    for (;;)
    {
        char key[kTokenSize];
        char value[kKindTokenSize];
        if (!*GetNextResponseToken(key, sizeof key))
            return;
        if (!*GetNextResponseToken(value, sizeof value))
            continue;
        if (!plain && std::strcmp(key, "configured") == 0)
            m_isConfigured = KS_API_ATOI(value) == 1;
        else
            s_urlMap.emplace(key, value);
    }
}

void KestrelSereverConfig::OnUpdateSuccess(int functionId)
{
    if (functionId != KestrelServers::kServerConfigFunction)
    {
        KestrelWebComponent::OnUpdateSuccess(functionId);
        return;
    }
    ReadPairs(false);
    // An incomplete set is neither marked as loaded nor cached, so a later request can still
    // replace it.
    if (!IsComplete())
    {
        if (m_observer)
            m_observer->OnRequestFailure(functionId, KestrelServers::kIncompleteConfiguration);
        return;
    }
    s_isLoadConfig = true;
    // The result is ignored on purpose of the flow: the settings are already in memory, so a
    // failed save does not turn the request into a failure.
    SaveServerConfig();
    if (m_observer)
        m_observer->OnRequestSuccess(functionId, Rest(), RestLength());
}

void KestrelSereverConfig::OnUpdateFailure(int functionId)
{
    // The code stands before the pairs in the reply, so it has to be read first. Pairs read here
    // enter the map without marking it as loaded.
    const int code = GetNextResponseIntToken();
    if (functionId == KestrelServers::kServerConfigFunction && code == KestrelServers::kConfigurationWithPairs)
        ReadPairs(true);
    if (m_observer)
        m_observer->OnRequestFailure(functionId, code);
}

// Returns 1 when a complete set is in memory. The age of the cache is only recorded in
// m_cacheDate, for isOutOfDate to judge, and does not stop the loading.
int KestrelSereverConfig::loadConfigFromLocal()
{
    if (s_isLoadConfig)
        return 1;
    KestrelConfigLines lines;
    if (!KestrelReadConfigFile(kCacheFile, lines))
    {
        _KS_DEBUG_OUT("[KestrelSereverConfig] loadConfigFromLocal - %s not found \n", kCacheFile);
        return 0;
    }
    for (const auto& [key, value] : lines)
    {
        if (key == "QGI")
            continue;
        if (key == "Date")
        {
            char part[32];
            // "2024-31" splits at '-' into year 2024 and day 31, the form SaveServerConfig writes.
            KS_API_PARSE_DATA(value.c_str(), part, 0, '-', sizeof part);
            m_cacheDate.first = KS_API_ATOI(part);
            KS_API_PARSE_DATA(value.c_str(), part, 1, '-', sizeof part);
            m_cacheDate.second = KS_API_ATOI(part);
            continue;
        }
        // Empty values are left out, so a key without a value cannot make the set look complete.
        if (!value.empty())
            s_urlMap.emplace(key, value);
    }
    if (!IsComplete())
        return 0;
    s_isLoadConfig = true;
    return 1;
}

int KestrelSereverConfig::SaveServerConfig()
{
    // Written beside the cache and renamed over it, so that a failed write keeps the old cache.
    const int file = KS_API_FILE_OPEN(kCacheTemporary, "wb");
    if (!file)
    {
        _KS_DEBUG_OUT("SaveProfile(), Error creating file %s \n", kCacheFile);
        return 0;
    }
    char header[256];
    const int headerLength = std::snprintf(header, sizeof header, "%s: %s\r\n%s: %d\r\n%s: %d-%d\r\n", "GameVer",
                                           s_GameVersion, "QGI", m_webConfig_qgi, "Date", m_currentDate.first,
                                           m_currentDate.second);
    std::string text(header, static_cast<std::size_t>(headerLength > 0 ? headerLength : 0));
    for (const auto& [key, value] : s_urlMap)
    {
        // A line break inside a server text would forge lines of the cache.
        if (key.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        {
            _KS_DEBUG_OUT("SaveServerConfig(): %s not cached (line break in it)\n", key.c_str());
            continue;
        }
        text += key + ": " + value + "\r\n";
    }
    const bool written = KS_API_FILE_WRITE(text.data(), 1, static_cast<int>(text.size()), file) ==
                         static_cast<int>(text.size());
    // Closed in a statement of its own so that it also happens after a failed write. The result
    // counts, because buffered bytes may fail to reach the disk only at this point.
    const bool closed = KS_API_FILE_CLOSE(file) == 0;
    char temporary[512];
    char target[512];
    // The tests run from left to right and stop at the first failure, so the rename happens only
    // after a full write, a good close and two resolved paths.
    if (!written || !closed || !KS_API_FILE_PATH(kCacheTemporary, temporary, sizeof temporary) ||
        !KS_API_FILE_PATH(kCacheFile, target, sizeof target) || std::rename(temporary, target) != 0)
    {
        _KS_DEBUG_OUT("SaveProfile(), Error creating file %s \n", kCacheFile);
        return 0;
    }
    return 1;
}
