#pragma once
// Shared by the device-font tests: the DejaVu Sans files of the Debian package, and FreeType's
// own rendering of a character for the values a test expects.

#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tarn {
namespace test {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct RenderedGlyph
{
    FT_Glyph_Metrics metrics;
    int pitch;
    int width;
    int rows;
};

// The character of DejaVu Sans rendered at the pixel size: its metrics and bitmap size (the
// pitch as a magnitude).
inline RenderedGlyph RenderDejaVu(unsigned code, unsigned pixels)
{
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, kDejaVuSans, 0, &face);
    FT_Set_Pixel_Sizes(face, 0, pixels);
    FT_Load_Char(face, code, FT_LOAD_RENDER);
    const RenderedGlyph out{face->glyph->metrics, std::abs(face->glyph->bitmap.pitch),
                            static_cast<int>(face->glyph->bitmap.width), static_cast<int>(face->glyph->bitmap.rows)};
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

} // namespace test
} // namespace tarn
