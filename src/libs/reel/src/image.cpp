/*
 * Creates, compares, shrinks and writes out images whose pixels sit in one heap buffer, addressed
 * as row times pitch plus column. The create functions are the checked way in: they test the size
 * before any int arithmetic, construct the image, then test that the buffer was obtained. Each
 * image owns its buffer and frees it on destruction. Mip levels are made inside that same buffer,
 * which keeps its original allocation while width, height and pitch shrink.
 */
#include "src/libs/reel/src/image.h"

#include <cstring>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"

namespace reel {

namespace {

// Rounds each row up to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16, a width of
// 2 needs 6 and gets 8.
int rgb_pitch(int width) { return (width * 3 + 3) & ~3; }

// The buffer of height rows of pitch bytes, computed in 64 bits; null when it does not fit.
std::uint8_t* alloc_pixels(int height, int pitch)
{
    const long long size = static_cast<long long>(height) * pitch;
    if (height < 0 || pitch < 0 || size > 0x7FFFFFFF)
        return nullptr;
    // An empty image still gets one byte, so a null buffer means failure and not a size of zero.
    return static_cast<std::uint8_t*>(malloc_internal(size > 0 ? static_cast<std::size_t>(size) : 1));
}

// Must pass before an image is constructed, because the constructors compute their pitch in int.
// Rounding the pitch to 4 makes the test slightly strict for alpha images, whose real pitch is
// just the width.
bool size_fits(int width, int height, int bytes_per_pixel)
{
    if (width < 0 || height < 0)
        return false;
    const long long pitch = (static_cast<long long>(width) * bytes_per_pixel + 3) & ~3LL;
    return pitch * height <= 0x7FFFFFFF && pitch <= 0x7FFFFFFF;
}

} // namespace

// Takes ownership of the data, which must come from malloc_internal because the destructor gives
// it to free_internal.
image_base::image_base(std::uint8_t* data, int width, int height, int pitch, id_image kind)
    : m_type(kind), m_data(data), m_width(width), m_height(height), m_pitch(pitch)
{
}

image_base::~image_base()
{
    if (m_data)
        free_internal(m_data, 0);
}

// The buffer may be null after construction; create_rgb checks for that, while a direct caller has
// to do it itself.
image_rgb::image_rgb(int width, int height)
    : image_base(alloc_pixels(height, rgb_pitch(width)), width, height, rgb_pitch(width), RGB)
{
}

image_rgba::image_rgba(int width, int height)
    : image_base(alloc_pixels(height, width * 4), width, height, width * 4, RGBA)
{
}

void image_rgba::set_pixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    // The coordinates are not checked: x and y must lie inside the image and the buffer must
    // exist.
    std::uint8_t* p = m_data + y * m_pitch + x * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

image_alpha::image_alpha(int width, int height)
    : image_base(alloc_pixels(height, width), width, height, width, ALPHA)
{
}

void image_alpha::set_pixel(int x, int y, std::uint8_t a) { m_data[y * m_pitch + x] = a; }

// Mixes in both sizes before the pixels, so images with the same bytes but different shapes start
// from different values. It reads only the m_width bytes of each row, the same ones that
// operator== compares, so equal images always hash equally.
unsigned int image_alpha::compute_hash() const
{
    unsigned int h = 5381;
    // Unsigned arithmetic wraps on overflow, and the mask keeps just the low byte of the shifted
    // sizes. The first step with a zero byte gives 5381 * 33 = 177573.
    const auto take = [&h](unsigned int b) { h = (h * 33) ^ (b & 0xFF); };
    for (int shift = 24; shift >= 0; shift -= 8)
        take(static_cast<unsigned int>(m_width) >> shift);
    for (int shift = 24; shift >= 0; shift -= 8)
        take(static_cast<unsigned int>(m_height) >> shift);
    for (int y = 0; y < m_height; ++y)
    {
        const std::uint8_t* row = m_data + y * m_pitch;
        for (int x = m_width - 1; x >= 0; --x)
            take(row[x]);
    }
    return h;
}

bool image_alpha::operator==(const image_alpha& other) const
{
    if (m_width != other.m_width || m_height != other.m_height)
        return false;
    // Rows are compared one at a time because the two images may differ in pitch.
    for (int y = 0; y < m_height; ++y)
    {
        if (m_width > 0 && std::memcmp(m_data + y * m_pitch, other.m_data + y * other.m_pitch, m_width) != 0)
            return false;
    }
    return true;
}

namespace {
// Returns null when the size is refused or memory runs out, so an image that comes back always has
// a buffer.
template<class T>
T* create_image(int width, int height, int bytes_per_pixel)
{
    if (!size_fits(width, height, bytes_per_pixel))
        return nullptr;
    T* image = new (swf::MEMHINT_DEFAULT) T(width, height);
    if (image && !image->m_data)
    {
        // Only the pixel buffer failed here, so the image object itself has to be released.
        delete_internal(image);
        return nullptr;
    }
    return image;
}
} // namespace

image_rgb* create_rgb(int width, int height) { return create_image<image_rgb>(width, height, 3); }

image_rgba* create_rgba(int width, int height) { return create_image<image_rgba>(width, height, 4); }

image_alpha* create_alpha(int width, int height) { return create_image<image_alpha>(width, height, 1); }

std::uint8_t* scanline(image_base* image, int y) { return image->m_data + y * image->m_pitch; }

const std::uint8_t* scanline(const image_base* image, int y) { return image->m_data + y * image->m_pitch; }

namespace {
// Halves the image in place, averaging each 2 by 2 block per channel. The caller supplies the
// pitch of the new rows, which must match the width computed here.
void reduce(image_base* image, int channels, int new_pitch)
{
    const int w = image->m_width, h = image->m_height;
    // The floor of 1 keeps a side from reaching zero: 5 becomes 2, and 1 stays 1.
    const int nw = w / 2 > 0 ? w / 2 : 1;
    const int nh = h / 2 > 0 ? h / 2 : 1;
    if (w >= 2 && h >= 2 && (w & 1) == 0 && (h & 1) == 0)
    {
        // Every write lands at or before the bytes still to be read.
        for (int y = 0; y < nh; ++y)
        {
            const std::uint8_t* top = image->m_data + (2 * y) * image->m_pitch;
            const std::uint8_t* bottom = top + image->m_pitch;
            std::uint8_t* out = image->m_data + y * new_pitch;
            for (int x = 0; x < nw; ++x)
            {
                for (int c = 0; c < channels; ++c)
                {
                    // The indices a and b address the same channel in two neighbouring pixels. For
                    // x = 1 and c = 2 in RGB they are 8 and 11.
                    const int a = 2 * x * channels + c, b = a + channels;
                    // The sum is an int of at most 1020, so it cannot overflow, and the shift
                    // rounds down: 10, 20, 30 and 41 give 25.
                    out[x * channels + c] = static_cast<std::uint8_t>((top[a] + top[b] + bottom[a] + bottom[b]) >> 2);
                }
            }
        }
    }
    // These fields change only after the loop, which still needs the old pitch to find its source
    // rows.
    image->m_width = nw;
    image->m_height = nh;
    image->m_pitch = new_pitch;
}
} // namespace

void make_next_miplevel(image_rgb* image)
{
    // Repeats the width rule of reduce, since the new pitch depends on the halved width: going
    // from 4 to 2 pixels changes the pitch from 12 to 8.
    const int nw = image->m_width / 2 > 0 ? image->m_width / 2 : 1;
    reduce(image, 3, rgb_pitch(nw));
}

void make_next_miplevel(image_rgba* image)
{
    const int nw = image->m_width / 2 > 0 ? image->m_width / 2 : 1;
    reduce(image, 4, nw * 4);
}

void write_tga(zu_file* out, image_rgba* image)
{
    if (!out || !image)
        return;
    // An uncompressed true-colour header with 32 bits per pixel. Width and height are stored low
    // byte first, so 300 becomes 44, 1.
    const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     static_cast<std::uint8_t>(image->m_width & 0xFF),
                                     static_cast<std::uint8_t>((image->m_width >> 8) & 0xFF),
                                     static_cast<std::uint8_t>(image->m_height & 0xFF),
                                     static_cast<std::uint8_t>((image->m_height >> 8) & 0xFF),
                                     32, 0};
    for (std::uint8_t b : header)
        out->write_bytes(&b, 1);
    for (int y = 0; y < image->m_height; ++y)
    {
        const std::uint8_t* row = scanline(image, y);
        for (int i = 0; i < image->m_width * 4; ++i)
            out->write_bytes(&row[i], 1);
    }
}

namespace jpeg {
input* input::create(zu_file* in)
{
    (void)in;
    return nullptr;
}
input* input::create_swf_jpeg2_header_only(zu_file* in)
{
    (void)in;
    return nullptr;
}
output* output::create(zu_file* out, int width, int height, int quality)
{
    (void)out, (void)width, (void)height, (void)quality;
    return nullptr;
}
} // namespace jpeg

image_rgb* read_jpeg(zu_file* in)
{
    (void)jpeg::input::create(in);
    return nullptr;
}

image_rgb* read_jpeg(const char* path)
{
    zu_file* in = new (swf::MEMHINT_DEFAULT) zu_file(path, "rb");
    image_rgb* image = read_jpeg(in);
    // The file object belongs to this function and is needed only during the read.
    delete_internal(in);
    return image;
}

image_rgb* read_swf_jpeg2(zu_file* in)
{
    (void)jpeg::input::create_swf_jpeg2_header_only(in);
    return nullptr;
}

image_rgb* read_swf_jpeg2_with_tables(jpeg::input* tables)
{
    (void)tables;
    return nullptr;
}

image_rgba* read_swf_jpeg3(zu_file* in)
{
    (void)jpeg::input::create(in);
    return nullptr;
}

} // namespace reel
