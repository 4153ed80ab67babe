#pragma once
// The one reader of SWF data: bit fields packed most significant bit first, byte-aligned
// little-endian numbers and strings, and tags whose bodies the stream can always leave at their
// declared end. Every read stays inside the innermost open tag (and inside the limit of the
// whole body): a read that would pass it yields 0 and sets the sticky overrun flag, as does a
// read that the input cannot deliver, so a hostile length never reads another tag's bytes.

#include <climits>
#include <cstdint>

#include "src/libs/reel/src/base/container.h"

namespace reel {

class zu_file;
class zu_string;

class stream
{
public:
    // The input stays the caller's. Positions are the input's own (for a compressed movie they
    // count inflated bytes after the 8-byte header).
    stream(zu_file* input, bool compressed);
    ~stream();

    bool is_compressed() const { return m_compressed; }

    // Bit fields, continuing from the current bit.
    std::uint32_t read_uint(int bits);
    std::int32_t read_sint(int bits);
    bool read_bool() { return read_uint(1) != 0; }
    // Drops the rest of the current byte.
    void align()
    {
        m_current_byte = 0;
        m_unused_bits = 0;
    }

    // Byte-aligned values, little-endian.
    std::uint8_t read_u8();
    std::int8_t read_s8() { return static_cast<std::int8_t>(read_u8()); }
    std::uint16_t read_u16();
    std::int16_t read_s16() { return static_cast<std::int16_t>(read_u16()); }
    std::uint32_t read_u32();
    std::int32_t read_s32() { return static_cast<std::int32_t>(read_u32()); }
    std::uint32_t read_vu32();
    float read_fixed();
    float read_float();
    float read_float16();
    double read_double();
    // Copies n bytes (aligned first); false, with the bytes zeroed and the overrun flag set, when
    // they do not all lie inside the current tag.
    bool read_bytes(void* out, int n);

    // A zero-terminated string; one length byte and that many bytes; exactly n bytes. A zero
    // byte inside a counted string ends the text, although every counted byte is consumed.
    void read_string(zu_string* out);
    void read_string_with_length(zu_string* out);
    void read_string_with_length(int n, zu_string* out);

    // Reads a tag header, opens the tag and returns its type (0 to 1023). The tag's end is
    // clamped to the enclosing tag's end (and the body's limit).
    int open_tag();
    // Closes the innermost tag and moves to its end.
    void close_tag();
    int get_tag_end_position() const;
    // Open tags, the innermost included.
    int get_tag_depth() const { return m_tag_stack.size(); }
    // Bytes of the innermost tag not read yet; 0 once the input has ended.
    int get_bytes_left() const;

    int get_position() const { return m_position; }
    void set_position(int position);

    // Nothing is read at or past this position (the end that the movie's header declares).
    void set_limit(int end) { m_limit = end; }
    // The most the input can hold (its end position): bytes left never count past it, whatever
    // the tags declare.
    void set_input_end(int end) { m_input_end = end; }
    int get_input_end() const { return m_input_end; }
    int get_limit() const { return m_limit; }

    // Sticky: a read went past its tag or the input ended.
    bool has_overrun() const { return m_overrun; }
    // Sticky: the input delivered fewer bytes than the stream asked for.
    bool input_ended() const { return m_input_ended; }

private:
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;

    // Reads n whole bytes without touching the bit position.
    bool fetch(void* out, int n);
    int current_limit() const;

    bool m_compressed;
    zu_file* m_input;
    std::uint8_t m_current_byte;
    std::uint8_t m_unused_bits;
    array<int> m_tag_stack;
    array<char> m_string_buffer;
    int m_position;
    int m_limit;
    int m_input_end = INT_MAX;
    bool m_overrun;
    bool m_input_ended;
};

} // namespace reel
