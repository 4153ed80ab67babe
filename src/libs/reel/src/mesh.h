#pragma once
// Mesh sets: a shape's outline tessellated once at a curve tolerance into one triangle strip per
// fill style and line strips per line style, grouped in layers (one per group of styles), ready
// for the render handler. Shapes cache them per tolerance band (see shape_character_def::display).

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/styles.h"
#include "src/libs/reel/src/tesselate.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class zu_file;

class mesh
{
public:
    void set_tri_strip(const point* pts, int count);
    void set_triangles(const float* coords, int coord_count, const std::uint16_t* indices, int index_count);
    void add_triangle(const float* coords);
    void reserve_triangles(int count);
    void display(const base_fill_style& style, float ratio) const;
    void output_cached_data(zu_file* out) const;
    bool input_cached_data(zu_file* in);

    array<float> m_triangle_strip;
    array<float> m_triangle_list;
    array<std::uint16_t> m_triangle_indices;
};

class line_strip
{
public:
    line_strip() = default;
    line_strip(int style, const point* pts, int count);
    void display(const base_line_style& style, float ratio) const;
    void output_cached_data(zu_file* out) const;
    bool input_cached_data(zu_file* in);

    int m_style = -1;
    array<float> m_coords;
};

class mesh_set
{
public:
    struct layer
    {
        layer() = default;
        layer(const layer&) = delete;
        layer& operator=(const layer&) = delete;
        ~layer();

        // Indexed by 0-based fill style; null where a style has no mesh.
        array<mesh*> m_meshes;
        array<line_strip*> m_line_strips;
    };

    // An empty set (the cache reader fills it).
    mesh_set();
    // Tessellates the shape at the tolerance (twips) through the trapezoid tessellator.
    mesh_set(const tesselate::tesselating_shape* shape, float error_tolerance);
    ~mesh_set();

    float get_error_tolerance() const { return m_error_tolerance; }
    int get_layer_count() const { return m_layers.size(); }
    const layer& get_layer(int i) const { return *m_layers[i]; }

    // Style indices beyond the arrays draw nothing.
    void display(const matrix& m, const cxform& cx, const array<fill_style>& fills,
                 const array<line_style>& lines) const;
    void new_layer();
    void expand_styles_to_include(int style);
    mesh* get_mutable_mesh(int style);
    void set_tri_strip(int style, const point* pts, int count);
    void add_line_strip(int style, const point* pts, int count);
    void output_cached_data(zu_file* out) const;
    bool input_cached_data(zu_file* in);

private:
    mesh_set(const mesh_set&) = delete;
    mesh_set& operator=(const mesh_set&) = delete;

    float m_error_tolerance;
    // Layers hold owning arrays, so they are kept by pointer.
    array<layer*> m_layers;
};

// The largest curve flattening error allowed on screen, in pixels (1e-6..1e6).
float get_curve_max_pixel_error();
void set_curve_max_pixel_error(float pixel_error);

} // namespace reel
