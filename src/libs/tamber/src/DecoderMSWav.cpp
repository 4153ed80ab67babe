/*
 * Reads RIFF WAVE data and serves its samples. The first cursor on a decoder walks the file's
 * chunks into a record held by the decoder, with the format fields and a linked list of data
 * chunks; later cursors reuse that record. Each cursor then gets its own sub-decoder, PCM or IMA
 * ADPCM by format tag, to which decoding, seeking and looping are forwarded. Sub-decoders point
 * into the shared record, so it must stay unchanged while they live. The PCM one steps through the
 * data chunks as if they were one continuous track.
 */
#include "src/libs/tamber/src/DecoderMSWav.h"

#include <climits>
#include <cstring>

#include "src/libs/tamber/src/LittleEndian.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMSWavSubDecoderIMAADPCM.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

namespace
{

constexpr std::uint16_t kFormatPCM = 1;
constexpr std::uint16_t kFormatIMAADPCM = 17;

// Compares exactly four bytes, as chunk ids carry no terminator; a shorter id is padded, hence the
// space in "fmt ". The overloads serve raw header bytes and the ids stored in the record.
bool IdIs(const std::uint8_t* id, const char* text) { return std::memcmp(id, text, 4) == 0; }
bool IdIs(const char* id, const char* text) { return std::memcmp(id, text, 4) == 0; }

// Brings unsigned file values and 64-bit sums into the signed range: 3000000000 becomes
// 2147483647, and a negative value becomes 0.
std::int32_t ClampToInt32(std::int64_t value)
{
    if (value < 0)
        return 0;
    return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DecoderMSWav

DecoderMSWav::DecoderMSWav() { std::memset(&m_record, 0, sizeof(m_record)); }

DecoderMSWav::~DecoderMSWav() { ResetRecord(); }

// The nodes are freed before the record is zeroed, since zeroing loses the list head. Setting
// m_parsePending makes the next cursor walk the file again, so this must not run while another
// cursor still uses the record.
void DecoderMSWav::ResetRecord()
{
    DataNode* node = m_record.dataChunks;
    while (node)
    {
        DataNode* next = node->next;
        TamberFree(node);
        node = next;
    }
    std::memset(&m_record, 0, sizeof(m_record));
    m_parsePending = true;
    m_formatBytes = 0;
}

// A cursor is returned even when the file cannot be decoded. It then has no sub-decoder and its
// track parameters stay 0, which is how the caller learns of the failure.
DecoderCursorInterface* DecoderMSWav::CreateNewCursor(StreamCursorInterface* stream)
{
    return TamberNew<DecoderMSWavCursor>(this, stream);
}

void DecoderMSWav::DestroyCursor(DecoderCursorInterface* cursor) { TamberDelete(cursor); }

DecoderInterface* DecoderMSWavFactory(void*) { return TamberNew<DecoderMSWav>(); }

// ---------------------------------------------------------------------------------------------
// DecoderMSWavCursor

DecoderMSWavCursor::DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    if (!decoder)
        return;
    m_record = &decoder->m_record;
    if (decoder->m_parsePending)
    {
        // False means that the walk could not start or ran out of memory. A file that is merely
        // not a usable WAVE still counts as parsed; MakeSubDecoder rejects it for each cursor
        // without another walk.
        if (!ParseFile())
        {
            // The next cursor tries again from a clean record.
            decoder->ResetRecord();
            return;
        }
        decoder->m_parsePending = false;
    }

    m_subDecoder = MakeSubDecoder();
    if (m_subDecoder)
    {
        m_trackParams.channels = m_subDecoder->GetChannels();
        m_trackParams.sampleRate = m_subDecoder->GetSampleRate();
        m_trackParams.bitsPerSample = m_subDecoder->GetBitsPerSample();
        m_trackParams.numSamples = m_subDecoder->GetNumSamples();
    }
}

DecoderMSWavCursor::~DecoderMSWavCursor() { TamberDelete(m_subDecoder); }

TamberMSWavSubDecoder* DecoderMSWavCursor::MakeSubDecoder()
{
    const DecoderMSWav* decoder = static_cast<const DecoderMSWav*>(m_decoder);
    const WaveChunk& record = *m_record;
    if (!IdIs(record.riffId, "RIFF") || !IdIs(record.formType, "WAVE"))
    {
        Log("WAVE: not a RIFF WAVE file");
        return nullptr;
    }
    // Both the declared size and the bytes actually read must reach 16. A chunk that declares 18
    // bytes in a file ending after 10 of them passes the first test and fails the second.
    if (record.formatSize < 16 || decoder->m_formatBytes < 16)
    {
        Log("WAVE: no complete format chunk (%d of 16 bytes)", decoder->m_formatBytes);
        return nullptr;
    }
    const WaveFormatBody& format = record.format;
    if (format.blockAlign == 0)
    {
        Log("WAVE: block align 0");
        return nullptr;
    }

    TamberMSWavSubDecoder* sub = nullptr;
    if (format.formatTag == kFormatPCM)
    {
        // Samples are served as stored, whatever their width; the decoder counts its position in
        // frames, so a frame must have bytes.
        if (format.channels == 0 || format.bitsPerSample < 8)
        {
            Log("WAVE: PCM with %u channels of %u bits cannot be played", format.channels, format.bitsPerSample);
            return nullptr;
        }
        sub = TamberNew<TamberMSWavSubDecoderPCM>(m_streamCursor, m_record);
    }
    else if (format.formatTag == kFormatIMAADPCM)
    {
        sub = TamberNew<TamberMSWavSubDecoderIMAADPCM>(m_streamCursor, m_record);
    }
    else
    {
        Log("WAVE: format tag %u is not supported", format.formatTag);
        return nullptr;
    }

    // A sub-decoder that found its format unplayable reports no channels.
    if (sub && sub->GetChannels() <= 0)
    {
        TamberDelete(sub);
        sub = nullptr;
    }
    return sub;
}

// Walks the chunks from the start of the stream and puts the stream back where it was. In a common
// layout, RIFF at 0 takes 12 bytes with its form type, "fmt " at 12 has a 16-byte body from 20 to
// 36, and "data" at 36 has its samples from 44. Chunks with other ids are skipped by the seek at
// the end of the loop.
bool DecoderMSWavCursor::ParseFile()
{
    StreamCursorInterface* stream = m_streamCursor;
    if (!stream || !m_record)
        return false;
    DecoderMSWav* decoder = static_cast<DecoderMSWav*>(m_decoder);
    WaveChunk& record = *m_record;

    const std::int32_t remembered = stream->Tell();
    if (stream->Seek(0, TAMBER_STREAM_SEEK_SET) != 0)
    {
        Log("WAVE: stream cannot be read from its start");
        return false;
    }
    const std::int64_t streamSize = stream->GetStream() ? stream->GetStream()->Size() : 0;
    // Points at the link to fill next, so data chunks are appended in file order, the order in
    // which they are played.
    DataNode** tail = &record.dataChunks;
    while (*tail)
        tail = &(*tail)->next;

    bool riffSeen = false;
    bool ok = true;
    while (!stream->EndOfStream())
    {
        std::int64_t position = stream->Tell();
        if (position < 0)
            break;
        if (position & 1)
        {
            // Chunks start on even offsets: an odd-sized chunk is followed by a pad byte.
            if (stream->Seek(1, TAMBER_STREAM_SEEK_CUR) != 0)
                break;
            // Keeps position in step with the stream, as it becomes the node's headerOffset. A
            // 5-byte body starting at 44 ends at 49, and the next header is read at 50.
            ++position;
        }
        std::uint8_t header[8];
        if (stream->Read(header, 8) < 8)
            break;
        const std::uint32_t size = ReadU32LE(header + 4);
        const std::int64_t bodyStart = position + 8;
        // Computed in 64 bits: a declared size near 4 GB must compare as past the end, not wrap to
        // a small or negative offset.
        const std::int64_t bodyEnd = bodyStart + size;
        const std::int64_t present = streamSize - bodyStart > 0 ? streamSize - bodyStart : 0;

        if (IdIs(header, "RIFF"))
        {
            // The RIFF body is walked as a flat list of chunks.
            std::memcpy(record.riffId, header, 4);
            record.riffSize = size;
            std::uint8_t form[4];
            if (stream->Read(form, 4) < 4)
                break;
            std::memcpy(record.formType, form, 4);
            riffSeen = true;
            continue;
        }

        if (IdIs(header, "fmt "))
        {
            std::memcpy(record.formatId, header, 4);
            record.formatSize = size;
            std::uint8_t body[16] = {};
            // Only the 16 common bytes are read; a longer format body is skipped. Since body
            // starts zeroed, fields that a short chunk lacks read as 0.
            std::int64_t wanted = size < 16 ? size : 16;
            if (wanted > present)
                wanted = present;
            const std::int32_t got = wanted > 0 ? stream->Read(body, static_cast<std::int32_t>(wanted)) : 0;
            decoder->m_formatBytes = got > 0 ? got : 0;
            record.format.formatTag = ReadU16LE(body);
            record.format.channels = ReadU16LE(body + 2);
            record.format.sampleRate = ReadU32LE(body + 4);
            record.format.averageBytesPerSecond = ReadU32LE(body + 8);
            record.format.blockAlign = ReadU16LE(body + 12);
            record.format.bitsPerSample = ReadU16LE(body + 14);
        }
        else if (IdIs(header, "fact"))
        {
            std::memcpy(record.factId, header, 4);
            record.factSize = size;
            std::uint8_t body[4] = {};
            std::int64_t wanted = size < 4 ? size : 4;
            if (wanted > present)
                wanted = present;
            if (wanted > 0)
                stream->Read(body, static_cast<std::int32_t>(wanted));
            record.factSampleCount = ReadU32LE(body);
        }
        else if (IdIs(header, "data"))
        {
            std::memcpy(record.dataId, header, 4);
            record.currentDataSize = size;
            DataNode* node = static_cast<DataNode*>(TamberAlloc(sizeof(DataNode)));
            if (!node)
            {
                Log("WAVE: out of memory for the data chunk list");
                // Makes the constructor reset the record, so an incomplete chunk list is not kept.
                ok = false;
                break;
            }
            node->headerOffset = static_cast<std::int32_t>(position);
            // A size beyond the 32-bit signed range would count backwards.
            node->size = size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
            node->next = nullptr;
            *tail = node;
            tail = &node->next;
        }

        if (bodyEnd > streamSize)
        {
            // Nothing after a chunk that runs past the end can be trusted: the walk ends here.
            Log("WAVE: chunk \"%.4s\" of %u bytes runs past the end of the file", reinterpret_cast<char*>(header),
                size);
            break;
        }
        // Without a RIFF header the file is no chunk list at all.
        if (!riffSeen)
            break;
        if (stream->Seek(static_cast<std::int32_t>(bodyEnd), TAMBER_STREAM_SEEK_SET) != 0)
            break;
    }

    if (remembered >= 0)
        stream->Seek(remembered, TAMBER_STREAM_SEEK_SET);
    return ok;
}

// Without a sub-decoder the result is 0, which callers take as the end of the data.
std::int32_t DecoderMSWavCursor::Decode(void* buffer, std::int32_t bytes)
{
    return m_subDecoder ? m_subDecoder->Decode(buffer, bytes) : 0;
}

bool DecoderMSWavCursor::HasData() { return m_subDecoder ? m_subDecoder->HasData() : false; }

std::int32_t DecoderMSWavCursor::Seek(std::uint32_t frame) { return m_subDecoder ? m_subDecoder->Seek(frame) : -1; }

void DecoderMSWavCursor::SetLoop(bool loop)
{
    if (m_subDecoder)
        m_subDecoder->SetLoop(loop);
}

// ---------------------------------------------------------------------------------------------
// TamberMSWavSubDecoder

TamberMSWavSubDecoder::TamberMSWavSubDecoder(StreamCursorInterface* stream, const WaveChunk* record)
    : m_stream(stream), m_record(record)
{
}

// A null m_currentChunk means "before the first chunk", so Seek clears it to start over. At the
// end of the list it becomes null again, and one more call would return to the first chunk. False
// means either that end or a failed stream seek; callers tell them apart by m_currentChunk. With
// 4-byte frames, a chunk of 1002 bytes counts as 1000.
bool TamberMSWavSubDecoder::GoToNextDataChunk()
{
    if (!m_record || !m_stream)
        return false;
    const DataNode* next = m_currentChunk ? m_currentChunk->next : m_record->dataChunks;
    m_currentChunk = next;
    if (!next)
    {
        m_currentDataSize = 0;
        return false;
    }
    // Whole frames only: the bytes of a frame cut short by the end of the chunk are never played,
    // so what follows (the next chunk, or frame 0 again when looping) stays aligned.
    m_currentDataSize = m_chunkAlign > 1 ? next->size - next->size % m_chunkAlign : next->size;
    m_consumed = 0;
    return m_stream->Seek(next->headerOffset + 8, TAMBER_STREAM_SEEK_SET) == 0;
}

// ---------------------------------------------------------------------------------------------
// TamberMSWavSubDecoderPCM

TamberMSWavSubDecoderPCM::TamberMSWavSubDecoderPCM(StreamCursorInterface* stream, const WaveChunk* record)
    : TamberMSWavSubDecoder(stream, record)
{
    if (!record)
        return;
    m_channels = record->format.channels;
    m_sampleRate = ClampToInt32(record->format.sampleRate);
    m_bitsPerSample = record->format.bitsPerSample;
    m_blockAlign = record->format.blockAlign;
    m_frameBytes = m_channels * (m_bitsPerSample / 8);
    // Must be set before GetDataSize and GoToNextDataChunk, which both trim chunks by it; 1 avoids
    // a division by zero. For 16-bit stereo it is 4, so a single chunk of 1002 bytes gives 1000 /
    // 4 = 250 frames.
    m_chunkAlign = m_frameBytes > 0 ? m_frameBytes : 1;
    m_numSamples = m_frameBytes > 0 ? GetDataSize() / m_frameBytes : 0;
    m_loop = false;
    GoToNextDataChunk();
}

// Trims each chunk separately, to agree with what GoToNextDataChunk lets through: two chunks of 6
// bytes with 4-byte frames count as 4 + 4 = 8 bytes, two frames rather than three.
std::int32_t TamberMSWavSubDecoderPCM::GetDataSize() const
{
    std::int64_t total = 0;
    for (const DataNode* node = m_record ? m_record->dataChunks : nullptr; node; node = node->next)
        total += node->size - node->size % m_chunkAlign;
    return ClampToInt32(total);
}

std::int32_t TamberMSWavSubDecoderPCM::Decode(void* buffer, std::int32_t bytes)
{
    if (!m_stream || !buffer || m_blockAlign <= 0 || m_frameBytes <= 0 || bytes <= 0)
        return 0;
    bytes -= bytes % m_blockAlign;
    if (bytes <= 0)
        return 0;

    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t written = 0;
    while (written < bytes)
    {
        if (m_position >= m_numSamples)
        {
            // The end of the data: a looping cursor starts again at frame 0.
            if (!m_loop || m_numSamples <= 0 || Seek(0) != 0)
                break;
            continue;
        }
        if (!m_currentChunk || m_consumed >= m_currentDataSize)
        {
            // Skipped when no chunk is current, because the call would then start again at the
            // first chunk even without looping.
            if (m_currentChunk)
                GoToNextDataChunk();
            if (!m_currentChunk)
            {
                // The chunks ended before the counted frames (chunks of partial frames).
                if (!m_loop)
                {
                    // Moves the position to the end so that HasData stops reporting frames.
                    m_position = m_numSamples;
                    break;
                }
                if (Seek(0) != 0)
                    break;
            }
            // Back to the checks at the top, since the chunk just entered may be empty.
            continue;
        }
        const std::int32_t inChunk = m_currentDataSize - m_consumed;
        // A read stops at the end of the chunk, so the header of whatever follows never reaches
        // the output as samples.
        const std::int32_t wanted = bytes - written < inChunk ? bytes - written : inChunk;
        const std::int32_t read = m_stream->Read(out + written, wanted);
        if (read <= 0)
            break;
        m_consumed += read;
        written += read;
        m_position += read / m_frameBytes;
    }
    return written;
}

std::int32_t TamberMSWavSubDecoderPCM::Seek(std::uint32_t frame)
{
    if (!m_stream || m_blockAlign <= 0)
        return -1;
    // A frame equal to m_numSamples is accepted: it is the end position, from which Decode returns
    // 0 or, when looping, restarts.
    if (m_numSamples < 0 || frame > static_cast<std::uint32_t>(m_numSamples))
        return -1;
    m_position = 0;
    m_currentChunk = nullptr;
    const bool positioned = GoToNextDataChunk();
    if (!m_currentChunk)
        return 0;
    if (!positioned)
        return -1;
    if (frame == 0)
        return 0;

    std::int64_t remaining = frame;
    // Skips whole chunks, then seeks within the one that holds the frame. With 4-byte frames and
    // chunks of 250 and 100 frames, frame 300 passes the first chunk, leaving 50, and lands 200
    // bytes into the second body. Frame 350 passes both and ends with no current chunk.
    while (remaining > 0 && m_currentChunk)
    {
        const std::int64_t chunkFrames = m_currentDataSize / m_blockAlign;
        if (remaining < chunkFrames)
        {
            const std::int64_t offset = remaining * m_blockAlign;
            m_position += static_cast<std::int32_t>(remaining);
            m_consumed = static_cast<std::int32_t>(offset);
            const std::int64_t target = static_cast<std::int64_t>(m_currentChunk->headerOffset) + 8 + offset;
            return m_stream->Seek(static_cast<std::int32_t>(target), TAMBER_STREAM_SEEK_SET) == 0 ? 0 : -1;
        }
        m_position += static_cast<std::int32_t>(chunkFrames);
        remaining -= chunkFrames;
        GoToNextDataChunk();
    }
    return 0;
}

bool TamberMSWavSubDecoderPCM::HasData()
{
    if (!m_stream)
        return false;
    if (m_position < m_numSamples)
        return true;
    if (!m_loop)
        return false;
    // Rewinds the cursor as a side effect, so that a looping track at its end reports data, while
    // one without frames still reports none.
    Seek(0);
    return m_position < m_numSamples;
}

} // namespace tamber
