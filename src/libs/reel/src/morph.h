#pragma once
// Morph shapes: a start and an end shape with paired styles and matched edges. Every draw
// blends them at the instance's ratio into the morph's own shape data and tessellates it again
// when the ratio changed. The blended data and its mesh set belong to the definition, so all
// instances share them.

#include <cstdint>

#include "src/libs/reel/src/shape.h"

namespace reel {

class mesh_set;

class morph2_character_def : public shape_character_def
{
public:
    explicit morph2_character_def(player* owner);
    ~morph2_character_def() override;

    // The body of DefineMorphShape (46) or DefineMorphShape2 (84) after the character id.
    void read(stream* in, int tag_type, bool with_style, movie_definition_sub* md);
    void display(character* instance) override;
    // Blends the start and end shapes at t into this shape's own data (styles, paths, bound).
    void interpolate(float t);

    const shape_character_def* get_start_shape() const { return m_shape1; }
    const shape_character_def* get_end_shape() const { return m_shape2; }
    float get_last_ratio() const { return m_last_ratio; }
    const mesh_set* get_mesh() const { return m_mesh; }

private:
    void read_fill_style_pair(stream* in, int tag_type, movie_definition_sub* md, fill_style* a, fill_style* b);

    shape_character_def* m_shape1;
    shape_character_def* m_shape2;
    std::uint32_t m_end_edges_offset = 0;
    int m_fill_style_count = 0;
    int m_line_style_count = 0;
    float m_last_ratio = -1.0f;
    mesh_set* m_mesh = nullptr;
};

} // namespace reel
