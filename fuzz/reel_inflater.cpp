// The compressed-movie input over a hostile CWS file: the body is read to its end in uneven
// reads, then read again after a seek back, and the inflater is closed.

#include <cstddef>
#include <cstdint>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/zlib_adapter.h"

namespace {
// Bodies that inflate beyond this are cut off: the movie loader stops at the header's length.
const int kMaxBody = 16 * 1024 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8 || size > 1 << 20)
        return 0;
    reel::register_log_callback(nullptr);
    reel::init_memory_allocator();
    {
        reel::zu_file source(reel::zu_file::memory_buffer, static_cast<int>(size), data);
        source.set_position(8);
        reel::zu_file* body = reel::zlib_adapter::make_inflater(&source);
        std::uint8_t buffer[5000];
        int total = 0;
        for (int step = 1; total < kMaxBody; step = step * 3 % 4999 + 1)
        {
            const int count = body->read_bytes(buffer, step);
            if (count <= 0)
                break;
            total += count;
        }
        body->get_eof();
        body->set_position(total / 2);
        body->read_bytes(buffer, sizeof(buffer));
        body->set_position(total + 100);
        reel::delete_internal(body);
        source.get_position();
    }
    reel::close_memory_allocator();
    return 0;
}
