#pragma once
// The device-font glyph atlas: one RGBA texture of 16-pixel cells into which FreeType renders
// every device glyph that text needs, white with the glyph's coverage as alpha, each glyph at
// the top left of its region after the margins that a glow or blur of the text asks for. A
// glyph that finds no room flushes the renderer and evicts the oldest region large enough;
// failing that, the whole atlas is emptied.

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/texture_cache.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class face_entity;
class glyph_provider;

// Entry i is the integer part of the square root of 255 * i.
extern const std::uint8_t sqrt_table[256];

class glyph_texture_cache : public texture_cache
{
public:
    // Sizes in pixels at scale 1; the provider's scale widens them.
    struct filter_info
    {
        std::uint8_t glow_size = 0;
        std::uint8_t blur_width = 0;
        std::uint8_t blur_height = 0;
    };

    glyph_texture_cache(glyph_provider* provider, int width, int height);
    ~glyph_texture_cache();

    // Places the glyph when it is missing and writes its region's pixel rectangle in the atlas
    // texture; leaves the rectangle as it was when the glyph cannot be placed.
    void get_glyph_region(std::uint16_t code, face_entity* entity, int size, const filter_info& filter, rect& out);
    // Renders the glyph into a free region, or with `evict` into the oldest region in use that
    // is large enough. True when placed.
    bool add_glyph_region(std::uint16_t code, face_entity* entity, int size, const filter_info& filter, bool evict);

    // The face by address (all 64 bits), the code, the size (16 bits) and the three filter sizes.
    static key glyph_key(std::uint16_t code, const face_entity* entity, int size, const filter_info& filter);

private:
    // The glyph's coverage rows, from the top, whatever the sign of FreeType's pitch.
    struct coverage
    {
        const std::uint8_t* top = nullptr;
        int pitch = 0;
        int width = 0;
        int rows = 0;
        int step = 0;
    };

    std::uint8_t* scratch(std::size_t bytes);
    void stamp_glow(const coverage& glyph, int glow, int region_width, int region_height, std::uint8_t* plane);

    array<std::uint8_t> m_scratch;
    // The glow's two planes of largest nearby coverage.
    array<std::uint8_t> m_glow_planes;
    glyph_provider* m_provider;
};

} // namespace reel
