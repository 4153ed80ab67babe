#pragma once
// Bounded little-endian writing and reading of match messages. A writer that runs out of room
// marks itself overflowed and writes nothing more; a reader that runs out of bytes marks itself
// short and reads zeros.

#include <cstdint>
#include <cstring>

#include "engine/core/vector3d.h"
#include "engine/io/LittleEndian.h"

namespace wire
{

using korin::io::le::getU16;
using korin::io::le::getU32;
using korin::io::le::putU16;
using korin::io::le::putU32;

// The slot byte of an object: 0xFF for none.
inline std::uint8_t slotByte(int slot) { return slot >= 0 && slot < 255 ? static_cast<std::uint8_t>(slot) : 0xFF; }

// Damage × 10, truncated toward zero and held within the 16-bit range.
inline std::int16_t damageToWire(float damage)
{
    const float scaled = damage * 10.f;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 32767.f)
        return 32767;
    if (scaled <= -32768.f)
        return -32768;
    return static_cast<std::int16_t>(scaled);
}

struct Writer
{
    Writer(std::uint8_t* out, int capacity) : data(out), room(capacity) {}

    void bytes(const void* source, int count)
    {
        if (overflow || count < 0 || size + count > room)
        {
            overflow = true;
            return;
        }
        if (count > 0)
            std::memcpy(data + size, source, static_cast<std::size_t>(count));
        size += count;
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void i16(int v)
    {
        std::uint8_t b[2];
        putU16(b, static_cast<std::uint16_t>(v));
        bytes(b, 2);
    }
    void i32(int v)
    {
        std::uint8_t b[4];
        putU32(b, static_cast<std::uint32_t>(v));
        bytes(b, 4);
    }
    void f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        i32(static_cast<int>(bits));
    }
    void vec3(const korin::core::vector3d<float>& v)
    {
        f32(v.X);
        f32(v.Y);
        f32(v.Z);
    }

    std::uint8_t* data;
    int room;
    int size = 0;
    bool overflow = false;
};

struct Reader
{
    Reader(const std::uint8_t* in, std::uint32_t length) : data(in), end(length) {}

    std::uint32_t left() const { return pos < end ? end - pos : 0; }
    bool has(std::uint32_t count) const { return !shortRead && left() >= count; }
    // Copies count bytes, or marks the reader short and fills zeros.
    void bytes(void* out, std::uint32_t count)
    {
        if (!has(count))
        {
            shortRead = true;
            std::memset(out, 0, count);
            return;
        }
        std::memcpy(out, data + pos, count);
        pos += count;
    }
    const std::uint8_t* skip(std::uint32_t count)
    {
        if (!has(count))
        {
            shortRead = true;
            return nullptr;
        }
        const std::uint8_t* p = data + pos;
        pos += count;
        return p;
    }
    std::uint8_t u8()
    {
        std::uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    std::int16_t i16()
    {
        std::uint8_t b[2];
        bytes(b, 2);
        return static_cast<std::int16_t>(getU16(b));
    }
    std::int32_t i32()
    {
        std::uint8_t b[4];
        bytes(b, 4);
        return static_cast<std::int32_t>(getU32(b));
    }
    float f32()
    {
        const std::uint32_t bits = static_cast<std::uint32_t>(i32());
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    korin::core::vector3d<float> vec3()
    {
        const float x = f32();
        const float y = f32();
        const float z = f32();
        return korin::core::vector3d<float>(x, y, z);
    }

    const std::uint8_t* data;
    std::uint32_t end;
    std::uint32_t pos = 0;
    bool shortRead = false;
};

} // namespace wire
