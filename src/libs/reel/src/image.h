#pragma once
// Pixel buffers built in memory before the render handler turns them into textures: RGB, RGBA
// and alpha images with rows from the top down, an in-place mip-level reducer, a hash and
// comparison of alpha images, a TGA writer, and the JPEG entry points, which answer no image
// because the player carries no JPEG codec.

#include <cstdint>

namespace reel {

class zu_file;

struct image_base
{
    enum id_image
    {
        RGB = 1,
        RGBA = 2,
        ALPHA = 3
    };

    // Takes the buffer over; it goes back to the allocator with the image.
    image_base(std::uint8_t* data, int width, int height, int pitch, id_image kind);
    virtual ~image_base();

    id_image m_type;
    std::uint8_t* m_data;
    int m_width;
    int m_height;
    int m_pitch;

private:
    image_base(const image_base&) = delete;
    image_base& operator=(const image_base&) = delete;
};

// Red, green, blue; rows padded to a multiple of 4 bytes.
struct image_rgb : public image_base
{
    image_rgb(int width, int height);
};

// Red, green, blue, alpha.
struct image_rgba : public image_base
{
    image_rgba(int width, int height);
    void set_pixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
};

struct image_alpha : public image_base
{
    image_alpha(int width, int height);
    void set_pixel(int x, int y, std::uint8_t a);
    // Width and height (most significant byte first), then each row's bytes from the last.
    unsigned int compute_hash() const;
    // Equal sizes and pixels; the pitches may differ.
    bool operator==(const image_alpha& other) const;
};

// Null for a size that is negative or whose buffer would not fit in an int, or without memory.
// The buffer is not cleared. The caller destroys the image with delete_internal.
image_rgb* create_rgb(int width, int height);
image_rgba* create_rgba(int width, int height);
image_alpha* create_alpha(int width, int height);

std::uint8_t* scanline(image_base* image, int y);
const std::uint8_t* scanline(const image_base* image, int y);

// Halves the image in place (each side at least 1); the pixels are 2 x 2 means only when both
// sides are even and at least 2, else they stay as they were.
void make_next_miplevel(image_rgb* image);
void make_next_miplevel(image_rgba* image);

// An 18-byte uncompressed 32-bit TGA header, then the rows in the image's order.
void write_tga(zu_file* out, image_rgba* image);

namespace jpeg {
// A JPEG decoder; none exists, so every constructor answers null.
class input
{
public:
    virtual ~input() {}
    static input* create(zu_file* in);
    static input* create_swf_jpeg2_header_only(zu_file* in);
};
class output
{
public:
    virtual ~output() {}
    static output* create(zu_file* out, int width, int height, int quality);
};
} // namespace jpeg

image_rgb* read_jpeg(zu_file* in);
image_rgb* read_jpeg(const char* path);
image_rgb* read_swf_jpeg2(zu_file* in);
image_rgb* read_swf_jpeg2_with_tables(jpeg::input* tables);
image_rgba* read_swf_jpeg3(zu_file* in);

} // namespace reel
