#include "game/app/FileStream.h"

#include "engine/io/LittleEndian.h"

#include <lzma.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/IDevice.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "game/app/Application.h"
#include "game/app/Diagnostics.h"
#include "base/MemoryHooks.h"
#include "base/ReplaceFile.h"

char FileStream::s_tempFileName[255] = {0};

namespace {

// The stdio mode of an open mode; null for a mode that names none.
const char* stdioMode(int mode)
{
    if ((mode & ~1) == 0)
        return "rb";
    if ((mode & ~2) == 0)
        return "r+b";
    if ((mode & ~8) == 0)
        return "ab";
    if ((mode & ~3) == 0)
        return "r+b";
    if ((mode & ~10) == 0)
        return "ab";
    if (mode & 0x30)
        return "wb+";
    return nullptr;
}

// The game's data files, which the engine file system may hold in the data archives.
bool isGameDataPath(const char* path)
{
    static const char* const markers[] = {".array", ".room", ".wmap",   ".pf",    ".gmap",
                                          ".graphml", ".dope", ".sprite", ".glyph"};
    for (const char* marker : markers)
        if (std::strstr(path, marker))
            return true;
    return std::strstr(path, "text.") && std::strstr(path, ".lang");
}

// liblzma's work memory comes from the program's hooks like every other allocation.
void* lzmaAlloc(void*, std::size_t count, std::size_t size)
{
    if (size != 0 && count > UINT_MAX / size)
        return nullptr;
    return CustomAlloc(static_cast<unsigned>(count * size));
}

void lzmaFree(void*, void* block) { CustomFree(block); }

const lzma_allocator kLzmaAllocator = {lzmaAlloc, lzmaFree, nullptr};

const std::uint32_t kPackedDictionarySize = 8u * 1024u * 1024u;

} // namespace

FileStream::FileStream()
    : m_file(nullptr), m_memory(false), m_memData(nullptr), m_memSize(0), m_memPos(0), m_borrowed(false),
      m_fileSize(-1), m_fileBytes(0), m_filePos(0), m_writeFailed(false)
{
}

FileStream::FileStream(const char* path, int mode) : FileStream() { Open(path, mode); }

FileStream::~FileStream() { FileStream::Close(); }

bool FileStream::Open(const char* path, int mode)
{
    if (!path || IsValid())
        return false;
    const char* how = stdioMode(mode);
    if (!how)
        return false;
    m_file = std::fopen(path, how);
    struct stat status;
    const bool known = m_file && fstat(fileno(m_file), &status) == 0;
    if (known && S_ISDIR(status.st_mode))
    {
        // The C library opens a folder for reading, and its size then reads as the largest
        // offset there is: a folder is no file here, exactly as if nothing were there.
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_file)
    {
        // A file opened only to read cannot grow through this stream: its size is taken once
        // here and its position followed here, so that the readers' many "bytes left" checks
        // cost no system call (a seek to the end and back also dropped the read buffer, so
        // every check made the next read go back to the system).
        if (known && S_ISREG(status.st_mode) && std::strcmp(how, "rb") == 0)
        {
            m_fileBytes = status.st_size;
            m_fileSize = status.st_size > INT_MAX ? INT_MAX : static_cast<int>(status.st_size);
            m_filePos = 0;
        }
        return true;
    }
    // The fallbacks give read-only memory: a stream opened to write must not seem writable.
    if ((mode & ~1) != 0)
        return false;
    if (std::strncmp(path, "data\\", 5) == 0)
        return OpenPacked(path);
    if (isGameDataPath(path))
        return OpenFromArchives(path);
    return false;
}

bool FileStream::OpenPacked(const char* path)
{
    const std::size_t length = std::strlen(path);
    const std::uint32_t hash =
        fletcher32(reinterpret_cast<const unsigned char*>(path), length > INT_MAX ? INT_MAX : static_cast<int>(length));
    std::snprintf(s_tempFileName, sizeof(s_tempFileName), "data\\%u.obfs", hash);
    m_file = std::fopen(s_tempFileName, "rb");
    if (!m_file)
    {
        std::printf("----ERROR: unable to open the file %s (obfuscate name = %u)\n", path, hash);
        return false;
    }
    if (!decodeLzma())
    {
        std::printf("----ERROR: unable to unpack the file %s (obfuscate name = %u)\n", path, hash);
        return false;
    }
    return true;
}

bool FileStream::OpenFromArchives(const char* path)
{
    Application* app = Application::s_instance;
    korin::IDevice* device = app ? app->GetDevice() : nullptr;
    korin::io::IFileSystem* fileSystem = device ? device->getFileSystem().get() : nullptr;
    if (!fileSystem)
        return false;
    korin::io::IReadFile* file = fileSystem->createAndOpenFile(path);
    if (!file)
        return false;
    const long size = file->getSize();
    bool done = false;
    if (size >= 0 && size <= INT_MAX)
    {
        unsigned char* bytes = size > 0 ? new unsigned char[static_cast<std::size_t>(size)] : nullptr;
        if (size == 0 || (bytes && file->read(bytes, static_cast<unsigned>(size)) == size))
        {
            inpuOutstream(bytes, static_cast<int>(size));
            done = true;
        }
        else
        {
            delete[] bytes;
        }
    }
    file->drop();
    return done;
}

void FileStream::Close() { CloseWritten(); }

bool FileStream::CloseWritten()
{
    bool written = !m_writeFailed;
    m_writeFailed = false;
    if (m_memory)
    {
        if (!m_borrowed)
            delete[] m_memData;
        m_memData = nullptr;
        m_memSize = 0;
        m_memPos = 0;
        m_memory = false;
        m_borrowed = false;
    }
    if (m_file)
    {
        // Bytes still in the C library's buffer reach the file only here.
        if (std::fflush(m_file) != 0)
            written = false;
        if (std::fclose(m_file) != 0)
            written = false;
        m_file = nullptr;
    }
    m_fileSize = -1;
    m_fileBytes = 0;
    m_filePos = 0;
    Stream::Close();
    return written;
}

int FileStream::Read(void* buffer, int count)
{
    if (!buffer || count <= 0)
        return 0;
    if (m_memory)
    {
        // All or nothing, and nothing from before the start.
        if (m_memPos < 0 || static_cast<std::int64_t>(m_memPos) + count > m_memSize)
            return 0;
        std::memcpy(buffer, m_memData + m_memPos, static_cast<std::size_t>(count));
        m_memPos += count;
        return count;
    }
    if (!m_file)
        return 0;
    const std::size_t done = std::fread(buffer, 1, static_cast<std::size_t>(count), m_file);
    m_filePos += static_cast<std::int64_t>(done);
    return static_cast<int>(done);
}

int FileStream::Write(const void* buffer, int count)
{
    if (m_memory || !m_file || !buffer || count <= 0)
        return 0;
    const std::size_t done = std::fwrite(buffer, 1, static_cast<std::size_t>(count), m_file);
    if (done != static_cast<std::size_t>(count))
        m_writeFailed = true;
    return static_cast<int>(done);
}

void FileStream::Seek(int offset, int origin)
{
    if (m_memory)
    {
        std::int64_t target;
        if (origin == 0)
            target = offset;
        else if (origin == 1)
            target = static_cast<std::int64_t>(m_memPos) + offset;
        else if (origin == 2)
            target = static_cast<std::int64_t>(m_memSize) + offset;
        else
            return;
        // Not clamped to the data (reads there fail), only kept within the position's range.
        if (target > INT_MAX)
            target = INT_MAX;
        if (target < INT_MIN)
            target = INT_MIN;
        m_memPos = static_cast<int>(target);
        return;
    }
    if (!m_file || origin < 0 || origin > 2)
        return;
    if (std::fseek(m_file, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END) == 0)
        m_filePos = (origin == 0 ? 0 : origin == 1 ? m_filePos : m_fileBytes) + offset;
}

int FileStream::Tell()
{
    if (m_memory)
        return m_memPos;
    if (!m_file)
        return 0;
    if (m_fileSize >= 0)
        return m_filePos < 0 ? 0 : m_filePos > INT_MAX ? INT_MAX : static_cast<int>(m_filePos);
    const long position = std::ftell(m_file);
    if (position < 0)
        return 0;
    return position > INT_MAX ? INT_MAX : static_cast<int>(position);
}

int FileStream::Size()
{
    if (m_memory)
        return m_memSize;
    if (!m_file)
        return 0;
    if (m_fileSize >= 0)
        return m_fileSize;
    const int position = Tell();
    Seek(0, 2);
    const int size = Tell();
    Seek(position, 0);
    return size;
}

bool FileStream::IsValid() const { return m_memory || m_file; }

bool FileStream::Exist(const char* path)
{
    FileStream probe;
    if (!probe.Open(path, k_modeRead))
        return false;
    probe.Close();
    return true;
}

bool FileStream::Create(const char* path)
{
    if (!Open(path, k_modeCreate))
        return false;
    Close();
    return true;
}

bool FileStream::Delete(const char* path)
{
    if (!path)
        return false;
    char buffer[260];
    const int written = std::snprintf(buffer, sizeof(buffer), "./%s", path);
    if (written < 0 || written >= static_cast<int>(sizeof(buffer)))
        return false;
    return std::remove(buffer) == 0;
}

bool FileStream::SaveWhole(const char* path, const void* bytes, int size, const char* who)
{
    char why[512] = "nothing to write";
    if (size < 0 || !ReplaceFileWhole(path, bytes, static_cast<std::size_t>(size), why, sizeof(why)))
    {
        if (who)
            appLog("%s: %s; the previous file is kept\n", who, why);
        return false;
    }
    return true;
}

void* FileStream::Load(const char* path, int* size)
{
    if (size)
        *size = 0;
    FileStream stream;
    if (!stream.Open(path, k_modeRead))
        return nullptr;
    const int length = stream.Size();
    if (stream.IsMemory())
    {
        // The stream's block is handed over: closing it must leave it to the caller.
        stream.m_borrowed = true;
        void* bytes = stream.m_memData;
        if (size)
            *size = bytes ? length : 0;
        stream.Close();
        return bytes;
    }
    if (length < 0)
        return nullptr;
    // An empty file still loads: a buffer of its own (one byte, as the allocator gives no
    // block for none), size 0.
    unsigned char* bytes = new unsigned char[static_cast<std::size_t>(length > 0 ? length : 1)];
    if (!bytes)
        return nullptr;
    // A short read would hand out a file with zeros where its bytes were: refused.
    if (stream.Read(bytes, length) != length)
    {
        delete[] bytes;
        return nullptr;
    }
    if (size)
        *size = length;
    return bytes;
}

void FileStream::Unload(void* buffer) { CustomFree(buffer); }

std::uint32_t FileStream::fletcher32(const unsigned char* bytes, int length)
{
    if (length <= 0 || !bytes)
        return 0xFFFFFFFFu;
    std::uint32_t a = 0xFFFF;
    std::uint32_t b = 0xFFFF;
    while (length > 0)
    {
        const int block = length > 360 ? 360 : length;
        length -= block;
        for (int i = 0; i < block; ++i)
        {
            a += *bytes++;
            b += a;
        }
        a = (a & 0xFFFF) + (a >> 16);
        b = (b & 0xFFFF) + (b >> 16);
    }
    a = (a & 0xFFFF) + (a >> 16);
    b = (b & 0xFFFF) + (b >> 16);
    return (b << 16) | a;
}

void FileStream::inpuOutstream(unsigned char* buffer, int size)
{
    m_memory = true;
    m_memData = buffer;
    m_memSize = buffer && size > 0 ? size : 0;
    m_memPos = 0;
    m_borrowed = false;
}

bool FileStream::DecodeRawLzma(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize)
{
    if (outSize == 0)
        return true;
    if (!in || !out)
        return false;
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof(options));
    // No match can reach further back than the bytes produced so far, so a dictionary the
    // size of the output decodes exactly what the full 8 MiB one would.
    std::uint32_t dictionary = kPackedDictionarySize;
    if (outSize < dictionary)
        dictionary = static_cast<std::uint32_t>(outSize);
    if (dictionary < LZMA_DICT_SIZE_MIN)
        dictionary = LZMA_DICT_SIZE_MIN;
    options.dict_size = dictionary;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    // The unpacked size is known, so the decoder stops exactly there; an end marker right
    // after it is accepted too.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = static_cast<std::uint32_t>(outSize);
    options.ext_size_high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(outSize) >> 32);

    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    filters[0].options = &options;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;

    lzma_stream stream = LZMA_STREAM_INIT;
    stream.allocator = &kLzmaAllocator;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        return false;
    stream.next_in = in;
    stream.avail_in = inSize;
    stream.next_out = out;
    stream.avail_out = outSize;
    lzma_ret result = lzma_code(&stream, LZMA_RUN);
    if (result == LZMA_OK)
        result = lzma_code(&stream, LZMA_FINISH);
    const bool complete = (result == LZMA_STREAM_END || result == LZMA_OK) && stream.avail_out == 0;
    lzma_end(&stream);
    return complete;
}

bool FileStream::UnpackPackedFile(const unsigned char* bytes, std::size_t size, unsigned char** out, int* outSize)
{
    if (out)
        *out = nullptr;
    if (outSize)
        *outSize = 0;
    if (!bytes || !out || !outSize || size < static_cast<std::size_t>(k_packedHeaderSize))
        return false;
    const std::uint32_t unpackedSize = korin::io::le::getU32(bytes);
    if (unpackedSize > k_maxUnpackedSize)
        return false;
    unsigned char* unpacked = unpackedSize > 0 ? new unsigned char[unpackedSize] : nullptr;
    if (unpackedSize > 0 && !unpacked)
        return false;
    if (!DecodeRawLzma(bytes + k_packedHeaderSize, size - k_packedHeaderSize, unpacked, unpackedSize))
    {
        delete[] unpacked;
        return false;
    }
    *out = unpacked;
    *outSize = static_cast<int>(unpackedSize);
    return true;
}

bool FileStream::decodeLzma()
{
    std::FILE* file = m_file;
    if (!file)
        return false;
    m_file = nullptr;
    m_memory = true;
    m_memData = nullptr;
    m_memSize = 0;
    m_memPos = 0;
    m_borrowed = false;

    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    bool done = false;
    // Read whole, then unpacked from memory: the same path as any packed bytes.
    if (length >= k_packedHeaderSize && length <= INT_MAX)
    {
        unsigned char* packed = new unsigned char[static_cast<std::size_t>(length)];
        if (packed && std::fread(packed, 1, static_cast<std::size_t>(length), file) == static_cast<std::size_t>(length))
            done = UnpackPackedFile(packed, static_cast<std::size_t>(length), &m_memData, &m_memSize);
        delete[] packed;
    }
    std::fclose(file);
    if (!done)
        Close();
    return done;
}
