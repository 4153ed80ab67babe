#pragma once
// An engine read file over the resource stream of a resource identifier: how the game file
// system serves sound files, which are not kept in the data archives.

#include "engine/core/korinMemory.h"
#include "engine/io/IReadFile.h"

class ResStream;

class CustomReadFile : public korin::io::IReadFile
{
public:
    explicit CustomReadFile(int resId);
    ~CustomReadFile() override;

    CustomReadFile(const CustomReadFile&) = delete;
    CustomReadFile& operator=(const CustomReadFile&) = delete;

    // 0 when the resource did not open.
    int read(void* buffer, unsigned int size) override;
    // Served at once: read, then one call back (error 1 when nothing was read).
    bool readAsync(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user) override;
    bool readAsync(void* buffer, unsigned int size, long position, ReadAsyncCallback callback, void* user) override;
    bool seek(long position, bool relative = false) override;
    // A new file on the same resource at this file's position; null when out of memory.
    korin::io::IReadFile* clone() override;
    long getSize() override;
    long getPos() override;
    // The stored path of the resource ("" when the index does not hold it).
    const char* getFileName() override;
    // The stored path under the application folder.
    const char* getFullPath() override;

    bool isOpen() const;
    int getResId() const { return m_resId; }

private:
    int m_resId;
    ResStream* m_stream;
    korin::core::stringc m_fullPath;
};
