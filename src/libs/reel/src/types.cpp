/*
 * Does the arithmetic for positions, bounds, 2x3 affine transforms and colour transforms, and
 * decodes them from a bit stream. The rectangle, matrix and colour-transform readers align the
 * stream first and then take packed fields whose bit width is stored just ahead of them, while the
 * rgba readers take whole bytes. Concatenation folds an inner transform into an outer one, and
 * transform then applies the combined result to a point or a colour. Units are not tracked, so
 * callers must know whether a value is in twips or in pixels.
 */
#include "src/libs/reel/src/types.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

// Both objects get their identity values from the default member initialisers. Neither is const,
// so a write to one changes it for every user.
matrix matrix::identity;
cxform cxform::identity;

float finite_or_zero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// A NaN value comes out as max, because fmin returns its other operand when one is NaN. Infinities
// land on the nearer bound.
float fclamp(float value, float min, float max)
{
    return std::fmax(min, std::fmin(value, max));
}

// Converts in place and returns the same object for chaining. A second call divides again: 400
// becomes 20, then 1.
point& point::twips_to_pixels()
{
    m_x /= 20.0f;
    m_y /= 20.0f;
    return *this;
}

point& point::pixels_to_twips()
{
    m_x *= 20.0f;
    m_y *= 20.0f;
    return *this;
}

float point::get_length() const { return std::sqrt(m_x * m_x + m_y * m_y); }

bool point::bitwise_equal(const point& other) const { return std::memcmp(this, &other, sizeof(point)) == 0; }

void rect::read(stream* in)
{
    in->align();
    // One 5-bit width, 0 to 31, serves all four fields. The order is both x bounds, then both y
    // bounds, and must match the stream.
    const int bits = static_cast<int>(in->read_uint(5));
    m_x_min = static_cast<float>(in->read_sint(bits));
    m_x_max = static_cast<float>(in->read_sint(bits));
    m_y_min = static_cast<float>(in->read_sint(bits));
    m_y_max = static_cast<float>(in->read_sint(bits));
}

void rect::twips_to_pixels()
{
    m_x_min /= 20.0f;
    m_x_max /= 20.0f;
    m_y_min /= 20.0f;
    m_y_max /= 20.0f;
}

void rect::pixels_to_twips()
{
    m_x_min *= 20.0f;
    m_x_max *= 20.0f;
    m_y_min *= 20.0f;
    m_y_max *= 20.0f;
}

// t is not clamped, so values outside 0..1 extrapolate.
void rect::set_lerp(const rect& a, const rect& b, float t)
{
    m_x_min = a.m_x_min + t * (b.m_x_min - a.m_x_min);
    m_x_max = a.m_x_max + t * (b.m_x_max - a.m_x_max);
    m_y_min = a.m_y_min + t * (b.m_y_min - a.m_y_min);
    m_y_max = a.m_y_max + t * (b.m_y_max - a.m_y_max);
}

void rect::enclose_transformed_rect(const matrix& m, const rect& r)
{
    // All four corners are computed before any member is written, so r may be this same rectangle.
    // Four are needed because rotation can move any corner to an extreme: x 0..10, y 0..20 turned
    // by 90 degrees gives x -20..0, y 0..10.
    const point corners[4] = {m.transform(point(r.m_x_min, r.m_y_min)), m.transform(point(r.m_x_max, r.m_y_min)),
                              m.transform(point(r.m_x_max, r.m_y_max)), m.transform(point(r.m_x_min, r.m_y_max))};
    m_x_min = m_x_max = corners[0].m_x;
    m_y_min = m_y_max = corners[0].m_y;
    for (int i = 1; i < 4; ++i)
    {
        m_x_min = std::fmin(m_x_min, corners[i].m_x);
        m_x_max = std::fmax(m_x_max, corners[i].m_x);
        m_y_min = std::fmin(m_y_min, corners[i].m_y);
        m_y_max = std::fmax(m_y_max, corners[i].m_y);
    }
}

void rect::print() const
{
    log_msg("xmin = %g, ymin = %g, xmax = %g, ymax = %g\n", m_x_min / 20.0, m_y_min / 20.0, m_x_max / 20.0,
            m_y_max / 20.0);
}

void matrix::set_identity() { *this = matrix(); }

void matrix::read(stream* in)
{
    in->align();
    // The scale and shear groups are optional, each behind its own flag bit. Starting from
    // identity gives an absent group its neutral values and clears whatever the object held
    // before.
    set_identity();
    if (in->read_bool())
    {
        const int bits = static_cast<int>(in->read_uint(5));
        // Scales and shears are 16.16 fixed point: a raw 98304 becomes 1.5.
        m_[0][0] = finite_or_zero(static_cast<float>(in->read_sint(bits)) / 65536.0f);
        m_[1][1] = finite_or_zero(static_cast<float>(in->read_sint(bits)) / 65536.0f);
    }
    if (in->read_bool())
    {
        const int bits = static_cast<int>(in->read_uint(5));
        // The y shear comes before the x shear in the stream, so these two reads cannot be
        // swapped.
        m_[1][0] = finite_or_zero(static_cast<float>(in->read_sint(bits)) / 65536.0f);
        m_[0][1] = finite_or_zero(static_cast<float>(in->read_sint(bits)) / 65536.0f);
    }
    const int bits = static_cast<int>(in->read_uint(5));
    // The translation has no flag bit. A width of 0 means none is stored, and the zeros from
    // identity stay. Its values are whole twips, hence no division.
    if (bits > 0)
    {
        m_[0][2] = static_cast<float>(in->read_sint(bits));
        m_[1][2] = static_cast<float>(in->read_sint(bits));
    }
}

void matrix::set_lerp(const matrix& a, const matrix& b, float t)
{
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            m_[r][c] = finite_or_zero(a.m_[r][c] + t * (b.m_[r][c] - a.m_[r][c]));
}

// The signed factor by which areas grow. Zero means the matrix collapses the plane and has no
// inverse, and a negative value means it mirrors.
float matrix::get_determinant() const { return m_[0][0] * m_[1][1] - m_[0][1] * m_[1][0]; }

void matrix::set_inverse(const matrix& m)
{
    const float d = m.get_determinant();
    // A collapsed matrix cannot be inverted, so only its translation is undone.
    if (d == 0.0f)
    {
        set_identity();
        m_[0][2] = finite_or_zero(-m.m_[0][2]);
        m_[1][2] = finite_or_zero(-m.m_[1][2]);
        return;
    }
    const float i = 1.0f / d;
    m_[0][0] = finite_or_zero(m.m_[1][1] * i);
    m_[1][1] = finite_or_zero(m.m_[0][0] * i);
    m_[0][1] = finite_or_zero(-m.m_[0][1] * i);
    m_[1][0] = finite_or_zero(-m.m_[1][0] * i);
    // The translation uses the inverted scale and shear just stored above, so it must come last.
    // With both scales 2 and an x translation of 100, d is 4, the new scale is 2 * 0.25 = 0.5 and
    // the new translation is -50.
    m_[0][2] = finite_or_zero(-(m_[0][0] * m.m_[0][2] + m_[0][1] * m.m_[1][2]));
    m_[1][2] = finite_or_zero(-(m_[1][0] * m.m_[0][2] + m_[1][1] * m.m_[1][2]));
}

bool matrix::does_flip() const { return get_determinant() < 0.0f; }

float matrix::get_rotation() const
{
    if (does_flip())
        return std::atan2(m_[1][0], -m_[0][0]);
    return std::atan2(m_[1][0], m_[0][0]);
}

float matrix::get_x_scale() const
{
    // The length of what the unit x vector becomes, the inverse of set_scale_rotation, so that a
    // rotated matrix reports its own x scale rather than a mix of both.
    const float scale = std::sqrt(m_[0][0] * m_[0][0] + m_[1][0] * m_[1][0]);
    return does_flip() ? -scale : scale;
}

// Never negative, since a flip shows only in the sign of the x scale. Scales 2 and -3 at angle 0
// have determinant -6 and are reported as -2 and 3.
float matrix::get_y_scale() const { return std::sqrt(m_[0][1] * m_[0][1] + m_[1][1] * m_[1][1]); }

void matrix::transform_by_inverse(point* out, const point& in) const
{
    // The inverse is worked out anew on each call, so for many points it is cheaper to call
    // set_inverse once and reuse the result. out may point to in, which is fully read before the
    // assignment.
    matrix inverse;
    inverse.set_inverse(*this);
    *out = inverse.transform(in);
}

// Replaces the four scale and shear cells and leaves the translation alone. The angle is in
// radians.
void matrix::set_scale_rotation(float x_scale, float y_scale, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m_[0][0] = finite_or_zero(x_scale * c);
    m_[0][1] = finite_or_zero(-y_scale * s);
    m_[1][0] = finite_or_zero(x_scale * s);
    m_[1][1] = finite_or_zero(y_scale * c);
}

void matrix::concatenate_translation(float tx, float ty)
{
    // The offset is applied before the existing transform, so it passes through the scale and
    // shear: with an x scale of 2 and no shear, a tx of 10 moves the result by 20.
    m_[0][2] = finite_or_zero(m_[0][2] + m_[0][0] * tx + m_[0][1] * ty);
    m_[1][2] = finite_or_zero(m_[1][2] + m_[1][0] * tx + m_[1][1] * ty);
}

void matrix::concatenate(const matrix& m)
{
    // The copy keeps the old cells available while they are overwritten. m is not copied and is
    // read throughout, so it must be a different object.
    const matrix a = *this;
    m_[0][0] = finite_or_zero(a.m_[0][0] * m.m_[0][0] + a.m_[0][1] * m.m_[1][0]);
    m_[1][0] = finite_or_zero(a.m_[1][0] * m.m_[0][0] + a.m_[1][1] * m.m_[1][0]);
    m_[0][1] = finite_or_zero(a.m_[0][0] * m.m_[0][1] + a.m_[0][1] * m.m_[1][1]);
    m_[1][1] = finite_or_zero(a.m_[1][0] * m.m_[0][1] + a.m_[1][1] * m.m_[1][1]);
    m_[0][2] = finite_or_zero(a.m_[0][0] * m.m_[0][2] + a.m_[0][1] * m.m_[1][2] + a.m_[0][2]);
    m_[1][2] = finite_or_zero(a.m_[1][0] * m.m_[0][2] + a.m_[1][1] * m.m_[1][2] + a.m_[1][2]);
}

point matrix::transform(const point& p) const
{
    return point(m_[0][0] * p.m_x + m_[0][1] * p.m_y + m_[0][2], m_[1][0] * p.m_x + m_[1][1] * p.m_y + m_[1][2]);
}

void matrix::print() const
{
    log_msg("| %4.4f %4.4f %4.4f |\n", m_[0][0], m_[0][1], m_[0][2] / 20.0);
    log_msg("| %4.4f %4.4f %4.4f |\n", m_[1][0], m_[1][1], m_[1][2] / 20.0);
}

void cxform::set_identity() { *this = cxform(); }

namespace {
// With 3 channels the alpha row keeps its identity values, multiplier 1 and offset 0.
void read_cxform(stream* in, cxform& cx, int channels)
{
    in->align();
    cx.set_identity();
    // The add flag precedes the multiply flag, yet the multipliers precede the offsets in the
    // data. One 4-bit width serves both groups.
    const bool has_add = in->read_bool();
    const bool has_mult = in->read_bool();
    const int bits = static_cast<int>(in->read_uint(4));
    if (has_mult)
        for (int c = 0; c < channels; ++c)
            cx.m_[c][0] = finite_or_zero(static_cast<float>(in->read_sint(bits)) / 256.0f);
    if (has_add)
        for (int c = 0; c < channels; ++c)
            cx.m_[c][1] = finite_or_zero(static_cast<float>(in->read_sint(bits)));
}
} // namespace

void cxform::read_rgb(stream* in) { read_cxform(in, *this, 3); }

void cxform::read_rgba(stream* in) { read_cxform(in, *this, 4); }

void cxform::concatenate(const cxform& c)
{
    for (int i = 0; i < 4; ++i)
    {
        // The offset must be updated first, because it needs the old multiplier. Outer 0.5 and +10
        // with inner 2 and +20 gives an offset of 10 + 0.5 * 20 = 20, then a multiplier of 1.
        m_[i][1] = finite_or_zero(m_[i][1] + m_[i][0] * c.m_[i][1]);
        m_[i][0] = finite_or_zero(m_[i][0] * c.m_[i][0]);
    }
}

rgba cxform::transform(rgba color) const
{
    // These point into the by-value parameter, so the caller's colour is unchanged.
    std::uint8_t* channels[4] = {&color.m_r, &color.m_g, &color.m_b, &color.m_a};
    for (int i = 0; i < 4; ++i)
    {
        // Clamping keeps the cast to a byte in range. The cast truncates: 255 * 0.5 = 127.5 is
        // stored as 127.
        const float value = fclamp(static_cast<float>(*channels[i]) * m_[i][0] + m_[i][1], 0.0f, 255.0f);
        // NaN falls through fclamp as the lower bound.
        *channels[i] = static_cast<std::uint8_t>(std::isnan(value) ? 0.0f : value);
    }
    return color;
}

void cxform::clamp()
{
    for (int i = 0; i < 4; ++i)
    {
        m_[i][0] = finite_or_zero(fclamp(m_[i][0], 0.0f, 1.0f));
        m_[i][1] = finite_or_zero(fclamp(m_[i][1], -255.0f, 255.0f));
    }
}

void cxform::print() const
{
    log_msg("    *         +\n");
    for (int i = 0; i < 4; ++i)
        log_msg("| %4.4f %4.4f|\n", m_[i][0], m_[i][1]);
}

void rgba::read_rgb(stream* in)
{
    m_r = in->read_u8();
    m_g = in->read_u8();
    m_b = in->read_u8();
    m_a = 255;
}

void rgba::read_rgba(stream* in)
{
    read_rgb(in);
    m_a = in->read_u8();
}

void rgba::read(stream* in, int tag_type)
{
    if (tag_type <= 22)
        read_rgb(in);
    else
        read_rgba(in);
}

void rgba::set_lerp(const rgba& a, const rgba& b, float t)
{
    auto lerp = [t](std::uint8_t from, std::uint8_t to) {
        // Adding 0.5 before truncating rounds to nearest: 10 to 20 at t = 0.25 gives 13. t must
        // stay within 0..1, or the byte can wrap: 200 to 250 at t = 2 reaches 300 and is stored as
        // 44.
        return static_cast<std::uint8_t>(static_cast<int>(from + t * (to - from) + 0.5f));
    };
    m_r = lerp(a.m_r, b.m_r);
    m_g = lerp(a.m_g, b.m_g);
    m_b = lerp(a.m_b, b.m_b);
    m_a = lerp(a.m_a, b.m_a);
}

void rgba::print() const { log_msg("rgba: %d %d %d %d\n", m_r, m_g, m_b, m_a); }

} // namespace reel
