#pragma once
// Helpers that turn a file name into a data source: played from the file, read into memory first,
// or decoded completely into raw PCM; with the decoder given by the caller or chosen from the
// file's extension. An invalid handle means failure; nothing is printed.

#include <cstdint>

#include "src/libs/tamber/src/Handle.h"
#include "src/libs/tamber/src/TamberTypes.h"

namespace tamber
{

class TamberUtils
{
public:
    // A streamed source that reads the file while it plays.
    static DataHandle LoadDataSourceFromFile(const char* path, std::int32_t decoderType, std::uint32_t group);
    // The file decoded completely into a raw PCM source in memory.
    static DataHandle LoadDataSourceFromFileAsRAW(const char* path, std::int32_t decoderType, std::uint32_t group);
    // The whole file read into memory, decoded from there while it plays.
    static DataHandle LoadDataSourceFromFileToRAM(const char* path, std::int32_t decoderType, std::uint32_t group);
    // By the flags: 0x10000 asynchronous (low 16 bits are the engine's loading flags), bit 0x1 into
    // memory, exactly 2 raw, otherwise streamed.
    static DataHandle LoadDataSourceFromFileEx(const char* path, std::int32_t decoderType, std::uint32_t flags,
                                               std::uint32_t group);
    static DataHandle LoadDataSourceFromFileAutoDetectDecoder(const char* path, std::uint32_t group);
    static DataHandle LoadDataSourceFromFileAutoDetectDecoderEx(const char* path, std::uint32_t group,
                                                                std::uint32_t flags, void* userData);

    // The decoder type of the path's extension ("wav" 1, "ogg" 2, "mpc" 3, "tbn" 4), or -1.
    static std::int32_t DecoderTypeFromExtension(const char* path);
};

} // namespace tamber
