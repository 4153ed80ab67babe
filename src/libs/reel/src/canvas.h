#pragma once
// The shape a movie clip's drawing methods draw into at run time: fill styles, line styles and
// paths are appended by calls instead of being read from a shape tag, and the shape code
// tessellates and draws the result like any other shape. The canvas adds the pen, the current
// styles and the path being drawn; every change of the geometry drops the cached meshes, so a
// clip drawn with many calls in one frame is tessellated once, at its next display.

#include "src/libs/reel/src/shape.h"

namespace reel {

class canvas : public shape_character_def
{
public:
    explicit canvas(player* owner);
    ~canvas() override;

    bool is(int code) const override { return code == 20 || code == 10; }

    // A solid fill style that becomes current, and a new path that begins a new shape.
    void begin_fill(const rgba& color);
    // Closes the open path; then no path and no fill are current. The pen stays.
    void end_fill();
    // A line style (width in twips) that becomes current, and a new path in the same shape.
    void set_line_style(unsigned short width, const rgba& color);
    // All in twips. A move to the pen's own position does nothing.
    void move_to(float x, float y);
    void line_to(float x, float y);
    void curve_to(float control_x, float control_y, float anchor_x, float anchor_y);
    // A filled open path is closed first; the new path starts at the pen with the current
    // styles, its fill on its left side only.
    void add_path(bool new_shape);
    // Adds the straight edge back to the start of the current path when it does not end there.
    void close_path();

    // A copy of the other canvas's drawing (styles, paths, pen and drawing state).
    void copy_drawing(const canvas& other);

    float m_pen_x = 0.0f;
    float m_pen_y = 0.0f;
    // 1-based style indices; 0 none.
    int m_current_fill = 0;
    int m_current_line = 0;
    // The index of the path receiving edges; -1 none.
    int m_current_path = -1;

private:
    void add_edge(const edge& e);
};

} // namespace reel
