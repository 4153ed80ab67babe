#include <cstdint>
#include <cstring>

#include <zlib.h>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/image.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/tag_loaders.h"

namespace reel {

namespace {

texture_loader_callback s_texture_loader_callback = nullptr;

// An image of a format that carries no pixels we can read costs only its declared size, which
// the tag's bytes do not bound: past this many pixels (what the render handler takes at most)
// it is refused.
constexpr long long kMaxUnfilledPixels = 1LL << 26;

// zlib expands at most about 1032 times; a size that the tag's remaining bytes cannot produce is
// refused before anything is allocated for it.
bool unpacked_size_possible(long long size, int bytes_left)
{
    return size >= 0 && size <= 0x7FFFFFFF && size <= static_cast<long long>(bytes_left) * 1032 + 1024;
}

void define_bitmap(movie_definition_sub* m, int id, bitmap_info* bi)
{
    // Held while it is handed over: a definition that drops it (a repeat past its bound) frees it.
    smart_ptr<bitmap_character> ch = new (swf::MEMHINT_DEFAULT) bitmap_character(m->get_player(), bi);
    if (ch)
        m->add_bitmap_character(id, ch.get_ptr());
    else if (bi && bi->get_ref_count() == 0)
        delete_internal(bi);
}

// Per pixel of a colour-mapped image: the table entry, or zeros for an index beyond the table.
void copy_entry(std::uint8_t* out, const std::uint8_t* table, int entries, int entry_size, int index)
{
    if (index < entries)
        std::memcpy(out, table + index * entry_size, static_cast<std::size_t>(entry_size));
    else
        std::memset(out, 0, static_cast<std::size_t>(entry_size));
}

// Fills the image from the tag's zlib data; false when the data cannot be held.
// The layout of a lossless bitmap's unpacked data: the colour table's entries and their size
// (format 3), the bytes of a row and the whole; false for an unknown format.
struct lossless_layout
{
    int entries = 0;
    int entry_size = 0;
    int row = 0;
    long long size = 0;
};

bool get_lossless_layout(bool with_alpha, int format, int width, int height, int table_size, lossless_layout* out)
{
    lossless_layout& l = *out;
    if (format == 3)
    {
        l.entries = table_size + 1;
        l.entry_size = with_alpha ? 4 : 3;
        l.row = (width + 3) & ~3;
        l.size = static_cast<long long>(l.entries) * l.entry_size + static_cast<long long>(height) * l.row;
    }
    else if (format == 4)
    {
        l.row = (width * 2 + 3) & ~3;
        l.size = static_cast<long long>(height) * l.row;
    }
    else if (format == 5)
    {
        l.row = width * 4;
        l.size = static_cast<long long>(height) * l.row;
    }
    else
        return false;
    return true;
}

// Unpacks the tag's data into the image, whose pixels are cleared; the layout was checked.
bool decode_lossless(stream* in, int tag_type, int format, int width, int height, const lossless_layout& layout,
                     image_base* image)
{
    const bool with_alpha = tag_type == 36;
    const int out_bpp = with_alpha ? 4 : 3;
    const long long size = layout.size;
    const int entries = layout.entries, entry_size = layout.entry_size, row = layout.row;

    if (format == 5 && with_alpha)
    {
        inflate_wrapper(in, image->m_data, static_cast<int>(size));
        for (int y = 0; y < height; ++y)
        {
            std::uint8_t* p = scanline(image, y);
            for (int x = 0; x < width; ++x, p += 4)
            {
                const int a = p[0];
                if (a == 0)
                {
                    p[0] = p[1] = p[2] = p[3] = 0;
                    continue;
                }
                // Undo the premultiplication; alpha moves to the fourth byte.
                const std::uint8_t r = static_cast<std::uint8_t>(p[1] * 255 / a);
                const std::uint8_t g = static_cast<std::uint8_t>(p[2] * 255 / a);
                const std::uint8_t b = static_cast<std::uint8_t>(p[3] * 255 / a);
                p[0] = r;
                p[1] = g;
                p[2] = b;
                p[3] = static_cast<std::uint8_t>(a);
            }
        }
        return true;
    }

    std::uint8_t* data = static_cast<std::uint8_t*>(malloc_internal(static_cast<std::size_t>(size > 0 ? size : 1)));
    if (!data)
        return false;
    std::memset(data, 0, static_cast<std::size_t>(size > 0 ? size : 1));
    inflate_wrapper(in, data, static_cast<int>(size));
    const std::uint8_t* table = data;
    const std::uint8_t* pixels = format == 3 ? data + entries * entry_size : data;
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* src = pixels + static_cast<long long>(y) * row;
        std::uint8_t* out = scanline(image, y);
        for (int x = 0; x < width; ++x, out += out_bpp)
        {
            if (format == 3)
                copy_entry(out, table, entries, entry_size, src[x]);
            else if (format == 4)
            {
                const int p = src[2 * x] | (src[2 * x + 1] << 8);
                out[0] = static_cast<std::uint8_t>((p >> 8) & 0xF8);
                out[1] = static_cast<std::uint8_t>((p >> 5) << 2);
                out[2] = static_cast<std::uint8_t>(p << 3);
                if (with_alpha)
                    out[3] = 255;
            }
            else
            {
                out[0] = src[4 * x + 1];
                out[1] = src[4 * x + 2];
                out[2] = src[4 * x + 3];
            }
        }
    }
    free_internal(data, 0);
    return true;
}

} // namespace

void inflate_wrapper(stream* in, void* buffer, int size)
{
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(size > 0 ? size : 0);
    int err = inflateInit(&z);
    if (err != Z_OK)
    {
        log_error("error: inflate_wrapper() inflateInit() returned %d\n", err);
        return;
    }
    for (;;)
    {
        if (in->get_bytes_left() <= 0)
        {
            log_error("error: inflate_wrapper() ran out of data\n");
            break;
        }
        Bytef byte = in->read_u8();
        z.next_in = &byte;
        z.avail_in = 1;
        err = inflate(&z, Z_SYNC_FLUSH);
        if (err == Z_STREAM_END)
            break;
        if (err != Z_OK)
        {
            log_error("error: inflate_wrapper() inflate() returned %d\n", err);
            break;
        }
    }
    err = inflateEnd(&z);
    if (err != Z_OK)
        log_error("error: inflate_wrapper() inflateEnd() return %d\n", err);
}

void define_bits_lossless_2_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    const int id = in->read_u16();
    const int format = in->read_u8();
    const int width = in->read_u16();
    const int height = in->read_u16();
    int table_size = 0;
    if (format == 3)
        table_size = in->read_u8();

    bitmap_info* bi = nullptr;
    lossless_layout layout;
    bool known = false;
    bool fits = false;
    if (m->get_create_bitmaps() == 0 && in->get_bytes_left() > 0)
    {
        known = get_lossless_layout(tag_type == 36, format, width, height, table_size, &layout);
        if (known)
        {
            // Checked before the image is made: its pixels must be able to come from the tag's bytes.
            fits = unpacked_size_possible(layout.size, in->get_bytes_left());
        }
        else
        {
            // A format we cannot decode still keeps the size it declares; its pixels stay clear.
            log_error("error: unknown lossless bitmap format %d\n", format);
            fits = static_cast<long long>(width) * height <= kMaxUnfilledPixels;
        }
        if (!fits)
            log_error("error: lossless bitmap %d of %dx%d can't be held\n", id, width, height);
    }
    if (!fits)
        bi = render::create_bitmap_info_empty();
    else
    {
        image_base* image = tag_type == 36 ? static_cast<image_base*>(create_rgba(width, height))
                                           : static_cast<image_base*>(create_rgb(width, height));
        // Cleared first: whatever the data does not reach (or an unknown format) stays black and,
        // with alpha, transparent rather than showing old memory.
        if (image)
            std::memset(image->m_data, 0, static_cast<std::size_t>(image->m_pitch) * static_cast<std::size_t>(height));
        if (!image || (known && !decode_lossless(in, tag_type, format, width, height, layout, image)))
        {
            log_error("error: lossless bitmap %d of %dx%d can't be held\n", id, width, height);
            bi = render::create_bitmap_info_empty();
        }
        else if (tag_type == 36)
            bi = render::create_bitmap_info_rgba(static_cast<image_rgba*>(image));
        else
            bi = render::create_bitmap_info_rgb(static_cast<image_rgb*>(image));
        delete_internal(image);
    }
    define_bitmap(m, id, bi);
}

void define_native_image_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    const int id = in->read_u16();
    const int width = in->read_u16();
    const int height = in->read_u16();
    const int compressed = in->read_u8();
    const std::uint32_t size = in->read_u32();
    const int left = in->get_bytes_left();
    const bool fits = compressed ? unpacked_size_possible(size, left) : size <= static_cast<std::uint32_t>(left);
    membuf* data = fits ? new (swf::MEMHINT_DEFAULT) membuf() : nullptr;
    if (!data || !data->resize(static_cast<int>(size)))
    {
        log_error("error: native image %d declares %u bytes, more than its tag holds\n", id,
                  static_cast<unsigned>(size));
        delete_internal(data);
        define_bitmap(m, id, render::create_bitmap_info_empty());
        return;
    }
    if (size > 0)
        std::memset(data->data(), 0, size);
    if (compressed)
        inflate_wrapper(in, data->data(), static_cast<int>(size));
    else
        in->read_bytes(data->data(), static_cast<int>(size));
    // The buffer goes with the bitmap: the factory takes it over.
    bitmap_info* bi = render::create_bitmap_info_native(width, height, data);
    define_bitmap(m, id, bi);
}

namespace {
void define_jpeg(stream* in, movie_definition_sub* m, const char* message)
{
    const int id = in->read_u16();
    if (m->get_create_bitmaps() == 0)
        log_error("%s", message);
    define_bitmap(m, id, render::create_bitmap_info_empty());
}
} // namespace

void define_bits_jpeg_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    define_jpeg(in, m, "reel is not linked to jpeglib -- can't load jpeg image data!\n");
}

void define_bits_jpeg2_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    define_jpeg(in, m, "reel is not linked to jpeglib -- can't load jpeg image data!\n");
}

void define_bits_jpeg3_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    const int id = in->read_u16();
    (void)in->read_u32();
    if (m->get_create_bitmaps() == 0)
        log_error("reel is not linked to jpeglib/zlib -- can't load jpeg/zipped image data!\n");
    define_bitmap(m, id, render::create_bitmap_info_empty());
}

void jpeg_tables_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    // Without a decoder the tables are left unread; the tag loop skips them.
    (void)in, (void)tag_type, (void)m;
}

void register_texture_loader_callback(texture_loader_callback callback) { s_texture_loader_callback = callback; }

texture_loader_callback get_texture_loader_callback() { return s_texture_loader_callback; }

void substitute_bitmap_character(const zu_string& name, bitmap_character_def* bitmap, movie_definition_sub* m)
{
    (void)m;
    if (!s_texture_loader_callback || !bitmap)
        return;
    bitmap_info* bi = bitmap->get_bitmap_info();
    if (!bi)
        return;
    const int width = bi->get_width();
    const int height = bi->get_height();
    if (korin::video::ITexture* texture = s_texture_loader_callback(name.c_str(), width, height))
        bi->set_texture(texture);
}

} // namespace reel
