/*
 * Computes a synthetic terrain in memory and describes it as scene text. One height function fills
 * a byte grid, which is handed out as it is or widened to RGB and encoded through writePng; the
 * texture is computed separately and goes through the same encoder. The scene text holds just the
 * names of the two pictures, so the caller must store the images under those names and build the
 * height map with the scene's size. Nothing is random or kept between calls, so equal arguments
 * give equal heights.
 */
#include "tools/writers/TerrainWriter.h"

#include <cmath>
#include <cstdio>

#include "tools/writers/PngWriter.h"

namespace tarn
{
namespace test
{

namespace
{

std::string vec(float x, float y, float z)
{
    char text[96];
    // The %f format writes six decimals and takes its decimal separator from the C locale, so a
    // locale with a decimal comma would blur the commas between components. A text longer than the
    // buffer is cut, not written past its end.
    std::snprintf(text, sizeof text, "%f, %f, %f", x, y, z);
    return text;
}

std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

// The base node's attributes every node of the sample carries.
std::string nodeAttributes(const char* name, const std::string& position, const std::string& scale,
                           const char* culling)
{
    // The leading std::string turns the whole chain of + into string concatenation; a bare literal
    // and a pointer could not be added.
    return std::string("      <string name=\"Name\" value=\"") + name + "\" />\n"
           "      <int name=\"Id\" value=\"-1\" />\n"
           "      <vector3d name=\"Position\" value=\"" + position + "\" />\n"
           "      <quaternion name=\"Rotation\" value=\"0.000000, 0.000000, 0.000000, 1.000000\" />\n"
           "      <vector3d name=\"Scale\" value=\"" + scale + "\" />\n"
           "      <bool name=\"Visible\" value=\"true\" />\n"
           "      <enum name=\"AutomaticCulling\" value=\"" + culling + "\" />\n"
           "      <bool name=\"IsDebugObject\" value=\"false\" />\n";
}

} // namespace

std::vector<std::uint8_t> terrainHeights(std::uint32_t size)
{
    std::vector<std::uint8_t> heights(std::size_t(size) * size);
    // Hills as (centre x, centre z, radius) in fractions of the side, and their heights.
    static const float hills[][4] = {{0.3f, 0.3f, 0.22f, 200.f}, {0.72f, 0.35f, 0.18f, 150.f},
                                     {0.45f, 0.75f, 0.25f, 230.f}, {0.85f, 0.85f, 0.12f, 120.f}};
    for (std::uint32_t z = 0; z < size; ++z)
        for (std::uint32_t x = 0; x < size; ++x)
        {
            // Dividing by size - 1 puts the last sample exactly at 1: at size 129, x = 128 gives
            // 1.0 and x = 64 gives 0.5. A side of 1 divides by 1 instead of 0.
            const float fx = float(x) / float(size > 1 ? size - 1 : 1), fz = float(z) / float(size > 1 ? size - 1 : 1);
            float h = 12.f + 6.f * std::sin(fx * 19.f) * std::cos(fz * 17.f);
            for (const auto& hill : hills)
            {
                const float dx = (fx - hill[0]) / hill[2], dz = (fz - hill[1]) / hill[2];
                // A hill adds its full height at its centre and about a fifth of it one radius
                // away, as exp(-1.6) is 0.2: the 200 hill still adds about 40 there. Hills have no
                // edge, so neighbours add up.
                h += hill[3] * std::exp(-(dx * dx + dz * dz) * 1.6f);
            }
            // The clamp must precede the cast, because converting a float beyond the byte's range
            // is undefined. The fraction is dropped.
            heights[std::size_t(z) * size + x] = static_cast<std::uint8_t>(h < 0 ? 0 : (h > 255 ? 255 : h));
        }
    return heights;
}

std::vector<std::uint8_t> terrainHeightMapPng(std::uint32_t size)
{
    const std::vector<std::uint8_t> heights = terrainHeights(size);
    PngImage png;
    png.width = size;
    png.height = size;
    png.colorType = 2;
    png.rows.reserve(heights.size() * 3);
    for (std::uint8_t h : heights)
        png.rows.insert(png.rows.end(), {h, h, h});
    return writePng(png);
}

std::vector<std::uint8_t> terrainTexturePng(std::uint32_t size)
{
    PngImage png;
    png.width = size;
    png.height = size;
    png.colorType = 2;
    png.rows.reserve(std::size_t(size) * size * 3);
    // Below 8 pixels size / 8 would be 0 and the modulo below would divide by zero. At size 256
    // the cell is 32 pixels.
    const std::uint32_t cell = size >= 8 ? size / 8 : 1;
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x)
        {
            // Two greens and an earthy brown in soft patches.
            const float n = 0.5f + 0.25f * std::sin(x * 0.21f) * std::cos(y * 0.17f) +
                            0.25f * std::sin((x + 2 * y) * 0.05f);
            // As n stays within 0 to 1, red runs from 60 to 150, green from 110 to 180 and blue
            // from 40 to 70, so the byte casts need no clamp.
            float r = 60 + 90 * (1 - n), g = 110 + 70 * n, b = 40 + 30 * (1 - n);
            if (x % cell == 0 || y % cell == 0)
            {
                r *= 0.55f;
                g *= 0.55f;
                b *= 0.55f;
            }
            png.rows.insert(png.rows.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
        }
    return writePng(png);
}

std::string terrainSceneXml(const TerrainScene& scene)
{
    // A grid of size samples has size - 1 cells, so the defaults give 128 * 4 = 512 units and a
    // centre of 256. The size must be at least 1, since the subtraction is unsigned.
    const float side = float(scene.size - 1) * scene.gridScale;
    const float centre = side * 0.5f;
    const float groundHeight = 20.f * scene.heightScale;
    std::string xml = "<?xml version=\"1.0\"?>\n<korin_scene>\n";
    // The camera circles the terrain's centre above the hills and looks at the middle.
    xml += "  <node type=\"camera\">\n    <attributes>\n";
    // The start lies on the animator's circle: with the defaults x is 256 - 420 = -164 and y is 10
    // + 230 = 240, the same height as the circle's centre.
    xml += nodeAttributes("FlyCamera", vec(centre - scene.cameraRadius, groundHeight + scene.cameraHeight, centre),
                          vec(1, 1, 1), "false");
    xml += "      <vector3d name=\"Target\" value=\"" + vec(centre, groundHeight, centre) + "\" />\n"
           "      <vector3d name=\"UpVector\" value=\"" + vec(0, 1, 0) + "\" />\n"
           "      <float name=\"Fovy\" value=\"1.047198\" />\n"
           "      <float name=\"Aspect\" value=\"1.333333\" />\n"
           "      <float name=\"ZNear\" value=\"1.000000\" />\n"
           "      <float name=\"ZFar\" value=\"" + number(side * 4) + "\" />\n"
           "    </attributes>\n    <animators>\n      <attributes>\n"
           "        <string name=\"Type\" value=\"flyCircle\" />\n"
           "        <vector3d name=\"Center\" value=\"" + vec(centre, groundHeight + scene.cameraHeight, centre) + "\" />\n"
           "        <float name=\"Radius\" value=\"" + number(scene.cameraRadius) + "\" />\n"
           "        <float name=\"Speed\" value=\"" + number(scene.cameraSpeed) + "\" />\n"
           "        <vector3d name=\"Direction\" value=\"" + vec(0, 1, 0) + "\" />\n"
           "      </attributes>\n    </animators>\n  </node>\n";
    // The terrain: its height map and texture scales, and the texture its loader draws it with.
    xml += "  <node type=\"terrain\">\n    <attributes>\n";
    xml += nodeAttributes("Hills", vec(0, 0, 0), vec(scene.gridScale, scene.heightScale, scene.gridScale), "false");
    xml += "      <string name=\"Heightmap\" value=\"" + scene.heightMap + "\" />\n"
           "      <float name=\"TextureScale1\" value=\"4.000000\" />\n"
           "      <float name=\"TextureScale2\" value=\"1.000000\" />\n"
           "    </attributes>\n"
           "    <userData>\n      <attributes>\n"
           "        <string name=\"Texture\" value=\"" + scene.texture + "\" />\n"
           "      </attributes>\n    </userData>\n  </node>\n";
    // A generic particle system above the middle hill (it simulates; it draws nothing).
    xml += "  <node type=\"particleSystem\">\n    <attributes>\n";
    xml += nodeAttributes("Sparks", vec(centre, groundHeight + 60, centre), vec(1, 1, 1), "false");
    xml += "    </attributes>\n  </node>\n";
    xml += "</korin_scene>\n";
    return xml;
}

} // namespace test
} // namespace tarn
