/*
 * Wraps C stdio streams behind untyped handles: the pointer an open returns is a FILE*, which the
 * other functions cast back. Read and write return the number of bytes moved, which may be less
 * than asked for.
 */
#include "src/libs/reel/src/base/host_file.h"

#include <cstdio>

void* fs_open_func(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

int fs_read_func(void* buffer, int bytes, void* handle)
{
    if (bytes <= 0)
        return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(bytes), static_cast<FILE*>(handle)));
}

int fs_write_func(const void* buffer, int bytes, void* handle)
{
    if (bytes <= 0)
        return 0;
    return static_cast<int>(std::fwrite(buffer, 1, static_cast<std::size_t>(bytes), static_cast<FILE*>(handle)));
}

int fs_seek_func(int position, void* handle)
{
    FILE* file = static_cast<FILE*>(handle);
    // Drops the error flag too, which a successful fseek leaves set.
    std::clearerr(file);
    return std::fseek(file, position, SEEK_SET) == 0 ? 0 : -1;
}

int fs_seek_to_end_func(void* handle) { return std::fseek(static_cast<FILE*>(handle), 0, SEEK_END) == 0 ? 0 : -1; }

int fs_tell_func(const void* handle)
{
    return static_cast<int>(std::ftell(static_cast<FILE*>(const_cast<void*>(handle))));
}

// Turns true after a read has tried to pass the end, not when the last byte has just been read.
bool fs_get_eof_func(void* handle) { return std::feof(static_cast<FILE*>(handle)) != 0; }

int fs_close_func(void* handle) { return std::fclose(static_cast<FILE*>(handle)) == 0 ? 0 : -1; }
