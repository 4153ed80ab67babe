/*
 * Turns a path into an engine data source in one of three forms: streamed, read whole into memory,
 * or converted to raw. The plain, raw and memory loaders do the work. The Ex variant picks one of
 * them by flags or hands the path to the asynchronous loader, and the auto-detecting variants
 * derive the decoder from the extension first. No state is kept here: each call fetches the engine
 * singleton afresh and gives back an empty handle when there is none.
 */
#include "src/libs/tamber/src/TamberUtils.h"

#include <cstring>

#include "src/libs/tamber/src/FileSystemInterface.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberEngine.h"

namespace tamber
{

namespace
{
constexpr std::int32_t kReadPiece = 65536;
constexpr std::size_t kExtensionSize = 8;
} // namespace

DataHandle TamberUtils::LoadDataSourceFromFile(const char* path, std::int32_t decoderType, std::uint32_t group)
{
    TamberEngine* engine = TamberEngine::GetTamberEngine();
    if (!engine || !path)
        return DataHandle();
    // The untyped argument is read according to the stream type: a path here, a
    // StreamMemoryBufferParams for TAMBER_STREAM_MEMORY. The two must change together.
    return engine->LoadDataSource(TAMBER_STREAM_FILE, const_cast<char*>(path), decoderType, nullptr, group);
}

DataHandle TamberUtils::LoadDataSourceFromFileAsRAW(const char* path, std::int32_t decoderType, std::uint32_t group)
{
    TamberEngine* engine = TamberEngine::GetTamberEngine();
    if (!engine)
        return DataHandle();
    DataHandle streamed = LoadDataSourceFromFile(path, decoderType, group);
    // The streamed source is only input for the conversion, so it is released after it and not
    // before.
    DataHandle raw = engine->ConvertToRawSource(streamed);
    engine->ReleaseDatasource(streamed);
    return raw;
}

DataHandle TamberUtils::LoadDataSourceFromFileToRAM(const char* path, std::int32_t decoderType, std::uint32_t group)
{
    TamberEngine* engine = TamberEngine::GetTamberEngine();
    FileSystemInterface* files = FileSystemInterface::GetInstance();
    if (!engine || !files || !path)
        return DataHandle();
    FileInterface* file = files->OpenFile(path, TAMBER_FILE_MODE_RB);
    if (!file)
        return DataHandle();
    file->Seek(0, TAMBER_SEEK_END);
    const std::int32_t size = file->Tell();
    // Covers an empty file as well as a Tell() that reports failure with a negative number.
    if (size <= 0)
    {
        files->CloseFile(file);
        return DataHandle();
    }
    file->Seek(0, TAMBER_SEEK_SET);
    std::uint8_t* block = static_cast<std::uint8_t*>(TamberAlloc(static_cast<std::size_t>(size)));
    if (!block)
    {
        files->CloseFile(file);
        return DataHandle();
    }
    // Bytes the reads do not deliver stay zero.
    std::int32_t done = 0;
    // Reads at most 64 KiB at a time: 150000 bytes arrive as 65536, 65536 and 18928. A short read
    // just moves the offset on.
    while (done < size)
    {
        const std::int32_t piece = size - done < kReadPiece ? size - done : kReadPiece;
        const std::int32_t read = file->Read(block + done, 1, piece);
        if (read <= 0)
            break;
        done += read;
    }
    files->CloseFile(file);

    StreamMemoryBufferParams params;
    params.data = block;
    params.size = size;
    // The block is handed over rather than copied, which is why nothing here frees it after the
    // load.
    params.copy = false;
    params.takeOwnership = true;
    return engine->LoadDataSource(TAMBER_STREAM_MEMORY, &params, decoderType, nullptr, group);
}

DataHandle TamberUtils::LoadDataSourceFromFileEx(const char* path, std::int32_t decoderType, std::uint32_t flags,
                                                 std::uint32_t group)
{
    // The asynchronous bit is tested first, so 0x10002 goes to the engine with 2 as its loading
    // flags and never reaches the tests below.
    if (flags & TAMBER_SOURCE_LOAD_ASYNC)
    {
        TamberEngine* engine = TamberEngine::GetTamberEngine();
        if (!engine || !path)
            return DataHandle();
        return engine->LoadDataSourceAsync(TAMBER_STREAM_FILE, const_cast<char*>(path), decoderType, nullptr, group,
                                           flags & 0xFFFFu);
    }
    if (flags & 0x1u)
        return LoadDataSourceFromFileToRAM(path, decoderType, group);
    // An exact comparison: 3 has already gone to memory through bit 0x1, and 6 falls through to
    // streaming.
    if (flags == 2u)
        return LoadDataSourceFromFileAsRAW(path, decoderType, group);
    return LoadDataSourceFromFile(path, decoderType, group);
}

std::int32_t TamberUtils::DecoderTypeFromExtension(const char* path)
{
    if (!path)
        return -1;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return -1;
    const char* extension = dot + 1;
    // Leaves room for the terminator, so at most 7 characters are copied.
    if (std::strlen(extension) >= kExtensionSize)
        return -1;
    // Every byte below 'a' (taken as signed) gets 32 added: letters become lower case, and
    // digits and punctuation change too, so "mp3" is no known extension.
    char lowered[kExtensionSize] = {};
    for (std::size_t i = 0; extension[i]; ++i)
    {
        // "WAV" becomes "wav" (87 + 32 = 119), while the '3' of "mp3" becomes 'S'.
        const signed char c = static_cast<signed char>(extension[i]);
        lowered[i] = static_cast<char>(c < 'a' ? c + 32 : c);
    }
    static const struct
    {
        const char* extension;
        std::int32_t type;
    } kTable[] = {{"wav", TAMBER_DECODER_WAV},
                  {"ogg", TAMBER_DECODER_OGG},
                  {"mpc", TAMBER_DECODER_NONE},
                  {"tbn", TAMBER_DECODER_NATIVE_MUSIC}};
    for (const auto& entry : kTable)
        if (std::strcmp(lowered, entry.extension) == 0)
            return entry.type;
    return -1;
}

DataHandle TamberUtils::LoadDataSourceFromFileAutoDetectDecoder(const char* path, std::uint32_t group)
{
    const std::int32_t type = DecoderTypeFromExtension(path);
    if (type < 0)
        return DataHandle();
    return LoadDataSourceFromFile(path, type, group);
}

DataHandle TamberUtils::LoadDataSourceFromFileAutoDetectDecoderEx(const char* path, std::uint32_t group,
                                                                  std::uint32_t flags, void*)
{
    const std::int32_t type = DecoderTypeFromExtension(path);
    if (type < 0)
        return DataHandle();
    // Flags and group change places between the two signatures. Both are 32-bit unsigned, so a
    // mix-up would compile silently.
    return LoadDataSourceFromFileEx(path, type, flags, group);
}

} // namespace tamber
