#pragma once
// The text names of the video enumerations. Attribute sets store an enumeration value by
// its name (IAttributes::addEnum and getEnum with one of these tables), so the names are
// what shader files, render-pass descriptions and texture, light and primitive-stream
// attributes contain, and they are matched exactly.
//
// Each table lists the names in value order and ends with a null pointer. A table whose
// enumeration has one more value without a name (E_BUFFER_USAGE, E_COLOR_GEN) holds one
// more null slot before that terminator. The pointer argument only selects the overload.

#include "engine/video/EBufferTypes.h"
#include "engine/video/ELightTypes.h"
#include "engine/video/ERenderStates.h"
#include "engine/video/EVertexAttributes.h"

namespace korin {
namespace video {

const char* const* getStringsInternal(E_BUFFER_TYPE*);
const char* const* getStringsInternal(E_BUFFER_USAGE*);
const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE*);
const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE_VALUE_TYPE*);
const char* const* getStringsInternal(E_PRIMITIVE_TYPE*);
const char* const* getStringsInternal(E_INDEX_TYPE*);
const char* const* getStringsInternal(E_LIGHT_TYPE*);

const char* const* getStringsInternal(E_BLEND_FACTOR*);
const char* const* getStringsInternal(E_BLEND_EQUATION*);
const char* const* getStringsInternal(E_FACE_SIDE*);
const char* const* getStringsInternal(E_FACE_WINDING*);
const char* const* getStringsInternal(E_COMPARE_FUNC*);
const char* const* getStringsInternal(E_POLYGON_MODE*);
const char* const* getStringsInternal(E_STENCIL_OP*);

const char* const* getStringsInternal(E_SHADE_MODEL*);
const char* const* getStringsInternal(E_FOG_MODE*);
const char* const* getStringsInternal(E_RENDER_HINT*);
const char* const* getStringsInternal(E_TEXTURE_ENV_MODE*);
const char* const* getStringsInternal(E_TEXTURE_COMBINE_MODE*);
const char* const* getStringsInternal(E_TEXTURE_COMBINE_SOURCE*);
const char* const* getStringsInternal(E_TEXTURE_COMBINE_OPERAND*);
const char* const* getStringsInternal(E_TEX_GEN_TYPE*);
const char* const* getStringsInternal(E_COLOR_GEN*);
const char* const* getStringsInternal(E_PSP_TEXTURE_FUNC_MODE*);
const char* const* getStringsInternal(E_PSP_TEXTURE_FUNC_COLOR*);
const char* const* getStringsInternal(E_PSP_TEXTURE_MAP_MODE*);
const char* const* getStringsInternal(E_PSP_TEXTURE_PROJECTION_MAP_MODE*);
const char* const* getStringsInternal(E_PSP_LIGHT_MODE*);

// The table of enumeration E, for callers that name the type rather than pass a pointer.
template <class E> const char* const* getStrings() { return getStringsInternal(static_cast<E*>(nullptr)); }

} // namespace video
} // namespace korin
