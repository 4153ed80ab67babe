#pragma once
// Shared pieces of the sound engine tests: the engine's log lines, scratch folders, Ogg Vorbis
// encoding, and a decoder played over a memory or file stream.

#include <cstdint>
#include <string>
#include <vector>

#include "src/libs/tamber/src/DecoderInterface.h"
#include "src/libs/tamber/src/StreamInterface.h"
#include "tests/src/libs/tamber/SoundSignals.h"
#include "tools/writers/WaveWriter.h"

namespace tarn
{
namespace test
{

// Collects the sound engine's log lines while it lives.
class TamberLogCapture
{
public:
    TamberLogCapture();
    ~TamberLogCapture();
    TamberLogCapture(const TamberLogCapture&) = delete;
    TamberLogCapture& operator=(const TamberLogCapture&) = delete;

    std::vector<std::string> Lines() const;
    bool Contains(const std::string& part) const;
    bool Empty() const { return Lines().empty(); }
};

// A fresh folder for one test, removed with its files when the object goes.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Path() const { return m_path; }
    // Path + "/" + name.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A decoder with one cursor over a stream of the given bytes (a memory buffer, or a file written to
// a scratch folder). Everything is made through the engine's factories and torn down in the
// engine's order: decoder cursor, stream cursor, decoder, stream.
class DecodeSession
{
public:
    enum class Source
    {
        Memory,
        File,
        // A memory stream whose bytes start at an odd address.
        MemoryOddAddress
    };

    using DecoderFactory = tamber::DecoderInterface* (*)(void*);

    DecodeSession(const Bytes& bytes, DecoderFactory factory, void* decoderParams = nullptr,
                  Source source = Source::Memory);
    ~DecodeSession();
    DecodeSession(const DecodeSession&) = delete;
    DecodeSession& operator=(const DecodeSession&) = delete;

    tamber::DecoderCursorInterface* cursor() const { return m_cursor; }
    tamber::DecoderInterface* decoder() const { return m_decoder; }
    tamber::StreamInterface* stream() const { return m_stream; }
    tamber::StreamCursorInterface* streamCursor() const { return m_streamCursor; }
    const tamber::TrackParams& params() const { return m_cursor->GetTrackParams(); }

    // Another cursor of the same decoder over its own stream cursor.
    tamber::DecoderCursorInterface* AddCursor();

    // Decodes with requests of `request` bytes until a call returns 0 or limitBytes are collected.
    Bytes DecodeAll(std::int32_t request, std::size_t limitBytes, tamber::DecoderCursorInterface* cursor = nullptr);

    // The bytes backing the memory stream (changing them shows whether a parse is repeated),
    // after the byte in front for MemoryOddAddress.
    Bytes& memory() { return m_bytes; }

private:
    Bytes m_bytes;
    ScratchFolder m_folder;
    tamber::StreamInterface* m_stream = nullptr;
    tamber::StreamCursorInterface* m_streamCursor = nullptr;
    tamber::DecoderInterface* m_decoder = nullptr;
    tamber::DecoderCursorInterface* m_cursor = nullptr;
    std::vector<std::pair<tamber::DecoderCursorInterface*, tamber::StreamCursorInterface*>> m_extra;
};

// Little-endian 16-bit samples of a byte buffer.
std::vector<std::int16_t> ToSamples(const Bytes& bytes);

} // namespace test
} // namespace tarn
