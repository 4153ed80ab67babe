#pragma once
// The service directory: where the web services are ("MerlinURL"), which script version they
// expect ("KSPHPVerNo") and more, fetched with the server-configuration request (function id 1)
// and cached in "serverConfig.sav". "oconf.bar" gives the game id. The directory is process-wide,
// so every other web component reads its URL, version and game id from it when it is created.

#include <map>
#include <string>

#include "src/libs/Kestrel/src/Online/Common/KestrelWebComponent.h"

class KestrelSereverConfig : public KestrelWebComponent
{
public:
    // Two integers that order dates: the year, then the day within it.
    struct Date
    {
        int first = 0;
        int second = 0;
    };

    static constexpr std::size_t kGameVersionSize = 50;

    explicit KestrelSereverConfig(const char* gameVersion);
    ~KestrelSereverConfig() override;

    void Update() override;
    void OnUpdateSuccess(int functionId) override;
    void OnUpdateFailure(int functionId) override;
    // Reads the game id from "oconf.bar" and points the component at the configuration endpoint;
    // 0 when the file is missing.
    int LoadConfig() override;

    // Status −1 (result 0): no game id or no game version. Status 1 (result 1): a complete
    // directory is loaded, nothing is sent. Status 0 (result 1): the request has been sent.
    int SendGetServerConfig(int& status);
    // 1 when a complete directory is loaded, already or now from "serverConfig.sav".
    int loadConfigFromLocal();
    // Writes "serverConfig.sav"; 0 when it cannot be created.
    int SaveServerConfig();
    // True when the cache's date is older than today by more than `days`.
    bool isOutOfDate(int days) const;
    const Date& GetCacheDate() const { return m_cacheDate; }
    const Date& GetCurrentDate() const { return m_currentDate; }
    static void GetCurTimeDate(Date& date);

    // The directory's value of a key, or an empty text.
    static const char* GetValue(const char* key);
    static const char* GetMerlinURL() { return GetValue("MerlinURL"); }
    static const char* GetPhpVer() { return GetValue("KSPHPVerNo"); }
    static const char* GetwebURLType() { return GetValue("type"); }
    static const char* GetGameMinVersion() { return GetValue("min"); }
    static const char* GetGameLatestVersion() { return GetValue("latest"); }
    static const char* GetChatRoomDomain() { return GetValue("ChatRoomDomain"); }
    static const char* GetChatDomain() { return GetValue("ChatDomain"); }
    static const char* GetChatServer() { return GetValue("ChatServer"); }
    static const char* GetMerlinMPURL() { return GetValue("MerlinMPURL"); }
    static const char* GetMerlinDWURL() { return GetValue("MerlinDWURL"); }
    static int GetQgi() { return m_webConfig_qgi; }
    static const char* GetGameVersion() { return s_GameVersion; }
    static bool IsConfigured() { return m_isConfigured; }
    static bool IsConfigLoaded() { return s_isLoadConfig; }
    static const std::map<std::string, std::string>& GetDirectory() { return s_urlMap; }

    // The configuration endpoint (KestrelServers::kServerConfigURL unless set); components made
    // afterwards use it.
    static void SetServerConfigURL(const char* url);
    static const char* GetServerConfigURL();
    // Forgets the directory, the game id and the version, as at process start.
    static void ResetServerConfig();

private:
    // Adds the pairs that follow in the reply; "configured" sets the flag unless `plain`.
    void ReadPairs(bool plain);
    static bool IsComplete();

    Date m_cacheDate;
    Date m_currentDate;

    static std::map<std::string, std::string> s_urlMap;
    static bool s_isLoadConfig;
    static const char s_emptyUrl[];
    static bool m_isConfigured;
    static char s_GameVersion[kGameVersionSize];
    static int m_webConfig_qgi;
    static std::string s_serverConfigURL;
};
