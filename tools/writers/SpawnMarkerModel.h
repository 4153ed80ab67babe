#pragma once
// The sample's spawn marker: a flat pad on the floor where a spawn point brings its soldiers
// in, with a bar along the point's facing (its +Z), so that a player sees where they come from.

#include <string>

namespace tarn
{
namespace test
{
namespace spawnmarker
{

constexpr const char* ModelPath = "data/3d/sample_spawn_marker.bdae";
// Half the pad's side and its height above the floor.
constexpr int PadHalfSize = 60;
constexpr int PadHeight = 2;
// The pad's colour and the facing bar's.
constexpr unsigned PadColour = 0xC86400;
constexpr unsigned BarColour = 0xF0C000;

// The model's bytes; its shaders lie under `shaderFolder` ("" or ending in '/').
std::string model(const std::string& shaderFolder);

} // namespace spawnmarker
} // namespace test
} // namespace tarn
