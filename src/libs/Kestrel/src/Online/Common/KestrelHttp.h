#pragma once
// Builds the bytes of one HTTP/1.1 request, hands them to its socket and keeps the reply body.
// Each web component owns one KestrelHttp; each KestrelHttp owns one socket, made for its host
// (port 80, or the port the host names after a ':') and reused for every request. Requests are
// built into buffers sized from their actual lengths.

#include <string>

#include "src/libs/Kestrel/src/Online/Common/KestrelServers.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSocket.h"

class KestrelHttp : public KestrelSocketObserver
{
public:
    static constexpr int kWebPort = KestrelServers::kWebServicePort;

    KestrelHttp(const char* host, const char* version, const char* path);
    virtual ~KestrelHttp();
    KestrelHttp(const KestrelHttp&) = delete;
    KestrelHttp& operator=(const KestrelHttp&) = delete;

    const char* GetRequestData() override;
    int GetRequestLength() override;
    void SetResponseData(const char* data, int length) override;
    void SetResponseLen(int length) override;

    // GET url?query&v=version.
    void sendByGet(const char* url, const char* query);
    // GET url?query, without the version.
    void sendByGetWithNoVer(const char* url, const char* query);
    // A form post of body&v=version.
    void sendByPost(const char* url, const char* body);
    // A multipart post of one file; `length` is the data's length on entry and the whole request's
    // length on return. The query carries the version.
    void sendVideoByPost(const char* url, const char* query, const char* data, int& length, const char* fileName);
    // A GET of a file, ranged from `firstByte` (when above 0) to `lastByte` (when above the first).
    void downloadFile(const char* host, const char* path, const char* cookie, const char* referer, int firstByte,
                      int lastByte);

    void UpdateRequest();
    bool IsInProgress();
    bool IsErrorOccurred();
    void Cancel();

    const char* GetResponse() const { return m_response; }
    int GetResponseLen() const { return m_responseLen; }
    KestrelSocket* GetSocket() const { return m_socket; }

    // The host part of a URL: the text between its second and third '/'.
    static std::string HostOfURL(const char* url);

private:
    void sendGet(const char* url, const char* query, bool withVersion);
    void startRequest();

    KestrelSocket* m_socket = nullptr;
    std::string m_header;
    char* m_response = nullptr;
    int m_responseLen = 0;
    char* m_host = nullptr;
    char* m_version = nullptr;
    char* m_path = nullptr;
    std::string m_request;
    bool m_requestInBuffer = false;
};
