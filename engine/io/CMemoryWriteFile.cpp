#include "engine/io/CMemoryWriteFile.h"

#include <cstring>

#include "engine/core/korinMemory.h"
#include "engine/core/os.h"

namespace korin {
namespace io {

namespace {
// The storage doubles what is needed and the hooks take 32-bit sizes.
const std::size_t kMaxLength = 0x7FFFFFFFu;
} // namespace

CMemoryWriteFile::CMemoryWriteFile(unsigned int initialCapacity) : Pos(0), Data(nullptr), Length(0), Capacity(0)
{
    if (initialCapacity)
        reserve(initialCapacity);
}

CMemoryWriteFile::~CMemoryWriteFile() { KorinFree(Data); }

// Replaces the storage by a block of exactly `capacity` bytes; the content is kept. 0 stands for a
// size that does not fit.
bool CMemoryWriteFile::reserve(std::size_t capacity)
{
    // The allocation hooks take 32-bit sizes; anything larger is refused like a failed allocation.
    unsigned char* block = nullptr;
    if (capacity != 0 && capacity <= 0xFFFFFFFFu)
        block = static_cast<unsigned char*>(KorinAlloc(capacity, memory::EMH_DEFAULT));
    if (!block)
    {
        os::Printer::log("Not enough memory for memory write file", ELL_ERROR);
        return false;
    }
    if (Length)
        std::memcpy(block, Data, Length);
    KorinFree(Data);
    Data = block;
    Capacity = capacity;
    return true;
}

unsigned int CMemoryWriteFile::write(const void* buffer, unsigned int size)
{
    if (!buffer || !size)
        return 0;
    const std::size_t needed = static_cast<std::size_t>(Pos) + size;
    if (needed > Length)
    {
        // Twice what is needed, so that a run of small writes costs amortised constant time.
        if (needed > Capacity && !reserve(needed > kMaxLength ? 0 : needed * 2))
            return 0;
        std::memset(Data + Length, 0, needed - Length);
        Length = needed;
    }
    std::memcpy(Data + Pos, buffer, size);
    Pos += size;
    return size;
}

bool CMemoryWriteFile::moveTo(long position)
{
    // The content reaches one byte beyond a position set past its end.
    if (static_cast<std::size_t>(position) > Length)
    {
        const std::size_t length = static_cast<std::size_t>(position) + 1;
        if (length > Capacity && !reserve(length > kMaxLength ? 0 : length * 2))
            return false;
        std::memset(Data + Length, 0, length - Length);
        Length = length;
    }
    Pos = position;
    return true;
}

bool CMemoryWriteFile::seek(long position, bool relative)
{
    long target = position;
    if (relative)
    {
        if (__builtin_add_overflow(Pos, position, &target))
            return false;
        if (target < 0)
            target = 0;
    }
    else if (target < 0)
        return false;
    return moveTo(target);
}

} // namespace io
} // namespace korin
