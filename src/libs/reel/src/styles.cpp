/*
 * Reads fill and line styles from shape tags and turns them into render handler calls. The array
 * readers append entries and let each one read itself. A gradient is baked into a bitmap by
 * create_gradient_bitmap, either while reading or on an apply that finds none, and
 * m_gradient_matrix is scaled to that bitmap's size, so the two must be changed together. Matrices
 * are inverted as they are read, which lets apply pass them on unchanged.
 */
#include "src/libs/reel/src/styles.h"

#include <cmath>

#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/image.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

namespace {

// The render handler's wrap modes.
const int s_wrap_repeat = 0;
const int s_wrap_clamp = 1;

bool is_gradient(int type) { return type == 0x10 || type == 0x12; }

// A FILLSTYLEARRAY or LINESTYLEARRAY count: one byte, 255 announcing a 16-bit count.
int read_style_count(stream* in, bool extended)
{
    // Without the extended form 255 is itself the count and no further bytes are taken.
    int count = in->read_u8();
    if (extended && count == 255)
        count = in->read_u16();
    return count;
}

} // namespace

matrix gradient_matrix_of(int type, const matrix& m)
{
    // The gradient square spans -16384..16384 twips; the linear bitmap is 256 pixels wide, the
    // radial one 64 x 64 around its centre.
    matrix g;
    // Linear: 16384 / 128 = 128, so with the offset of 128 the square's x range becomes 0 to 256.
    // Radial: 16384 / 512 = 32, so with the offset of 32 both axes become 0 to 64.
    const float scale = type == 0x10 ? 1.0f / 128.0f : 1.0f / 512.0f;
    g.m_[0][0] = scale;
    g.m_[1][1] = scale;
    g.m_[0][2] = type == 0x10 ? 128.0f : 32.0f;
    g.m_[1][2] = type == 0x10 ? 0.0f : 32.0f;
    matrix inverse;
    // m places the gradient square on the shape, so its inverse is needed to get from a point of
    // the shape back to the square.
    inverse.set_inverse(m);
    g.concatenate(inverse);
    return g;
}

fill_style::fill_style() : m_type(0) {}

// m_type gets a value first, then the assignment copies every member. The copies share one
// gradient bitmap and one bitmap character through their smart pointers.
fill_style::fill_style(const fill_style& other) : base_fill_style(), m_type(0) { operator=(other); }

fill_style& fill_style::operator=(const fill_style& other)
{
    if (this == &other)
        return *this;
    m_type = other.m_type;
    m_color = other.m_color;
    m_gradient_matrix = other.m_gradient_matrix;
    m_gradients = other.m_gradients;
    m_gradient_bitmap = other.m_gradient_bitmap;
    m_bitmap_character = other.m_bitmap_character;
    m_bitmap_matrix = other.m_bitmap_matrix;
    return *this;
}

fill_style::~fill_style() {}

// The type byte decides how many bytes follow, and the next style starts right after them. Each
// branch therefore has to consume its whole record, even when the result is not drawn. A type that
// matches no branch takes nothing beyond its own byte.
void fill_style::read(stream* in, int tag_type, movie_definition_sub* md)
{
    m_type = in->read_u8();
    if (m_type == 0x00)
    {
        m_color.read(in, tag_type);
        return;
    }
    if (is_gradient(m_type))
    {
        matrix m;
        m.read(in);
        m_gradient_matrix = gradient_matrix_of(m_type, m);
        // Only the low four bits are the count, so a gradient has at most 15 stops.
        const int count = in->read_u8() & 0x0F;
        m_gradients.resize(count);
        for (int i = 0; i < m_gradients.size(); ++i)
        {
            m_gradients[i].m_ratio = in->read_u8();
            m_gradients[i].m_color.read(in, tag_type);
        }
        // The first stop doubles as the style's plain colour.
        if (m_gradients.size() > 0)
            m_color = m_gradients[0].m_color;
        // A nonzero get_create_bitmaps() stores an empty bitmap instead of the baked one. Since
        // the pointer is then not null, apply uses that bitmap and does not bake another.
        if (md && md->get_create_bitmaps() != 0)
            m_gradient_bitmap = render::create_bitmap_info_empty();
        else
            m_gradient_bitmap = create_gradient_bitmap();
        if (md)
            md->add_bitmap_info(m_gradient_bitmap.get_ptr());
        return;
    }
    if (m_type == 0x13)
    {
        // Focal gradients are not drawn: the record is read past.
        matrix m;
        m.read(in);
        const int count = in->read_u8() & 0x0F;
        for (int i = 0; i < count; ++i)
        {
            in->read_u8();
            rgba c;
            c.read_rgba(in);
        }
        // The 16-bit value after the stops belongs to the focal record too; leaving it would shift
        // all later reads by two bytes.
        in->read_u16();
        return;
    }
    if (m_type >= 0x40 && m_type <= 0x43)
    {
        const int id = in->read_u16();
        // Without a movie there is no character to look up and apply draws nothing, but the matrix
        // below is still read to keep the stream in step.
        m_bitmap_character = md ? md->get_bitmap_character(id) : nullptr;
        matrix m;
        m.read(in);
        // The stored matrix maps bitmap pixels onto the shape; drawing needs the way back.
        m_bitmap_matrix.set_inverse(m);
    }
}

// Expects the stops in rising order of ratio: the first stop at or above the ratio is paired with
// the one before it. With stops at 64 and 192, a ratio of 96 gives t = 32 / 128 = 0.25. Ratios
// outside the stops take the nearest end's colour.
rgba fill_style::sample_gradient(int ratio) const
{
    const int count = m_gradients.size();
    if (count == 0)
        return m_color;
    if (ratio < m_gradients[0].m_ratio)
        return m_gradients[0].m_color;
    for (int i = 1; i < count; ++i)
    {
        const gradient_record& hi = m_gradients[i];
        if (ratio <= hi.m_ratio)
        {
            const gradient_record& lo = m_gradients[i - 1];
            // Two stops may share a ratio; t = 0 then avoids dividing by zero and picks the
            // earlier one.
            const float t =
                hi.m_ratio == lo.m_ratio ? 0.0f : float(ratio - lo.m_ratio) / float(hi.m_ratio - lo.m_ratio);
            rgba result;
            result.set_lerp(lo.m_color, hi.m_color, t);
            return result;
        }
    }
    return m_gradients[count - 1].m_color;
}

bitmap_info* fill_style::create_gradient_bitmap() const
{
    image_rgba* image = nullptr;
    if (m_type == 0x10)
    {
        // One row is enough for a linear gradient, and column i holds the colour of ratio i.
        image = create_rgba(256, 1);
        if (image)
            for (int i = 0; i < 256; ++i)
            {
                const rgba c = sample_gradient(i);
                image->set_pixel(i, 0, c.m_r, c.m_g, c.m_b, c.m_a);
            }
    }
    else if (m_type == 0x12)
    {
        image = create_rgba(64, 64);
        if (image)
        {
            // With 64 rows r is 31.5, which puts x and y in -1 to 1 from the centre.
            const float r = (image->m_height - 1) * 0.5f;
            for (int i = 0; i < image->m_height; ++i)
                for (int j = 0; j < image->m_width; ++j)
                {
                    const float x = (j - r) / r;
                    const float y = (i - r) / r;
                    // The distance from the centre becomes the ratio: pixel (31, 31) lies about
                    // 0.022 away and gives 5. A corner lies about 1.414 away and gives 361, hence
                    // the clamp to 255.
                    int ratio = static_cast<int>(std::floor(std::sqrt(x * x + y * y) * 255.5f));
                    if (ratio > 255)
                        ratio = 255;
                    const rgba c = sample_gradient(ratio);
                    image->set_pixel(j, i, c.m_r, c.m_g, c.m_b, c.m_a);
                }
        }
    }
    // Not a gradient (or no memory for the image): the placeholder stands in.
    if (!image)
        return render::create_bitmap_info_empty();
    bitmap_info* bitmap = render::create_bitmap_info_rgba(image);
    // The pixels were only needed to make the bitmap, and this method owns the image.
    delete_internal(image);
    return bitmap;
}

void fill_style::apply(int fill_side, float ratio) const
{
    (void)ratio;
    if (!s_render_handler)
        return;
    if (m_type == 0x00)
    {
        s_render_handler->fill_style_color(fill_side, m_color);
        return;
    }
    if (is_gradient(m_type))
    {
        // A const method can store the bitmap because the member is mutable. Later calls reuse it
        // until set_lerp drops it.
        if (!m_gradient_bitmap)
            m_gradient_bitmap = create_gradient_bitmap();
        if (m_gradient_bitmap)
            s_render_handler->fill_style_bitmap(fill_side, m_gradient_bitmap.get_ptr(), m_gradient_matrix,
                                                s_wrap_clamp);
        return;
    }
    // Styles with no bitmap character, focal gradients among them, send nothing to the handler.
    if (!m_bitmap_character)
        return;
    bitmap_info* bitmap = m_bitmap_character->get_bitmap_info();
    if (bitmap)
        s_render_handler->fill_style_bitmap(fill_side, bitmap, m_bitmap_matrix,
                                            m_type == 0x42 ? s_wrap_repeat : s_wrap_clamp);
}

// This style's own stop array must be sized beforehand, since the loop fills existing stops and
// adds none. The type and the bitmap character cannot be blended and come from a.
void fill_style::set_lerp(const fill_style& a, const fill_style& b, float t)
{
    m_type = a.m_type;
    m_color.set_lerp(a.m_color, b.m_color, t);
    m_gradient_matrix.set_lerp(a.m_gradient_matrix, b.m_gradient_matrix, t);
    for (int i = 0; i < m_gradients.size(); ++i)
    {
        // The morph reader sized every style alike; a shorter pair keeps its stop as it is.
        if (i >= a.m_gradients.size() || i >= b.m_gradients.size())
            break;
        const gradient_record& ga = a.m_gradients[i];
        const gradient_record& gb = b.m_gradients[i];
        // Adding 0.5 before the cut rounds to nearest: from 10 to 21 at t = 0.5 gives 15.5 + 0.5 =
        // 16.
        m_gradients[i].m_ratio = static_cast<std::uint8_t>(static_cast<int>(ga.m_ratio + t * (gb.m_ratio - ga.m_ratio) + 0.5f));
        m_gradients[i].m_color.set_lerp(ga.m_color, gb.m_color, t);
    }
    // The old bitmap shows the former stops, so it is dropped and the next apply bakes a new one.
    m_gradient_bitmap = nullptr;
    m_bitmap_character = a.m_bitmap_character;
    m_bitmap_matrix.set_lerp(a.m_bitmap_matrix, b.m_bitmap_matrix, t);
}

void line_style::read(stream* in, int tag_type, movie_definition_sub* md)
{
    m_width = in->read_u16();
    // Only tag 83 carries the longer record with caps, joins and an optional fill; the others have
    // just a width and a colour.
    if (tag_type != 83)
    {
        m_color.read(in, tag_type);
        return;
    }
    m_start_cap = static_cast<std::uint8_t>(in->read_uint(2));
    m_join = static_cast<std::uint8_t>(in->read_uint(2));
    m_has_fill = in->read_bool();
    m_no_hscale = in->read_bool();
    m_no_vscale = in->read_bool();
    m_pixel_hinting = in->read_bool();
    // These five bits are skipped. The flags add up to 16 bits, so the byte-aligned reads after
    // them lose nothing.
    in->read_uint(5);
    m_no_close = in->read_bool();
    m_end_cap = static_cast<std::uint8_t>(in->read_uint(2));
    // The miter limit is present only for join 2; reading it for another join would eat the colour
    // or fill that follows.
    if (m_join == 2)
        m_miter_limit = in->read_u16();
    if (m_has_fill)
        m_fill.read(in, 83, md);
    else
        m_color.read_rgba(in);
}

void line_style::apply(float ratio) const
{
    (void)ratio;
    if (!s_render_handler)
        return;
    s_render_handler->line_style_color(m_color);
    s_render_handler->line_style_width(static_cast<float>(m_width));
}

void read_fill_styles(array<fill_style>* styles, stream* in, int tag_type, movie_definition_sub* md)
{
    // Tag 2 has no extended count, so 255 there means 255 styles.
    const int count = read_style_count(in, tag_type > 2);
    const int first = styles->size();
    if (!styles->resize(first + count))
        return;
    // After an overrun the remaining entries keep their default values, but the array keeps its
    // full size.
    for (int i = first; i < styles->size() && !in->has_overrun(); ++i)
        (*styles)[i].read(in, tag_type, md);
}

void read_line_styles(array<line_style>* styles, stream* in, int tag_type, movie_definition_sub* md)
{
    const int count = read_style_count(in, true);
    const int first = styles->size();
    if (!styles->resize(first + count))
        return;
    for (int i = first; i < styles->size() && !in->has_overrun(); ++i)
        (*styles)[i].read(in, tag_type, md);
}

} // namespace reel
