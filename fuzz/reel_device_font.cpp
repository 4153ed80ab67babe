// Device fonts over hostile TrueType bytes: the file, found for every font name, is opened by
// FreeType as the player opens it (by path, or read into memory first) and a movie font without
// glyphs of its own lays out runs of characters from it at a few sizes; the runs are drawn into
// a recording render handler through the glyph atlas (plain at each size, glowing and blurred at
// the middle one, at scale 1 and 2). The face's EM and height are read as the text layout reads them. The game always
// gives the provider an atlas, so the provider's road without one (a texture per glyph, as
// large as the face makes it) is left out.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/text.h"
#include "tests/support/RecordingRenderHandler.h"

namespace {

// A plain buffer, so that the removal at exit still has the name.
char g_path[64] = {};

bool fontFile(const char*, bool, bool, char* buffer, int size)
{
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", g_path);
    return true;
}

struct Setting
{
    int atlas;
    bool intoMemory;
    float scale;
};

// The sample font's characters, a few it lacks, and two taken from the input, so that cmap
// entries the fuzzer makes up are asked for too.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    if (!g_path[0])
    {
        std::snprintf(g_path, sizeof g_path, "/tmp/tarn_fuzz_ttf_%ld.ttf", static_cast<long>(getpid()));
        std::atexit([] { std::remove(g_path); });
    }
    if (std::FILE* f = std::fopen(g_path, "wb"))
    {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::uint16_t characters[10];
    int characterCount = 0;
    codes(data, size, characters, characterCount);

    reel::register_log_callback(nullptr);
    reel::register_fontfile_callback(fontFile);
    reel::init_memory_allocator();
    const Setting settings[] = {{128, false, 1.0f}, {128, true, 2.0f}};
    for (const Setting& setting : settings)
    {
        tarn::test::InstalledRenderHandler installed;
        reel::player_context* context =
            reel::create_player_context(setting.atlas, setting.atlas, 0, 0, setting.intoMemory, setting.scale);
        {
            reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(context);
            reel::smart_ptr<reel::font> font = new (swf::MEMHINT_DEFAULT) reel::font(player.get_ptr());
            font->set_name("Sans");
            (void)font->get_units_per_em();
            (void)font->get_height();
            // Every size plain; the glowing and blurred passes at the middle size only: they stamp
            // the same code at any size, and at 40 pixels (80 at scale 2) they cost most of an input.
            reel::array<reel::text_glyph_record> runs;
            reel::array<reel::text_glyph_record> filtered;
            for (int pixels : {1, 20, 40})
            {
                reel::text_glyph_record run;
                run.m_font = font;
                run.m_text_height = static_cast<float>(pixels) * 20.0f;
                run.m_has_x_offset = run.m_has_y_offset = true;
                run.m_y_offset = 300.0f;
                for (int i = 0; i < characterCount; ++i)
                {
                    reel::glyph g;
                    if (!font->get_glyph(&g, characters[i], pixels))
                        continue;
                    // Advances come in 1/1024 of the EM; the layout scales them to the run.
                    g.advance *= run.m_text_height / 1024.0f;
                    run.m_glyphs.push_back(g);
                }
                runs.push_back(run);
                if (pixels == 20)
                    filtered.push_back(run);
            }
            reel::smart_ptr<reel::character> instance =
                new (swf::MEMHINT_DEFAULT) reel::character(player.get_ptr(), nullptr, 1, 3);
            reel::display_glyph_records(nullptr, instance.get_ptr(), runs, nullptr, nullptr, 0, 0, 0);
            reel::display_glyph_records(nullptr, instance.get_ptr(), filtered, nullptr, nullptr, 2, 0, 0);
            reel::display_glyph_records(nullptr, instance.get_ptr(), filtered, nullptr, nullptr, 0, 2, 1);
        }
        reel::delete_internal(context);
    }
    reel::register_fontfile_callback(nullptr);
    fuzz::closeReel();
    return 0;
}
