#pragma once
// Device fonts: TrueType files found by font name and style through the host's font-file
// lookup, opened once per file with FreeType and rasterised glyph by glyph, either into the one
// shared glyph atlas or, without an atlas, each into a small alpha texture of its own. Glyph
// metrics are cached per face by code and size.

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class bitmap_info;
class canvas;
class glyph_texture_cache;
class shape_character_def;
struct image_alpha;

// One opened TrueType file, shared by every style key that leads to it, with the glyphs
// measured from it so far.
class face_entity : public ref_counted
{
public:
    // Takes over the face and the font data (null when the face reads the file itself).
    face_entity(const zu_string& file_name, membuf* font_data, FT_Face face);
    ~face_entity() override;

    const zu_string& get_file_name() const { return m_file_name; }
    FT_Face get_face() const { return m_face; }
    // The face record's EM and its ascender minus descender, in font units.
    float get_units_per_em() const;
    float get_height() const;
    // Asks FreeType for the pixel size unless the face already has it: a TrueType face runs its
    // size program on every request, which costs far more than rendering a glyph.
    void set_pixel_size(unsigned pixels);

    zu_string m_file_name;
    membuf* m_font_data = nullptr;
    FT_Face m_face = nullptr;
    // Code in bits 0-15, pixel size in bits 16-31; the entities are owned.
    hash<int, glyph_entity*> m_glyph_cache;

private:
    // The pixel size last set on the face, 0 before one is set or after a request failed.
    unsigned m_pixel_size = 0;

    face_entity(const face_entity&) = delete;
    face_entity& operator=(const face_entity&) = delete;
};

class glyph_provider
{
public:
    // Starts FreeType (a library that does not start ends the process); makes the atlas when
    // both sizes are above 0. FreeType is asked for sizes times `scale`.
    glyph_provider(int atlas_width, int atlas_height, bool load_into_memory, float scale);
    ~glyph_provider();

    // The face for the name and style, or null; the face cache keeps it (the caller gets no
    // reference). A name without a file is remembered as such; a file that does not open is
    // tried again at the next lookup.
    face_entity* get_face_entity(const zu_string& name, bool bold, bool italic);
    // The texture to draw the glyph with (the atlas texture when there is an atlas), with the
    // glyph's place in its cell as fractions of the cell and its advance in 1/1024 of the size.
    // Null when the font, the glyph or the size (0, or above 16 bits) is not to be had.
    bitmap_info* get_char_image(std::uint16_t code, const zu_string& name, bool bold, bool italic, int size,
                                rect* bounds, float* advance);
    // Device glyphs are not offered as outline shapes: always null.
    shape_character_def* get_char_def(std::uint16_t code, const zu_string& name, bool bold, bool italic, int size,
                                      rect* bounds, float* advance);
    // A new alpha image of power-of-two sides (at least 4 wide) holding the bitmap at its top
    // left, the rest 0; the caller deletes it with delete_internal. Null for an empty or
    // unsupported bitmap.
    static image_alpha* draw_bitmap(const FT_Bitmap& bitmap);

    // What the outline callbacks draw into: FreeType's units times the scale, y turned down.
    struct outline_target
    {
        float scale = 1.0f;
        canvas* target = nullptr;
    };
    // FreeType's outline-decomposition callbacks over an outline_target: moves and lines go to
    // the canvas; a conic is a quadratic curve; a cubic becomes one quadratic curve whose control
    // point is the midpoint of its two. Each answers 0.
    static int move_to_callback(const FT_Vector* to, void* user);
    static int line_to_callback(const FT_Vector* to, void* user);
    static int conic_to_callback(const FT_Vector* control, const FT_Vector* to, void* user);
    static int cubic_to_callback(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user);

    // Releases every face (and the glyphs measured from them) and empties the atlas, whose
    // keys name the faces.
    void clear_face_cache();

    FT_Library get_library() const { return m_library; }
    float get_scale() const { return m_scale; }
    bool get_load_into_memory() const { return m_load_into_memory; }
    glyph_texture_cache* get_texture_cache() const { return m_texture_cache; }
    int get_face_cache_size() const { return m_face_cache.size(); }

private:
    glyph_provider(const glyph_provider&) = delete;
    glyph_provider& operator=(const glyph_provider&) = delete;

    face_entity* open_face(const char* file_name);

    FT_Library m_library = nullptr;
    float m_scale = 1.0f;
    bool m_load_into_memory = false;
    hash<zu_string, smart_ptr<face_entity>, string_hash_functor<zu_string>> m_face_cache;
    glyph_texture_cache* m_texture_cache = nullptr;
};

// The TrueType file of a font name: the host's lookup first; else, for a name containing
// "Times New Roman", the system's own Times files; else false.
bool get_fontfile(const char* name, zu_string* file_name, bool bold, bool italic);

} // namespace reel
