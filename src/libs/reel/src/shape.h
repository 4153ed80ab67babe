#pragma once
// Vector shapes: fill and line styles with an outline of paths, each a run of straight and
// quadratic edges drawn with one set of styles. The DefineShape tags and the font and morph
// readers fill them; the hit test works on the outline, and drawing goes through mesh sets
// tessellated at the scale the shape is shown at and cached on the shape.

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/styles.h"
#include "src/libs/reel/src/tesselate.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class stream;
class movie_definition_sub;
class mesh_set;
class zu_file;

struct edge
{
    float m_cx = 0.0f, m_cy = 0.0f; // control point
    float m_ax = 0.0f, m_ay = 0.0f; // anchor

    edge() = default;
    // Values that are not finite become 0.
    edge(float cx, float cy, float ax, float ay);
    bool is_straight() const { return m_cx == m_ax && m_cy == m_ay; }
    void tesselate_curve() const;
    void tesselate_curve_new() const;
};

struct path
{
    // 1-based style indices; 0 none, -1 none (after a new-styles record).
    int m_fill0 = 0;
    int m_fill1 = 0;
    int m_line = 0;
    float m_ax = 0.0f, m_ay = 0.0f; // start
    array<edge> m_edges;
    // An empty path that separates two groups of styles.
    bool m_new_shape = false;

    path() = default;
    path(float ax, float ay, int fill0, int fill1, int line);
    void reset(float ax, float ay, int fill0, int fill1, int line);
    bool is_empty() const { return m_edges.size() == 0; }
    // Even-odd test of this path as a closed outline.
    bool point_test(float x, float y) const;
    void tesselate() const;
    void tesselate_new() const;
};

class shape_character_def : public character_def, public tesselate::tesselating_shape
{
public:
    explicit shape_character_def(player* owner);
    ~shape_character_def() override;

    // A SHAPEWITHSTYLE record (with_style) or a SHAPE record, after the character id.
    void read(stream* in, int tag_type, bool with_style, movie_definition_sub* md);

    void display(character* instance) override;
    // Draws with the given styles at the scale of m (picks or builds a cached mesh set).
    void display(const matrix& m, const cxform& cx, float pixel_scale, const array<fill_style>& fill_styles,
                 const array<line_style>& line_styles) const;
    bool point_test_local(float x, float y) override;
    void get_bound(rect* r) override { *r = m_bound; }
    void output_cached_data(zu_file* out, const cache_options& options) override;
    void input_cached_data(zu_file* in) override;

    void tesselate(float error_tolerance, tesselate::trapezoid_accepter* accepter) const override;
    void tesselate_new(float error_tolerance, tesselate_new::mesh_accepter* accepter) const override;

    void compute_bound(rect* r) const;
    void sort_and_clean_meshes() const;
    void flush_cache();
    // Copies styles, paths, bounds and stroke flags; the mesh cache stays as it is.
    shape_character_def& operator=(const shape_character_def& other);

    const array<fill_style>& get_fill_styles() const { return m_fill_styles; }
    const array<line_style>& get_line_styles() const { return m_line_styles; }
    const array<path>& get_paths() const { return m_paths; }
    int get_cached_mesh_count() const { return m_cached_meshes.size(); }
    const mesh_set* get_cached_mesh(int i) const { return m_cached_meshes[i]; }

    array<fill_style> m_fill_styles;
    array<line_style> m_line_styles;
    array<path> m_paths;
    rect m_bound;
    rect m_edge_bound;
    bool m_uses_nonscaling_strokes = false;
    bool m_uses_scaling_strokes = false;

protected:
    mutable array<mesh_set*> m_cached_meshes;
};

} // namespace reel
