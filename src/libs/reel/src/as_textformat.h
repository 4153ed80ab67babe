#pragma once
// The TextFormat object: text formatting carried between scripts and text fields in ordinary
// members. The global "TextFormat" sets, from its positional arguments, the members font, size,
// color, bold, italic, underline, url, target, align, leftMargin, rightMargin, indent and
// leading; text fields read and write those members (and others of their own) directly.

#include "src/libs/reel/src/as_object.h"

namespace reel {

struct fn_call;

class as_textformat : public as_object
{
public:
    explicit as_textformat(player* owner) : as_object(owner) {}
    bool is(int code) const override { return code == 35 || code == 0; }
};

// The member set by each positional argument of the constructor, in argument order.
constexpr int TEXTFORMAT_PARAM_COUNT = 13;
extern const char* const as_global_textformat_ctor_paramnames[TEXTFORMAT_PARAM_COUNT];

// Makes a new TextFormat object as the call's result. Each argument is stored unchanged under
// its name; arguments past the thirteenth have no name and are ignored.
void as_global_textformat_ctor(const fn_call& fn);

} // namespace reel
