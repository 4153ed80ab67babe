#pragma once
// A stream over a stdio file. When the file is missing it can fall back to reading the whole
// file into memory, from a packed copy stored under a hashed name ("data\%u.obfs") or, for the
// game's data files, from the engine file system (the data archives).

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game/app/Stream.h"

class FileStream : public Stream
{
public:
    // Open modes.
    static constexpr int k_modeRead = 1;
    static constexpr int k_modeReadWrite = 2;
    static constexpr int k_modeAppend = 8;
    static constexpr int k_modeCreate = 0x20;

    // A packed file above this unpacked size is refused (the game's data files are far
    // smaller); the header is data from outside.
    static constexpr std::uint32_t k_maxUnpackedSize = 64u * 1024u * 1024u;
    static constexpr int k_packedHeaderSize = 8;

    // Receives the hashed name built by the last Open that looked for a packed copy.
    static char s_tempFileName[255];

    FileStream();
    // Opens; the result is dropped (test IsValid()).
    FileStream(const char* path, int mode);
    ~FileStream() override;

    // A folder is not a file: opening one fails as for a missing file (the fallbacks are
    // still tried). Does not close a file that is already open: a stream that is open stays as it is and
    // the result is false. The fallbacks to a packed copy and to the data archives give a
    // read-only memory stream, so they serve only the read modes (0 and 1); a mode that names
    // no stdio mode opens nothing.
    bool Open(const char* path, int mode);
    void Close() override;
    // Closes as Close does and says whether every byte written since Open reached the file:
    // false when a write came short or the flush or the close failed (the C library keeps
    // written bytes in its buffer, so a full disk often shows only there).
    bool CloseWritten();

    using Stream::Read;
    using Stream::Write;
    // Memory mode: all `count` bytes or nothing (0 when they run past the end).
    int Read(void* buffer, int count) override;
    // Memory mode is read-only: 0. A short write is remembered for CloseWritten.
    int Write(const void* buffer, int count) override;
    void Seek(int offset, int origin) override;
    int Tell() override;
    int Size() override;

    // True in memory mode or while a file is held.
    bool IsValid() const;
    bool IsMemory() const { return m_memory; }

    // True when `path` opens for reading (through every fallback of Open).
    static bool Exist(const char* path);
    // Creates (or truncates) the file; false when it cannot.
    bool Create(const char* path);
    // Removes "./<path>"; false when that fails or the path is longer than 257 characters.
    static bool Delete(const char* path);
    // Replaces the file at `path` with `size` bytes through a temporary file beside it that is
    // renamed over it only once written whole (see ReplaceFileWhole). On failure the previous
    // file is kept, one line naming `who` and the cause is logged (nothing without `who`), and
    // the result is false.
    static bool SaveWhole(const char* path, const void* bytes, int size, const char* who);
    // The whole file in a new block (free it with Unload) and its size through `size`; null
    // and 0 when it cannot be opened or read.
    static void* Load(const char* path, int* size);
    static void Unload(void* buffer);

    // The name hash of the packed copies; 0xFFFFFFFF for no bytes.
    static std::uint32_t fletcher32(const unsigned char* bytes, int length);
    static const char* GetSoftObfuscatedFileName(const char* name) { return name; }

    // Switches to memory mode over `buffer` (allocated with new[]; the stream frees it).
    void inpuOutstream(unsigned char* buffer, int size);
    // Unpacks the open packed file into memory. False (the stream closed) for a header
    // shorter than 8 bytes, an unpacked size beyond k_maxUnpackedSize, or a stream the
    // decoder rejects or that ends before the unpacked size is produced.
    bool decodeLzma();

    // A whole packed file in memory: its unpacked bytes in a new[] block (null for 0 bytes)
    // and their count. False for the failures of decodeLzma.
    static bool UnpackPackedFile(const unsigned char* bytes, std::size_t size, unsigned char** out, int* outSize);
    // Raw LZMA with the packed files' fixed properties (lc 3, lp 0, pb 2, 8 MiB dictionary):
    // exactly `outSize` bytes into `out`. False when the data does not decode to that many.
    static bool DecodeRawLzma(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize);

private:
    // The packed copy of a "data\" path; false (logged) when it is missing or damaged.
    bool OpenPacked(const char* path);
    // A game data file read whole from the engine file system; false when it has none.
    bool OpenFromArchives(const char* path);

    std::FILE* m_file;
    bool m_memory;
    unsigned char* m_memData;
    int m_memSize;
    int m_memPos;
    bool m_borrowed;
    // The size of a file opened read-only, taken at open; -1 when the file may change size
    // (its size and position are then asked of the C library).
    int m_fileSize;
    // A read-only file's size unclamped, and its position as this stream's reads and seeks
    // moved it.
    std::int64_t m_fileBytes;
    std::int64_t m_filePos;
    // A write since Open came short.
    bool m_writeFailed;
};
