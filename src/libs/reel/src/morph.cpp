/*
 * Reads a morph's paired styles and its two edge sets, then blends them on each draw. read() fills
 * two inner shapes in step, so entry i of one matches entry i of the other, and sizes this shape's
 * own arrays to the start shape. display() calls interpolate(), which writes the blend into those
 * arrays, and then tessellates this shape from them when the ratio has moved. The blend has to
 * come before the tessellation, and read() before both, because the array sizes set there limit
 * what is blended.
 */
#include "src/libs/reel/src/morph.h"

#include <cmath>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/mesh.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

namespace {

// Style counts take one byte, and 255 announces a 16-bit count after it. The byte 12 gives 12,
// while 255 followed by 300 gives 300.
int read_count(stream* in)
{
    int count = in->read_u8();
    if (count == 255)
        count = in->read_u16();
    return count;
}

} // namespace

// Each inner shape gets one reference here, which the destructor drops. If either allocation
// fails, read() and interpolate() return at once, so they never work with only half of the pair.
morph2_character_def::morph2_character_def(player* owner)
    : shape_character_def(owner),
      m_shape1(new (swf::MEMHINT_DEFAULT) shape_character_def(owner)),
      m_shape2(new (swf::MEMHINT_DEFAULT) shape_character_def(owner))
{
    // The inner shapes are owned outright, not counted.
    if (m_shape1)
        m_shape1->add_ref();
    if (m_shape2)
        m_shape2->add_ref();
}

// The mesh set is deleted directly since it belongs to this definition alone, while the inner
// shapes go by dropping the reference taken in the constructor.
morph2_character_def::~morph2_character_def()
{
    delete_internal(m_mesh);
    if (m_shape2)
        m_shape2->drop_ref();
    if (m_shape1)
        m_shape1->drop_ref();
}

// One record carries both ends of a style, with each start value directly followed by its end
// value. The type is stored once for both, so a fill cannot change kind during the morph. The
// reads must keep this order, since a field taken out of turn shifts everything after it.
void morph2_character_def::read_fill_style_pair(stream* in, int tag_type, movie_definition_sub* md, fill_style* a,
                                                fill_style* b)
{
    (void)tag_type;
    const int type = in->read_u8();
    a->m_type = b->m_type = type;
    if (type == 0x00)
    {
        a->m_color.read_rgba(in);
        b->m_color.read_rgba(in);
    }
    else if (type == 0x10 || type == 0x12)
    {
        matrix ma, mb;
        ma.read(in);
        mb.read(in);
        a->m_gradient_matrix = gradient_matrix_of(type, ma);
        b->m_gradient_matrix = gradient_matrix_of(type, mb);
        // All eight bits count here.
        const int count = in->read_u8();
        a->m_gradients.resize(count);
        b->m_gradients.resize(count);
        for (int i = 0; i < count && i < a->m_gradients.size() && i < b->m_gradients.size(); ++i)
        {
            a->m_gradients[i].m_ratio = in->read_u8();
            a->m_gradients[i].m_color.read_rgba(in);
            b->m_gradients[i].m_ratio = in->read_u8();
            b->m_gradients[i].m_color.read_rgba(in);
        }
        // The first gradient colour also becomes the plain colour of the style. An empty gradient
        // leaves m_color as it was.
        if (a->m_gradients.size() > 0)
            a->m_color = a->m_gradients[0].m_color;
        if (b->m_gradients.size() > 0)
            b->m_color = b->m_gradients[0].m_color;
    }
    else if (type == 0x40 || type == 0x41)
    {
        // Only the matrices differ between the two ends: the record has a single bitmap id, so
        // both styles point to the same character, or to null when there is no movie to ask.
        const int id = in->read_u16();
        bitmap_character_def* bitmap = md ? md->get_bitmap_character(id) : nullptr;
        a->m_bitmap_character = bitmap;
        b->m_bitmap_character = bitmap;
        matrix ma, mb;
        ma.read(in);
        mb.read(in);
        // The file's matrix maps the bitmap into the shape, and its inverse is what the style
        // stores.
        a->m_bitmap_matrix.set_inverse(ma);
        b->m_bitmap_matrix.set_inverse(mb);
    }
}

// The styles come first and go straight into the inner shapes, whose own read() then takes only
// the edges. Nothing is read if an inner shape is missing.
void morph2_character_def::read(stream* in, int tag_type, bool with_style, movie_definition_sub* md)
{
    (void)with_style;
    if (!m_shape1 || !m_shape2)
        return;
    m_shape1->m_bound.read(in);
    m_shape2->m_bound.read(in);
    if (tag_type == 84)
    {
        // Tag 84 adds two more rectangles, which are read only to get past them. The six skipped
        // bits and the two flags make up one whole byte, so the 32-bit offset that follows starts
        // on a byte boundary.
        rect dropped;
        dropped.read(in);
        dropped.read(in);
        in->read_uint(6);
        m_uses_nonscaling_strokes = in->read_bool();
        m_uses_scaling_strokes = in->read_bool();
    }
    m_end_edges_offset = in->read_u32();

    m_fill_style_count = read_count(in);
    // A declared count can be as high as 65535, so the loop also ends once the stream has overrun.
    // Both shapes receive an entry in every pass, which keeps their style lists equally long even
    // when the data is cut short.
    for (int i = 0; i < m_fill_style_count && !in->has_overrun(); ++i)
    {
        fill_style a, b;
        read_fill_style_pair(in, tag_type, md, &a, &b);
        m_shape1->m_fill_styles.push_back(a);
        m_shape2->m_fill_styles.push_back(b);
    }

    m_line_style_count = read_count(in);
    for (int i = 0; i < m_line_style_count && !in->has_overrun(); ++i)
    {
        line_style a, b;
        a.m_width = in->read_u16();
        b.m_width = in->read_u16();
        bool has_fill = false;
        if (tag_type == 84)
        {
            // These flags fill 16 bits: 2 skipped, 2 for the join, 1 for the fill and 11 skipped.
            // Join 2 is the mitre join, the only one followed by a 16-bit limit, which has to be
            // consumed to stay in step.
            in->read_uint(2);
            const int join = static_cast<int>(in->read_uint(2));
            has_fill = in->read_bool();
            in->read_uint(11);
            if (join == 2)
                in->read_u16();
            if (has_fill)
            {
                // The fill is read past; the line keeps its default colour, opaque white.
                fill_style fa, fb;
                read_fill_style_pair(in, tag_type, md, &fa, &fb);
            }
        }
        // The two colours are present only when no fill replaces them. For tags other than 84
        // has_fill stays false, so they are read there every time.
        if (!has_fill)
        {
            a.m_color.read_rgba(in);
            b.m_color.read_rgba(in);
        }
        m_shape1->m_line_styles.push_back(a);
        m_shape2->m_line_styles.push_back(b);
    }

    m_shape1->read(in, tag_type, false, md);
    // The end shape's records begin on a fresh byte directly after the start shape's last bits.
    in->align();
    m_shape2->read(in, tag_type, false, md);

    // This shape's own arrays take the start shape's form; drawing fills them.
    const int fills = m_shape1->m_fill_styles.size();
    // interpolate() walks the style and path lists by their present size and never grows them, so
    // the sizes set here decide how much gets blended.
    m_fill_styles.resize(fills);
    for (int i = 0; i < m_fill_styles.size(); ++i)
        m_fill_styles[i].m_gradients.resize(m_shape1->m_fill_styles[i].m_gradients.size());
    m_line_styles.resize(m_shape1->m_line_styles.size());
    m_paths.resize(m_shape1->m_paths.size());
    for (int i = 0; i < m_paths.size(); ++i)
        m_paths[i].m_edges.resize(m_shape1->m_paths[i].m_edges.size());
    // Until the first draw the morph answers the start bounds.
    m_bound = m_shape1->m_bound;
}

void morph2_character_def::interpolate(float t)
{
    if (!m_shape1 || !m_shape2)
        return;
    const shape_character_def& s1 = *m_shape1;
    const shape_character_def& s2 = *m_shape2;
    // At t = 0 the result is the start shape and at t = 1 the end shape.
    m_bound.set_lerp(s1.m_bound, s2.m_bound, t);

    for (int i = 0; i < m_fill_styles.size() && i < s1.m_fill_styles.size() && i < s2.m_fill_styles.size(); ++i)
        m_fill_styles[i].set_lerp(s1.m_fill_styles[i], s2.m_fill_styles[i], t);

    for (int i = 0; i < m_line_styles.size() && i < s1.m_line_styles.size() && i < s2.m_line_styles.size(); ++i)
    {
        const line_style& a = s1.m_line_styles[i];
        const line_style& b = s2.m_line_styles[i];
        // Adding 0.5 before the cast rounds the width to the nearest unit: from 20 to 25 at t =
        // 0.5 gives 22.5 + 0.5, so 23.
        m_line_styles[i].m_width =
            static_cast<std::uint16_t>(static_cast<int>(a.m_width + t * (b.m_width - a.m_width) + 0.5f));
        m_line_styles[i].m_color.set_lerp(a.m_color, b.m_color, t);
    }

    // End edges are matched to start edges one by one, across path boundaries. Where the end
    // shape runs out of edges (or paths), the start data stands for the end, so the tail keeps
    // its start geometry instead of reading past the end shape.
    int k = 0, l = 0;
    // k is the current end path and l the next edge in it. With start paths of 3 and 1 edges and
    // end paths of 2 and 2, the third start edge meets the first edge of end path 1, and the lone
    // edge of the second start path meets the last.
    const int end_paths = s2.m_paths.size();
    for (int i = 0; i < m_paths.size() && i < s1.m_paths.size(); ++i)
    {
        const path& p1 = s1.m_paths[i];
        path& p = m_paths[i];
        p.m_fill0 = p1.m_fill1;
        p.m_fill1 = p1.m_fill0;
        p.m_line = p1.m_line;
        const path* p2 = k < end_paths ? &s2.m_paths[k] : nullptr;
        const float ex = p2 ? p2->m_ax : p1.m_ax;
        const float ey = p2 ? p2->m_ay : p1.m_ay;
        p.m_ax = p1.m_ax + t * (ex - p1.m_ax);
        p.m_ay = p1.m_ay + t * (ey - p1.m_ay);
        p.m_edges.resize(p1.m_edges.size());
        for (int j = 0; j < p.m_edges.size(); ++j)
        {
            const edge& e1 = p1.m_edges[j];
            // Empty end paths (markers) hold no edge to match.
            while (k < end_paths && l >= s2.m_paths[k].m_edges.size())
            {
                ++k;
                l = 0;
            }
            const edge& e2 = k < end_paths ? s2.m_paths[k].m_edges[l] : e1;
            p.m_edges[j] = edge(e1.m_cx + t * (e2.m_cx - e1.m_cx), e1.m_cy + t * (e2.m_cy - e1.m_cy),
                                e1.m_ax + t * (e2.m_ax - e1.m_ax), e1.m_ay + t * (e2.m_ay - e1.m_ay));
            if (k < end_paths && ++l >= s2.m_paths[k].m_edges.size())
            {
                ++k;
                l = 0;
            }
        }
    }
}

void morph2_character_def::display(character* instance)
{
    if (!instance)
        return;
    const float t = instance->get_ratio();
    interpolate(t);
    const matrix& m = instance->get_world_matrix();
    const cxform& cx = instance->get_world_cxform();
    // Each sum is the squared length of one matrix row, and the longer row sets the scale. Rows
    // (3, 4) and (0, 2) give 25 and 4, so the scale is 5.
    const float sx = m.m_[0][0] * m.m_[0][0] + m.m_[0][1] * m.m_[0][1];
    const float sy = m.m_[1][0] * m.m_[1][0] + m.m_[1][1] * m.m_[1][1];
    const float scale = std::sqrt(sx > sy ? sx : sy);
    character* parent = instance->get_parent();
    const float pixel_scale = parent ? parent->get_pixel_scale() : 1.0f;
    // The mesh is rebuilt for a new ratio or when none exists, which also retries after a failed
    // allocation. A scale of 2 with a pixel scale of 1 gives a tolerance of 20 / 2 * 0.75 = 7.5
    // twips.
    if (t != m_last_ratio || !m_mesh)
    {
        delete_internal(m_mesh);
        m_mesh = nullptr;
        m_last_ratio = t;
        // A zero scale gives an infinite tolerance: every curve becomes its chord.
        m_mesh = new (swf::MEMHINT_DEFAULT) mesh_set(this, 20.0f / scale / pixel_scale * 0.75f);
    }
    if (m_mesh)
        m_mesh->display(m, cx, m_fill_styles, m_line_styles);
}

} // namespace reel
