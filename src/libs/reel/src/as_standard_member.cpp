/*
 * Turns a member name into its number through a hash that is filled from a fixed list of names, so
 * that callers can switch on a number instead of comparing strings. The lookup builds the table
 * when it is missing or empty, the accessor only reads it, and the clearing function drops it. All
 * three share one pointer with no lock.
 */
#include "src/libs/reel/src/as_standard_member.h"

#include "src/libs/reel/src/base/memory.h"

namespace reel {

namespace {

// Made on first use and freed by clear_standard_property_map, never by a destructor at exit:
// its names come from the player's allocator, which the host closes before then.
standard_property_map* s_standard_property_map = nullptr;

} // namespace

as_standard_member get_standard_member(const zu_stringi& name)
{
    if (!s_standard_property_map)
        s_standard_property_map = new (swf::MEMHINT_DEFAULT) standard_property_map();
    if (!s_standard_property_map)
        return M_INVALID_MEMBER;
    standard_property_map& map = *s_standard_property_map;
    if (map.size() == 0)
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
        // The position in the list is the number, so the list and the enum must change together:
        // "matrix" stands at position 42 and M_MATRIX is 42. A name put in at one side only would
        // shift every number after it.
        for (int i = 0; i < M_STANDARD_MEMBER_COUNT; ++i)
            map.add(zu_stringi(names[i]), static_cast<as_standard_member>(i));
        if (map.size() == 0)
            return M_INVALID_MEMBER;
    }
    // Stays -1 when the map has no such name.
    as_standard_member number = M_INVALID_MEMBER;
    map.get(name, &number);
    return number;
}

const standard_property_map& get_standard_property_map()
{
    // Gives callers a valid reference to an empty map before the first lookup and after a clear.
    static const standard_property_map none;
    return s_standard_property_map ? *s_standard_property_map : none;
}

void clear_standard_property_map()
{
    delete_internal(s_standard_property_map);
    // The null makes the next lookup build the table again instead of reading freed memory.
    s_standard_property_map = nullptr;
}

} // namespace reel
