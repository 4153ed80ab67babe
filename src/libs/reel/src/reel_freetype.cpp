/*
 * Resolves a font name and style to a FreeType face and turns its characters into glyph bitmaps,
 * bounds and advances. A request goes from get_char_image() to get_face_entity(), which finds the
 * font file and opens it on first use, and then to the glyph cache kept in the face. With an atlas
 * the glyph is only measured here and the shared atlas bitmap is returned; without one it is
 * rendered into a bitmap of its own. The outline callbacks pass a glyph's contour to a canvas
 * instead. Faces depend on the provider's FreeType library, so they have to be released before it
 * is closed.
 */
#include "src/libs/reel/src/reel_freetype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/canvas.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/image.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"

namespace reel {

namespace {

// Doubles at_least until it reaches n, so at_least must itself be a positive power of two: 13 with
// a minimum of 4 goes 4, 8, 16. The cap at 1 << 30 keeps the shift from overflowing, so a larger n
// gets a result smaller than itself.
int next_power_of_two(int n, int at_least)
{
    int p = at_least;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// Sizes enter the glyph keys as 16 bits.
bool usable_size(int size) { return size > 0 && size <= 0xFFFF; }

} // namespace

// ---- font files ----

bool get_fontfile(const char* name, zu_string* file_name, bool bold, bool italic)
{
    if (!name || !file_name)
        return false;
    // The other overload works on a plain buffer. Clearing it first and ending it by force
    // afterwards keeps the string terminated even when a path fills it completely.
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    if (get_fontfile(name, bold, italic, buffer, static_cast<int>(sizeof buffer)))
    {
        buffer[sizeof buffer - 1] = 0;
        *file_name = buffer;
        return true;
    }
    // Fallback when the lookup above finds nothing. The match is on a substring, so longer names
    // containing this one are accepted too.
    if (std::strstr(name, "Times New Roman"))
    {
        *file_name = "/usr/share/fonts/truetype/times";
        if (bold && italic)
            *file_name += "bi";
        else if (bold || italic)
            *file_name += "b";
        *file_name += ".ttf";
        return true;
    }
    return false;
}

// ---- faces ----

face_entity::face_entity(const zu_string& file_name, membuf* font_data, FT_Face face)
    : m_file_name(file_name), m_font_data(font_data), m_face(face)
{
}

// Sets the size that later glyph loads on this face use. A face has a single current size shared
// by all its users, so this must run before a load whenever the size may differ.
void face_entity::set_pixel_size(unsigned pixels)
{
    if (!m_face || (pixels != 0 && pixels == m_pixel_size))
        return;
    // A width of 0 tells FreeType to use the height for both. After a failure the remembered size
    // is 0, which never counts as already set, so the next call tries again.
    m_pixel_size = FT_Set_Pixel_Sizes(m_face, 0, pixels) == 0 ? pixels : 0;
}

face_entity::~face_entity()
{
    if (m_face)
        FT_Done_Face(m_face);
    m_face = nullptr;
    // The cache holds plain pointers and the face owns them, so each glyph is freed by hand.
    for (auto it = m_glyph_cache.begin(); it != m_glyph_cache.end(); ++it)
        delete_internal(it->second);
    m_glyph_cache.clear();
    // FreeType reads the memory face until it is closed, so the data goes last.
    if (m_font_data)
        delete_internal(m_font_data);
    m_font_data = nullptr;
}

float face_entity::get_units_per_em() const { return m_face ? static_cast<float>(m_face->units_per_EM) : 0.0f; }

// In font units, like get_units_per_em(). FreeType's descender is normally negative, so the
// subtraction adds the part below the baseline: 1900 and -500 give 2400.
float face_entity::get_height() const
{
    return m_face ? static_cast<float>(m_face->ascender - m_face->descender) : 0.0f;
}

// ---- provider ----

glyph_provider::glyph_provider(int atlas_width, int atlas_height, bool load_into_memory, float scale)
    : m_scale(scale), m_load_into_memory(load_into_memory)
{
    // Every face is opened through this library handle; when it can't be had the process ends, so
    // no provider exists without one.
    const FT_Error error = FT_Init_FreeType(&m_library);
    if (error)
    {
        std::fprintf(stderr, "can't init FreeType!  error = %d\n", error);
        std::exit(1);
    }
    // Both dimensions must be positive to get an atlas. Otherwise m_texture_cache is null, which
    // get_char_image() takes as the sign to give each glyph its own bitmap.
    if (atlas_width > 0 && atlas_height > 0)
        m_texture_cache = new (swf::MEMHINT_DEFAULT) glyph_texture_cache(this, atlas_width, atlas_height);
}

glyph_provider::~glyph_provider()
{
    // Drops the provider's references to the faces while the library is still open.
    // FT_Done_FreeType frees remaining faces itself, so a face entity that outlived it would close
    // its face a second time.
    m_face_cache.clear();
    if (m_texture_cache)
    {
        m_texture_cache->reset();
        delete_internal(m_texture_cache);
        m_texture_cache = nullptr;
    }
    const FT_Error error = FT_Done_FreeType(m_library);
    if (error)
        std::fprintf(stderr, "can't close FreeType!  error = %d\n", error);
}

void glyph_provider::clear_face_cache()
{
    m_face_cache.clear();
    // Atlas keys name faces by address: a face opened later could take a released one's place.
    if (m_texture_cache)
        m_texture_cache->reset();
}

// Opens a font from disk, or from a memory copy when m_load_into_memory is set, and wraps it in a
// new entity. Returns null after logging when that fails.
face_entity* glyph_provider::open_face(const char* file_name)
{
    FT_Face face = nullptr;
    membuf* data = nullptr;
    bool opened = false;
    if (m_load_into_memory)
    {
        zu_file* file = open_host_file(file_name);
        if (file)
        {
            // The length is taken from the position at the end of the file, so the position must
            // go back to 0 before reading.
            file->go_to_end();
            const int length = file->get_position();
            file->set_position(0);
            data = new (swf::MEMHINT_DEFAULT) membuf();
            // An empty file, a failed resize or a short read all leave opened false and end in the
            // common failure path. FreeType doesn't copy the buffer, so on success data is handed
            // to the entity and lives as long as the face.
            if (data && length > 0 && data->resize(length) && file->read_fully(data, length) == length)
                opened = FT_New_Memory_Face(m_library, static_cast<const FT_Byte*>(data->data()), length, 0, &face) == 0;
            delete_internal(file);
        }
    }
    else
    {
        opened = FT_New_Face(m_library, file_name, 0, &face) == 0;
    }
    if (!opened || !face)
    {
        log_error("some error opening font '%s'\n", file_name);
        if (face)
            FT_Done_Face(face);
        if (data)
            delete_internal(data);
        return nullptr;
    }
    face_entity* entity = new (swf::MEMHINT_DEFAULT) face_entity(zu_string(file_name), data, face);
    if (!entity)
    {
        FT_Done_Face(face);
        if (data)
            delete_internal(data);
    }
    return entity;
}

// Returns a plain pointer whose reference is held by the cache, so it stays good only until
// clear_face_cache() unless the caller takes a reference of its own.
face_entity* glyph_provider::get_face_entity(const zu_string& name, bool bold, bool italic)
{
    // The style becomes part of the key: Arial in bold italic is looked up as ArialBI.
    zu_string key(name);
    if (bold)
        key += "B";
    if (italic)
        key += "I";
    smart_ptr<face_entity> known;
    // A hit may be an empty entry left by an earlier failed lookup, which gives null at once.
    if (m_face_cache.get(key, &known))
        return known.get_ptr();

    zu_string file_name;
    if (!get_fontfile(name.c_str(), &file_name, bold, italic))
    {
        log_error("can't find font file '%s'\n", name.c_str());
        // Remembers the miss, so later requests for this key neither search nor log again.
        m_face_cache.set(key, smart_ptr<face_entity>());
        return nullptr;
    }
    // Different names can lead to the same file. They then share one entity, and with it the open
    // face and the cached glyphs.
    for (auto it = m_face_cache.begin(); it != m_face_cache.end(); ++it)
    {
        if (it->second && it->second->get_file_name() == file_name)
        {
            // Takes a reference before set() changes the table being walked; the iterator isn't
            // used after that.
            smart_ptr<face_entity> shared = it->second;
            m_face_cache.set(key, shared);
            return shared.get_ptr();
        }
    }
    smart_ptr<face_entity> opened = open_face(file_name.c_str());
    // Unlike an unknown name, a file that fails to open isn't remembered, so each new request
    // tries it again.
    if (!opened)
        return nullptr;
    m_face_cache.set(key, opened);
    return opened.get_ptr();
}

// Copies a rendered glyph into the top left of a new alpha image with power-of-two sides; the
// caller frees it. A step of 13 and 20 rows give an image of 16 by 32.
image_alpha* glyph_provider::draw_bitmap(const FT_Bitmap& bitmap)
{
    // A negative pitch lists the rows from the bottom up; its magnitude is the row step.
    const int step = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    const int rows = static_cast<int>(bitmap.rows);
    const int width = static_cast<int>(bitmap.width);
    image_alpha* image = create_alpha(next_power_of_two(step, 4), next_power_of_two(rows, 1));
    if (!image)
        return nullptr;
    // The area right of and below the glyph must be transparent, since the rows copied below don't
    // cover it.
    std::memset(image->m_data, 0, static_cast<std::size_t>(image->m_pitch) * static_cast<std::size_t>(image->m_height));
    // A glyph without pixels, such as a space, gives a blank image and not a failure.
    if (!bitmap.buffer)
        return image;
    for (int row = 0; row < rows; ++row)
    {
        const unsigned char* source =
            bitmap.pitch < 0 ? bitmap.buffer + static_cast<long>(rows - 1 - row) * step : bitmap.buffer + static_cast<long>(row) * step;
        // Takes the smaller of width and step, so a copy never runs into the next source row.
        std::memcpy(scanline(image, row), source, static_cast<std::size_t>(width < step ? width : step));
    }
    return image;
}

// Returns the bitmap that holds the character and fills in bounds and advance when asked. Null
// comes back for an unusable size, a missing face or a glyph that can't be loaded or drawn.
bitmap_info* glyph_provider::get_char_image(std::uint16_t code, const zu_string& name, bool bold, bool italic,
                                            int size, rect* bounds, float* advance)
{
    if (!usable_size(size))
        return nullptr;
    face_entity* entity = get_face_entity(name, bold, italic);
    if (!entity)
        return nullptr;
    // The code fills the low 16 bits and the size the high ones: code 65 at size 32 gives 2097152
    // + 65 = 2097217. A size over 0xFFFF would lose bits and collide, hence the check at the top.
    const int key = static_cast<int>(static_cast<std::uint32_t>(code) | static_cast<std::uint32_t>(size) << 16);
    glyph_entity* glyph = nullptr;
    if (!entity->m_glyph_cache.get(key, &glyph))
    {
        FT_Face face = entity->get_face();
        // The face may still be set to the size of another request, so this has to come before
        // FT_Load_Char.
        entity->set_pixel_size(static_cast<FT_UInt>(size * m_scale));
        glyph = new (swf::MEMHINT_DEFAULT) glyph_entity();
        if (!glyph)
            return nullptr;
        // Refers to the face's glyph slot, which FT_Load_Char fills below; the values mean nothing
        // until that call succeeds.
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        float x_max = 0.0f, y_max = 0.0f;
        if (m_texture_cache)
        {
            if (FT_Load_Char(face, code, FT_LOAD_DEFAULT))
            {
                delete_internal(glyph);
                return nullptr;
            }
            // The metrics are in 64ths of a pixel; the added 1 makes room for a fraction, so 650 /
            // 64 + 1 gives 11.
            int cell_width = static_cast<int>(metrics.width / 64 + 1);
            int cell_height = static_cast<int>(metrics.height / 64 + 1);
            texture_cache::get_region_size_requirement(cell_width, cell_height);
            // The glyph's share of its cell: 10 whole pixels in a cell 16 wide make 0.625.
            x_max = static_cast<float>(metrics.width / 64) / static_cast<float>(cell_width);
            y_max = static_cast<float>(metrics.height / 64) / static_cast<float>(cell_height);
        }
        else
        {
            if (FT_Load_Char(face, code, FT_LOAD_RENDER))
            {
                delete_internal(glyph);
                return nullptr;
            }
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            image_alpha* image = draw_bitmap(bitmap);
            if (!image)
            {
                delete_internal(glyph);
                return nullptr;
            }
            glyph->m_bi = render::create_bitmap_info_alpha(image->m_width, image->m_height, image->m_data);
            // The image was rounded up to a power of two, so the glyph covers only part of it: 13
            // of 16 columns make 0.8125.
            x_max = static_cast<float>(bitmap.width) / static_cast<float>(image->m_width);
            y_max = static_cast<float>(bitmap.rows) / static_cast<float>(image->m_height);
            delete_internal(image);
        }
        glyph->m_bounds.m_x_max = x_max;
        glyph->m_bounds.m_y_max = y_max;
        // The minimum fields carry the bearings, scaled to the same fractions as the maxima, and
        // not the glyph's other edge. With x_max 0.625, a width of 640 and a bearing of 64 this is
        // -0.0625. Glyphs without extent, such as a space, would divide by zero and get 0.
        glyph->m_bounds.m_x_min =
            metrics.width > 0 ? -(x_max * static_cast<float>(metrics.horiBearingX) / static_cast<float>(metrics.width)) : 0.0f;
        glyph->m_bounds.m_y_min =
            metrics.height > 0 ? y_max * static_cast<float>(metrics.horiBearingY) / static_cast<float>(metrics.height) : 0.0f;
        // From 64ths of a pixel to 1024ths of the requested size: an advance of 1280 at size 40
        // gives 1280 * 16 / 40 = 512.
        glyph->m_advance = static_cast<float>(metrics.horiAdvance) * 16.0f / static_cast<float>(size);
        // Stored only once complete; the failure paths above free the glyph, so a later request
        // starts afresh. From here on the face owns it.
        entity->m_glyph_cache.set(key, glyph);
    }
    if (bounds)
        *bounds = glyph->m_bounds;
    if (advance)
        *advance = glyph->m_advance;
    return m_texture_cache ? m_texture_cache->m_bitmap.get_ptr() : glyph->m_bi.get_ptr();
}

int glyph_provider::move_to_callback(const FT_Vector* to, void* user)
{
    const outline_target* out = static_cast<const outline_target*>(user);
    if (out && out->target && to)
        out->target->move_to(static_cast<float>(to->x) * out->scale, -static_cast<float>(to->y) * out->scale);
    // A nonzero return would make FreeType stop walking the outline.
    return 0;
}

int glyph_provider::line_to_callback(const FT_Vector* to, void* user)
{
    const outline_target* out = static_cast<const outline_target*>(user);
    if (out && out->target && to)
        out->target->line_to(static_cast<float>(to->x) * out->scale, -static_cast<float>(to->y) * out->scale);
    return 0;
}

// A conic segment is a quadratic curve with one control point, which is what curve_to() takes, so
// it passes through without loss.
int glyph_provider::conic_to_callback(const FT_Vector* control, const FT_Vector* to, void* user)
{
    const outline_target* out = static_cast<const outline_target*>(user);
    if (out && out->target && control && to)
        out->target->curve_to(static_cast<float>(control->x) * out->scale, -static_cast<float>(control->y) * out->scale,
                              static_cast<float>(to->x) * out->scale, -static_cast<float>(to->y) * out->scale);
    return 0;
}

// The canvas call takes a single control point, so the cubic is approximated by one quadratic
// through the midpoint of its two controls: (0, 100) and (100, 100) become (50, 100). The end
// point is exact, so the contour stays joined, but the curve between may differ slightly.
int glyph_provider::cubic_to_callback(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
                                      void* user)
{
    const outline_target* out = static_cast<const outline_target*>(user);
    if (!out || !out->target || !control1 || !control2 || !to)
        return 0;
    const float x = (static_cast<float>(control1->x) + static_cast<float>(control2->x)) * 0.5f;
    const float y = (static_cast<float>(control1->y) + static_cast<float>(control2->y)) * 0.5f;
    out->target->curve_to(x * out->scale, -y * out->scale, static_cast<float>(to->x) * out->scale,
                          -static_cast<float>(to->y) * out->scale);
    return 0;
}

shape_character_def* glyph_provider::get_char_def(std::uint16_t code, const zu_string& name, bool bold, bool italic,
                                                  int size, rect* bounds, float* advance)
{
    (void)code, (void)name, (void)bold, (void)italic, (void)size, (void)bounds, (void)advance;
    return nullptr;
}

} // namespace reel
