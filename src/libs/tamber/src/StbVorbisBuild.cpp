// The program's one build of stb_vorbis. The library's stdio build reads a FILE*; here its file is
// a stream cursor, and its fgetc/fread/fseek/ftell/fclose calls find the stream functions of
// DecoderStbVorbis.h by argument-dependent lookup. Its heap memory comes from TamberAlloc.
// Nothing in the sound engine opens a file by name through the library.

// Every header the library includes comes first, so that the macros below reach only its code.
#include <alloca.h>
#include <cstdint>
#include <cstring>
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/MemoryHooks.h"
#include "src/libs/tamber/src/DecoderStbVorbis.h"
#include "src/libs/tamber/src/StbVorbisApi.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMemory.h"

struct stb_vorbis;

namespace
{

// Every block the library allocates while a decoder is being opened is chained to that decoder.
// On some malformed setup headers the library returns an error without freeing a temporary block;
// the chain lets the decoder give such blocks back, so that hostile files cannot drain the heap.
struct alignas(alignof(max_align_t)) StbBlock
{
    StbBlock* previous;
    StbBlock* next;
};

// What one decoder may allocate while it reads the headers. The headers' counts and lengths come
// from the file, and the library allocates whatever they ask for before it reads the bytes they
// promise; real sounds need well under a megabyte.
constexpr size_t kOpeningBudget = 32u << 20;

} // namespace

namespace tamber
{

struct StbVorbisDecoder
{
    StbBlock chain;
    size_t budgetLeft;
    stb_vorbis* handle;
};

} // namespace tamber

namespace
{

// The decoder that the current thread is opening; null otherwise.
thread_local tamber::StbVorbisDecoder* t_opening = nullptr;

void* StbAlloc(size_t size, const char* file, const char* function, int line)
{
    if (size == 0 || size > SIZE_MAX - sizeof(StbBlock))
        return nullptr;
    tamber::StbVorbisDecoder* opening = t_opening;
    if (opening)
    {
        if (size > opening->budgetLeft)
            return nullptr;
        opening->budgetLeft -= size;
    }
    StbBlock* block = static_cast<StbBlock*>(TamberAlloc(size + sizeof(StbBlock), file, function, line));
    if (!block)
        return nullptr;
    if (opening)
    {
        StbBlock* chain = &opening->chain;
        block->previous = chain;
        block->next = chain->next;
        chain->next->previous = block;
        chain->next = block;
    }
    else
    {
        block->previous = block;
        block->next = block;
    }
    return block + 1;
}

void StbFree(void* memory)
{
    if (!memory)
        return;
    StbBlock* block = static_cast<StbBlock*>(memory) - 1;
    block->previous->next = block->next;
    block->next->previous = block->previous;
    TamberFree(block);
}

void FreeChain(StbBlock* chain)
{
    while (chain->next != chain)
        StbFree(chain->next + 1);
}

// Only the library's whole-file helpers grow a block, and the engine never calls them: a growth
// request fails and they report an error.
void* refuseRealloc(void*, size_t) { return nullptr; }

} // namespace

#define FILE tamber::StreamCursorInterface
#define malloc(size) StbAlloc((size), __FILE__, __func__, __LINE__)
#define free(block) StbFree(block)
#define realloc(block, size) refuseRealloc((block), (size))
#define fopen(name, mode) static_cast<tamber::StreamCursorInterface*>(nullptr)

// A system header: its own code compiles without our warnings.
#include <stb/stb_vorbis.h>

#undef FILE
#undef malloc
#undef free
#undef realloc
#undef fopen

namespace
{

// Walks the bytes of one Ogg packet across the segments and pages that carry it, reading from the
// stream cursor (pages are taken to follow each other directly, as the library reads them).
class OggPacketWalker
{
public:
    explicit OggPacketWalker(tamber::StreamCursorInterface* stream) : m_stream(stream) {}

    // Reads the page header at the current position; false when there is none.
    bool NextPage()
    {
        std::uint8_t header[27];
        if (m_stream->Read(header, 27) != 27 || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0)
            return false;
        m_segmentCount = header[26];
        if (m_stream->Read(m_segments, m_segmentCount) != m_segmentCount)
            return false;
        m_segmentIndex = 0;
        return true;
    }

    std::int32_t SegmentCount() const { return m_segmentCount; }
    std::int32_t Segment(std::int32_t index) const { return m_segments[index]; }

    // The next packet begins with the next segment.
    void StartPacket()
    {
        m_inLastSegment = false;
        m_left = 0;
    }

    // Reads (or, without out, skips) up to count bytes of the packet; fewer when it or the stream ends.
    std::int64_t Take(std::uint8_t* out, std::int64_t count)
    {
        std::int64_t done = 0;
        while (done < count)
        {
            if (m_left == 0)
            {
                if (!NextSegment())
                    break;
                continue;
            }
            const std::int32_t n = static_cast<std::int32_t>(count - done < m_left ? count - done : m_left);
            if (out ? m_stream->Read(out + done, n) != n : m_stream->Seek(n, tamber::TAMBER_STREAM_SEEK_CUR) != 0)
                break;
            done += n;
            m_left -= n;
        }
        return done;
    }

private:
    bool NextSegment()
    {
        // A segment shorter than 255 bytes ends its packet.
        if (m_inLastSegment)
            return false;
        while (m_segmentIndex == m_segmentCount)
            if (!NextPage())
                return false;
        m_left = m_segments[m_segmentIndex++];
        m_inLastSegment = m_left < 255;
        return true;
    }

    tamber::StreamCursorInterface* m_stream;
    std::uint8_t m_segments[255] = {};
    std::int32_t m_segmentCount = 0;
    std::int32_t m_segmentIndex = 0;
    std::int32_t m_left = 0;
    bool m_inLastSegment = false;
};

std::int32_t ReadS32LE(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24));
}

// The library sizes its comment list from the comment count of the file's comment header before
// it reads a single comment, in a 32-bit product: a hostile count makes that list too small (and
// the library writes past it) or absent (and its clean-up reads through null). A count that the
// packet's bytes cannot hold (every comment takes at least 4) is refused here, before the library
// sees the file. Whatever this walk cannot follow, the library refuses on its own.
bool CommentCountFits(tamber::StreamCursorInterface* stream, std::int32_t& count, std::int64_t& room)
{
    count = 0;
    room = 0;
    OggPacketWalker walker(stream);
    // The identification header: one page holding one 30-byte packet.
    if (!walker.NextPage() || walker.SegmentCount() != 1 || walker.Segment(0) != 30)
        return true;
    if (walker.Take(nullptr, 30) != 30)
        return true;
    walker.StartPacket();
    std::uint8_t bytes[7];
    if (walker.Take(bytes, 7) != 7 || walker.Take(bytes, 4) != 4)
        return true;
    const std::int32_t vendorLength = ReadS32LE(bytes);
    if (vendorLength < 0 || walker.Take(nullptr, vendorLength) != vendorLength)
        return true;
    if (walker.Take(bytes, 4) != 4)
        return true;
    count = ReadS32LE(bytes);
    if (count <= 0)
        return true;
    room = walker.Take(nullptr, INT64_MAX);
    constexpr std::int32_t kMostComments = 1 << 20;
    return count <= room / 4 && count <= kMostComments;
}

} // namespace

namespace tamber
{

StbVorbisDecoder* StbVorbisOpen(StreamCursorInterface* stream, int* error)
{
    if (!stream)
        return nullptr;
    const std::int32_t start = stream->Tell();
    std::int32_t comments = 0;
    std::int64_t room = 0;
    const bool fits = CommentCountFits(stream, comments, room);
    if (start < 0 || stream->Seek(start, TAMBER_STREAM_SEEK_SET) != 0)
        return nullptr;
    if (!fits)
    {
        Log("Ogg Vorbis: the comment header claims %d comments in %lld bytes", comments, static_cast<long long>(room));
        if (error)
            *error = VORBIS_invalid_setup;
        return nullptr;
    }

    StbVorbisDecoder* decoder = TamberNew<StbVorbisDecoder>();
    if (!decoder)
    {
        if (error)
            *error = VORBIS_outofmem;
        return nullptr;
    }
    decoder->chain.previous = &decoder->chain;
    decoder->chain.next = &decoder->chain;
    decoder->budgetLeft = kOpeningBudget;
    StbVorbisDecoder* outer = t_opening;
    t_opening = decoder;
    decoder->handle = stb_vorbis_open_file(stream, 0, error, nullptr);
    t_opening = outer;
    if (!decoder->handle)
    {
        FreeChain(&decoder->chain);
        TamberDelete(decoder);
        return nullptr;
    }
    return decoder;
}

StbVorbisStreamInfo StbVorbisGetInfo(StbVorbisDecoder* decoder)
{
    StbVorbisStreamInfo result;
    if (!decoder)
        return result;
    const stb_vorbis_info info = stb_vorbis_get_info(decoder->handle);
    result.sampleRate = info.sample_rate > INT_MAX ? INT_MAX : static_cast<std::int32_t>(info.sample_rate);
    result.channels = info.channels;
    return result;
}

std::uint32_t StbVorbisLengthInSamples(StbVorbisDecoder* decoder)
{
    return decoder ? stb_vorbis_stream_length_in_samples(decoder->handle) : 0;
}

std::int32_t StbVorbisGetShortInterleaved(StbVorbisDecoder* decoder, std::int32_t channels, short* buffer,
                                          std::int32_t values)
{
    if (!decoder || !buffer || values <= 0)
        return 0;
    return stb_vorbis_get_samples_short_interleaved(decoder->handle, channels, buffer, values);
}

std::int32_t StbVorbisGetFloatInterleaved(StbVorbisDecoder* decoder, std::int32_t channels, float* buffer,
                                          std::int32_t values)
{
    if (!decoder || !buffer || values <= 0)
        return 0;
    return stb_vorbis_get_samples_float_interleaved(decoder->handle, channels, buffer, values);
}

void StbVorbisSeekStart(StbVorbisDecoder* decoder)
{
    if (decoder)
        stb_vorbis_seek_start(decoder->handle);
}

void StbVorbisClose(StbVorbisDecoder* decoder)
{
    if (!decoder)
        return;
    stb_vorbis_close(decoder->handle);
    FreeChain(&decoder->chain);
    TamberDelete(decoder);
}

} // namespace tamber
