/*
 * Keeps a run of bytes that is either an owned, growable block or a read-only view of the caller's
 * memory. Growth runs from append through resize to reserve, which alone enlarges the block. The
 * capacity is also the block size reported to the allocator, so it must change together with the
 * data pointer.
 */
#include "src/libs/reel/src/base/membuf.h"

#include <cstring>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

namespace {
// The largest multiple of 256 that fits an int, so rounding an accepted size up cannot overflow.
const long long s_largest = 0x7FFFFF00LL;
}

membuf::membuf() : m_size(0), m_capacity(0), m_data(nullptr), m_read_only(false) {}

membuf::membuf(const void* data, int size) : membuf() { append(data, size); }

// The bytes are not copied and must outlive the view. Capacity stays 0 because no block is owned.
membuf::membuf(read_only_enum, const void* data, int size)
    : m_size(data && size > 0 ? size : 0), m_capacity(0), m_data(const_cast<void*>(data)), m_read_only(true)
{
}

membuf::membuf(const zu_string& text) : membuf() { append(text.c_str(), text.length()); }

membuf::membuf(const membuf& other) : membuf() { append(other.m_data, other.m_size); }

membuf::~membuf()
{
    if (!m_read_only && m_capacity != 0)
        free_internal(m_data, static_cast<std::size_t>(m_capacity));
    m_data = nullptr;
}

membuf& membuf::operator=(const membuf& other)
{
    if (this == &other)
        return *this;
    // A read-only view stops being one: the caller's bytes are never written.
    if (m_read_only)
    {
        m_read_only = false;
        m_data = nullptr;
        m_capacity = 0;
        m_size = 0;
    }
    // A block that is already large enough is reused, and its capacity stays as it is.
    if (resize(other.m_size) && other.m_size > 0)
        std::memcpy(m_data, other.m_data, static_cast<std::size_t>(other.m_size));
    return *this;
}

bool membuf::operator==(const membuf& other) const
{
    return m_size == other.m_size
        && (m_size == 0 || std::memcmp(m_data, other.m_data, static_cast<std::size_t>(m_size)) == 0);
}

// Rounds up to a multiple of 256: 1 and 256 give 256, 257 gives 512. Zero or less also gives 256.
int membuf::capacity(int n)
{
    if (n <= 0)
        return 256;
    return static_cast<int>((static_cast<long long>(n) + 255) & ~255LL);
}

bool membuf::reserve(int n)
{
    if (m_read_only)
    {
        log_error("membuf: a read-only buffer does not grow\n");
        return false;
    }
    if (n <= m_capacity)
        return true;
    void* data = m_data ? realloc_internal(m_data, static_cast<std::size_t>(n), static_cast<std::size_t>(m_capacity))
                        : malloc_internal(static_cast<std::size_t>(n));
    // On failure the members keep their old values.
    if (!data)
    {
        log_error("membuf: no memory for %d bytes\n", n);
        return false;
    }
    m_data = data;
    m_capacity = n;
    return true;
}

bool membuf::resize(int new_size)
{
    if (new_size < 0)
        new_size = 0;
    // A view may shrink but not grow: one of 100 bytes set to 40 just changes its size, while 101
    // goes on to reserve, which refuses it.
    if (new_size > m_capacity && (m_read_only ? new_size > m_size : true))
    {
        if (new_size > s_largest)
        {
            log_error("membuf: %d bytes are too many\n", new_size);
            return false;
        }
        if (!reserve(capacity(new_size)))
            return false;
    }
    // Bytes added by growth are not initialised here.
    m_size = new_size;
    return true;
}

bool membuf::append(const void* data, int n)
{
    // Appending zero bytes succeeds even from null; a negative count, or null with a positive
    // count, fails.
    if (n <= 0 || !data)
        return n == 0;
    // Summed in 64 bits, since two int sizes can exceed an int.
    const long long new_size = static_cast<long long>(m_size) + n;
    if (new_size > s_largest)
    {
        log_error("membuf: %lld bytes are too many\n", new_size);
        return false;
    }
    const int old_size = m_size;
    // The bytes may lie in this buffer's own storage, which the growth moves.
    const char* source = static_cast<const char*>(data);
    const char* own = static_cast<const char*>(m_data);
    const bool inside = own && source >= own && source < own + m_size;
    const long long offset = inside ? source - own : 0;
    if (!resize(static_cast<int>(new_size)))
        return false;
    // Finds the source again by its offset: bytes that began at 10 in the old block begin at 10 in
    // the new one.
    if (inside)
        source = static_cast<const char*>(m_data) + offset;
    std::memmove(static_cast<char*>(m_data) + old_size, source, static_cast<std::size_t>(n));
    return true;
}

void membuf::shrink()
{
    if (m_read_only || m_capacity == m_size || !m_data)
        return;
    // An empty buffer gives its block back and returns to the state of a new one.
    if (m_size == 0)
    {
        free_internal(m_data, static_cast<std::size_t>(m_capacity));
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    void* data = realloc_internal(m_data, static_cast<std::size_t>(m_size), static_cast<std::size_t>(m_capacity));
    if (!data)
        return;
    m_data = data;
    m_capacity = m_size;
}

} // namespace reel
