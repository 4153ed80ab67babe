#pragma once
// The standard member numbers: the names (any letter case) that display characters, text fields
// and the Transform object answer themselves, 0 "_x" to 45 "concatenatedColorTransform".

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

enum as_standard_member
{
    M_INVALID_MEMBER = -1,
    M_X = 0,
    M_Y,
    M_XSCALE,
    M_YSCALE,
    M_CURRENTFRAME,
    M_TOTALFRAMES,
    M_ALPHA,
    M_VISIBLE,
    M_WIDTH,
    M_HEIGHT,
    M_ROTATION,
    M_TARGET,
    M_FRAMESLOADED,
    M_NAME,
    M_DROPTARGET,
    M_URL,
    M_HIGHQUALITY,
    M_FOCUSRECT,
    M_SOUNDBUFTIME,
    M_XMOUSE,
    M_YMOUSE,
    M_PARENT,
    M_TEXT,
    M_HTMLTEXT,
    M_TEXTWIDTH,
    M_TEXTHEIGHT,
    M_TEXTCOLOR,
    M_BORDER,
    M_MULTILINE,
    M_WORDWRAP,
    M_TYPE,
    M_BACKGROUNDCOLOR,
    M_THIS_,
    M_THIS,
    M_ROOT,
    M_DOT,
    M_DOTDOT,
    M_LEVEL0,
    M_GLOBAL,
    M_STAGE,
    M_ENABLED,
    M_TRANSFORM,
    M_MATRIX,
    M_CONCATENATEDMATRIX,
    M_COLORTRANSFORM,
    M_CONCATENATEDCOLORTRANSFORM,
    M_STANDARD_MEMBER_COUNT
};

typedef hash<zu_stringi, as_standard_member> standard_property_map;

// The member number of a name, or -1. The table of names is built at the first lookup (and at
// the first one after it was cleared).
as_standard_member get_standard_member(const zu_stringi& name);
// The table of names and numbers; empty until the first lookup.
const standard_property_map& get_standard_property_map();
// Frees the table; the host calls it at shutdown, before the player's allocator closes.
void clear_standard_property_map();

} // namespace reel
