// Device fonts over hostile TrueType bytes: the file, found for every font name, is opened by
// FreeType as the player opens it (by path at scale 1, or read into memory first at scale 2) and a
// movie font without glyphs of its own lays out runs of characters from it at a few sizes; each
// run is drawn into a recording render handler through the glyph atlas (plain at each size, then
// glowing or blurred at the middle one). The input's last byte chooses the road (bit 0) and the
// filter (bit 1); the bytes before it are the file. The face's EM and height are read as the text
// layout reads them. The game always gives the provider an atlas, so the provider's road without
// one (a texture per glyph, as large as the face makes it) is left out.
//
// The player's allocator, the two contexts (provider, FreeType library, atlas) and their players
// are made on the first input and kept: making them for each input cost more than most inputs'
// fonts. After each input the characters it made are collected and the provider lets go of the
// face and empties its atlas, as the game does when it clears its font cache, so that each input
// starts where the first one did; and every unit the input took from the allocator must be back,
// or the input is reported as a leak (the kept allocator would otherwise hide a leaked object
// from the leak check, and the allocator's own closing only logs).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "fuzz/temp_folder.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/unit_heap.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/text.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/TrueTypeWriter.h"

namespace {

// A plain buffer, so that the removal at exit still has the name.
char g_path[512] = {};

bool fontFile(const char*, bool, bool, char* buffer, int size)
{
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", g_path);
    return true;
}

// The two ways the game opens a font file, each with its own context and player.
struct Road
{
    bool intoMemory;
    float scale;
    reel::player_context* context;
    reel::player* player;
};

constexpr int k_size_classes = 8;
const char* const k_font_name = "Sans";

struct Kept
{
    tarn::test::InstalledRenderHandler installed;
    Road roads[2] = {{false, 1.0f, nullptr, nullptr}, {true, 2.0f, nullptr, nullptr}};
    // The bytes of each size class in use between inputs, and the handler's bitmaps.
    int used[k_size_classes] = {};
    std::size_t bitmaps = 0;
};

int usedBytes(int sizeClass)
{
    const reel::GrowableUnitHeap* heap = reel::get_size_class(sizeClass);
    return heap ? heap->GetUsedHeap() : 0;
}

// The sample font's characters, a few it lacks, and two taken from the file's end, so that
// cmap entries the fuzzer makes up are asked for too.
void codes(const std::uint8_t* data, std::size_t size, std::uint16_t* out, int& count)
{
    const std::uint16_t fixed[] = {'A', 'O', 'l', 'i', ' ', 'x', 0, 0x263A};
    count = 0;
    for (std::uint16_t code : fixed)
        out[count++] = code;
    if (size >= 4)
    {
        out[count++] = static_cast<std::uint16_t>(data[size - 1] | data[size - 2] << 8);
        out[count++] = static_cast<std::uint16_t>(data[size - 3] | data[size - 4] << 8);
    }
}

enum class Filter
{
    glow,
    blur
};

void layOutAndDraw(reel::player* player, const std::uint16_t* characters, int characterCount, Filter filter)
{
    reel::smart_ptr<reel::font> font = new (swf::MEMHINT_DEFAULT) reel::font(player);
    font->set_name(k_font_name);
    (void)font->get_units_per_em();
    (void)font->get_height();
    reel::smart_ptr<reel::character> instance = new (swf::MEMHINT_DEFAULT) reel::character(player, nullptr, 1, 3);
    // Each size measured and drawn before the next, since FreeType runs the face's size program
    // again at every change of size; then the filtered pass at the middle size only, on the atlas
    // the plain runs filled: it stamps the same code at any size, and at 40 pixels (80 at scale 2)
    // the two filters cost most of an input. One filter an input halves what is left of that.
    reel::array<reel::text_glyph_record> middle;
    for (int pixels : {1, 20, 40})
    {
        reel::array<reel::text_glyph_record> run;
        run.resize(1);
        reel::text_glyph_record& record = run[0];
        record.m_font = font;
        record.m_text_height = static_cast<float>(pixels) * 20.0f;
        record.m_has_x_offset = record.m_has_y_offset = true;
        record.m_y_offset = 300.0f;
        for (int i = 0; i < characterCount; ++i)
        {
            reel::glyph g;
            if (!font->get_glyph(&g, characters[i], pixels))
                continue;
            // Advances come in 1/1024 of the EM; the layout scales them to the run.
            g.advance *= record.m_text_height / 1024.0f;
            record.m_glyphs.push_back(g);
        }
        reel::display_glyph_records(nullptr, instance.get_ptr(), run, nullptr, nullptr, 0, 0, 0);
        if (pixels == 20)
            middle = run;
    }
    if (filter == Filter::glow)
        reel::display_glyph_records(nullptr, instance.get_ptr(), middle, nullptr, nullptr, 2, 0, 0);
    else
        reel::display_glyph_records(nullptr, instance.get_ptr(), middle, nullptr, nullptr, 0, 2, 1);
}

void writeFile(const std::uint8_t* data, std::size_t size)
{
    if (std::FILE* f = std::fopen(g_path, "wb"))
    {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// Lets go of what an input made: the characters (held by the script heap until a collection, as
// in the game), the atlas's pixels (handed on as a draw does, so the next input locks them
// afresh) and the face with its atlas regions (as the game clears its font cache).
void putBack(const Road& road)
{
    road.player->set_as_garbage();
    road.player->clear_garbage();
    reel::texture_cache::unlock_all(road.context);
    road.context->get_glyph_provider()->clear_face_cache();
}

// Never destroyed: the contexts live as long as the process, like the game's.
Kept& kept()
{
    static Kept* made = [] {
        std::snprintf(g_path, sizeof g_path, "%s",
                      fuzz::tempPath("tarn_fuzz_ttf_" + std::to_string(getpid()) + ".ttf").c_str());
        std::atexit([] { std::remove(g_path); });
        reel::register_log_callback(nullptr);
        reel::register_fontfile_callback(fontFile);
        reel::init_memory_allocator();
        Kept* k = new Kept;
        // The sample font drawn once on each road, so that what the contexts keep from one input
        // to the next (the script heap's list, the bitmap-font provider's note that the name has
        // no bitmap font, the atlas's lists and filter planes) has grown before the count.
        const std::string sample = tarn::test::buildTrueType(tarn::test::sampleTrueTypeFont());
        writeFile(reinterpret_cast<const std::uint8_t*>(sample.data()), sample.size());
        const std::uint16_t sampleCodes[] = {'A', 'O', 'l', 'i', ' '};
        for (Road& road : k->roads)
        {
            // A 128-pixel atlas fills up within an input, so eviction and emptying are reached.
            road.context = reel::create_player_context(128, 128, 0, 0, road.intoMemory, road.scale);
            road.player = new (swf::MEMHINT_DEFAULT) reel::player(road.context);
            road.player->add_ref();
            for (Filter filter : {Filter::glow, Filter::blur})
            {
                layOutAndDraw(road.player, sampleCodes, 5, filter);
                putBack(road);
            }
            // The atlas's list of free regions holds at most one a cell: its growth is no leak.
            reel::texture_cache* atlas = road.context->get_glyph_provider()->get_texture_cache();
            atlas->m_available_regions.reserve(atlas->get_cells_per_row() * atlas->get_cells_per_column());
        }
        for (int i = 0; i < k_size_classes; ++i)
            k->used[i] = usedBytes(i);
        k->bitmaps = k->installed.handler.bitmaps.size();
        return k;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    Kept& k = kept();
    const std::uint8_t choice = size > 0 ? data[size - 1] : 0;
    const Road& road = k.roads[choice & 1];
    const std::size_t fileSize = size > 0 ? size - 1 : 0;
    writeFile(data, fileSize);
    std::uint16_t characters[10];
    int characterCount = 0;
    codes(data, fileSize, characters, characterCount);

    layOutAndDraw(road.player, characters, characterCount, choice & 2 ? Filter::blur : Filter::glow);

    putBack(road);
    k.installed.handler.calls.clear();
    k.installed.handler.bitmaps.resize(k.bitmaps);
    // Counted against the warm-up's count, not a later input's: an input that leaks is reported
    // alone as in a run.
    for (int i = 0; i < k_size_classes; ++i)
    {
        const int used = usedBytes(i);
        if (used > k.used[i])
        {
            std::fprintf(stderr, "reel_device_font: leak: %d bytes of %d-byte units in use after the input, %d before\n",
                         used, reel::get_size_class(i)->GetUnitSize(), k.used[i]);
            std::abort();
        }
    }
    return 0;
}
