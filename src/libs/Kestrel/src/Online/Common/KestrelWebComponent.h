#pragma once
// The base of every web service (server configuration, login, profile, friends, leaderboards,
// messages). It encodes a request text into its blob, sends it by GET or POST, polls the transfer
// once per frame and turns the '|'-separated reply into one observer call:
//   "f|<id>|r|s|<payload>" → OnRequestSuccess(id, payload, length)
//   "f|<id>|r|e|<code>"    → OnRequestFailure(id, code)
//   kind "g" adds 500 to the id; a failed transfer or an unreadable reply → OnNetworkError().

#include <cstddef>
#include <string>

#include "src/libs/Kestrel/src/Online/Common/KestrelComponent.h"

class KestrelHttp;

class KestrelWebComponent : public KestrelComponent
{
public:
    // Integer and string tokens are read into buffers of this size.
    static constexpr std::size_t kTokenSize = 256;
    static constexpr std::size_t kKindTokenSize = 4096;

    KestrelWebComponent() = default;
    ~KestrelWebComponent() override;

    void Update() override;
    virtual int SendByGet(const char* request);
    virtual int SendByPost(const char* request);
    virtual void Cancel();
    virtual void OnUpdateParse();
    virtual void OnUpdateSuccess(int functionId);
    virtual void OnUpdateFailure(int functionId);
    // Takes the web-service URL, script version and game id from the server configuration.
    virtual int LoadConfig();

    // Token reading over a reply (or a text of the service's own).
    void StartResponseParser(const char* text, int length);
    // The next token into a buffer of `size` bytes (cut to fit); the buffer is returned.
    char* GetNextResponseToken(char* buffer, std::size_t size);
    int GetNextResponseIntToken();
    bool IsNextResponseIntToken(int value);
    bool IsNextResponseStringToken(const char* text);
    static int GetFunctionID(const char* kind, int id);

    bool IsPending() const { return m_enable; }
    const char* GetURL() const { return m_url; }
    const char* GetHost() const { return m_host; }
    const char* GetPath() const { return m_path; }
    const char* GetVersion() const { return m_version; }
    KestrelHttp* GetHttp() const { return m_http; }

    // The request parameter "b=" followed by the blob of the request text.
    static std::string BlobParameter(const char* request);

protected:
    // The most entries a list reply may announce; a larger count is refused whole, since the
    // entries it does not carry would still have to answer as empty ones.
    static constexpr int kMaxListCount = 65536;

    // Sets the URL and its host and path parts from a web-service URL.
    void SetURL(const char* url);
    // The remaining reply text at the cursor and its length.
    const char* Rest() const { return m_cursor ? m_cursor : ""; }
    int RestLength() const;

    char* m_host = nullptr;
    char* m_path = nullptr;
    char* m_version = nullptr;
    char* m_url = nullptr;
    KestrelHttp* m_http = nullptr;
    const char* m_cursor = nullptr;
    int m_replyLength = 0;
    const char* m_replyEnd = nullptr;
    // The reply being handled, kept apart from the http's buffer: an observer may send the next
    // request (which releases that buffer) while it still reads the reply it was given.
    std::string m_replyText;
    bool m_enable = false;
};
