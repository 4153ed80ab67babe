#pragma once
// The terrain sample: a height map of generated hills, its texture and a "korin_scene" file
// that flies a camera around the terrain, with a generic particle node beside it.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn
{
namespace test
{

// A grey height map of `size` × `size` pixels (RGB PNG, the height in all three channels): a
// few round hills over a low floor. Empty when libpng refuses.
std::vector<std::uint8_t> terrainHeightMapPng(std::uint32_t size);

// The heights of that map, row by row (row z, column x), 0 to 255.
std::vector<std::uint8_t> terrainHeights(std::uint32_t size);

// A grass-and-earth texture of `size` × `size` pixels with a darker grid every eighth of the
// side, so that the terrain's slopes read in a picture.
std::vector<std::uint8_t> terrainTexturePng(std::uint32_t size);

struct TerrainScene
{
    std::string heightMap = "TerrainHeight.png";
    std::string texture = "TerrainTexture.png";
    // World scale of the grid (X and Z) and of the heights (Y).
    float gridScale = 4.f;
    float heightScale = 0.5f;
    std::uint32_t size = 129;
    // The camera's circle: its radius, height above the ground and speed in radians per ms.
    float cameraRadius = 420.f;
    float cameraHeight = 230.f;
    float cameraSpeed = 0.0004f;
};

// The scene file's text. The terrain's material comes from its "userData": the string
// "Texture" names the picture a loader draws the terrain with.
std::string terrainSceneXml(const TerrainScene& scene);

} // namespace test
} // namespace tarn
