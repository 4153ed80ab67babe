// The user service's replies: live feeds, avatars and the avatar list, trophy and game icons,
// the game list, state, reputation, user information and the advertisement feed (XML).

#include <cstdlib>

#include "fuzz/kestrel_fuzz_common.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelRss.h"
#include "src/libs/Kestrel/src/Online/User/KestrelUser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const int kIds[] = {111, 70, 101, 103, 84, 90, 88, 89, 63, 64, 67, 81, 98, 99, 53, 65};
    KestrelUser user;
    if (data[0] & 0x30)
    {
        user.sendGetTrophyIcon(1, (data[0] >> 4) - 1);
        user.Cancel();
    }
    kestrel_fuzz::FeedSuccess(user, kIds[data[0] & 15], data + 1, size - 1);
    if (user.getLiveFeedCount() > 0 && static_cast<std::size_t>(user.getLiveFeedCount()) > size)
        std::abort();
    for (int i = -1; i < 34; ++i)
    {
        user.getLiveFeedFirst(i);
        user.getAvatarKey(i);
        user.getAvatarStatus(i);
        user.getUserGameName(i);
        user.getUserGameTrophy(i);
    }
    for (const channel& c : user.getAdvRSS().channels)
        for (const item& entry : c.items)
            trimHTMLstr(entry.description);
    return 0;
}
