#pragma once
// A write file that collects what is written in a growing block; its creator takes the bytes.

#include <cstddef>

#include "engine/io/IWriteFile.h"

namespace korin {
namespace io {

class CMemoryWriteFile : public IWriteFile
{
public:
    explicit CMemoryWriteFile(unsigned int initialCapacity = 0);
    ~CMemoryWriteFile() override;
    CMemoryWriteFile(const CMemoryWriteFile&) = delete;
    CMemoryWriteFile& operator=(const CMemoryWriteFile&) = delete;

    // Returns the count written, 0 when the block could not grow.
    unsigned int write(const void* buffer, unsigned int size) override;
    void flush() override {}
    // False only when the block could not grow or an absolute position is negative.
    bool seek(long position, bool relative = false) override;
    long getPos() override { return Pos; }
    const char* getFileName() override { return "<memory>"; }
    const char* getFullPath() override { return "<memory>"; }

    // The start of the content, null while nothing is stored.
    void* getBuffer() { return Data; }
    // The content length in bytes.
    unsigned int getBufferSize() const { return static_cast<unsigned int>(Length); }
    std::size_t getBufferCapacity() const { return Capacity; }

private:
    bool reserve(std::size_t capacity);
    bool moveTo(long position);

    long Pos;
    unsigned char* Data;
    std::size_t Length;
    std::size_t Capacity;
};

} // namespace io
} // namespace korin
