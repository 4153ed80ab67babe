#pragma once
// The sample level's surface textures: small square RGB PNGs drawn by rule, each with a grain of
// noise so that no area of a surface is one flat colour. They tile: a level's materials repeat
// them over its faces (LevelSceneWriter maps one texture across every 200 units).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace test {
namespace leveltexture {

// File names, as the level's image records name them.
constexpr const char* Bricks = "level_bricks.png";
constexpr const char* Plaster = "level_plaster.png";
constexpr const char* Tiles = "level_tiles.png";
constexpr const char* Concrete = "level_concrete.png";
constexpr const char* Metal = "level_metal.png";
constexpr const char* Wood = "level_wood.png";
constexpr const char* Cloth = "level_cloth.png";

// The side of every texture in texels (a power of two, so that it repeats on GLES2).
constexpr std::uint32_t Size = 128;

// Grey bricks in staggered courses (8 courses) with light mortar.
std::string bricksPng();
// Mottled off-white plaster with faint cracks.
std::string plasterPng();
// 4 × 4 square floor tiles in two shades with dark grout.
std::string tilesPng();
// Grey concrete slabs with a seam every half texture.
std::string concretePng();
// Brushed steel plates with rivets at their corners.
std::string metalPng();
// Vertical planks of brown wood with grain and dark gaps.
std::string woodPng();
// A woven fabric of crossing threads.
std::string clothPng();

// Every texture above as (file name, PNG bytes).
std::vector<std::pair<std::string, std::string>> levelTextures();
// Their file names alone, in the same order.
std::vector<std::string> levelTextureNames();

} // namespace leveltexture
} // namespace test
} // namespace tarn
