#include "tools/writers/LevelTextureWriter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/writers/PngWriter.h"

namespace tarn {
namespace test {
namespace leveltexture {

namespace {

struct Rgb
{
    float r, g, b;
};

// A repeatable pseudo-random value in [0, 1) for a lattice point.
float hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
}

// Smooth noise over a lattice of `cell` texels that wraps at the texture's edge, so the texture
// still tiles.
float noise(std::uint32_t x, std::uint32_t y, std::uint32_t cell, std::uint32_t seed)
{
    const std::uint32_t cells = Size / cell;
    const std::uint32_t x0 = x / cell, y0 = y / cell;
    const float fx = static_cast<float>(x % cell) / static_cast<float>(cell);
    const float fy = static_cast<float>(y % cell) / static_cast<float>(cell);
    const auto at = [&](std::uint32_t i, std::uint32_t j) { return hash(i % cells, j % cells, seed); };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

Rgb rgb(std::uint32_t colour)
{
    return {static_cast<float>((colour >> 16) & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
            static_cast<float>(colour & 0xFF)};
}

Rgb scaled(Rgb c, float by) { return {c.r * by, c.g * by, c.b * by}; }

// A square picture from a rule giving each texel's colour (0 to 255 a channel).
std::string picture(const std::function<Rgb(std::uint32_t, std::uint32_t)>& texel)
{
    PngImage image;
    image.width = Size;
    image.height = Size;
    image.rows.reserve(std::size_t(Size) * Size * 3);
    for (std::uint32_t y = 0; y < Size; ++y)
        for (std::uint32_t x = 0; x < Size; ++x)
        {
            const Rgb c = texel(x, y);
            for (float v : {c.r, c.g, c.b})
                image.rows.push_back(static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)));
        }
    const Bytes bytes = writePng(image);
    return std::string(bytes.begin(), bytes.end());
}

// Fine grain over a coarser blotch: a surface that is never one flat colour.
float grain(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    return 0.85f + 0.2f * noise(x, y, 16, seed) + 0.1f * hash(x, y, seed + 1);
}

} // namespace

std::string bricksPng()
{
    constexpr std::uint32_t course = Size / 8, brick = Size / 4, mortar = 2;
    return picture([](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t row = y / course;
        const std::uint32_t shifted = (x + (row % 2) * brick / 2) % Size;
        if (y % course < mortar || shifted % brick < mortar)
            return scaled(rgb(0xC8C4BC), 0.9f + 0.1f * hash(x, y, 7));
        // Each brick its own shade.
        const float shade = 0.8f + 0.35f * hash(shifted / brick, row, 3);
        return scaled(rgb(0x9A8E86), shade * grain(x, y, 11));
    });
}

std::string plasterPng()
{
    return picture([](std::uint32_t x, std::uint32_t y) {
        float v = 0.8f + 0.25f * noise(x, y, 32, 21) + 0.08f * hash(x, y, 22);
        // Faint cracks where the coarse noise crosses a level.
        if (std::fabs(noise(x, y, 8, 23) - 0.5f) < 0.02f)
            v *= 0.85f;
        return scaled(rgb(0xE4E0D6), v);
    });
}

std::string tilesPng()
{
    constexpr std::uint32_t tile = Size / 4, grout = 3;
    return picture([](std::uint32_t x, std::uint32_t y) {
        if (x % tile < grout || y % tile < grout)
            return scaled(rgb(0x3A3632), 0.9f + 0.2f * hash(x, y, 31));
        const bool dark = ((x / tile) + (y / tile)) % 2 != 0;
        return scaled(rgb(dark ? 0x8C8478 : 0xD8D0C0), grain(x, y, 33));
    });
}

std::string concretePng()
{
    return picture([](std::uint32_t x, std::uint32_t y) {
        if (x % (Size / 2) < 2 || y % (Size / 2) < 2)
            return rgb(0x5A5A58);
        return scaled(rgb(0xA8A8A2), 0.75f + 0.3f * noise(x, y, 8, 41) + 0.12f * hash(x, y, 42));
    });
}

std::string metalPng()
{
    constexpr std::uint32_t plate = Size / 2;
    return picture([](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t px = x % plate, py = y % plate;
        if (px < 2 || py < 2)
            return rgb(0x303438);
        // A rivet near each plate corner.
        const auto near = [](std::uint32_t a, std::uint32_t b) { return a >= b - 3 && a <= b + 3; };
        if ((near(px, 7) || near(px, plate - 7)) && (near(py, 7) || near(py, plate - 7)))
            return rgb(0xD0D4D8);
        // Brushed along x: streaks that vary from row to row.
        const float streak = 0.85f + 0.2f * hash(y, 0, 51) + 0.05f * hash(x, y, 52);
        return scaled(rgb(0x8C949C), streak);
    });
}

std::string woodPng()
{
    constexpr std::uint32_t plank = Size / 4;
    return picture([](std::uint32_t x, std::uint32_t y) {
        if (x % plank < 2)
            return rgb(0x3C2814);
        const float shade = 0.85f + 0.25f * hash(x / plank, 0, 61);
        // Grain: wavy lines along the plank.
        const float wave = std::sin((static_cast<float>(x) + 6.0f * noise(x, y, 32, 62)) * 1.3f);
        return scaled(rgb(0xA87040), shade * (0.88f + 0.12f * wave) * (0.95f + 0.1f * hash(x, y, 63)));
    });
}

std::string clothPng()
{
    return picture([](std::uint32_t x, std::uint32_t y) {
        const bool warp = ((x / 2) + (y / 2)) % 2 == 0;
        return scaled(rgb(0xB8B8A8), (warp ? 1.0f : 0.8f) * (0.9f + 0.2f * noise(x, y, 16, 71)));
    });
}

namespace
{

// Each texture's file name and drawing, in the order the level lists them.
struct Texture
{
    const char* name;
    std::string (*draw)();
};
const Texture k_textures[] = {{Bricks, &bricksPng}, {Plaster, &plasterPng}, {Tiles, &tilesPng},
                              {Concrete, &concretePng}, {Metal, &metalPng}, {Wood, &woodPng},
                              {Cloth, &clothPng}};

} // namespace

std::vector<std::string> levelTextureNames()
{
    std::vector<std::string> names;
    for (const Texture& texture : k_textures)
        names.push_back(texture.name);
    return names;
}

std::vector<std::pair<std::string, std::string>> levelTextures()
{
    // Drawn once per process: every pixel is computed, and a sample level is written many times
    // over in the tests.
    static const std::vector<std::pair<std::string, std::string>> textures = []
    {
        std::vector<std::pair<std::string, std::string>> drawn;
        for (const Texture& texture : k_textures)
            drawn.emplace_back(texture.name, texture.draw());
        return drawn;
    }();
    return textures;
}

} // namespace leveltexture
} // namespace test
} // namespace tarn
