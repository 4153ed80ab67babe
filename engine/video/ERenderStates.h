#pragma once
// The render-state enumerations of render passes and the fixed-function states of the
// fixed-function shaders. Attribute sets store them by the names of EVideoEnumNames.h.

namespace korin {
namespace video {

enum E_BLEND_FACTOR
{
    EBF_ZERO = 0,
    EBF_ONE,
    EBF_SRC_COLOR,
    EBF_ONE_MINUS_SRC_COLOR,
    EBF_SRC_ALPHA,
    EBF_ONE_MINUS_SRC_ALPHA,
    EBF_DST_COLOR,
    EBF_ONE_MINUS_DST_COLOR,
    EBF_DST_ALPHA,
    EBF_ONE_MINUS_DST_ALPHA,
    EBF_CONSTANT_COLOR,
    EBF_ONE_MINUS_CONSTANT_COLOR,
    EBF_CONSTANT_ALPHA,
    EBF_ONE_MINUS_CONSTANT_ALPHA,
    EBF_SRC_ALPHA_SATURATE,
    // The factors are given per colour and alpha instead of by one value.
    EBF_SEPARATE
};

enum E_BLEND_EQUATION
{
    EBE_ADD = 0,
    EBE_SUBTRACT,
    EBE_REVERSE_SUBTRACT,
    EBE_MIN,
    EBE_MAX,
    EBE_SEPARATE
};

enum E_FACE_SIDE
{
    EFS_BACK = 0,
    EFS_FRONT,
    EFS_FRONT_AND_BACK
};

enum E_FACE_WINDING
{
    EFW_CCW = 0,
    EFW_CW
};

enum E_COMPARE_FUNC
{
    ECF_NEVER = 0,
    ECF_LESS,
    ECF_EQUAL,
    ECF_LEQUAL,
    ECF_GREATER,
    ECF_NOTEQUAL,
    ECF_GEQUAL,
    ECF_ALWAYS,
    // Given per face instead of by one value.
    ECF_SEPARATE
};

enum E_POLYGON_MODE
{
    EPM_FILL = 0,
    EPM_LINE,
    EPM_POINT
};

enum E_STENCIL_OP
{
    ESO_KEEP = 0,
    ESO_ZERO,
    ESO_REPLACE,
    ESO_INCR,
    ESO_INCR_WRAP,
    ESO_DECR,
    ESO_DECR_WRAP,
    ESO_SEPARATE
};

// ---- fixed-function shader states ----

enum E_SHADE_MODEL
{
    ESM_FLAT = 0,
    ESM_SMOOTH
};

enum E_FOG_MODE
{
    EFM_NONE = 0,
    EFM_LINEAR,
    EFM_EXP,
    EFM_EXP2
};

enum E_RENDER_HINT
{
    ERH_FASTEST = 0,
    ERH_NICEST,
    ERH_DONT_CARE
};

enum E_TEXTURE_ENV_MODE
{
    ETEM_MODULATE = 0,
    ETEM_REPLACE,
    ETEM_DECAL,
    ETEM_BLEND,
    ETEM_ADD,
    ETEM_COMBINE
};

enum E_TEXTURE_COMBINE_MODE
{
    ETCM_MODULATE = 0,
    ETCM_REPLACE,
    ETCM_ADD,
    ETCM_ADD_SIGNED,
    ETCM_INTERPOLATE,
    ETCM_SUBTRACT,
    ETCM_DOT3_RGB
};

enum E_TEXTURE_COMBINE_SOURCE
{
    ETCS_TEXTURE = 0,
    ETCS_CONSTANT,
    ETCS_PREVIOUS,
    ETCS_PRIMARY_COLOR
};

enum E_TEXTURE_COMBINE_OPERAND
{
    ETCO_SRC_COLOR = 0,
    ETCO_ONE_MINUS_SRC_COLOR,
    ETCO_SRC_ALPHA,
    ETCO_ONE_MINUS_SRC_ALPHA
};

enum E_TEX_GEN_TYPE
{
    ETGT_NONE = 0,
    ETGT_SIMPLE_SPHERE_MAP,
    ETGT_SPHERE_MAP
};

enum E_COLOR_GEN
{
    ECG_NONE = 0,
    ECG_SKINNED_OBJECTSPACE_DIRECTIONAL_LIGHT,
    ECG_SKINNED_OBJECTSPACE_POINT_LIGHT,
    ECG_OBJECTSPACE_DIRECTIONAL_LIGHT,
    ECG_OBJECTSPACE_POINT_LIGHT,
    ECG_TANGENTSPACE_DIRECTIONAL_LIGHT,
    ECG_TANGENTSPACE_POINT_LIGHT,
    // One value past the named ones; it has no text name.
    ECG_COUNT
};

enum E_PSP_TEXTURE_FUNC_MODE
{
    EPTFM_MODULATE = 0,
    EPTFM_REPLACE,
    EPTFM_DECAL,
    EPTFM_BLEND,
    EPTFM_ADD
};

enum E_PSP_TEXTURE_FUNC_COLOR
{
    EPTFC_RGB = 0,
    EPTFC_RGBA
};

enum E_PSP_TEXTURE_MAP_MODE
{
    EPTMM_UV_MAP = 0,
    EPTMM_PROJECTION_MAP,
    EPTMM_SHADE_MAP
};

enum E_PSP_TEXTURE_PROJECTION_MAP_MODE
{
    EPTPMM_VERTEX = 0,
    EPTPMM_TEXCOORD,
    EPTPMM_NORMALIZED_NORMAL,
    EPTPMM_NORMAL
};

enum E_PSP_LIGHT_MODE
{
    EPLM_SINGLE_COLOR = 0,
    EPLM_SEPARATE_SPECULAR_COLOR
};

} // namespace video
} // namespace korin
