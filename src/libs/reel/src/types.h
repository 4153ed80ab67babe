#pragma once
// The player's value types for positions, bounds, transforms and colours, all in twips
// (1/20 pixel) as movies store them. Every matrix and colour-transform component that is read or
// computed and comes out NaN or infinite is stored as 0, so that no bad number spreads through
// the world transforms of a display tree.

#include <cstdint>

namespace reel {

class stream;

struct point
{
    float m_x = 0.0f;
    float m_y = 0.0f;

    point() = default;
    point(float x, float y) : m_x(x), m_y(y) {}

    point& twips_to_pixels();
    point& pixels_to_twips();
    float get_length() const;
    // The eight bytes are identical (0 and -0 differ; a NaN equals its own bits).
    bool bitwise_equal(const point& other) const;
};

struct matrix;

struct rect
{
    float m_x_min = 0.0f;
    float m_x_max = 0.0f;
    float m_y_min = 0.0f;
    float m_y_max = 0.0f;

    rect() = default;
    rect(float x_min, float x_max, float y_min, float y_max)
        : m_x_min(x_min), m_x_max(x_max), m_y_min(y_min), m_y_max(y_max)
    {
    }

    void read(stream* in);
    void twips_to_pixels();
    void pixels_to_twips();
    void set_lerp(const rect& a, const rect& b, float t);
    // The bounding box of r's four corners put through m.
    void enclose_transformed_rect(const matrix& m, const rect& r);
    void print() const;
};

struct matrix
{
    // Row by row: x scale, x shear, x translation; y shear, y scale, y translation.
    float m_[2][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

    static matrix identity;

    void set_identity();
    void read(stream* in);
    void set_lerp(const matrix& a, const matrix& b, float t);
    // m must be another object than this one.
    void set_inverse(const matrix& m);
    bool does_flip() const;
    float get_determinant() const;
    float get_rotation() const;
    // The scales that set_scale_rotation was given: the lengths of the images of the unit x and
    // y vectors, the x scale negated when the matrix flips.
    float get_x_scale() const;
    float get_y_scale() const;
    void transform_by_inverse(point* out, const point& in) const;
    void set_scale_rotation(float x_scale, float y_scale, float angle);
    void concatenate_translation(float tx, float ty);
    // this = this x m.
    void concatenate(const matrix& m);
    point transform(const point& p) const;
    void print() const;
};

struct cxform
{
    // Per channel red, green, blue, alpha: multiplier then offset (colour units, 0..255 scale).
    float m_[4][2] = {{1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}};

    static cxform identity;

    void set_identity();
    void read_rgb(stream* in);
    void read_rgba(stream* in);
    // This is the outer transform, c the inner one.
    void concatenate(const cxform& c);
    struct rgba transform(struct rgba color) const;
    void clamp();
    void print() const;
};

struct rgba
{
    std::uint8_t m_r = 255;
    std::uint8_t m_g = 255;
    std::uint8_t m_b = 255;
    std::uint8_t m_a = 255;

    rgba() = default;
    rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) : m_r(r), m_g(g), m_b(b), m_a(a) {}

    void read_rgb(stream* in);
    void read_rgba(stream* in);
    // Three bytes for DefineShape and DefineShape2 (tag types up to 22), else four.
    void read(stream* in, int tag_type);
    void set_lerp(const rgba& a, const rgba& b, float t);
    void print() const;
};

float fclamp(float value, float min, float max);
// 0 for NaN and values beyond the largest finite float.
float finite_or_zero(float value);

} // namespace reel
