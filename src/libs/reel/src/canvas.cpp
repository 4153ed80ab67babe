/*
 * Turns drawing calls into the styles and paths of a shape. Style calls and pen moves open a path
 * through add_path, and lines and curves reach the current path through add_edge. The current path
 * and styles are kept as indices, which stay valid when the arrays grow.
 */
#include "src/libs/reel/src/canvas.h"

namespace reel {

canvas::canvas(player* owner) : shape_character_def(owner) {}

canvas::~canvas() {}

void canvas::begin_fill(const rgba& color)
{
    fill_style style;
    style.m_type = 0;
    style.m_color = color;
    m_fill_styles.push_back(style);
    // The size after the push is the 1-based index: the first fill gets 1, and 0 stays free for
    // none.
    m_current_fill = m_fill_styles.size();
    add_path(true);
}

void canvas::end_fill()
{
    if (m_current_path >= 0)
        close_path();
    m_current_path = -1;
    m_current_fill = 0;
}

void canvas::set_line_style(unsigned short width, const rgba& color)
{
    line_style style;
    style.m_width = width;
    style.m_color = color;
    m_line_styles.push_back(style);
    m_current_line = m_line_styles.size();
    add_path(false);
}

void canvas::move_to(float x, float y)
{
    // As the edges do: a coordinate that is not finite counts as 0.
    x = finite_or_zero(x);
    y = finite_or_zero(y);
    if (x == m_pen_x && y == m_pen_y)
        return;
    m_pen_x = x;
    m_pen_y = y;
    add_path(false);
}

// A straight edge is a curve whose control point lies on its anchor.
void canvas::line_to(float x, float y) { add_edge(edge(x, y, x, y)); }

void canvas::curve_to(float control_x, float control_y, float anchor_x, float anchor_y)
{
    add_edge(edge(control_x, control_y, anchor_x, anchor_y));
}

void canvas::add_edge(const edge& e)
{
    // After end_fill no path is open, so the first edge starts one at the pen.
    if (m_current_path < 0)
        add_path(true);
    // The edge keeps what it stored (values that are not finite become 0), and the pen follows.
    m_pen_x = e.m_ax;
    m_pen_y = e.m_ay;
    m_paths[m_current_path].m_edges.push_back(e);
    flush_cache();
}

void canvas::add_path(bool new_shape)
{
    // A filled path must end where it began.
    if (m_current_path >= 0 && m_current_fill > 0)
        close_path();
    path p(m_pen_x, m_pen_y, m_current_fill, 0, m_current_line);
    p.m_new_shape = new_shape;
    m_paths.push_back(p);
    m_current_path = m_paths.size() - 1;
    flush_cache();
}

void canvas::close_path()
{
    if (m_current_path < 0 || m_current_path >= m_paths.size())
        return;
    path& p = m_paths[m_current_path];
    if (p.m_edges.size() == 0)
        return;
    const edge& last = p.m_edges[p.m_edges.size() - 1];
    if (last.m_ax == p.m_ax && last.m_ay == p.m_ay)
        return;
    // The pen does not follow this edge. A path from (0, 0) to (200, 100) gets an edge back to (0,
    // 0), yet the next path still starts at (200, 100).
    p.m_edges.push_back(edge(p.m_ax, p.m_ay, p.m_ax, p.m_ay));
}

void canvas::copy_drawing(const canvas& other)
{
    if (this == &other)
        return;
    shape_character_def::operator=(other);
    m_pen_x = other.m_pen_x;
    m_pen_y = other.m_pen_y;
    m_current_fill = other.m_current_fill;
    m_current_line = other.m_current_line;
    m_current_path = other.m_current_path;
    // Meshes cached for the former drawing must not outlive it.
    flush_cache();
}

} // namespace reel
