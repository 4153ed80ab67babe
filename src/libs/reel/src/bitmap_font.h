#pragma once
// Bitmap fonts: pre-rendered glyphs in ".fnt" files, found by font name and style through the
// host's font-file lookup, decoded on demand and placed in an atlas of their own from which the
// glyph records are drawn. Text falls back to outline fonts when no bitmap font or no image
// answers.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/texture_cache.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class zu_file;
class bitmap_glyph_provider;
class bitmap_font_entity;

// The host's font-file lookup: writes the path of the font file for a name and style into the
// buffer and answers true. Without a registered lookup nothing is found.
typedef bool (*fontfile_callback)(const char* name, bool bold, bool italic, char* buffer, int size);
void register_fontfile_callback(fontfile_callback lookup);
bool get_fontfile(const char* name, bool bold, bool italic, char* buffer, int size);

// One glyph at one size; bounds are fractions of the glyph's atlas region.
struct glyph_entity
{
    smart_ptr<bitmap_info> m_bi;
    float m_advance = 0.0f;
    rect m_bounds;
};

struct bitmap_glyph_data
{
    int pitch = 0;
    int width = 0;
    int height = 0;
    std::uint8_t* pixels = nullptr;
};

struct bitmap_glyph_metrics
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
};

class bitmap_glyph_texture_cache : public texture_cache
{
public:
    bitmap_glyph_texture_cache(int width, int height) : texture_cache(width, height, 4, false) {}

    // The pixel rectangle of the glyph's region, adding the glyph first when it is missing (a
    // full atlas is flushed, emptied and tried once more). Unchanged when no region is found.
    void get_glyph_region(std::uint16_t code, bitmap_font_entity* entity, int size, rect& bounds);
    bool add_glyph_region(std::uint16_t code, bitmap_font_entity* entity, int size);

private:
    static key glyph_key(std::uint16_t code, const bitmap_font_entity* entity, int size);
};

class bitmap_font_entity : public ref_counted
{
public:
    bitmap_font_entity(bitmap_glyph_provider* provider, const char* name);
    ~bitmap_font_entity() override;

    // The decoded image and metrics of a glyph; false when the font has no image for it.
    virtual bool get_char_image(bitmap_glyph_data* data, std::uint16_t code, int size,
                                bitmap_glyph_metrics* metrics) = 0;
    // The atlas bitmap, with the glyph's bounds and advance (twips); null when the font has no
    // image for the glyph or there is no atlas.
    bitmap_info* get_char_image(std::uint16_t code, int size, rect* bounds, float* advance);

    // Copies rows of `row_bytes` bytes, starting x pixels into row y of the image, one after
    // another into the destination.
    static void copy_argb(const std::uint8_t* image, int x, int y, int pitch, std::uint8_t* destination,
                          int row_bytes, int rows);

    const zu_string& get_name() const { return m_name; }
    // The font's height value, which text scales by 20 (1 for a font that reads no size).
    virtual float get_height() const { return 1.0f; }

protected:
    bitmap_glyph_provider* m_provider;
    zu_string m_name;
    hash<int, glyph_entity*> m_glyph_entities;
};

// A ".fnt" file: the header and offset table are kept; the glyph records are read from the
// open file on demand, or from memory when the provider preloads. A file that cannot be opened
// or whose header and offset table do not fit in it reports no glyphs; a record whose offsets or
// cell do not hold together leaves just that glyph without an image.
class default_bitmap_font_entity : public bitmap_font_entity
{
public:
    default_bitmap_font_entity(bitmap_glyph_provider* provider, const char* path);
    ~default_bitmap_font_entity() override;

    using bitmap_font_entity::get_char_image;
    bool get_char_image(bitmap_glyph_data* data, std::uint16_t code, int size, bitmap_glyph_metrics* metrics) override;

    bool has_header() const { return m_header.size() > 0; }
    float get_scale() const { return m_scale; }
    float get_height() const override { return m_scale; }

private:
    std::uint32_t header_word(int index) const;
    bool validate(int file_size);
    void decode(const std::uint8_t* record, int bytes);

    float m_scale = 1.0f;
    array<std::uint32_t> m_pixels;
    membuf m_record;
    membuf m_header;
    membuf* m_data = nullptr;
    zu_file* m_file = nullptr;
    int m_file_size = 0;
};

class bitmap_glyph_provider
{
public:
    // An atlas of that many pixels each way when non-zero.
    bitmap_glyph_provider(int atlas_width, int atlas_height, bool preload);
    virtual ~bitmap_glyph_provider();
    bitmap_glyph_provider(const bitmap_glyph_provider&) = delete;
    bitmap_glyph_provider& operator=(const bitmap_glyph_provider&) = delete;

    // The font entity for the name and style (null: no bitmap font), cached under the name
    // followed by "B" and "I".
    bitmap_font_entity* get_font_entity(const zu_string& name, bool bold, bool italic);

    // Forgets every font entity (and every name found to have none) and empties the atlas,
    // whose keys name the entities by address: fonts are looked up and decoded again.
    void clear_font_cache();

    bool get_preload() const { return m_preload; }
    bitmap_glyph_texture_cache* get_texture_cache() const { return m_texture_cache; }

protected:
    virtual bitmap_font_entity* get_font_entity_impl(const char* path) = 0;

private:
    hash<zu_stringi, smart_ptr<bitmap_font_entity>> m_fonts;
    bool m_preload;
    bitmap_glyph_texture_cache* m_texture_cache = nullptr;
};

class default_bitmap_glyph_provider : public bitmap_glyph_provider
{
public:
    using bitmap_glyph_provider::bitmap_glyph_provider;

protected:
    bitmap_font_entity* get_font_entity_impl(const char* path) override;
};

} // namespace reel
