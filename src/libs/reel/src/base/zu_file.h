#pragma once
// The player's byte stream: a record of plain callbacks over an opaque handle, so that one type
// serves the host's files, stdio files, memory files, a read buffer in front of another file and
// the inflater of compressed movies.

#include <cstdio>

namespace reel {

class membuf;

// Result and error codes.
enum zu_file_error
{
    ZU_FILE_NO_ERROR = 0,
    ZU_FILE_OPEN_ERROR = 1,
    ZU_FILE_SEEK_ERROR = 4,
    ZU_FILE_CLOSE_ERROR = 5,
};

class zu_file
{
public:
    typedef int (*read_func)(void* buffer, int bytes, void* data);
    typedef int (*write_func)(const void* buffer, int bytes, void* data);
    typedef int (*seek_func)(int position, void* data);
    typedef int (*seek_to_end_func)(void* data);
    typedef int (*tell_func)(const void* data);
    typedef bool (*get_eof_func)(void* data);
    typedef int (*close_func)(void* data);
    typedef void* (*open_func)(const char* path, const char* mode);

    enum memory_buffer_enum { memory_buffer };

    zu_file(void* data, read_func read, write_func write, seek_func seek, seek_to_end_func seek_to_end,
            tell_func tell, get_eof_func get_eof, close_func close);
    // Through the host's file functions; a path that does not open leaves the file in error 1
    // without callbacks.
    zu_file(const char* path, const char* mode);
    // A stdio file; it is closed with the zu_file only when auto_close is set.
    zu_file(FILE* file, bool auto_close);
    // An empty writable memory file.
    explicit zu_file(memory_buffer_enum);
    // A read-only memory file over the caller's bytes, which must outlive it.
    zu_file(memory_buffer_enum, int size, const void* data);
    ~zu_file();

    // Calls the close callback when there is one and forgets the callbacks; the result code.
    int close();

    // The callbacks, checked: a closed file reads, writes and moves nothing.
    int read_bytes(void* buffer, int bytes);
    int write_bytes(const void* buffer, int bytes);
    int set_position(int position);
    int go_to_end();
    int get_position() const;
    bool get_eof();
    int get_error() const { return m_error; }
    bool is_open() const { return m_read != nullptr || m_write != nullptr; }

    // Reads n bytes (-1: the buffer's size) into the buffer's bytes from their beginning; the
    // caller sizes the buffer first. Returns the bytes read.
    int read_fully(membuf* buffer, int n = -1);
    // Appends the rest of the file to the buffer; returns the bytes appended.
    int copy_to(membuf* buffer);
    void copy_from(zu_file* source);
    int copy_bytes(zu_file* source, int n);
    int write_string(const char* text);
    // Reads up to the delimiter (replaced by a zero) and returns the bytes before it; -1 when
    // max bytes came without it (the last place then holds a zero) or the file ended first
    // (the text read so far is terminated).
    int read_string(char* buffer, int max, char delimiter);
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The owners may call these directly.
    void* m_data;
    open_func m_open;
    read_func m_read;
    write_func m_write;
    seek_func m_seek;
    seek_to_end_func m_seek_to_end;
    tell_func m_tell;
    get_eof_func m_get_eof;
    close_func m_close;
    int m_error;

private:
    zu_file(const zu_file&) = delete;
    zu_file& operator=(const zu_file&) = delete;
    void forget();
};

// A read buffer of 4096 bytes in front of the source, which stays the caller's. Destroy the
// result with delete_internal.
zu_file* get_buffered_file(zu_file* source);

} // namespace reel
