#pragma once
// The texture enumerations and their text names (attribute sets store them by name).

namespace korin {
namespace video {

enum E_TEXTURE_TYPE
{
    ETT_2D = 0,
    ETT_3D,
    ETT_CUBE_MAP,
    ETT_RECTANGLE,
    ETT_COUNT,
    // Where a caller passes no type.
    ETT_UNKNOWN = 255
};

enum E_TEXTURE_LAYOUT
{
    ETL_LINEAR = 0,
    // Every mip level keeps the pitch of level 0.
    ETL_LINEAR_UNIFORM_PITCH,
    ETL_TILED_32,
    ETL_SWIZZLED
};

enum E_TEXTURE_CUBE_MAP_FACE
{
    ETCMF_POSITIVE_X = 0,
    ETCMF_NEGATIVE_X,
    ETCMF_POSITIVE_Y,
    ETCMF_NEGATIVE_Y,
    ETCMF_POSITIVE_Z,
    ETCMF_NEGATIVE_Z,
    ETCMF_COUNT
};

enum E_TEXTURE_FILTER_TYPE
{
    ETFT_NEAREST = 0,
    ETFT_LINEAR,
    ETFT_NEAREST_MIPMAP_NEAREST,
    ETFT_LINEAR_MIPMAP_NEAREST,
    ETFT_NEAREST_MIPMAP_LINEAR,
    ETFT_LINEAR_MIPMAP_LINEAR,
    ETFT_COUNT
};

enum E_TEXTURE_CLAMP
{
    ETC_REPEAT = 0,
    ETC_CLAMP,
    ETC_CLAMP_TO_EDGE,
    ETC_CLAMP_TO_BORDER,
    ETC_MIRROR,
    ETC_COUNT
};

const char* const* getStringsInternal(E_TEXTURE_TYPE*);
const char* const* getStringsInternal(E_TEXTURE_LAYOUT*);
const char* const* getStringsInternal(E_TEXTURE_CUBE_MAP_FACE*);
const char* const* getStringsInternal(E_TEXTURE_FILTER_TYPE*);
const char* const* getStringsInternal(E_TEXTURE_CLAMP*);

} // namespace video
} // namespace korin
