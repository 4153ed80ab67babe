// ".fnt" bitmap fonts over hostile bytes: the file is loaded as a font entity, plain and
// preloaded, and every glyph code it could answer is decoded and placed in an atlas.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fuzz/reel_fuzz_common.h"
#include "fuzz/temp_folder.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/bitmap_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    // A plain buffer, so that the removal at exit still has the name (a static string would be
    // gone by then).
    static char path[512] = {};
    if (!path[0])
    {
        std::snprintf(path, sizeof path, "%s",
                      fuzz::tempPath("tarn_fuzz_fnt_" + std::to_string(getpid()) + ".fnt").c_str());
        std::atexit([] { std::remove(path); });
    }
    if (std::FILE* f = std::fopen(path, "wb"))
    {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    fuzz::openReelHeap([] {});
    for (bool preload : {false, true})
    {
        reel::default_bitmap_glyph_provider provider(64, 64, preload);
        reel::smart_ptr<reel::default_bitmap_font_entity> font =
            new (swf::MEMHINT_DEFAULT) reel::default_bitmap_font_entity(&provider, path);
        // The first code sits at byte 36; the first 300 codes from it are tried.
        std::uint32_t first = 0;
        if (size >= 40)
            first = static_cast<std::uint32_t>(data[36]) << 24 | static_cast<std::uint32_t>(data[37]) << 16 |
                    static_cast<std::uint32_t>(data[38]) << 8 | data[39];
        for (std::uint32_t i = 0; i < 300; ++i)
        {
            const std::uint16_t code = static_cast<std::uint16_t>(first + i);
            reel::rect bounds;
            float advance = 0.0f;
            font->get_char_image(code, 20, &bounds, &advance);
            provider.get_texture_cache()->get_glyph_region(code, font.get_ptr(), 20, bounds);
        }
    }
    fuzz::putBackReelHeap("reel_bitmap_font");
    return 0;
}
