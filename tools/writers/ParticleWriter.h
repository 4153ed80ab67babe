#pragma once
// Particle records of resource files (emitters and forces) and the sample particle scene.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/writers/ResourceFileWriter.h"

namespace tarn {
namespace test {
namespace bdae {

// Force value blocks: gravity (strength, decay, type), wind (strength, decay, type,
// turbulence, frequency, scale) and deflector (seven floats); the types are integers.
std::string gravity(float strength, float decay, std::int32_t type);
std::string wind(float strength, float decay, std::int32_t type, float turbulence, float frequency, float scale);
std::string deflector(float bounce, float variation, float chaos, float friction, float inheritVelocity, float width,
                      float length);

// A plume: the camera "eye_camera" on the node "eye", looking at "focus"; a billboard emitter
// "plume" (soft round texture, a colour track "plume_colour" over each particle's life) on the
// node "plume_node", whose forces hang under "gravity_node" (a planar gravity pulling down)
// and "floor_node" (a deflector on the floor at y = 0); a mesh emitter "cinders" on
// "cinders_node" throwing up small blocks ("cinder_mesh", on the node "cinder_node" of the
// second visual scene "sources", which nothing shows) under the same forces, drawn with the
// floor's material; and a chequered floor. The visual scene shown is "particles". Shaders lie
// under `shaderFolder` ("" or ending in '/').
std::string particleScene(const std::string& shaderFolder);
// The shader files particle materials name (under the folder given to the scene), and the
// soft round texture "particle_soft.png", as (file name, bytes).
std::vector<std::pair<std::string, std::string>> particleShaders();
std::vector<std::pair<std::string, std::string>> particleTextures();
// The plume's effect and a material of it, for scenes that add an emitter: the effect
// "particle_glow" at `effectAt` (index `effectIndex` of the effect library) and the material
// `materialId` at `materialAt`, sampling the image of index `imageIndex`.
void particleMaterial(ColladaWriter& db, BdaeLoc effectAt, std::int32_t effectIndex, BdaeLoc materialAt,
                      const std::string& materialId, std::int32_t imageIndex, const std::string& shaderFolder);

} // namespace bdae
} // namespace test
} // namespace tarn
