#include "src/libs/reel/src/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/shape.h"

namespace reel {

namespace {

float s_curve_max_pixel_error = 1.0f;

// A cached count larger than this is taken for damage, not data.
const int s_max_cached_count = 1 << 24;

bool equal(const point& a, const point& b) { return a.m_x == b.m_x && a.m_y == b.m_y; }

// The bytes of a strip's last two points: a trapezoid continues the strip whose last pair are
// its top corners.
struct strip_end
{
    std::uint32_t m_bits[4];

    strip_end(const point& l, const point& r)
    {
        std::memcpy(&m_bits[0], &l, sizeof(point));
        std::memcpy(&m_bits[2], &r, sizeof(point));
    }
    bool operator==(const strip_end& other) const { return std::memcmp(m_bits, other.m_bits, sizeof(m_bits)) == 0; }
};

// The four words mixed: the default hash walks the key byte by byte.
struct strip_end_hash
{
    std::uint32_t operator()(const strip_end& key) const
    {
        std::uint64_t h = 0x9E3779B97F4A7C15ULL;
        for (std::uint32_t word : key.m_bits)
            h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }
};

// How many strips end on one pair, and the first of them; the others follow through
// tri_stripper's m_next_same_end.
struct strip_end_owner
{
    int m_strip = -1;
    int m_count = 0;
};

bool same_bits(const point& a, const point& b) { return std::memcmp(&a, &b, sizeof(point)) == 0; }

// The trapezoids of one fill style gathered into triangle strips. A trapezoid continues the
// strip whose last pair is bit for bit its top pair; when several strips end there, the first
// after the last strip used (in their order, wrapping) is taken, else it starts a strip of its
// own. The strips are indexed by their last pair, so finding one does not look through all of
// them, and their pairs live in one pool, linked strip by strip, so a strip growing by a pair
// neither allocates nor moves the points it has.
class tri_stripper
{
public:
    void add_trapezoid(const tesselate::trapezoid& tr)
    {
        const point l0(tr.m_lx0, tr.m_y0), r0(tr.m_rx0, tr.m_y0), l1(tr.m_lx1, tr.m_y1), r1(tr.m_rx1, tr.m_y1);
        if (!same_bits(l0, r0))
        {
            const strip_end top(l0, r0);
            const int index = m_ends.find_index(top);
            if (index >= 0)
            {
                const int i = take_strip(index);
                if (i >= 0)
                {
                    // Without room for the pair the strip keeps its end.
                    const bool grown = append_pair(tr.m_lx1, tr.m_rx1, tr.m_y1, i);
                    remember_end(grown ? l1 : l0, grown ? r1 : r0, i);
                    if (grown)
                        m_last_strip_used = i;
                    return;
                }
            }
        }
        if (!m_strips.resize(m_strips.size() + 1))
            return;
        const int i = m_strips.size() - 1;
        strip& s = m_strips[i];
        s.m_head = s.m_tail = -1;
        s.m_pairs = 0;
        s.m_next_same_end = -1;
        if (!append_pair(tr.m_lx0, tr.m_rx0, tr.m_y0, i) || !append_pair(tr.m_lx1, tr.m_rx1, tr.m_y1, i))
        {
            // Every strip has two pairs at least: one without room goes.
            m_strips.resize(i);
            return;
        }
        remember_end(l1, r1, i);
    }

    // Back to no strips for the next build. The buffers that come from the host stay (its pages
    // are then not faulted in again); the others are given back, as they lie in the allocator's
    // slabs, which go when it closes.
    // What a rare huge shape left beyond a few megabytes is given back all the same.
    void reset()
    {
        if (static_cast<std::size_t>(m_strips.capacity()) * sizeof(strip) > k_max_kept_bytes)
            m_strips.release_buffer();
        m_strips.clear_for_refill();
        if (static_cast<std::size_t>(m_ends.capacity()) * sizeof(m_ends.slot(0)) > k_max_kept_bytes)
            m_ends.clear();
        m_ends.clear_for_refill();
        if (comes_from_host(static_cast<std::size_t>(m_blocks.capacity()) * sizeof(m_blocks[0])))
        {
            // The blocks beyond the kept ones go with their pairs.
            m_blocks.resize(std::min(m_blocks.size(), k_max_kept_blocks));
            for (int b = 0; b < m_blocks.size(); ++b)
                m_blocks[b].clear_for_refill();
        }
        else
            m_blocks.release_buffer();
        m_link_count = 0;
        m_last_strip_used = -1;
    }

    // All strips as one, bridged by degenerate triangles, into the style's mesh.
    void flush(mesh_set* set, int style) const
    {
        if (m_strips.size() == 0)
            return;
        // The joins first, for the exact size: the points are then written once, in place.
        long long total = 2LL * m_strips[0].m_pairs;
        for (int i = 1; i < m_strips.size(); ++i)
            total += 2LL * m_strips[i].m_pairs + join_extra(join_of(i));
        mesh* m = set->get_mutable_mesh(style);
        if (!m)
            return;
        array<float>& out = m->m_triangle_strip;
        out.clear();
        // Every float of the strip is written below: the buffer is taken at the exact size and
        // not zero-filled first.
        if (2 * total > 0x7FFFFFFFLL / static_cast<long long>(sizeof(float)) ||
            !out.resize_unfilled(static_cast<int>(2 * total)))
        {
            out.clear();
            log_error("mesh: no room for a strip of %lld points\n", total);
            return;
        }
        float* dst = out.data();
        point prev_l, prev_r;
        for (int i = 0; i < m_strips.size(); ++i)
        {
            const strip& s = m_strips[i];
            const pair_link& head = link(s.m_head);
            int from = s.m_head;
            if (i > 0)
            {
                const int join = join_of(i);
                if (join == k_join_along)
                    from = head.m_next;
                else if (join == k_join_turned)
                {
                    dst = put(dst, prev_l);
                    from = head.m_next;
                }
                else
                {
                    dst = put(dst, prev_r);
                    dst = put(dst, head.l());
                }
            }
            for (int k = from; k >= 0;)
            {
                const pair_link& p = link(k);
                dst[0] = p.m_lx;
                dst[1] = p.m_y;
                dst[2] = p.m_rx;
                dst[3] = p.m_y;
                dst += 4;
                k = p.m_next;
            }
            prev_l = link(s.m_tail).l();
            prev_r = link(s.m_tail).r();
        }
    }

private:
    struct strip
    {
        int m_head;
        int m_tail;
        int m_pairs;
        int m_next_same_end; // the next strip ending on the same pair, -1 at the last
    };

    // A strip's pair of points (left, right), which share their height (a trapezoid's top or
    // bottom), and the index of its next pair.
    struct pair_link
    {
        float m_lx;
        float m_rx;
        float m_y;
        int m_next;

        point l() const { return point(m_lx, m_y); }
        point r() const { return point(m_rx, m_y); }
    };

    // How a strip joins the one before it: its first pair is the last pair of that one (the
    // strip goes on), or that pair turned round (one point repeated turns it), or neither (two
    // repeated points make the degenerate triangles between them).
    static const int k_join_along = 0;
    static const int k_join_turned = 1;
    static const int k_join_apart = 2;

    static int join_extra(int join) { return join == k_join_along ? -2 : join == k_join_turned ? -1 : 2; }

    static float* put(float* dst, const point& p)
    {
        dst[0] = p.m_x;
        dst[1] = p.m_y;
        return dst + 2;
    }

    int join_of(int i) const
    {
        const pair_link& last = link(m_strips[i - 1].m_tail);
        const pair_link& first = link(m_strips[i].m_head);
        if (equal(last.r(), first.r()) && equal(last.l(), first.l()))
            return k_join_along;
        if (equal(last.r(), first.l()) && equal(last.l(), first.r()))
            return k_join_turned;
        return k_join_apart;
    }

    pair_link& link(int k) const { return m_blocks[k >> k_block_shift].data()[k & (k_block_size - 1)]; }

    bool append_pair(float lx, float rx, float y, int i)
    {
        const int b = m_link_count >> k_block_shift;
        // A block kept from an earlier build is filled again; only beyond them is one taken.
        if (b == m_blocks.size())
        {
            // The list of blocks is taken large enough to come from the host, which lets it
            // be kept with its blocks (see reset).
            if (m_blocks.capacity() == 0)
                m_blocks.reserve(k_min_block_list);
            if (!m_blocks.resize(b + 1))
                return false;
            m_blocks[b].reserve(k_block_size);
            if (m_blocks[b].capacity() < k_block_size)
            {
                m_blocks.resize(b);
                return false;
            }
        }
        m_blocks[b].push_back(pair_link{lx, rx, y, -1});
        const int k = m_link_count++;
        strip& s = m_strips[i];
        if (s.m_tail >= 0)
            link(s.m_tail).m_next = k;
        else
            s.m_head = k;
        s.m_tail = k;
        ++s.m_pairs;
        return true;
    }

    // Of the strips ending on the pair (its slot in m_ends), the first after the last strip
    // used, wrapping; it leaves the pair's list.
    int take_strip(int index)
    {
        strip_end_owner& owner = m_ends.slot(index).second;
        if (owner.m_count <= 1)
        {
            const int only = owner.m_strip;
            m_ends.remove_at(index);
            return only;
        }
        const int count = m_strips.size();
        int best = -1;
        int best_previous = -1;
        int best_distance = count;
        for (int previous = -1, i = owner.m_strip; i >= 0; previous = i, i = m_strips[i].m_next_same_end)
        {
            const int distance = ((i - m_last_strip_used - 1) % count + count) % count;
            if (distance < best_distance)
            {
                best = i;
                best_previous = previous;
                best_distance = distance;
            }
        }
        if (best < 0)
            return -1;
        if (best_previous < 0)
            owner.m_strip = m_strips[best].m_next_same_end;
        else
            m_strips[best_previous].m_next_same_end = m_strips[best].m_next_same_end;
        m_strips[best].m_next_same_end = -1;
        --owner.m_count;
        return best;
    }

    void remember_end(const point& l, const point& r, int i)
    {
        bool added = false;
        const int index = m_ends.find_or_add(strip_end(l, r), strip_end_owner{i, 1}, &added);
        if (added || index < 0)
        {
            m_strips[i].m_next_same_end = -1;
            return;
        }
        strip_end_owner& owner = m_ends.slot(index).second;
        m_strips[i].m_next_same_end = owner.m_strip;
        owner.m_strip = i;
        ++owner.m_count;
    }

    array<strip> m_strips;
    // The pairs of all strips in the order they came, in blocks that never move: one growing
    // array would copy them over and over.
    static const int k_block_shift = 12;
    static const int k_block_size = 1 << k_block_shift;
    array<array<pair_link>> m_blocks;
    static const int k_min_block_list = 64;
    static constexpr std::size_t k_max_kept_bytes = std::size_t(4) << 20;
    static constexpr int k_max_kept_blocks = static_cast<int>(k_max_kept_bytes / (k_block_size * sizeof(pair_link)));
    int m_link_count = 0;
    hash<strip_end, strip_end_owner, strip_end_hash> m_ends;
    int m_last_strip_used = -1;
};

class collect_traps : public tesselate::trapezoid_accepter
{
public:
    explicit collect_traps(mesh_set* target) : m_target(target) {}
    ~collect_traps() override
    {
        for (auto it = m_strippers.begin(); it != m_strippers.end(); ++it)
            drop(it->second);
    }

    void accept_line_strip(int style, const point* coords, int coord_count) override
    {
        open_pending_layer();
        m_target->add_line_strip(style, coords, coord_count);
    }

    void accept_trapezoid(int style, const tesselate::trapezoid& tr) override
    {
        // A run of trapezoids mostly keeps its style: the last stripper found is tried first.
        if (m_last_stripper && style == m_last_style)
        {
            m_last_stripper->add_trapezoid(tr);
            return;
        }
        tri_stripper* stripper = nullptr;
        if (m_strippers.get(style, &stripper))
        {
            m_last_style = style;
            m_last_stripper = stripper;
        }
        else
        {
            if (!s_kept_stripper_in_use)
            {
                stripper = &s_kept_stripper;
                s_kept_stripper_in_use = true;
            }
            else
                stripper = new (swf::MEMHINT_DEFAULT) tri_stripper();
            if (!stripper)
                return;
            m_strippers.add(style, stripper);
        }
        stripper->add_trapezoid(tr);
    }

    void flush()
    {
        open_pending_layer();
        for (auto it = m_strippers.begin(); it != m_strippers.end(); ++it)
        {
            it->second->flush(m_target, it->first);
            drop(it->second);
        }
        m_strippers.clear();
        m_last_stripper = nullptr;
    }

private:
    // Builds come one at a time, most with one fill style, and the stripper's buffers grow to
    // the size of the shape: one stripper and its buffers are kept from build to build, so a
    // build does not take and fault in the same memory again that the last one gave back.
    static tri_stripper s_kept_stripper;
    static bool s_kept_stripper_in_use;

    static void drop(tri_stripper* stripper)
    {
        if (stripper == &s_kept_stripper)
        {
            stripper->reset();
            s_kept_stripper_in_use = false;
        }
        else
            delete_internal(stripper);
    }

    void open_pending_layer()
    {
        if (!m_new_layer_pending)
            return;
        m_target->new_layer();
        m_new_layer_pending = false;
    }

    mesh_set* m_target;
    bool m_new_layer_pending = true;
    hash<int, tri_stripper*> m_strippers;
    int m_last_style = -1;
    tri_stripper* m_last_stripper = nullptr; // one of m_strippers
};

tri_stripper collect_traps::s_kept_stripper;
bool collect_traps::s_kept_stripper_in_use = false;

void write_u32(zu_file* out, std::uint32_t v)
{
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    out->write_bytes(b, 4);
}

void write_float(zu_file* out, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    write_u32(out, v);
}

bool read_u32(zu_file* in, std::uint32_t* v)
{
    std::uint8_t b[4];
    if (in->read_bytes(b, 4) != 4)
        return false;
    *v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return true;
}

bool read_count(zu_file* in, int* count)
{
    std::uint32_t v;
    if (!read_u32(in, &v) || v > std::uint32_t(s_max_cached_count))
        return false;
    *count = static_cast<int>(v);
    return true;
}

bool read_float(zu_file* in, float* f)
{
    std::uint32_t v;
    if (!read_u32(in, &v))
        return false;
    std::memcpy(f, &v, 4);
    return true;
}

void write_coords(zu_file* out, const array<float>& coords)
{
    write_u32(out, static_cast<std::uint32_t>(coords.size()));
    for (int i = 0; i < coords.size(); ++i)
        write_float(out, coords[i]);
}

bool read_coords(zu_file* in, array<float>* coords)
{
    int count;
    if (!read_count(in, &count))
        return false;
    coords->clear();
    for (int i = 0; i < count; ++i)
    {
        float f;
        if (!read_float(in, &f) || !coords->push_back(f))
            return false;
    }
    return true;
}

void copy_points(array<float>* dst, const point* pts, int count)
{
    dst->resize(2 * count);
    for (int i = 0; i < count && 2 * i + 1 < dst->size(); ++i)
    {
        (*dst)[2 * i] = pts[i].m_x;
        (*dst)[2 * i + 1] = pts[i].m_y;
    }
}

} // namespace

float get_curve_max_pixel_error() { return s_curve_max_pixel_error; }

void set_curve_max_pixel_error(float pixel_error) { s_curve_max_pixel_error = fclamp(pixel_error, 1e-6f, 1e6f); }

void mesh::set_tri_strip(const point* pts, int count) { copy_points(&m_triangle_strip, pts, count); }

void mesh::set_triangles(const float* coords, int coord_count, const std::uint16_t* indices, int index_count)
{
    for (int i = 0; i < coord_count; ++i)
        m_triangle_list.push_back(coords[i]);
    for (int i = 0; i < index_count; ++i)
        m_triangle_indices.push_back(indices[i]);
}

void mesh::add_triangle(const float* coords)
{
    for (int i = 0; i < 6; ++i)
        m_triangle_list.push_back(coords[i]);
}

void mesh::reserve_triangles(int count) { m_triangle_list.reserve(6 * count); }

void mesh::display(const base_fill_style& style, float ratio) const
{
    if (!s_render_handler)
        return;
    if (m_triangle_strip.size() > 0)
    {
        style.apply(0, ratio);
        s_render_handler->draw_mesh_strip(m_triangle_strip.data(), m_triangle_strip.size() / 2);
    }
    if (m_triangle_list.size() > 0)
    {
        style.apply(0, ratio);
        s_render_handler->draw_triangle_list(m_triangle_list.data(), m_triangle_list.size() / 2,
                                             m_triangle_indices.data(), m_triangle_indices.size());
    }
}

void mesh::output_cached_data(zu_file* out) const
{
    write_coords(out, m_triangle_strip);
    write_coords(out, m_triangle_list);
}

bool mesh::input_cached_data(zu_file* in)
{
    return read_coords(in, &m_triangle_strip) && read_coords(in, &m_triangle_list);
}

line_strip::line_strip(int style, const point* pts, int count) : m_style(style) { copy_points(&m_coords, pts, count); }

void line_strip::display(const base_line_style& style, float ratio) const
{
    if (!s_render_handler)
        return;
    style.apply(ratio);
    s_render_handler->draw_line_strip(m_coords.data(), m_coords.size() / 2);
}

void line_strip::output_cached_data(zu_file* out) const
{
    write_u32(out, static_cast<std::uint32_t>(m_style));
    write_coords(out, m_coords);
}

bool line_strip::input_cached_data(zu_file* in)
{
    std::uint32_t style;
    if (!read_u32(in, &style))
        return false;
    m_style = static_cast<std::int32_t>(style);
    return read_coords(in, &m_coords);
}

mesh_set::layer::~layer()
{
    for (int i = 0; i < m_meshes.size(); ++i)
        delete_internal(m_meshes[i]);
    for (int i = 0; i < m_line_strips.size(); ++i)
        delete_internal(m_line_strips[i]);
}

mesh_set::mesh_set() : m_error_tolerance(0.0f) {}

mesh_set::mesh_set(const tesselate::tesselating_shape* shape, float error_tolerance)
    : m_error_tolerance(error_tolerance)
{
    collect_traps accepter(this);
    shape->tesselate(error_tolerance, &accepter);
    accepter.flush();
}

mesh_set::~mesh_set()
{
    for (int i = 0; i < m_layers.size(); ++i)
        delete_internal(m_layers[i]);
}

void mesh_set::display(const matrix& m, const cxform& cx, const array<fill_style>& fills,
                       const array<line_style>& lines) const
{
    if (!s_render_handler)
        return;
    s_render_handler->set_matrix(m);
    s_render_handler->set_cxform(cx);
    for (int l = 0; l < m_layers.size(); ++l)
    {
        const layer& lay = *m_layers[l];
        for (int j = 0; j < lay.m_meshes.size(); ++j)
            if (lay.m_meshes[j] && j < fills.size())
                lay.m_meshes[j]->display(fills[j], 1.0f);
        for (int j = 0; j < lay.m_line_strips.size(); ++j)
        {
            const line_strip* strip = lay.m_line_strips[j];
            if (strip->m_style >= 0 && strip->m_style < lines.size())
                strip->display(lines[strip->m_style], 1.0f);
        }
    }
}

void mesh_set::new_layer()
{
    layer* l = new (swf::MEMHINT_DEFAULT) layer();
    if (l && !m_layers.push_back(l))
        delete_internal(l);
}

void mesh_set::expand_styles_to_include(int style)
{
    if (style < 0)
        return;
    if (m_layers.size() == 0)
        new_layer();
    if (m_layers.size() == 0)
        return;
    array<mesh*>& meshes = m_layers.back()->m_meshes;
    const int old_size = meshes.size();
    if (style >= old_size)
    {
        if (!meshes.resize(style + 1))
            return;
        for (int i = old_size; i < meshes.size(); ++i)
            meshes[i] = nullptr;
    }
    if (!meshes[style])
        meshes[style] = new (swf::MEMHINT_DEFAULT) mesh();
}

mesh* mesh_set::get_mutable_mesh(int style)
{
    expand_styles_to_include(style);
    if (style < 0 || m_layers.size() == 0 || style >= m_layers.back()->m_meshes.size())
        return nullptr;
    return m_layers.back()->m_meshes[style];
}

void mesh_set::set_tri_strip(int style, const point* pts, int count)
{
    mesh* m = get_mutable_mesh(style);
    if (m)
        m->set_tri_strip(pts, count);
}

void mesh_set::add_line_strip(int style, const point* pts, int count)
{
    if (m_layers.size() == 0)
        new_layer();
    if (m_layers.size() == 0)
        return;
    line_strip* strip = new (swf::MEMHINT_DEFAULT) line_strip(style, pts, count);
    if (strip && !m_layers.back()->m_line_strips.push_back(strip))
        delete_internal(strip);
}

void mesh_set::output_cached_data(zu_file* out) const
{
    write_float(out, m_error_tolerance);
    write_u32(out, static_cast<std::uint32_t>(m_layers.size()));
    for (int l = 0; l < m_layers.size(); ++l)
    {
        const layer& lay = *m_layers[l];
        write_u32(out, static_cast<std::uint32_t>(lay.m_meshes.size()));
        for (int j = 0; j < lay.m_meshes.size(); ++j)
        {
            const std::uint8_t present = lay.m_meshes[j] ? 1 : 0;
            out->write_bytes(&present, 1);
            if (present)
                lay.m_meshes[j]->output_cached_data(out);
        }
        write_u32(out, static_cast<std::uint32_t>(lay.m_line_strips.size()));
        for (int j = 0; j < lay.m_line_strips.size(); ++j)
            lay.m_line_strips[j]->output_cached_data(out);
    }
}

bool mesh_set::input_cached_data(zu_file* in)
{
    int layer_count;
    if (!read_float(in, &m_error_tolerance) || !read_count(in, &layer_count))
        return false;
    for (int l = 0; l < layer_count; ++l)
    {
        new_layer();
        if (m_layers.size() != l + 1)
            return false;
        layer& lay = *m_layers.back();
        int mesh_count;
        if (!read_count(in, &mesh_count))
            return false;
        for (int j = 0; j < mesh_count; ++j)
        {
            std::uint8_t present;
            if (in->read_bytes(&present, 1) != 1 || !lay.m_meshes.push_back(nullptr))
                return false;
            if (!present)
                continue;
            mesh* m = new (swf::MEMHINT_DEFAULT) mesh();
            if (!m)
                return false;
            lay.m_meshes.back() = m;
            if (!m->input_cached_data(in))
                return false;
        }
        int strip_count;
        if (!read_count(in, &strip_count))
            return false;
        for (int j = 0; j < strip_count; ++j)
        {
            line_strip* strip = new (swf::MEMHINT_DEFAULT) line_strip();
            if (!strip)
                return false;
            if (!lay.m_line_strips.push_back(strip))
            {
                delete_internal(strip);
                return false;
            }
            if (!strip->input_cached_data(in))
                return false;
        }
    }
    return true;
}

void shape_character_def::display(character* instance)
{
    if (!instance)
        return;
    // An instance without a live parent is drawn at pixel scale 1.
    character* parent = instance->get_parent();
    const float pixel_scale = parent ? parent->get_pixel_scale() : 1.0f;
    display(instance->get_world_matrix(), instance->get_world_cxform(), pixel_scale, m_fill_styles,
            m_line_styles);
}

void shape_character_def::display(const matrix& m, const cxform& cx, float pixel_scale,
                                  const array<fill_style>& fill_styles, const array<line_style>& line_styles) const
{
    const float sx = m.m_[0][0] * m.m_[0][0] + m.m_[0][1] * m.m_[0][1];
    const float sy = m.m_[1][0] * m.m_[1][0] + m.m_[1][1] * m.m_[1][1];
    const float scale = std::sqrt(std::max(sx, sy));
    if (!(std::fabs(scale) >= 1e-6f) || !(pixel_scale > 0.0f))
        return;
    const float tolerance = 20.0f / scale / pixel_scale * s_curve_max_pixel_error;

    for (int i = 0; i < m_cached_meshes.size(); ++i)
    {
        const float e = m_cached_meshes[i]->get_error_tolerance();
        if (3.0f * e < tolerance)
            break;
        if (tolerance > e)
        {
            m_cached_meshes[i]->display(m, cx, fill_styles, line_styles);
            return;
        }
    }

    mesh_set* set = new (swf::MEMHINT_DEFAULT) mesh_set(this, tolerance * 0.75f);
    if (!set)
        return;
    if (!m_cached_meshes.push_back(set))
    {
        delete_internal(set);
        return;
    }
    set->display(m, cx, fill_styles, line_styles);
    sort_and_clean_meshes();
}

void shape_character_def::sort_and_clean_meshes() const
{
    std::sort(m_cached_meshes.data(), m_cached_meshes.data() + m_cached_meshes.size(),
              [](const mesh_set* a, const mesh_set* b) { return a->get_error_tolerance() > b->get_error_tolerance(); });
}

void shape_character_def::flush_cache()
{
    for (int i = 0; i < m_cached_meshes.size(); ++i)
        delete_internal(m_cached_meshes[i]);
    m_cached_meshes.release_buffer();
}

void shape_character_def::output_cached_data(zu_file* out, const cache_options& options)
{
    (void)options;
    write_u32(out, static_cast<std::uint32_t>(m_cached_meshes.size()));
    for (int i = 0; i < m_cached_meshes.size(); ++i)
        m_cached_meshes[i]->output_cached_data(out);
}

void shape_character_def::input_cached_data(zu_file* in)
{
    // Sets already cached give way to the ones read.
    flush_cache();
    int count;
    if (!read_count(in, &count))
        return;
    for (int i = 0; i < count; ++i)
    {
        mesh_set* set = new (swf::MEMHINT_DEFAULT) mesh_set();
        if (!set)
            return;
        if (!m_cached_meshes.push_back(set))
        {
            delete_internal(set);
            return;
        }
        if (!set->input_cached_data(in))
        {
            // A damaged cache is dropped whole, silently: the shape tessellates again when drawn.
            flush_cache();
            return;
        }
    }
}

} // namespace reel
