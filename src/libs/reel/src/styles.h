#pragma once
// How a shape paints: fill styles (solid colour, linear or radial gradient, bitmap) and line
// styles, read from the DefineShape family and handed to the render handler before a mesh or a
// line strip is drawn. A gradient stands in as a small texture made once per style.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class stream;
class movie_definition_sub;
class bitmap_info;
class bitmap_character_def;

// A style applied without knowing its kind (the mesh set draws through these).
class base_fill_style
{
public:
    virtual ~base_fill_style() {}
    virtual void apply(int fill_side, float ratio) const = 0;
};

class base_line_style
{
public:
    virtual ~base_line_style() {}
    virtual void apply(float ratio) const = 0;
};

struct gradient_record
{
    std::uint8_t m_ratio = 0;
    rgba m_color;
};

class fill_style : public base_fill_style
{
public:
    fill_style();
    fill_style(const fill_style& other);
    fill_style& operator=(const fill_style& other);
    ~fill_style() override;

    void read(stream* in, int tag_type, movie_definition_sub* md);
    void apply(int fill_side, float ratio) const override;
    void set_lerp(const fill_style& a, const fill_style& b, float t);
    // The colour at a ratio 0..255; the style's colour when it has no records.
    rgba sample_gradient(int ratio) const;
    // A new bitmap that nobody holds yet.
    bitmap_info* create_gradient_bitmap() const;

    int m_type;
    rgba m_color;
    matrix m_gradient_matrix;
    array<gradient_record> m_gradients;
    // Made on the next apply when null (a morph style drops it at every interpolation).
    mutable smart_ptr<bitmap_info> m_gradient_bitmap;
    smart_ptr<bitmap_character_def> m_bitmap_character;
    matrix m_bitmap_matrix;
};

// The gradient matrix of a linear (0x10) or radial (0x12) gradient whose SWF matrix is m.
matrix gradient_matrix_of(int type, const matrix& m);

class line_style : public base_line_style
{
public:
    line_style() = default;

    void read(stream* in, int tag_type, movie_definition_sub* md);
    void apply(float ratio) const override;

    std::uint16_t m_width = 0;
    rgba m_color;
    fill_style m_fill;
    std::uint8_t m_start_cap = 0;
    std::uint8_t m_join = 0;
    bool m_has_fill = false;
    bool m_no_hscale = false;
    bool m_no_vscale = false;
    bool m_pixel_hinting = false;
    bool m_no_close = false;
    std::uint8_t m_end_cap = 0;
    std::uint16_t m_miter_limit = 0;
};

// Both append to what the array holds (later new-styles records of a shape add to it).
void read_fill_styles(array<fill_style>* styles, stream* in, int tag_type, movie_definition_sub* md);
void read_line_styles(array<line_style>* styles, stream* in, int tag_type, movie_definition_sub* md);

} // namespace reel
