#pragma once
// The platform's sound file system: the I/O table over the standard stdio library.

#include <cstdint>

#include "src/libs/tamber/src/FileSystemInterface.h"

namespace tamber
{

class FileSystemStdio : public FileSystemInterface
{
public:
    // Empty directory stack, no archive; installs the stdio functions into the I/O table.
    FileSystemStdio();
};

std::int32_t readStdIO(void* buffer, std::int32_t size, std::int32_t count, void* handle);
std::int32_t writeStdIO(const void* data, std::int32_t size, std::int32_t count, void* handle);
// Origin 2 is SEEK_END, 1 SEEK_CUR, every other value SEEK_SET.
std::int32_t seekStdIO(void* handle, std::int32_t offset, TamberFileSeekOrigin origin);
std::int32_t tellStdIO(void* handle);
// Null for a mode outside 0..11.
void* openStdIO(const char* path, TamberFileAccessMode mode);
void closeStdIO(void* handle);

} // namespace tamber
