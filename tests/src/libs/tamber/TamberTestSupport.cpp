/*
 * Lets tests watch the engine's log, work in throwaway folders and run a decoder over given bytes.
 * Log lines arrive through a plain callback, so they gather in one global list behind a mutex, and
 * two captures alive at once would share it. A decode session builds a chain in which each link
 * needs the one before: bytes, stream, stream cursor, decoder, decoder cursor. Its destructor
 * releases cursors before the objects that made them. Decoded bytes can then be turned into 16-bit
 * samples for comparison.
 */
#include "tests/src/libs/tamber/TamberTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/FileSystemInterface.h"
#include "src/libs/tamber/src/StreamCFile.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tarn
{
namespace test
{

namespace
{
std::mutex g_logMutex;
std::vector<std::string> g_logLines;

void CaptureLine(const char* line)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.emplace_back(line ? line : "");
}
} // namespace

TamberLogCapture::TamberLogCapture()
{
    {
        // The list is emptied before the sink is set, so lines of an earlier capture cannot
        // satisfy a later check.
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_logLines.clear();
    }
    tamber::SetLogSink(CaptureLine);
}

TamberLogCapture::~TamberLogCapture() { tamber::SetLogSink(nullptr); }

// Returns a copy made under the lock, so a caller can walk it while other threads go on logging.
std::vector<std::string> TamberLogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logLines;
}

bool TamberLogCapture::Contains(const std::string& part) const
{
    for (const std::string& line : Lines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tamber_test_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string. On failure it
    // returns null and the path stays empty.
    char* made = mkdtemp(pattern.data());
    if (made)
        m_path = made;
}

ScratchFolder::~ScratchFolder()
{
    if (!m_path.empty())
    {
        // The overload with an error code does not throw on a file system error, which matters
        // inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

DecodeSession::DecodeSession(const Bytes& bytes, DecoderFactory factory, void* decoderParams, Source source)
    : m_bytes(bytes)
{
    if (source == Source::Memory || source == Source::MemoryOddAddress)
    {
        // The odd address comes from one byte more in front, which the stream does not see.
        const std::size_t pad = source == Source::MemoryOddAddress ? 1 : 0;
        // The insertion may move the buffer, so it has to happen before data() is taken. With 300
        // bytes the buffer grows to 301, and the stream starts at index 1 with size 300.
        if (pad)
            m_bytes.insert(m_bytes.begin(), 0);
        tamber::StreamMemoryBufferParams params;
        params.data = m_bytes.data() + pad;
        params.size = static_cast<std::int32_t>(bytes.size());
        m_stream = tamber::StreamMemoryBufferFactory(&params);
    }
    else
    {
        const std::string path = m_folder.File("sound.bin");
        // ASSERT_TRUE returns from the function and cannot be used in a constructor, hence
        // EXPECT_TRUE.
        EXPECT_TRUE(WriteBytesToFile(path, m_bytes));
        m_stream = tamber::StreamCFileFactory(const_cast<char*>(path.c_str()));
    }
    m_streamCursor = m_stream ? m_stream->CreateNewCursor() : nullptr;
    m_decoder = factory(decoderParams);
    m_cursor = m_decoder ? m_decoder->CreateNewCursor(m_streamCursor) : nullptr;
}

DecodeSession::~DecodeSession()
{
    // The extra cursors go first, each decoder cursor before the stream cursor it reads from.
    for (auto& extra : m_extra)
    {
        m_decoder->DestroyCursor(extra.first);
        m_stream->DestroyCursor(extra.second);
    }
    if (m_decoder)
        m_decoder->DestroyCursor(m_cursor);
    if (m_stream)
        m_stream->DestroyCursor(m_streamCursor);
    tamber::TamberDelete(m_decoder);
    tamber::TamberDelete(m_stream);
    tamber::FileSystemInterface::DestroyInstance();
}

tamber::DecoderCursorInterface* DecodeSession::AddCursor()
{
    tamber::StreamCursorInterface* streamCursor = m_stream->CreateNewCursor();
    tamber::DecoderCursorInterface* cursor = m_decoder->CreateNewCursor(streamCursor);
    m_extra.emplace_back(cursor, streamCursor);
    return cursor;
}

// A null cursor means the session's own. The limit is what ends a looping cursor, and it is tested
// before each request, so the result may pass it: requests of 100 with a limit of 250 can return
// 300 bytes.
Bytes DecodeSession::DecodeAll(std::int32_t request, std::size_t limitBytes, tamber::DecoderCursorInterface* cursor)
{
    if (!cursor)
        cursor = m_cursor;
    Bytes out;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(request));
    while (out.size() < limitBytes)
    {
        const std::int32_t got = cursor->Decode(buffer.data(), request);
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

std::vector<std::int16_t> ToSamples(const Bytes& bytes)
{
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // The low byte comes first: 0x34, 0x12 becomes 0x1234, and 0xFF, 0xFF becomes -1. An odd last
    // byte is dropped by the division above.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

} // namespace test
} // namespace tarn
