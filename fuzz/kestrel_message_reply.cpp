// Count, header, body and sent-count replies into the message service, then every accessor
// around the list, the recipient items included.

#include <cstdlib>

#include "fuzz/kestrel_fuzz_common.h"
#include "src/libs/Kestrel/src/Online/Message/KestrelMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const int kIds[] = {74, 75, 76, 91, 92, 93};
    KestrelMessage messages;
    kestrel_fuzz::FeedSuccess(messages, kIds[data[0] % 6], data + 1, size - 1);
    // At most 65,536 headers, however few the reply carries; the last one answers.
    const int count = messages.getMsgListCount();
    if (count < 0 || count > 65536 || (count > 0 && !messages.getMsgTitle(count - 1)))
        std::abort();
    for (int i = -1; i <= (count < 32 ? count : 32); ++i)
    {
        messages.getMsgTitle(i);
        messages.getMsgReadState(i);
        for (int k = -1; k < 4; ++k)
        {
            delete[] messages.getMsgDesUserName(i, k);
            delete[] messages.getMsgDesUserNumber(i, k);
        }
    }
    for (int type = 0; type <= 64; ++type)
        messages.getMsgCount(type, type % 4);
    messages.getCurrentMsgPosition();
    return 0;
}
