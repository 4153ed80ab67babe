/*
 * Gives one file interface to stdio files, memory, host files and a buffered view of another file.
 * A zu_file holds an opaque handle and a table of functions; its constructors choose the table,
 * and the byte-level methods check for a null function and pass the handle on. The copying, string
 * and printf methods are built on those calls, so they work with any source. Closing clears the
 * table, after which reads and writes give 0, seeks give an error and the end is reported as
 * reached.
 */
#include "src/libs/reel/src/base/zu_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "src/libs/reel/src/base/host_file.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

namespace {

const int s_block = 4096;

// stdio files.
int std_read(void* buffer, int bytes, void* data)
{
    return bytes > 0 ? static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(bytes), static_cast<FILE*>(data))) : 0;
}
int std_write(const void* buffer, int bytes, void* data)
{
    return bytes > 0 ? static_cast<int>(std::fwrite(buffer, 1, static_cast<std::size_t>(bytes), static_cast<FILE*>(data))) : 0;
}
int std_seek(int position, void* data)
{
    return std::fseek(static_cast<FILE*>(data), position, SEEK_SET) == 0 ? 0 : ZU_FILE_SEEK_ERROR;
}
int std_seek_to_end(void* data) { return std::fseek(static_cast<FILE*>(data), 0, SEEK_END) == 0 ? 0 : ZU_FILE_SEEK_ERROR; }
int std_tell(const void* data) { return static_cast<int>(std::ftell(static_cast<FILE*>(const_cast<void*>(data)))); }
// True only after a read has run into the end, so loops that test it must also cope with a read
// that returns 0.
bool std_get_eof(void* data) { return std::feof(static_cast<FILE*>(data)) != 0; }
int std_close(void* data) { return std::fclose(static_cast<FILE*>(data)) == 0 ? 0 : ZU_FILE_CLOSE_ERROR; }

// Memory files.
struct memory_file
{
    membuf m_buffer;
    int m_position = 0;
    bool m_read_only = false;
};

int mem_read(void* buffer, int bytes, void* data)
{
    memory_file* file = static_cast<memory_file*>(data);
    if (bytes <= 0)
        return 0;
    const int count = std::min(bytes, file->m_buffer.size() - file->m_position);
    if (count <= 0)
        return 0;
    std::memcpy(buffer, static_cast<const char*>(file->m_buffer.data()) + file->m_position, static_cast<std::size_t>(count));
    file->m_position += count;
    return count;
}

int mem_write(const void* buffer, int bytes, void* data)
{
    memory_file* file = static_cast<memory_file*>(data);
    if (bytes <= 0)
        return 0;
    // Computed in 64 bits, so that a position near the int limit cannot wrap. With size 12 and
    // position 10, writing 5 bytes gives end 15 and the buffer grows to 15. If it cannot grow,
    // nothing is written and the position stays.
    const long long end = static_cast<long long>(file->m_position) + bytes;
    if (end > file->m_buffer.size())
    {
        if (file->m_read_only || end > 0x7FFFFFFFLL || !file->m_buffer.resize(static_cast<int>(end)))
            return 0;
    }
    std::memcpy(static_cast<char*>(file->m_buffer.data()) + file->m_position, buffer, static_cast<std::size_t>(bytes));
    file->m_position += bytes;
    return bytes;
}

int mem_seek(int position, void* data)
{
    memory_file* file = static_cast<memory_file*>(data);
    // A target out of range still moves the position, to the nearer end, and reports an error: 150
    // in a file of 100 bytes leaves it at 100.
    if (position < 0)
    {
        file->m_position = 0;
        return ZU_FILE_SEEK_ERROR;
    }
    if (position > file->m_buffer.size())
    {
        file->m_position = file->m_buffer.size();
        return ZU_FILE_SEEK_ERROR;
    }
    file->m_position = position;
    return 0;
}

int mem_seek_to_end(void* data)
{
    memory_file* file = static_cast<memory_file*>(data);
    file->m_position = file->m_buffer.size();
    return 0;
}

int mem_tell(const void* data) { return static_cast<const memory_file*>(data)->m_position; }

bool mem_get_eof(void* data)
{
    const memory_file* file = static_cast<const memory_file*>(data);
    // True as soon as the position reaches the size, without a failed read first; an empty file is
    // at its end from the start.
    return file->m_position >= file->m_buffer.size();
}

int mem_close(void* data)
{
    // Runs the buffer's destructor as well; the record must have come from the player's operator
    // new.
    delete_internal(static_cast<memory_file*>(data));
    return 0;
}

// Buffered files: a read-only view of the source through 4096 bytes.
struct buffered_file
{
    zu_file* m_source;
    unsigned char m_buffer[s_block];
    int m_start;
    int m_remaining;
    int m_consumed;
};

int buf_read(void* buffer, int bytes, void* data)
{
    buffered_file* file = static_cast<buffered_file*>(data);
    if (bytes < 1)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int delivered = 0;
    while (delivered < bytes)
    {
        if (file->m_remaining <= 0)
        {
            // Taken before the read, which moves the source on to the end of the loaded bytes.
            file->m_start = file->m_source->get_position();
            file->m_remaining = std::max(0, file->m_source->read_bytes(file->m_buffer, s_block));
            file->m_consumed = 0;
            // Only a read that brings nothing ends the loop; a short one is handed out and
            // followed by another. Reading 5000 bytes from a long source takes 4096 from the first
            // load and 904 from the second, leaving 3192.
            if (file->m_remaining == 0)
                break;
        }
        const int count = std::min(file->m_remaining, bytes - delivered);
        std::memcpy(out + delivered, file->m_buffer + file->m_consumed, static_cast<std::size_t>(count));
        file->m_remaining -= count;
        file->m_consumed += count;
        delivered += count;
    }
    return delivered;
}

int buf_write(const void*, int, void*) { return 0; }

int buf_seek(int position, void* data)
{
    buffered_file* file = static_cast<buffered_file*>(data);
    const long long loaded_end = static_cast<long long>(file->m_start) + file->m_consumed + file->m_remaining;
    // A target inside the loaded bytes only shifts the two counts. With start 4096 and 4096 bytes
    // loaded, seeking to 4200 sets m_consumed to 104 and m_remaining to 3992. The first test rules
    // out an empty buffer, which has nothing to reuse.
    if ((file->m_remaining != 0 || file->m_consumed != 0) && position >= file->m_start && position <= loaded_end)
    {
        const int loaded = file->m_consumed + file->m_remaining;
        file->m_consumed = position - file->m_start;
        file->m_remaining = loaded - file->m_consumed;
        return 0;
    }
    const int result = file->m_source->set_position(position);
    // Asked from the source rather than copied from the argument, since a refused seek may leave
    // the source elsewhere. The loaded bytes no longer match and are dropped.
    file->m_start = file->m_source->get_position();
    file->m_remaining = 0;
    file->m_consumed = 0;
    return result;
}

int buf_seek_to_end(void* data)
{
    buffered_file* file = static_cast<buffered_file*>(data);
    file->m_source->go_to_end();
    file->m_start = file->m_source->get_position();
    file->m_remaining = 0;
    file->m_consumed = 0;
    return 0;
}

int buf_tell(const void* data)
{
    const buffered_file* file = static_cast<const buffered_file*>(data);
    // The source itself already stands at the end of the loaded bytes, so its position would be
    // too far ahead.
    return file->m_start + file->m_consumed;
}

bool buf_get_eof(void* data)
{
    buffered_file* file = static_cast<buffered_file*>(data);
    // The source may reach its end while loaded bytes still wait here, so both must be used up.
    return file->m_remaining <= 0 && file->m_source->get_eof();
}

int buf_close(void* data)
{
    // Frees the record only; the source stays open and belongs to the caller.
    delete_internal(static_cast<buffered_file*>(data));
    return 0;
}

} // namespace

// The handle is passed unchanged to each function. A null close function leaves the handle open
// when the file is closed.
zu_file::zu_file(void* data, read_func read, write_func write, seek_func seek, seek_to_end_func seek_to_end,
                 tell_func tell, get_eof_func get_eof, close_func close)
    : m_data(data), m_open(nullptr), m_read(read), m_write(write), m_seek(seek), m_seek_to_end(seek_to_end),
      m_tell(tell), m_get_eof(get_eof), m_close(close), m_error(ZU_FILE_NO_ERROR)
{
}

zu_file::zu_file(const char* path, const char* mode)
    : m_data(nullptr), m_open(fs_open_func), m_read(nullptr), m_write(nullptr), m_seek(nullptr),
      m_seek_to_end(nullptr), m_tell(nullptr), m_get_eof(nullptr), m_close(nullptr), m_error(ZU_FILE_OPEN_ERROR)
{
    // The error code starts as an open error and is cleared only once a handle exists. After a
    // failed open the function table stays null, so the other methods can still be called.
    void* handle = m_open(path, mode);
    if (!handle)
        return;
    m_data = handle;
    m_read = fs_read_func;
    m_write = fs_write_func;
    m_seek = fs_seek_func;
    m_seek_to_end = fs_seek_to_end_func;
    m_tell = fs_tell_func;
    m_get_eof = fs_get_eof_func;
    m_close = fs_close_func;
    m_error = ZU_FILE_NO_ERROR;
}

zu_file::zu_file(FILE* file, bool auto_close)
    : zu_file(file, std_read, std_write, std_seek, std_seek_to_end, std_tell, std_get_eof,
              auto_close ? std_close : nullptr)
{
    if (!file)
    {
        // The delegated constructor has already filled the table; clearing it keeps the functions,
        // close included, from being called with a null handle.
        forget();
        m_error = ZU_FILE_OPEN_ERROR;
    }
}

zu_file::zu_file(memory_buffer_enum)
    : zu_file(new (swf::MEMHINT_DEFAULT) memory_file, mem_read, mem_write, mem_seek, mem_seek_to_end, mem_tell,
              mem_get_eof, mem_close)
{
    if (!m_data)
    {
        forget();
        m_error = ZU_FILE_OPEN_ERROR;
    }
}

zu_file::zu_file(memory_buffer_enum, int size, const void* data) : zu_file(memory_buffer)
{
    memory_file* file = static_cast<memory_file*>(m_data);
    if (!file)
        return;
    // The empty buffer is replaced in place, because assigning to it would copy the bytes into
    // storage of its own. The new one is a view, so the caller's bytes must outlive the file.
    file->m_buffer.~membuf();
    new (&file->m_buffer) membuf(membuf::READ_ONLY, data, size);
    file->m_read_only = true;
}

zu_file::~zu_file() { close(); }

void zu_file::forget()
{
    m_data = nullptr;
    m_read = nullptr;
    m_write = nullptr;
    m_seek = nullptr;
    m_seek_to_end = nullptr;
    m_tell = nullptr;
    m_get_eof = nullptr;
    m_close = nullptr;
}

int zu_file::close()
{
    int result = 0;
    if (m_close)
        result = m_close(m_data);
    // Clearing the table makes a second close do nothing and return 0, so the destructor may
    // follow an explicit close.
    forget();
    return result;
}

int zu_file::read_bytes(void* buffer, int bytes) { return m_read && buffer && bytes > 0 ? m_read(buffer, bytes, m_data) : 0; }

int zu_file::write_bytes(const void* buffer, int bytes)
{
    return m_write && buffer && bytes > 0 ? m_write(buffer, bytes, m_data) : 0;
}

int zu_file::set_position(int position) { return m_seek ? m_seek(position, m_data) : ZU_FILE_SEEK_ERROR; }

int zu_file::go_to_end() { return m_seek_to_end ? m_seek_to_end(m_data) : ZU_FILE_SEEK_ERROR; }

int zu_file::get_position() const { return m_tell ? m_tell(m_data) : 0; }

bool zu_file::get_eof() { return m_get_eof ? m_get_eof(m_data) : true; }

// Fills the buffer from its first byte without changing its size, so the caller resizes it
// beforehand. A negative n stands for the whole size.
int zu_file::read_fully(membuf* buffer, int n)
{
    if (!buffer)
        return 0;
    if (n < 0)
        n = buffer->size();
    // The bytes go into the buffer's own room, never past it.
    n = std::min(n, buffer->size());
    if (n <= 0 || get_eof())
        return 0;
    char* out = static_cast<char*>(buffer->data());
    int total = 0;
    while (total < n)
    {
        // One call may deliver less than asked, so reading goes on until n bytes are there, the
        // end is reached or a read brings nothing.
        const int count = read_bytes(out + total, n - total);
        if (count < 1)
            break;
        total += count;
        if (m_error != ZU_FILE_NO_ERROR || get_eof())
            break;
    }
    return total;
}

int zu_file::copy_to(membuf* buffer)
{
    if (!buffer)
        return 0;
    int total = 0;
    while (!get_eof() && m_error == ZU_FILE_NO_ERROR)
    {
        const int old_size = buffer->size();
        // Appends behind what the buffer already holds, making room for a full block and trimming
        // it afterwards. A 5000-byte source read into an empty buffer grows it to 4096, then 8192,
        // and the short second read of 904 cuts it to 5000.
        if (!buffer->resize(old_size + s_block))
            break;
        const int count = std::max(0, read_bytes(static_cast<char*>(buffer->data()) + old_size, s_block));
        total += count;
        if (count < s_block)
        {
            buffer->resize(old_size + count);
            // A file that delivers nothing without reporting its end would never stop.
            if (count == 0)
                break;
        }
    }
    return total;
}

void zu_file::copy_from(zu_file* source)
{
    if (!source)
        return;
    unsigned char byte;
    while (!source->get_eof() && source->m_error == ZU_FILE_NO_ERROR)
    {
        // A stdio source reports its end only after a failed read, so this test is what stops the
        // loop there.
        if (source->read_bytes(&byte, 1) != 1)
            break;
        write_bytes(&byte, 1);
    }
}

int zu_file::copy_bytes(zu_file* source, int n)
{
    if (!source)
        return 0;
    char block[s_block];
    int copied = 0;
    while (copied < n)
    {
        const int wanted = std::min(n - copied, s_block);
        const int read = source->read_bytes(block, wanted);
        const int written = read > 0 ? write_bytes(block, read) : 0;
        copied += written;
        // A short read or write ends the copy with the count written so far. Copying 10000 bytes
        // takes blocks of 4096, 4096 and 1808.
        if (written < wanted)
            return copied;
    }
    return n;
}

int zu_file::write_string(const char* text)
{
    if (!text)
        return 0;
    int written = 0;
    for (const char* p = text;; ++p)
    {
        // Written before the test for zero, so the terminator goes out too and is counted: "abc"
        // gives 4. read_string with a zero delimiter reads it back.
        written += write_bytes(p, 1);
        if (*p == 0)
            break;
    }
    return written;
}

// Returns the length without the delimiter, which is consumed but not stored, or -1 when the input
// ends or max bytes pass without one. The buffer is terminated in each of these cases.
int zu_file::read_string(char* buffer, int max, char delimiter)
{
    if (!buffer || max < 1)
        return -1;
    for (int i = 0; i < max; ++i)
    {
        char c;
        if (read_bytes(&c, 1) != 1)
        {
            buffer[i] = 0;
            return -1;
        }
        if (c == delimiter)
        {
            buffer[i] = 0;
            return i;
        }
        buffer[i] = c;
    }
    // The last byte read gives way to the terminator: with max 4, the input "abcdef" leaves "abc"
    // and the next read starts at "e".
    buffer[max - 1] = 0;
    return -1;
}

int zu_file::printf(const char* format, ...)
{
    char buffer[1000];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        return 0;
    // vsnprintf returns the length the full text would have, so it is capped at the 999 bytes the
    // buffer really holds; longer text is cut.
    return write_bytes(buffer, std::min(length, static_cast<int>(sizeof(buffer)) - 1));
}

zu_file* get_buffered_file(zu_file* source)
{
    if (!source)
        return nullptr;
    buffered_file* record = new (swf::MEMHINT_DEFAULT) buffered_file;
    if (!record)
        return nullptr;
    // Only the pointer is kept: the source must outlive the buffered file, and using it directly
    // in between would move it away from the loaded bytes.
    record->m_source = source;
    record->m_start = 0;
    record->m_remaining = 0;
    record->m_consumed = 0;
    zu_file* file = new (swf::MEMHINT_DEFAULT)
        zu_file(record, buf_read, buf_write, buf_seek, buf_seek_to_end, buf_tell, buf_get_eof, buf_close);
    if (!file)
        delete_internal(record);
    return file;
}

} // namespace reel
