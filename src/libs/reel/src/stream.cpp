/*
 * Turns a byte input into SWF values while keeping a stack of tag ends. Bit reads take one byte at
 * a time through fetch and keep the bits not used yet in m_current_byte; byte-aligned reads drop
 * those bits first and then go through fetch too. fetch is the one place that checks the limit and
 * takes bytes from the input, so m_position counts whole bytes. open_tag and close_tag must be
 * paired, since the top of the stack decides how far fetch may go.
 */
#include "src/libs/reel/src/stream.h"

#include <climits>
#include <cstring>

#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

// A null input counts as already ended, so fetch fails before it touches m_input.
stream::stream(zu_file* input, bool compressed)
    : m_compressed(compressed),
      m_input(input),
      m_current_byte(0),
      m_unused_bits(0),
      m_position(input ? input->get_position() : 0),
      m_limit(INT_MAX),
      m_overrun(false),
      m_input_ended(input == nullptr)
{
    m_string_buffer.reserve(256);
}

stream::~stream() {}

// The top of the stack is enough because open_tag clamps a new end to the limit in force when the
// tag opens.
int stream::current_limit() const
{
    return m_tag_stack.size() > 0 ? m_tag_stack[m_tag_stack.size() - 1] : m_limit;
}

bool stream::fetch(void* out, int n)
{
    if (n <= 0)
        return true;
    // The sum is taken in 64 bits so that a large n cannot wrap round the check. A refused read
    // consumes nothing and leaves the position where it was.
    if (static_cast<std::int64_t>(m_position) + n > current_limit() || m_input_ended)
    {
        std::memset(out, 0, static_cast<std::size_t>(n));
        m_overrun = true;
        return false;
    }
    const int got = m_input->read_bytes(out, n);
    if (got < n)
    {
        // A short read zeroes the whole output, delivered bytes included, yet the position still
        // moves by what the input gave.
        const int kept = got > 0 ? got : 0;
        std::memset(static_cast<char*>(out), 0, static_cast<std::size_t>(n));
        m_position += kept;
        m_input_ended = true;
        m_overrun = true;
        return false;
    }
    m_position += n;
    return true;
}

std::uint32_t stream::read_uint(int bits)
{
    if (bits <= 0)
        return 0;
    if (bits > 32)
        bits = 32;
    std::uint32_t value = 0;
    int needed = bits;
    while (needed > 0)
    {
        if (m_unused_bits == 0)
        {
            // A failed fetch leaves a zero byte here, so the loop still ends and the missing bits
            // read as 0.
            fetch(&m_current_byte, 1);
            m_unused_bits = 8;
        }
        if (m_unused_bits <= needed)
        {
            needed -= m_unused_bits;
            value |= static_cast<std::uint32_t>(m_current_byte) << needed;
            m_current_byte = 0;
            m_unused_bits = 0;
        }
        else
        {
            // The field ends inside this byte: its upper bits are taken and the rest kept. With a
            // fresh 0xB4 and 5 bits needed, 3 bits stay unused, the value is 0xB4 >> 3 = 22 and
            // the kept byte is 4.
            m_unused_bits = static_cast<std::uint8_t>(m_unused_bits - needed);
            value |= static_cast<std::uint32_t>(m_current_byte) >> m_unused_bits;
            m_current_byte &= static_cast<std::uint8_t>((1u << m_unused_bits) - 1);
            needed = 0;
        }
    }
    return value;
}

std::int32_t stream::read_sint(int bits)
{
    std::uint32_t value = read_uint(bits);
    // Extends the sign bit: a 5-bit field holding 22 has bit 4 set and becomes 22 - 32 = -10. A
    // width of 32 is left out because it needs no extension and a shift by 32 is undefined.
    if (bits > 0 && bits < 32 && (value & (1u << (bits - 1))))
        value |= ~0u << bits;
    return static_cast<std::int32_t>(value);
}

bool stream::read_bytes(void* out, int n)
{
    align();
    return fetch(out, n);
}

std::uint8_t stream::read_u8()
{
    std::uint8_t byte = 0;
    read_bytes(&byte, 1);
    return byte;
}

std::uint16_t stream::read_u16()
{
    // No initial value is needed, since fetch zeroes the bytes when it fails.
    std::uint8_t b[2];
    read_bytes(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t stream::read_u32()
{
    std::uint8_t b[4];
    read_bytes(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Seven bits per byte, lowest group first, the top bit announcing another byte. Each test looks at
// that bit after its shift: 0x85 0x02 gives 5 | (2 << 7) = 261, and 0x4000, the second byte's 0x80
// moved up by 7, is clear. A fifth byte ends the number whatever its top bit says.
std::uint32_t stream::read_vu32()
{
    std::uint32_t value = read_u8();
    if (!(value & 0x80))
        return value;
    value = (value & 0x7F) | (static_cast<std::uint32_t>(read_u8()) << 7);
    if (!(value & 0x4000))
        return value;
    value = (value & 0x3FFF) | (static_cast<std::uint32_t>(read_u8()) << 14);
    if (!(value & 0x200000))
        return value;
    value = (value & 0x1FFFFF) | (static_cast<std::uint32_t>(read_u8()) << 21);
    if (!(value & 0x10000000))
        return value;
    return (value & 0x0FFFFFFF) | (static_cast<std::uint32_t>(read_u8()) << 28);
}

float stream::read_fixed()
{
    // Signed 16.16 fixed point: 0x00018000 is 98304, which gives 1.5.
    return static_cast<float>(static_cast<std::int32_t>(read_u32())) * (1.0f / 65536.0f);
}

float stream::read_float()
{
    const std::uint32_t bits = read_u32();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float stream::read_float16()
{
    const std::uint32_t h = read_u16();
    const std::uint32_t e = (h >> 10) & 31;
    const std::uint32_t m = h & 0x3FF;
    // The exponent is moved up by 111 to suit a 32-bit float, so 0x4000 (exponent 16) becomes
    // exponent 127, which is 1.0. An exponent of 0 stays 0, which keeps zero a zero.
    const std::uint32_t bits = ((h & 0x8000) << 16) | ((e != 0 ? e + 111 : 0) << 23) | (m << 13);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double stream::read_double()
{
    std::uint8_t b[8];
    read_bytes(b, 8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void stream::read_string(zu_string* out)
{
    m_string_buffer.resize(0);
    for (;;)
    {
        // Past the tag's end read_u8 yields 0, so an unterminated string ends there.
        const char c = static_cast<char>(read_u8());
        if (c == 0)
            break;
        m_string_buffer.push_back(c);
    }
    m_string_buffer.push_back(0);
    *out = m_string_buffer.data();
}

void stream::read_string_with_length(zu_string* out)
{
    read_string_with_length(read_u8(), out);
}

void stream::read_string_with_length(int n, zu_string* out)
{
    m_string_buffer.resize(0);
    // A count past the tag reads what is there and stops: the rest would only be zeros.
    const int available = get_bytes_left();
    if (n > available)
    {
        n = available;
        m_overrun = true;
    }
    if (n > 0 && m_string_buffer.resize(n))
        read_bytes(m_string_buffer.data(), n);
    else
        m_string_buffer.resize(0);
    m_string_buffer.push_back(0);
    *out = m_string_buffer.data();
}

int stream::open_tag()
{
    align();
    const std::uint16_t header = read_u16();
    // The low 6 bits hold the length, 63 announcing a 32-bit length: 0x0243 is type 9 with 3
    // bytes. 64-bit arithmetic keeps a huge length from wrapping before it is clamped.
    std::int64_t length = header & 0x3F;
    if (length == 0x3F)
        length = read_u32();
    const std::int64_t limit = current_limit();
    std::int64_t end = static_cast<std::int64_t>(m_position) + length;
    if (end > limit)
        end = limit;
    // The limit may already lie behind the position; the tag is then empty, so that closing it
    // does not move backwards.
    if (end < m_position)
        end = m_position;
    m_tag_stack.push_back(static_cast<int>(end));
    return header >> 6;
}

void stream::close_tag()
{
    if (m_tag_stack.size() == 0)
        return;
    const int end = m_tag_stack.back();
    m_tag_stack.pop_back();
    set_position(end);
}

int stream::get_tag_end_position() const { return current_limit(); }

int stream::get_bytes_left() const
{
    // Nothing more can come from an input that has ended, whatever the tag declares.
    if (m_input_ended)
        return 0;
    // Bits still unused in m_current_byte are not counted, because the position is already past
    // their byte.
    const int end = current_limit() < m_input_end ? current_limit() : m_input_end;
    const std::int64_t left = static_cast<std::int64_t>(end) - m_position;
    return left > 0 ? static_cast<int>(left) : 0;
}

void stream::set_position(int position)
{
    align();
    if (position == m_position)
        return;
    m_input->set_position(position);
    m_position = m_input->get_position();
    // A body that ends early cannot reach the position: nothing more can come from it.
    if (m_position != position)
        m_input_ended = true;
}

} // namespace reel
