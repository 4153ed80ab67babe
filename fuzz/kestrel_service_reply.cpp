// The replies the other online targets do not give: the login service's (login, registration,
// keep-alive, logout, lobby server, product and push information) and the server
// configuration's, each as a success or a failure; and the local configuration files
// ("oconf.bar", "serverConfig.sav") read from the application folder, the first by the service
// directory and by the lobby client. The first byte chooses:
// its low bits the reply or file, its top bit a failure reply; the rest is the payload or the
// file. Every getter is then asked.

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/io_fuzz_common.h"
#include "fuzz/kestrel_fuzz_common.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelConfigFile.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelSereverConfig.h"
#include "src/libs/Kestrel/src/Online/Login/KestrelLogin.h"
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/KestrelMPLobby.h"

namespace
{

std::string Folder;

// "f|<id>|r|e|<payload>": the failure a transfer hands over.
void feedFailure(KestrelWebComponent& component, int functionId, const std::uint8_t* data, std::size_t size)
{
    KS_DEBUG_SetSink(&kestrel_fuzz::quiet, nullptr);
    std::string reply = "f|" + std::to_string(functionId) + "|r|e|";
    reply.append(reinterpret_cast<const char*>(data), size);
    component.GetHttp()->SetResponseData(reply.data(), static_cast<int>(reply.size()));
    component.OnUpdateParse();
}

void feed(KestrelWebComponent& component, bool failure, int functionId, const std::uint8_t* data, std::size_t size)
{
    if (failure)
        feedFailure(component, functionId, data, size);
    else
        kestrel_fuzz::FeedSuccess(component, functionId, data, size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Folder = fuzz::makeAppFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    static const int loginFunctions[] = {15, 11, 17, 16, 107, 108, 95, 83};
    const bool failure = data[0] & 0x80;
    const int choice = data[0] & 0x0F;
    const std::uint8_t* payload = data + 1;
    const std::size_t length = size - 1;
    KS_DEBUG_SetSink(&kestrel_fuzz::quiet, nullptr);
    if (choice < 8)
    {
        KestrelLogin login;
        feed(login, failure, loginFunctions[choice], payload, length);
        const char* texts[] = {login.getName(),
                               login.getUserName(),
                               login.getLanguage(),
                               login.getGct(),
                               login.getSuggestedUserName(),
                               login.getAPNSIP(),
                               login.getAPNSFeedBackIP(),
                               login.getAPNSPublicPemPath(),
                               login.getAPNSPrivateKeyPemPath(),
                               login.getAPNSPrivateKeyPassword()};
        std::size_t total = 0;
        for (const char* text : texts)
            total += text ? std::string(text).size() : 0;
        for (int i = -1; i <= login.getProductListCount() && i < 64; ++i)
        {
            login.getProductQGI(i);
            login.getProductID(i);
            const char* name = login.getProductName(i);
            total += name ? std::string(name).size() : 0;
        }
        (void)total;
        return 0;
    }
    KestrelSereverConfig::ResetServerConfig();
    if (choice == 8)
    {
        KestrelSereverConfig config("1.0.0");
        feed(config, failure, 1, payload, length);
        KestrelSereverConfig::GetMerlinURL();
        KestrelSereverConfig::GetPhpVer();
        config.isOutOfDate(3);
    }
    else
    {
        // A local file: the game-id file or the cached directory, read and used.
        const char* name = choice == 9 ? "oconf.bar" : "serverConfig.sav";
        fuzz::writeFile(Folder + "/" + name, payload, length);
        KestrelParseConfigText(reinterpret_cast<const char*>(payload), length);
        KestrelSereverConfig config("1.0.0");
        if (choice != 9)
            config.loadConfigFromLocal();
        else
        {
            // The lobby client reads the game id and its server's address from the same file
            // when it is made.
            KestrelMPLobby lobby(nullptr, nullptr);
        }
        config.isOutOfDate(3);
        KestrelSereverConfig::GetQgi();
        KestrelSereverConfig::GetChatServer();
    }
    // What a reply saved or the input wrote goes, so that every input starts alike.
    for (const char* name : {"oconf.bar", "serverConfig.sav", "serverConfig.sav.tmp"})
        std::remove((Folder + "/" + name).c_str());
    KestrelSereverConfig::ResetServerConfig();
    return 0;
}
