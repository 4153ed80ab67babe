#pragma once
// The post-effect stage's resources: "PostEffect.bdae" with its nine screen effects, their
// shaders, the blob-shadow texture and the lens's sphere normal map.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace test {
namespace bdae {

// "PostEffect.bdae": the effects "Null", "Photo", "Bloom", "Blur", "Filter", "Flash", "Lens",
// "DepthOfField" and "RadialBlur", each one pass over the screen-quad vertex shader and a
// fragment shader of its own, without depth test or culling, with its values as parameters.
// Shaders lie under `shaderFolder` ("" or ending in '/').
std::string postEffects(const std::string& shaderFolder);
// The shader files the effects name: (file name, source).
std::vector<std::pair<std::string, std::string>> postEffectShaders();

} // namespace bdae

// "shadow.tga": a 64 × 64 32-bit picture of a round black blob whose alpha falls from 255 at
// the centre to 0 at the edge.
std::vector<std::uint8_t> shadowTga();
// "sphere_normal.tga": 256 × 256, 32-bit, the normal map of a shallow spherical cap filling the
// picture (the normal's x, y and z from −1…1 to 0…255, tilting to a quarter at the rim; outside
// the cap the normal faces the viewer), and in
// its alpha the scope's mask: opaque (clear) inside the sphere but for dark cross hairs, 0 outside.
std::vector<std::uint8_t> sphereNormalTga();

} // namespace test
} // namespace tarn
