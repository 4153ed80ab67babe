// The font tags over hostile bodies, read by a movie that keeps glyph outlines: the first byte
// picks DefineFont, DefineFont2, DefineFont3, DefineFontInfo, DefineFontInfo2 or
// DefineFontAlignZones; the rest is its body. The last three follow a well-formed three-glyph
// DefineFont2 with id 1, so that they find a font to change. Every font is then asked for glyphs,
// outlines and kerning.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/text.h"
#include "tools/writers/SwfWriter.h"

namespace {

const std::vector<std::uint8_t>& fontTag()
{
    static const std::vector<std::uint8_t> tag = [] {
        tarn::test::SwfOutline square;
        square.polygon({{0, 0}, {400, 0}, {400, -400}, {0, -400}}, 0, 1, 0);
        tarn::test::SwfFont font;
        font.name = "Serif";
        font.glyphs = {{'A', square, 500, {}}, {'B', square, 450, {}}, {0x416, square, 300, {}}};
        tarn::test::SwfTags tags;
        tags.defineFont2(48, 1, font);
        return tags.bytes();
    }();
    return tag;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    static const std::uint16_t codes[] = {10, 48, 75, 13, 62, 73};
    const int selector = data[0] % 6;
    std::vector<std::uint8_t> body;
    // The frame rectangle (5-bit sizes of 0), rate and count.
    fuzz::reelLE(body, 0, 1);
    fuzz::reelLE(body, 24 << 8, 2);
    fuzz::reelLE(body, 1, 2);
    if (selector >= 3)
        body.insert(body.end(), fontTag().begin(), fontTag().end());
    fuzz::reelLE(body, static_cast<std::uint32_t>(codes[selector] << 6 | 0x3F), 2);
    fuzz::reelLE(body, static_cast<std::uint32_t>(size - 1), 4);
    body.insert(body.end(), data + 1, data + size);
    fuzz::reelLE(body, 1 << 6, 2);
    fuzz::reelLE(body, 0, 2);
    std::vector<std::uint8_t> movie = {'F', 'W', 'S', 10};
    fuzz::reelLE(movie, static_cast<std::uint32_t>(8 + body.size()), 4);
    movie.insert(movie.end(), body.begin(), body.end());

    fuzz::openReelHeap();
    {
        reel::player_context context;
        reel::smart_ptr<reel::player> player = new (swf::MEMHINT_DEFAULT) reel::player(&context);
        reel::smart_ptr<reel::movie_def_impl> definition =
            new (swf::MEMHINT_DEFAULT) reel::movie_def_impl(player.get_ptr(), 0, 0);
        definition->read(new (swf::MEMHINT_DEFAULT) reel::zu_file(reel::zu_file::memory_buffer,
                                                                   static_cast<int>(movie.size()), movie.data()));
        reel::array<reel::font*> fonts;
        definition->get_owned_fonts(&fonts);
        for (int i = 0; i < fonts.size(); ++i)
        {
            reel::glyph g;
            for (unsigned code : {0u, 65u, 66u, 0x416u, 0xFFFFu})
            {
                fonts[i]->get_glyph(&g, static_cast<unsigned short>(code), 12);
                fonts[i]->get_kerning_adjustment('A', static_cast<int>(code));
            }
            for (int index = -1; index <= fonts[i]->get_glyph_count(); ++index)
                fonts[i]->get_glyph_by_index(index);
        }
    }
    fuzz::putBackReelHeap("reel_font_tags");
    return 0;
}
