/*
 * Presents a zlib stream inside another file as a readable, seekable file. make_inflater creates
 * the state and hands it to a zu_file along with the callbacks, which get it back as their state
 * pointer. Reads and seeks both end in inflate_window, which pulls compressed blocks from the
 * source as needed and advances the logical position. Moving forward means decompressing and
 * discarding, and moving back means restarting from the first compressed byte. The source's own
 * position is part of this state, so nobody else may move it while the inflater is open.
 */
#include "src/libs/reel/src/zlib_adapter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <zlib.h>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"

namespace reel {

namespace zlib_adapter {

namespace {

const int s_block = 4096;

// m_initial_position is an offset in the compressed source, while m_logical_position counts
// decompressed bytes delivered. The zlib state points into m_input, so the object must not be
// copied or moved while in use.
struct inflater
{
    zu_file* m_source;
    z_stream m_zstream;
    int m_initial_position;
    int m_logical_position;
    bool m_at_eof;
    unsigned char m_input[s_block];
    int m_error;
};

// Inflates into a window of n bytes; returns the bytes delivered.
int inflate_window(inflater* in, void* window, int n)
{
    // The position is 32-bit: the body never grows past it.
    n = std::min(n, INT_MAX - in->m_logical_position);
    if (n <= 0)
        return 0;
    in->m_zstream.next_out = static_cast<Bytef*>(window);
    in->m_zstream.avail_out = static_cast<uInt>(n);
    for (;;)
    {
        // Refill only once zlib has used up the block, since reading earlier would overwrite input
        // still waiting.
        if (in->m_zstream.avail_in == 0)
        {
            // A source that runs dry ends the call with a short count but sets neither the error
            // nor the end flag.
            const int count = in->m_source->read_bytes(in->m_input, s_block);
            if (count <= 0)
                break;
            in->m_zstream.next_in = in->m_input;
            in->m_zstream.avail_in = static_cast<uInt>(count);
        }
        const int result = inflate(&in->m_zstream, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END)
        {
            in->m_at_eof = true;
            break;
        }
        if (result != Z_OK)
        {
            in->m_error = 1;
            break;
        }
        if (in->m_zstream.avail_out == 0)
            break;
    }
    // Output made before an end or an error still counts: with 1000 bytes asked for and 300 left
    // unfilled, 700 are delivered.
    const int delivered = n - static_cast<int>(in->m_zstream.avail_out);
    in->m_logical_position += delivered;
    // The window belongs to the caller, so no pointer to it is kept between calls.
    in->m_zstream.next_out = nullptr;
    in->m_zstream.avail_out = 0;
    return delivered;
}

// Decompresses into a scratch block until the position is reached or nothing more comes.
void skip_to(inflater* in, long long target)
{
    unsigned char scratch[s_block];
    while (in->m_logical_position < target && !in->m_error && !in->m_at_eof)
    {
        // The minimum is taken in 64 bits because the target may be LLONG_MAX. The last step is
        // cut to land exactly on the target: 10000 from 0 takes 4096, 4096 and 1808.
        const int wanted = static_cast<int>(std::min<long long>(target - in->m_logical_position, s_block));
        // Without this exit a source that ends early, or a position already at INT_MAX, would loop
        // forever.
        if (inflate_window(in, scratch, wanted) == 0)
            break;
    }
}

} // namespace

zu_file* make_inflater(zu_file* source)
{
    if (!source)
        return nullptr;
    inflater* in = new (swf::MEMHINT_DEFAULT) inflater;
    if (!in)
        return nullptr;
    in->m_source = source;
    // The zeroed allocator fields make zlib use its default allocation, and the zero avail_in
    // makes the first read fetch a block.
    std::memset(&in->m_zstream, 0, sizeof(in->m_zstream));
    in->m_initial_position = source->get_position();
    in->m_logical_position = 0;
    in->m_at_eof = false;
    in->m_error = 0;
    // A failed start still yields a file, but one whose reads all return 0.
    if (inflateInit(&in->m_zstream) != Z_OK)
        in->m_error = 1;
    zu_file* file = new (swf::MEMHINT_DEFAULT) zu_file(in, inflate_read, inflate_write, inflate_seek,
                                                       inflate_seek_to_end, inflate_tell, inflate_get_eof,
                                                       inflate_close);
    if (!file)
        inflate_close(in);
    return file;
}

int inflate_read(void* buffer, int bytes, void* state)
{
    inflater* in = static_cast<inflater*>(state);
    // After the end of the stream nothing more is read from the source.
    if (in->m_error || in->m_at_eof || !buffer || bytes <= 0)
        return 0;
    return inflate_window(in, buffer, bytes);
}

int inflate_write(const void*, int, void*) { return 0; }

// Returns the position actually reached, which falls short of the request when the data ends
// early. A negative request ends at 0.
int inflate_seek(int position, void* state)
{
    inflater* in = static_cast<inflater*>(state);
    if (in->m_error)
        return in->m_logical_position;
    // zlib cannot step backwards, so going from 5000 to 100 rewinds the source and inflates the
    // first 100 bytes again. Frequent backward seeks are costly.
    if (position < in->m_logical_position)
    {
        in->m_at_eof = false;
        in->m_error = 0;
        if (inflateReset(&in->m_zstream) != Z_OK)
        {
            in->m_error = 1;
            return in->m_logical_position;
        }
        // Input still buffered belongs to the old source position and must be dropped, or the
        // restarted stream would begin with the wrong bytes.
        in->m_zstream.next_in = nullptr;
        in->m_zstream.avail_in = 0;
        in->m_zstream.next_out = nullptr;
        in->m_zstream.avail_out = 0;
        in->m_source->set_position(in->m_initial_position);
        in->m_logical_position = 0;
    }
    skip_to(in, position);
    return in->m_logical_position;
}

int inflate_seek_to_end(void* state)
{
    inflater* in = static_cast<inflater*>(state);
    // The length is not known in advance, so everything left is decompressed to find the end.
    skip_to(in, LLONG_MAX);
    return in->m_logical_position;
}

int inflate_tell(const void* state) { return static_cast<const inflater*>(state)->m_logical_position; }

// Turns true only once zlib has reported the end of the stream. Reading exactly the last byte may
// not get that far, and a further read returning 0 then sets it.
bool inflate_get_eof(void* state) { return static_cast<inflater*>(state)->m_at_eof; }

int inflate_close(void* state)
{
    inflater* in = static_cast<inflater*>(state);
    // The source is left just after the compressed data that was actually used.
    if (in->m_zstream.avail_in > 0)
        in->m_source->set_position(in->m_source->get_position() - static_cast<int>(in->m_zstream.avail_in));
    // zlib's own memory must be released before the state that refers to it is deleted.
    const int result = inflateEnd(&in->m_zstream) == Z_OK ? 0 : ZU_FILE_CLOSE_ERROR;
    delete_internal(in);
    return result;
}

} // namespace zlib_adapter

} // namespace reel
