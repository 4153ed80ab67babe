// Friend-list and friend-count replies into the friends service; every accessor is then asked
// about every index around the list.

#include <cstdlib>

#include "fuzz/kestrel_fuzz_common.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    KestrelUserFriend friends;
    kestrel_fuzz::FeedSuccess(friends, data[0] % 2 ? 73 : 61, data + 1, size - 1);
    const int count = friends.GetFriendsCount();
    // A count reply keeps its number as the server sent it, a negative one too; no friend comes
    // with it. A list has at most 65,536 friends, however few the reply carries; the last one
    // answers.
    if (count < 0 ? friends.GetName(0) != nullptr
                  : friends.GetName(0) && (count > 65536 || !friends.GetName(count - 1)))
        std::abort();
    for (int i = -1; i <= (count < 1 ? 1 : count < 64 ? count : 64); ++i)
    {
        const char* name = friends.GetName(i);
        const char* language = friends.GetLanguage(i);
        if ((name && (i < 0 || i >= count)) || (language && std::string(language).size() > 2))
            std::abort();
        friends.GetReputation(i);
        friends.GetAvatarKey(i);
        friends.GetTrophy(i);
    }
    return 0;
}
