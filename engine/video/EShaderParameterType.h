#pragma once
// The vocabulary of shader parameters: what a parameter means (its type) and in which form
// its value is kept (its value type). Materials, material renderers, the global parameter
// manager and shaders all speak it; attribute sets store both by the names below.

namespace korin {
namespace video {

// What a parameter means. Values 33 to 61 are supplied by the driver itself (point size,
// transformations, camera, viewport, time); 18 to 26 are single properties of a light.
enum E_SHADER_PARAMETER_TYPE
{
    ESPT_CONSTANT = 0,
    ESPT_COLOR,
    ESPT_TEXTURE,
    ESPT_TEXTURE_MATRIX,
    ESPT_TEXTURE_ENV_COLOR,
    ESPT_AMBIENT_COLOR,
    ESPT_DIFFUSE_COLOR,
    ESPT_SPECULAR_COLOR,
    ESPT_EMISSION_COLOR,
    ESPT_SHININESS,
    ESPT_ALPHA_REF,
    ESPT_BONE_MATRICES,
    ESPT_BONE_TEXTURE,
    ESPT_BONE_TEXTURE_PARAMS,
    ESPT_BONE_QUATERNIONS,
    ESPT_WEIGHT_MASK,
    ESPT_COLORGEN_CONSTANT_COLOR,
    ESPT_LIGHT,
    ESPT_LIGHT_POSITION,
    ESPT_LIGHT_DIRECTION,
    ESPT_LIGHT_ATTENUATION,
    ESPT_LIGHT_AMBIENT_COLOR,
    ESPT_LIGHT_DIFFUSE_COLOR,
    ESPT_LIGHT_SPECULAR_COLOR,
    ESPT_LIGHT_SPOT_EXPONENT,
    ESPT_LIGHT_SPOT_CUTOFF,
    ESPT_LIGHT_CONE_ANGLES,
    ESPT_SCENE_AMBIENT_LIGHT,
    ESPT_FOG_DENSITY,
    ESPT_FOG_START_END,
    ESPT_FOG_COLOR,
    ESPT_CLIP_PLANE,
    // Bound together with the texture of the same pass.
    ESPT_TEXTURE_BIAS,
    ESPT_POINT_SIZE,
    ESPT_MODEL_MATRIX,
    ESPT_VIEW_MATRIX,
    ESPT_PROJECTION_MATRIX,
    ESPT_MODEL_VIEW_MATRIX,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX,
    ESPT_MODEL_MATRIX_INVERSE,
    ESPT_VIEW_MATRIX_INVERSE,
    ESPT_VIEW_PROJECTION_MATRIX_INVERSE,
    ESPT_MODEL_VIEW_MATRIX_INVERSE,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE,
    ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE,
    ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE,
    ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE,
    ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE,
    ESPT_MODEL_MATRIX_TRANSPOSE,
    ESPT_VIEW_MATRIX_TRANSPOSE,
    ESPT_MODEL_VIEW_MATRIX_TRANSPOSE,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE,
    ESPT_PROJECTION_MATRIX_INVERSE,
    ESPT_PROJECTION_MATRIX_TRANSPOSE,
    ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE,
    ESPT_CAMERA_NEAR_FAR,
    ESPT_EYE_POSITION,
    ESPT_VIEWPORT,
    ESPT_VIEWPORT_DIMENSIONS,
    ESPT_VIEWPORT_DIMENSIONS_INVERSE,
    ESPT_TIME,
    ESPT_COUNT,
    // No meaning known; has no name.
    ESPT_UNKNOWN = 255
};

// The first and last of the values the driver supplies by itself.
constexpr unsigned ESPT_FIRST_AUTOMATIC = ESPT_POINT_SIZE;
constexpr unsigned ESPT_LAST_AUTOMATIC = ESPT_TIME;

// The form of a value, and so of its place in a parameter block.
enum E_SHADER_PARAMETER_VALUE_TYPE
{
    ESPVT_UBYTE = 0,
    ESPVT_INT,
    ESPVT_INT2,
    ESPVT_INT3,
    ESPVT_INT4,
    ESPVT_FLOAT,
    ESPVT_FLOAT2,
    ESPVT_FLOAT3,
    ESPVT_FLOAT4,
    ESPVT_FLOAT2X2,
    ESPVT_FLOAT3X3,
    // A matrix cell of the matrix pool; null stands for the identity.
    ESPVT_FLOAT4X4,
    // Counted texture references.
    ESPVT_SAMPLER2D,
    ESPVT_SAMPLER3D,
    ESPVT_SAMPLERCUBE,
    ESPVT_SAMPLERRECT,
    ESPVT_COLOR,
    ESPVT_COLORF,
    // A counted light reference.
    ESPVT_LIGHT,
    ESPVT_COUNT,
    ESPVT_UNKNOWN = 255
};

// The names of the 62 parameter types, then a null entry. The literals of 32 to 55 are one
// place off the meanings of their values (32 reads "Point Size", 33 "Model Matrix", and 55,
// the last of them, "Texture Bias"); stored files use them as they are, so they stay.
const char* const* getStringsInternal(E_SHADER_PARAMETER_TYPE*);
// The names of the 19 value types, then a null entry.
const char* const* getStringsInternal(E_SHADER_PARAMETER_VALUE_TYPE*);

// The name of a value type for messages; "unknown" for one without a name.
const char* getShaderParameterValueTypeName(unsigned valueType);

} // namespace video
} // namespace korin
