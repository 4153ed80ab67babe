#pragma once
// Shaders do not say what their uniforms mean; the names do. These functions read a uniform's
// meaning and sub-index (which light, fog, clip plane, bone set or texture unit) from its
// name, name the material parameter that holds a uniform's light, and put a stage's
// driver-supplied parameters in front of the others.

#include <cstdint>

#include "engine/core/SSharedString.h"
#include "engine/video/SShaderParameterDef.h"

namespace korin {
namespace video {

// The meaning a uniform name suggests, through a dictionary of lower-case aliases and the
// lower-cased parameter type names; ESPT_UNKNOWN when none. The key drops digits and
// anything between brackets and lower-cases the rest, so "LightPos[2]" and "lightPos2" both
// read as "lightpos".
E_SHADER_PARAMETER_TYPE guessShaderParameterType(const char* name);

// The number written after the first occurrence of `word` (lower case) in the lower-cased
// name, kept modulo 256; 255 when the word is absent or no digit follows it.
std::uint8_t guessSubIdFromName(const char* name, const char* word);

// The sub-index of a parameter of that type: after "light" for the light properties, after
// "clipplane" or "clip_plane" for clip planes, "bonequat" or "bone_quat" for bone quaternions,
// "fog" for the fog values, "sampler" or "texture" for textures and texture biases. 0 when the
// word gives no number (255 for bone quaternions); 255 for every other type.
std::uint8_t guessSubIdFromName(const char* name, E_SHADER_PARAMETER_TYPE type);

// "light" followed by the digits that come after "light" in the name, interned: the name
// under which a material keeps the light a uniform uses. "light" alone when no digit follows;
// the empty handle when the name does not contain "light".
core::SSharedString getLightParameterName(const char* name);

// Reorders the definitions, driver-supplied ones (types 33 to 61) first, each group in its
// old order, and returns how many come first.
std::uint16_t sortParameters(SShaderParameterDef* defs, std::uint16_t count);

// The engine step of the name table: it lets go of the interned lower-case type names when
// the engine shuts down (false); starting (true) does nothing.
void shaderParameterNamesInit(bool starting);

} // namespace video
} // namespace korin
