#pragma once
// The seeders of the SWF tag targets: a selector byte, then the body of the one tag that the SWF
// builder wrote (its header skipped).

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/SwfWriter.h"

namespace fuzz {

inline std::string tagBodySeed(std::uint8_t selector, const tarn::test::SwfTags& tags)
{
    const std::vector<std::uint8_t>& bytes = tags.bytes();
    const std::size_t header = (bytes[0] & 0x3F) == 0x3F ? 6 : 2;
    std::string seed(1, static_cast<char>(selector));
    seed.append(bytes.begin() + static_cast<long>(header), bytes.end());
    return seed;
}

// A square glyph outline, and a two-glyph font of such squares with layout and one kerning pair.
inline tarn::test::SwfOutline seedSquare()
{
    tarn::test::SwfOutline square;
    square.polygon({{0, 0}, {400, 0}, {400, -400}, {0, -400}}, 0, 1, 0);
    return square;
}

inline tarn::test::SwfFont seedFont()
{
    tarn::test::SwfFont font;
    font.name = "Serif";
    font.ascent = 900;
    font.descent = 200;
    font.glyphs = {{'A', seedSquare(), 500, tarn::test::SwfRect{0, 400, -400, 0}},
                   {'B', seedSquare(), 450, tarn::test::SwfRect{}}};
    font.kerning = {{'A', 'B', -20}};
    return font;
}

} // namespace fuzz
