// Writes starting inputs for the tag-stream target with the SWF builder: event sounds of each
// format (ADPCM mono and stereo, raw, 16-bit, MP3 bytes) started and stopped; sound stream heads
// with their blocks over two frames; a button with its sounds; CSMTextSettings after a text;
// a font with its name; symbol classes, file attributes, metadata, scene and frame-label data,
// tab indices and the debugger tags.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/reel_seed_common.h"
#include "fuzz/seed_main.h"
#include "tools/writers/SwfWriter.h"

using namespace tarn::test;
using tarn::test::swf_fields::u16;
using tarn::test::swf_fields::u8;

namespace
{

std::string seed(const SwfTags& tags)
{
    const std::vector<std::uint8_t>& bytes = tags.bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t salt)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 2463534242u ^ salt;
    for (std::uint8_t& b : bytes)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    // Event sounds: format, 16-bit, stereo and the sample count for the bytes.
    struct Sound
    {
        int format;
        bool sixteen, stereo;
        std::uint32_t samples;
        std::size_t bytes;
    };
    const Sound sounds[] = {{1, true, false, 200, 90}, {1, true, true, 120, 120},  {0, false, false, 64, 64},
                            {3, true, true, 32, 128},  {2, true, false, 1152, 60}, {6, true, false, 256, 64}};
    std::uint32_t salt = 0;
    for (const Sound& s : sounds)
    {
        SwfTags tags;
        tags.defineSound(1, s.format, 2, s.sixteen, s.stereo, s.samples, noise(s.bytes, ++salt));
        tags.startSound(1, false, 2);
        tags.showFrame();
        tags.startSound(1, true);
        tags.showFrame();
        seeds.push_back(seed(tags));
    }
    // Stream sounds: a head (18 or 45) and a block in each frame.
    for (const int format : {1, 0, 2})
        for (const std::uint16_t code : {18, 45})
        {
            SwfTags tags;
            tags.soundStreamHead(code, format, 1, format == 1, 100, 0);
            tags.soundStreamBlock(noise(80, ++salt));
            tags.showFrame();
            tags.soundStreamBlock(noise(40, ++salt));
            tags.showFrame();
            seeds.push_back(seed(tags));
        }
    // A button and its sounds: the button id, then per state a sound id and, when set, its
    // sound information (the flags byte of StartSound alone).
    {
        SwfTags tags;
        tags.defineSound(2, 3, 1, true, false, 16, noise(32, ++salt));
        SwfShape shape;
        shape.fills.push_back({});
        tags.defineShape(3, 3, shape);
        SwfButtonRecord up;
        up.characterId = 3;
        tags.defineButton2(4, false, {up}, {});
        std::vector<std::uint8_t> body;
        u16(body, 4);
        for (int state = 0; state < 4; ++state)
        {
            u16(body, state % 2 ? 0 : 2);
            if (state % 2 == 0)
                u8(body, 0);
        }
        tags.tag(17, body);
        placeNamed(tags, 4, 1, "b");
        tags.showFrame();
        seeds.push_back(seed(tags));
    }
    // CSMTextSettings after the text it sets, a font and its name.
    {
        SwfTags tags;
        SwfFont font = fuzz::seedFont();
        tags.defineFont2(48, 1, font);
        tags.defineFontName(1, "Serif", "(c) nobody");
        SwfTextRecord run;
        run.hasFont = true;
        run.fontId = 1;
        run.height = 240;
        run.glyphs = {{0, 200}, {1, 180}};
        tags.defineText(11, 2, SwfRect{0, 2000, -300, 100}, SwfMatrix{}, {run});
        SwfTextSettings settings;
        settings.thickness = 1.5f;
        settings.sharpness = -2.0f;
        tags.csmTextSettings(2, settings);
        SwfEditText field;
        field.hasText = true;
        field.initialText = "hi";
        tags.defineEditText(3, field);
        tags.csmTextSettings(3, SwfTextSettings{});
        placeNamed(tags, 2, 1, "t");
        tags.showFrame();
        seeds.push_back(seed(tags));
    }
    // The file's own tags: attributes, metadata, symbol classes, scenes and frame labels, tab
    // indices and the debugger tags.
    {
        SwfTags tags;
        tags.fileAttributes(0x08);
        tags.tag(77, {'<', 'r', 'd', 'f', '/', '>', 0});
        tags.symbolClass({{0, "Main"}, {1, "Other"}});
        tags.tag(86, {2, 0, 'A', 0, 1, 'B', 0, 1, 0, 's', 't', 'a', 'r', 't', 0});
        tags.tag(66, {1, 0, 3, 0});
        tags.tag(58, {'p', 'w', 0});
        tags.tag(64, {0, 0, 'p', 'w', 0});
        const std::uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        tags.debugId(id);
        tags.frameLabel("first");
        tags.showFrame();
        tags.frameLabel("second", true);
        tags.showFrame();
        seeds.push_back(seed(tags));
    }
    return fuzz::writeSeeds(argc, argv, seeds);
}
