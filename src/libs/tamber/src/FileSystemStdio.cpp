/*
 * Implements the six I/O functions on top of stdio, with a FILE pointer as the opaque handle.
 * Constructing a FileSystemStdio installs them in the static table, and from then on the file
 * objects call them through it. Sizes, counts and positions are converted between the engine's
 * 32-bit integers and the types stdio uses.
 */
#include "src/libs/tamber/src/FileSystemStdio.h"

#include <climits>
#include <cstdio>

namespace tamber
{

namespace
{
// Indexed directly by TamberFileAccessMode, so order and length must match the enum. openStdIO
// takes its upper bound from this array.
const char* const kModes[] = {"r", "w", "a", "r+", "w+", "a+", "rb", "wb", "ab", "r+b", "w+b", "a+b"};
}

FileSystemStdio::FileSystemStdio()
{
    m_IOFunc.read = readStdIO;
    m_IOFunc.write = writeStdIO;
    m_IOFunc.seek = seekStdIO;
    m_IOFunc.tell = tellStdIO;
    m_IOFunc.open = openStdIO;
    m_IOFunc.close = closeStdIO;
}

std::int32_t readStdIO(void* buffer, std::int32_t size, std::int32_t count, void* handle)
{
    if (!buffer || !handle || size <= 0 || count <= 0)
        return 0;
    // fread counts complete items, not bytes: 10 remaining bytes read as items of 4 give 2.
    return static_cast<std::int32_t>(std::fread(buffer, static_cast<std::size_t>(size), static_cast<std::size_t>(count),
                                                static_cast<FILE*>(handle)));
}

std::int32_t writeStdIO(const void* data, std::int32_t size, std::int32_t count, void* handle)
{
    if (!data || !handle || size <= 0 || count <= 0)
        return 0;
    return static_cast<std::int32_t>(
        std::fwrite(data, static_cast<std::size_t>(size), static_cast<std::size_t>(count), static_cast<FILE*>(handle)));
}

std::int32_t seekStdIO(void* handle, std::int32_t offset, TamberFileSeekOrigin origin)
{
    if (!handle)
        return -1;
    // An origin that matches neither test below keeps this default.
    int whence = SEEK_SET;
    if (origin == TAMBER_SEEK_END)
        whence = SEEK_END;
    else if (origin == TAMBER_SEEK_CUR)
        whence = SEEK_CUR;
    return std::fseek(static_cast<FILE*>(handle), offset, whence);
}

std::int32_t tellStdIO(void* handle)
{
    if (!handle)
        return -1;
    const long position = std::ftell(static_cast<FILE*>(handle));
    // Positions are 32-bit here: a file past 2 GiB reports no position rather than a wrapped one.
    if (position < 0 || position > INT32_MAX)
        return -1;
    return static_cast<std::int32_t>(position);
}

void* openStdIO(const char* path, TamberFileAccessMode mode)
{
    if (!path || mode < 0 || mode >= static_cast<std::int32_t>(sizeof(kModes) / sizeof(kModes[0])))
        return nullptr;
    return std::fopen(path, kModes[mode]);
}

void closeStdIO(void* handle)
{
    // fclose must not be given a null pointer.
    if (handle)
        std::fclose(static_cast<FILE*>(handle));
}

} // namespace tamber
