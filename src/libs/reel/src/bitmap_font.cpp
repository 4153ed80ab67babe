/*
 * Serves pre-rendered glyphs: a provider turns a font name and style into a file path through the
 * host's lookup and keeps one entity per file. The entity checks the file's header and offset
 * table, then decodes run-length coded glyph records one at a time. The atlas class asks the
 * entity for a glyph's metrics first and its pixels second, and copies them into a region keyed by
 * entity address, code and size. Measuring and placing are separate paths: asking an entity for
 * bounds and advance does not put the glyph in the atlas, which happens when its region is
 * requested. Both paths must compute the region size the same way, because the bounds are
 * fractions of that region.
 */
#include "src/libs/reel/src/bitmap_font.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"

namespace reel {

namespace {

// Null until the host registers a lookup, and get_fontfile then answers false for every name.
fontfile_callback s_fontfile = nullptr;

// Header words: glyph count, cell width and height, top, size value, spacing, first code.
enum
{
    COUNT = 3,
    CELL_WIDTH = 4,
    CELL_HEIGHT = 5,
    TOP = 6,
    SIZE_VALUE = 7,
    SPACING = 8,
    FIRST_CODE = 9,
    HEADER_WORDS = 10
};

// Glyph advances beyond this many units are cut to it.
constexpr float MAX_ADVANCE = 1 << 24;

// Words in the file are big-endian: bytes 00 00 01 02 give 258. The casts come before the shifts
// so that a top byte of 0x80 or more does not overflow a signed int.
std::uint32_t be32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

} // namespace

void register_fontfile_callback(fontfile_callback lookup) { s_fontfile = lookup; }

bool get_fontfile(const char* name, bool bold, bool italic, char* buffer, int size)
{
    return s_fontfile && s_fontfile(name, bold, italic, buffer, size);
}

// ---- atlas ----

texture_cache::key bitmap_glyph_texture_cache::glyph_key(std::uint16_t code, const bitmap_font_entity* entity, int size)
{
    key k;
    const std::uintptr_t owner = reinterpret_cast<std::uintptr_t>(entity);
    k.m_words[0] = static_cast<std::uint32_t>(owner);
    // Code 0x41 at size 12 gives 0x000C0041.
    k.m_words[1] = code | (static_cast<std::uint32_t>(size & 0xFF) << 16);
    // The owner's high half on 64-bit hosts, so that two entities never share a key.
    k.m_words[3] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(owner) >> 32);
    return k;
}

bool bitmap_glyph_texture_cache::add_glyph_region(std::uint16_t code, bitmap_font_entity* entity, int size)
{
    // The atlas is locked only when no pixel pointer is held. It is cleared as a whole only while
    // no region is in use, since clearing later would wipe glyphs already placed.
    if (!m_pixels && m_bitmap)
    {
        m_pixels = m_bitmap->lock();
        if (m_pixels && m_used_regions.size() == 0)
            std::memset(m_pixels, 0,
                        static_cast<std::size_t>(get_cells_per_row()) * 16 *
                            static_cast<std::size_t>(get_cells_per_column()) * 16 * 4);
    }
    // The cell is measured first and decoded only when its region fits the atlas: a damaged
    // font's cell can be large enough to take gigabytes, for a glyph the atlas would refuse.
    bitmap_glyph_metrics metrics;
    if (!entity->get_char_image(nullptr, code, size, &metrics))
        return false;
    // The extra column and row leave an empty edge beside the glyph. The entity's get_char_image
    // repeats this sum to turn pixels into fractions, so a change here must be made there too.
    int w = metrics.width + 1, h = metrics.height + 1;
    get_region_size_requirement(w, h);
    if (w > get_cells_per_row() * 16 || h > get_cells_per_column() * 16)
        return false;
    bitmap_glyph_data data;
    // The pixels returned belong to the entity's own buffer and must be copied out before it
    // decodes another glyph.
    if (!entity->get_char_image(&data, code, size, &metrics))
        return false;
    region* r = find_available_region(w, h);
    if (!r)
        return false;
    r->m_timestamp = m_timestamp++;
    m_used_regions.set(glyph_key(code, entity, size), r);
    // The region is already registered at this point, so without locked pixels the glyph still has
    // its place and only the copy is left out.
    if (!m_pixels)
        return true;
    const int atlas_pitch = get_cells_per_row() * 16 * 4;
    std::uint8_t* origin = m_pixels + get_region_y(r) * atlas_pitch + get_region_x(r) * 4;
    // The region is cleared over its full size, not just the glyph's, so that nothing from an
    // earlier use shows in the margin around the new image.
    for (int row = 0; row < h; ++row)
        std::memset(origin + row * atlas_pitch, 0, static_cast<std::size_t>(w) * 4);
    for (int row = 0; row < data.height; ++row)
        std::memcpy(origin + row * atlas_pitch, data.pixels + row * data.pitch, static_cast<std::size_t>(data.width) * 4);
    return true;
}

void bitmap_glyph_texture_cache::get_glyph_region(std::uint16_t code, bitmap_font_entity* entity, int size, rect& bounds)
{
    const key k = glyph_key(code, entity, size);
    region* r = nullptr;
    if (!m_used_regions.get(k, &r))
    {
        if (!add_glyph_region(code, entity, size))
        {
            // Drawing that is still queued may refer to the present atlas contents, so it is
            // flushed before the reset gives the regions away.
            if (s_render_handler)
                s_render_handler->flush();
            reset();
            add_glyph_region(code, entity, size);
        }
        m_used_regions.get(k, &r);
    }
    if (!r)
        return;
    // Region sizes are counted in cells of 16 pixels: a region 2 cells wide at x 48 spans 48 to
    // 80.
    bounds.m_x_min = static_cast<float>(get_region_x(r));
    bounds.m_x_max = bounds.m_x_min + r->m_width * 16.0f;
    bounds.m_y_min = static_cast<float>(get_region_y(r));
    bounds.m_y_max = bounds.m_y_min + r->m_height * 16.0f;
}

// ---- font entities ----

bitmap_font_entity::bitmap_font_entity(bitmap_glyph_provider* provider, const char* name)
    : m_provider(provider), m_name(name)
{
}

bitmap_font_entity::~bitmap_font_entity()
{
    // The map holds plain pointers made in get_char_image, so each record has to be freed here
    // before the map is cleared.
    for (auto it = m_glyph_entities.begin(); it != m_glyph_entities.end(); ++it)
        delete_internal(it->second);
    m_glyph_entities.clear();
}

void bitmap_font_entity::copy_argb(const std::uint8_t* image, int x, int y, int pitch, std::uint8_t* destination,
                                   int row_bytes, int rows)
{
    if (!image || !destination)
        return;
    // x counts pixels of 4 bytes while pitch and row_bytes count bytes. The ranges are taken as
    // given, so the caller must keep the rectangle inside the image.
    for (int row = 0; row < rows; ++row)
        std::memcpy(destination + row * row_bytes, image + (y + row) * pitch + x * 4, static_cast<std::size_t>(row_bytes));
}

bitmap_info* bitmap_font_entity::get_char_image(std::uint16_t code, int size, rect* bounds, float* advance)
{
    // Size sits above the 16-bit code, so each size of a glyph has its own record. Failures are
    // not stored, and a glyph without an image is measured again on each request.
    const int k = code | (size << 16);
    glyph_entity* entity = nullptr;
    if (!m_glyph_entities.get(k, &entity))
    {
        // Only the metrics: the pixels reach the atlas through its own decode, which first checks
        // that the cell fits.
        bitmap_glyph_metrics metrics;
        if (!get_char_image(nullptr, code, size, &metrics))
            return nullptr;
        if (!m_provider || !m_provider->get_texture_cache())
        {
            log_error("bitmap texture cache not initialized\n");
            return nullptr;
        }
        entity = new (swf::MEMHINT_DEFAULT) glyph_entity();
        if (!entity)
            return nullptr;
        int w = metrics.width + 1, h = metrics.height + 1;
        texture_cache::get_region_size_requirement(w, h);
        // For a glyph 20 wide in a region 32 wide, x_max is 20/32 = 0.625; with left at 5, x_min
        // is 0.625 * 5 / 20 = 0.15625, which is 5/32. The tests for zero width and height avoid a
        // division by zero.
        entity->m_bounds.m_x_max = static_cast<float>(metrics.width) / w;
        entity->m_bounds.m_y_max = static_cast<float>(metrics.height) / h;
        entity->m_bounds.m_x_min = metrics.width ? entity->m_bounds.m_x_max * metrics.left / metrics.width : 0.0f;
        entity->m_bounds.m_y_min = metrics.height ? entity->m_bounds.m_y_max * metrics.top / metrics.height : 0.0f;
        entity->m_advance = static_cast<float>(metrics.advance) * 20.0f;
        m_glyph_entities.add(k, entity);
    }
    if (bounds)
        *bounds = entity->m_bounds;
    if (advance)
        *advance = entity->m_advance;
    return m_provider && m_provider->get_texture_cache() ? m_provider->get_texture_cache()->m_bitmap.get_ptr()
                                                         : nullptr;
}

default_bitmap_font_entity::default_bitmap_font_entity(bitmap_glyph_provider* provider, const char* path)
    : bitmap_font_entity(provider, path)
{
    // When the file does not open, the header stays empty; has_header() is then false and every
    // glyph request fails.
    m_file = open_host_file(path);
    if (!m_file)
        return;
    m_file->go_to_end();
    const int file_size = m_file->get_position();
    m_file->set_position(0);
    if (!validate(file_size))
    {
        log_error("bitmap font %s: header or offset table out of range\n", path);
        // validate() may have filled part of the header before failing. It is emptied because a
        // non-empty header is what marks the font as usable.
        m_header.resize(0);
        delete_internal(m_file);
        m_file = nullptr;
        return;
    }
    if (provider && provider->get_preload())
    {
        // Only the bytes after the offset table are loaded, so byte 0 of m_data is file offset
        // m_header.size(). A short read or failed allocation empties the header, and the file is
        // closed either way.
        const int rest = file_size - m_header.size();
        m_data = new (swf::MEMHINT_DEFAULT) membuf();
        if (m_data && m_data->resize(rest))
        {
            m_file->set_position(m_header.size());
            if (m_file->read_fully(m_data, rest) != rest)
                m_header.resize(0);
        }
        else
        {
            m_header.resize(0);
        }
        delete_internal(m_file);
        m_file = nullptr;
    }
}

default_bitmap_font_entity::~default_bitmap_font_entity()
{
    // At most one of the two is set after construction: the preloaded records or the open file.
    if (m_data)
        delete_internal(m_data);
    if (m_file)
        delete_internal(m_file);
}

// The index counts 4-byte words from the start of the file and must lie inside the loaded header;
// the offset table begins at word HEADER_WORDS.
std::uint32_t default_bitmap_font_entity::header_word(int index) const
{
    return be32(static_cast<const std::uint8_t*>(m_header.data()) + index * 4);
}

// Reads in two steps: the fixed words first, to learn the glyph count, then the header again
// together with its offset table once the count is known to fit the file.
bool default_bitmap_font_entity::validate(int file_size)
{
    if (file_size < HEADER_WORDS * 4 || !m_header.resize(HEADER_WORDS * 4) ||
        m_file->read_fully(&m_header, HEADER_WORDS * 4) != HEADER_WORDS * 4)
        return false;
    const std::uint32_t count = header_word(COUNT);
    // The count must leave room for its offset table; codes are 16-bit. Offsets and cells are
    // checked glyph by glyph: a bad record leaves only its own glyph without an image.
    if (count > 0x10000 || (static_cast<long long>(count) + 11) * 4 > file_size)
        return false;
    m_file_size = file_size;
    const std::uint32_t size_value = header_word(SIZE_VALUE);
    // For any non-zero size value this comes to 1024 / 20 = 51.2, give or take rounding; zero
    // keeps the default of 1 and avoids dividing by zero.
    if (size_value != 0)
        m_scale = size_value * (1024.0f / (size_value * 20.0f));
    // Ten header words plus count + 1 offsets, the last one closing the final record: 95 glyphs
    // take (95 + 11) * 4 = 424 bytes.
    const int header_bytes = static_cast<int>(count + 11) * 4;
    m_file->set_position(0);
    return m_header.resize(header_bytes) && m_file->read_fully(&m_header, header_bytes) == header_bytes;
}

// Expands a run-length coded record into m_pixels, which the caller must already have sized to the
// cell. Both input and output are bounded, so a record that ends early leaves the remaining pixels
// zero.
void default_bitmap_font_entity::decode(const std::uint8_t* record, int bytes)
{
    const int total = m_pixels.size();
    std::uint32_t* out = m_pixels.data();
    // An empty cell has no pixels to fill (and no buffer).
    if (total <= 0)
        return;
    std::memset(out, 0, static_cast<std::size_t>(total) * 4);
    int filled = 0;
    // The first four bytes hold the ink columns, not pixels.
    int at = 4;
    while (filled < total && at < bytes)
    {
        const int control = record[at++];
        // The low seven bits hold the run length less one. Control 0x82 repeats the next 4-byte
        // pixel three times; 0x02 is followed by three separate pixels.
        const int run = (control & 0x7F) + 1;
        if (control & 0x80)
        {
            if (at + 4 > bytes)
                break;
            for (int i = 0; i < run && filled < total; ++i)
                std::memcpy(out + filled++, record + at, 4);
            at += 4;
            continue;
        }
        for (int i = 0; i < run && at + 4 <= bytes; ++i, at += 4)
            if (filled < total)
                std::memcpy(out + filled++, record + at, 4);
    }
}

bool default_bitmap_font_entity::get_char_image(bitmap_glyph_data* data, std::uint16_t code, int size,
                                                bitmap_glyph_metrics* metrics)
{
    if (!has_header())
        return false;
    const std::uint32_t count = header_word(COUNT);
    // Taken in 64 bits so that a code below the first one turns negative instead of wrapping. With
    // first code 32, code 65 is glyph 33, whose offsets are words 43 and 44.
    const long long i = static_cast<long long>(code) - header_word(FIRST_CODE);
    if (i < 0 || i >= count)
        return false;
    const std::uint32_t start = header_word(HEADER_WORDS + static_cast<int>(i));
    const std::uint32_t end = header_word(HEADER_WORDS + static_cast<int>(i) + 1);
    // Equal offsets mark a glyph that has no record.
    if (start == end)
        return false;
    // A record must lie after the offset table and inside the file, and its cell must fit in
    // memory; otherwise this glyph has no image, and the others are unaffected.
    if (start < static_cast<std::uint32_t>(m_header.size()) || end < start ||
        end > static_cast<std::uint32_t>(m_file_size))
        return false;
    const std::uint64_t cell_width = header_word(CELL_WIDTH), cell_height = header_word(CELL_HEIGHT);
    if (cell_width > INT_MAX / 4 || cell_height > INT_MAX / 4 || cell_width * cell_height * 4 > INT_MAX)
        return false;
    const int bytes = static_cast<int>(end - start);
    // A record too short for its ink columns holds no image.
    if (bytes < 4)
        return false;
    const std::uint8_t* record = nullptr;
    if (m_data)
    {
        // File offsets are rebased to the preloaded block: with a 424-byte header, offset 500 is
        // byte 76.
        record = static_cast<const std::uint8_t*>(m_data->data()) + (start - static_cast<std::uint32_t>(m_header.size()));
    }
    else
    {
        // Without preloading, the record is read from the file on every call, so measuring and
        // then decoding a glyph reads it twice.
        if (!m_file || !m_record.resize(bytes) || m_file->set_position(static_cast<int>(start)) != 0 ||
            m_file->read_fully(&m_record, bytes) != bytes)
            return false;
        record = static_cast<const std::uint8_t*>(m_record.data());
    }
    const int width = static_cast<int>(header_word(CELL_WIDTH));
    const int height = static_cast<int>(header_word(CELL_HEIGHT));
    const int left = record[0] << 8 | record[1];
    const int right = record[2] << 8 | record[3];
    if (data)
    {
        // The buffer only grows, and since all glyphs of a font share one cell size it is normally
        // allocated once.
        if (m_pixels.size() < width * height && !m_pixels.resize(width * height))
            return false;
        decode(record, bytes);
        data->pitch = width * 4;
        data->width = width;
        data->height = height;
        data->pixels = reinterpret_cast<std::uint8_t*>(m_pixels.data());
    }
    if (metrics)
    {
        metrics->left = left;
        metrics->top = static_cast<int>(header_word(TOP));
        metrics->width = width;
        metrics->height = height;
        // In single precision, so that an advance a hair below a whole unit stays below it. The
        // sum is taken in 64 bits and the result bounded: a spacing word near 2^31 would not fit
        // an int once scaled, and the advance is scaled by 20 again downstream.
        const std::int64_t units = static_cast<std::int64_t>(static_cast<std::int32_t>(header_word(SPACING))) + 1 +
                                   (right - left);
        // Both ink columns count, hence the 1 in the sum: left 3, right 12 and spacing 2 make 12
        // units, and at size 16 that is 12 * 1024 / 320 = 38.4, cut to 38. A size of zero or less
        // yields 0.
        const float advance = static_cast<float>(units) * (1024.0f / (static_cast<float>(size) * 20.0f));
        metrics->advance = size > 0 ? static_cast<int>(std::clamp(advance, -MAX_ADVANCE, MAX_ADVANCE)) : 0;
    }
    return true;
}

// ---- provider ----

bitmap_glyph_provider::bitmap_glyph_provider(int atlas_width, int atlas_height, bool preload) : m_preload(preload)
{
    // Without a positive width and height there is no atlas, and entities then return no bitmap
    // for any glyph.
    if (atlas_width > 0 && atlas_height > 0)
        m_texture_cache = new (swf::MEMHINT_DEFAULT) bitmap_glyph_texture_cache(atlas_width, atlas_height);
}

bitmap_glyph_provider::~bitmap_glyph_provider()
{
    clear_font_cache();
    delete_internal(m_texture_cache);
}

void bitmap_glyph_provider::clear_font_cache()
{
    // The atlas has to be emptied along with the fonts: a new entity allocated at a freed one's
    // address would otherwise match the old glyph regions.
    m_fonts.clear();
    if (m_texture_cache)
        m_texture_cache->reset();
}

bitmap_font_entity* bitmap_glyph_provider::get_font_entity(const zu_string& name, bool bold, bool italic)
{
    zu_stringi key(name);
    if (bold)
        key += "B";
    if (italic)
        key += "I";
    smart_ptr<bitmap_font_entity> entity;
    // A stored null also counts as found, so a name without a bitmap font does not reach the
    // host's lookup again.
    if (m_fonts.get(key, &entity))
        return entity.get_ptr();
    char path[256];
    std::memset(path, 0, sizeof path);
    if (get_fontfile(name.c_str(), bold, italic, path, sizeof path))
    {
        path[sizeof path - 1] = 0;
        if (std::strstr(path, ".fnt") || std::strstr(path, ".FNT"))
        {
            // Names and styles that resolve to the same path share one entity, and with it the
            // glyph records and atlas regions.
            for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it)
                if (it->second && std::strcmp(it->second->get_name().c_str(), path) == 0)
                {
                    entity = it->second;
                    break;
                }
            if (!entity)
                entity = get_font_entity_impl(path);
        }
    }
    // The map keeps the reference, so the plain pointer returned stays valid until the font cache
    // is cleared unless the caller holds its own.
    m_fonts.set(key, entity);
    return entity.get_ptr();
}

bitmap_font_entity* default_bitmap_glyph_provider::get_font_entity_impl(const char* path)
{
    // An entity comes back even when the file is missing or malformed; it is cached like any other
    // and reports no glyphs.
    return new (swf::MEMHINT_DEFAULT) default_bitmap_font_entity(this, path);
}

} // namespace reel
