// The action buffer reader over hostile DoAction and DoInitAction bodies: the first byte picks
// the tag, the rest is its body, which the target wraps into a one-frame movie and loads. Every
// buffer read is then walked as the interpreter walks it: each ConstantPool record fills the
// pool, and each string item of a Push record goes through the push cache twice.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/tag_loaders.h"

namespace {
std::vector<std::uint8_t> s_movie;

reel::zu_file* openInput(const char*)
{
    return new (swf::MEMHINT_DEFAULT)
        reel::zu_file(reel::zu_file::memory_buffer, static_cast<int>(s_movie.size()), s_movie.data());
}

void le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The walk of the interpreter over the records, within the buffer's bytes.
void runRecords(const reel::action_buffer& shared, reel::player* p)
{
    reel::action_buffer buffer(shared);
    const int length = buffer.get_length();
    int at = 0;
    while (at < length && buffer[at] != 0)
    {
        const int code = buffer[at];
        if (code < 0x80)
        {
            ++at;
            continue;
        }
        if (at + 3 > length)
            break;
        const int stop = at + 3 + (buffer[at + 1] | buffer[at + 2] << 8);
        if (stop > length)
            break;
        if (code == 0x88)
            buffer.process_decl_dict(at, stop, p);
        if (code == 0x96)
        {
            for (int item = at + 3; item < stop;)
            {
                const int type = buffer[item];
                if (type == 0)
                {
                    buffer.cache_string_item(item, stop, p);
                }
                if (buffer[item] == reel::action_buffer::CACHED_STRING_TYPE && item + 2 < stop)
                {
                    const reel::zu_string* s = buffer.get_cached_string(buffer[item + 1] | buffer[item + 2] << 8);
                    item += s ? s->length() + 2 : 3;
                    continue;
                }
                if (type == 0)
                {
                    int end = item + 1;
                    while (end < stop && buffer[end] != 0)
                        ++end;
                    item = end + 1;
                    continue;
                }
                static const int sizes[] = {0, 4, 0, 0, 1, 1, 8, 4, 1, 2};
                item += 1 + (type < 10 ? sizes[type] : 0);
            }
        }
        at = stop;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const std::uint16_t code = data[0] & 1 ? 59 : 12;
    std::vector<std::uint8_t> body;
    // The frame rectangle (5-bit sizes of 0), rate and count.
    le(body, 0, 1);
    le(body, 24 << 8, 2);
    le(body, 1, 2);
    le(body, static_cast<std::uint32_t>(code << 6 | 0x3F), 2);
    le(body, static_cast<std::uint32_t>(size - 1), 4);
    body.insert(body.end(), data + 1, data + size);
    le(body, 1 << 6, 2);
    le(body, 0, 2);
    s_movie = {'F', 'W', 'S', 10};
    le(s_movie, static_cast<std::uint32_t>(8 + body.size()), 4);
    s_movie.insert(s_movie.end(), body.begin(), body.end());

    fuzz::openReelHeap();
    reel::register_file_opener_callback(openInput);
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        reel::movie_def_impl* def = player->create_movie("actions.swf");
        if (def)
        {
            for (const reel::array<reel::execute_tag*>* tags : {def->get_playlist(0), def->get_init_actions(0)})
            {
                for (int i = 0; tags && i < tags->size(); ++i)
                {
                    if (auto* tag = dynamic_cast<reel::do_action*>((*tags)[i]))
                    {
                        runRecords(tag->get_buffer(), player.get_ptr());
                        runRecords(tag->get_buffer(), player.get_ptr());
                    }
                }
            }
        }
    }
    fuzz::putBackReelHeap("reel_action_buffer");
    return 0;
}
