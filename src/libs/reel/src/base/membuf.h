#pragma once
// The player's growable byte buffer. Its storage grows in steps of 256 bytes; a read-only buffer
// is a view of somebody else's bytes and never grows or frees them.

namespace reel {

class zu_string;

class membuf
{
public:
    enum read_only_enum { READ_ONLY };

    membuf();
    membuf(const void* data, int size);
    membuf(read_only_enum, const void* data, int size);
    explicit membuf(const zu_string& text);
    membuf(const membuf& other);
    ~membuf();

    // Copies the other buffer's bytes into storage of this buffer's own.
    membuf& operator=(const membuf& other);
    bool operator==(const membuf& other) const;
    bool operator!=(const membuf& other) const { return !(*this == other); }

    // The growth step: n rounded up to a multiple of 256, and 256 for 0.
    static int capacity(int n);

    int size() const { return m_size; }
    int get_capacity() const { return m_capacity; }
    bool is_read_only() const { return m_read_only; }
    void* data() { return m_data; }
    const void* data() const { return m_data; }

    // Appends n bytes; false (nothing changed, a log line) when the buffer is read-only or the
    // memory cannot be had.
    bool append(const void* data, int n);
    // Sets the size, growing the storage first when it exceeds the capacity. The new bytes are
    // for the caller to fill. A read-only buffer only shrinks.
    bool resize(int new_size);
    // Makes the storage n bytes (n above the capacity).
    bool reserve(int n);
    // Fits the storage to the size.
    void shrink();

private:
    int m_size;
    int m_capacity;
    void* m_data;
    bool m_read_only;
};

} // namespace reel
