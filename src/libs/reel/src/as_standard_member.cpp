#include "src/libs/reel/src/as_standard_member.h"

#include <cstring>

namespace reel {

as_standard_member get_standard_member(const zu_stringi& name)
{
    // In member-number order.
    static const char* const names[M_STANDARD_MEMBER_COUNT] = {
        "_x",           "_y",          "_xscale",     "_yscale",       "_currentframe",
        "_totalframes", "_alpha",      "_visible",    "_width",        "_height",
        "_rotation",    "_target",     "_framesloaded", "_name",       "_droptarget",
        "_url",         "_highquality", "_focusrect", "_soundbuftime", "_xmouse",
        "_ymouse",      "_parent",     "text",        "htmlText",      "textWidth",
        "textHeight",   "textColor",   "border",      "multiline",     "wordWrap",
        "type",         "backgroundColor", "_this",   "this",          "_root",
        ".",            "..",          "_level0",     "_global",       "Stage",
        "enabled",      "transform",   "matrix",      "concatenatedMatrix", "colorTransform",
        "concatenatedColorTransform"};
    // Every member read and write of a display character asks, so the lengths, taken once, turn
    // most names away before any text is compared.
    static int lengths[M_STANDARD_MEMBER_COUNT] = {-1};
    if (lengths[0] < 0)
        for (int i = 0; i < M_STANDARD_MEMBER_COUNT; ++i)
            lengths[i] = static_cast<int>(std::strlen(names[i]));
    const int length = name.length();
    for (int i = 0; i < M_STANDARD_MEMBER_COUNT; ++i)
        if (lengths[i] == length && name == names[i])
            return static_cast<as_standard_member>(i);
    return M_INVALID_MEMBER;
}

} // namespace reel
