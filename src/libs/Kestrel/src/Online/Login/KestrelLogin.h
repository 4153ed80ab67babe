#pragma once
// The login service: logs a user in and out, registers new users, keeps the login alive (a
// keep-alive 90 s after the last keep-alive or lobby-server request), asks for the lobby server's
// address and fetches the product and push-notification information.

#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelFields.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelWebComponent.h"

class KestrelLogin : public KestrelWebComponent
{
public:
    static constexpr int kKeepAliveIntervalMs = 90000;

    KestrelLogin();
    ~KestrelLogin() override;

    int SendLogin(const char* user, const char* password, const char* deviceId, int o, const char* d,
                  const char* language, bool piazza);
    int sendRegister(const char* user, const char* password, const char* email, const char* country, bool ef,
                     const char* deviceId, bool o, const char* d, bool piazza);
    int SendLogout();
    int SendKeepAlive();
    // Sends a keep-alive when one is due and no other request is pending.
    void KeepAlive();
    bool ShouldSendKeepAlive() const;
    int SendGetLobbyServer();
    int SendGameInvitationGetLobbyServer(const char* cn);
    int SendGetProductInfo(const char* language);
    int SendGetAPNSInfo(int t);

    void Update() override;
    void OnUpdateSuccess(int functionId) override;
    void OnUpdateFailure(int functionId) override;

    bool IsLoggedIn() const { return m_loggedIn; }
    int GetTValue() const { return m_t; }
    const char* getName() const { return m_name.Get(); }
    const char* getUserName() const { return m_userName.Get(); }
    const char* getLanguage() const { return m_language.Get(); }
    const char* getGct() const { return m_gct.Get(); }
    const char* getSuggestedUserName() const { return m_suggestedUserName.Get(); }

    const char* getAPNSIP() const { return m_pushAddress.Get(); }
    int getAPNSPort() const { return m_pushPort; }
    const char* getAPNSFeedBackIP() const { return m_feedbackAddress.Get(); }
    int getAPNSFeedBackPort() const { return m_feedbackPort; }
    const char* getAPNSPublicPemPath() const { return m_certificatePath.Get(); }
    const char* getAPNSPrivateKeyPemPath() const { return m_keyPath.Get(); }
    const char* getAPNSPrivateKeyPassword() const { return m_keyPassword.Get(); }

    int getProductListCount() const { return static_cast<int>(m_products.size()); }
    int getProductQGI(int index) const;
    int getProductID(int index) const;
    const char* getProductName(int index) const;

private:
    struct Product
    {
        int gameId = 0;
        int productId = 0;
        std::string name;
    };

    int Send(const KestrelRequestText& request);
    void ReadLogin();
    void ReadPushInformation();
    void ReadProducts();

    // A keep-alive or lobby-server request goes now: the keep-alive interval starts again.
    void NoteKeepAliveTime();

    bool m_loggedIn = false;
    int m_t = 0;
    unsigned int m_lastKeepAlive = 0;
    // No keep-alive or lobby-server request has set m_lastKeepAlive yet: the first keep-alive is
    // due at once, whatever the wrapping clock reads.
    bool m_keepAliveSent = false;
    KestrelText m_pushAddress;
    int m_pushPort = 0;
    KestrelText m_feedbackAddress;
    int m_feedbackPort = 0;
    KestrelText m_certificatePath;
    KestrelText m_keyPath;
    KestrelText m_keyPassword;
    std::vector<Product> m_products;
    KestrelText m_name;
    KestrelText m_userName;
    KestrelText m_language;
    KestrelText m_gct;
    KestrelText m_suggestedUserName;
};
