#pragma once
// The TextFormat object: a script object whose formatting members (leftMargin, indent,
// rightMargin, leading, letterSpacing, color, size, align, font, bold, italic) text fields read
// and write as ordinary members.

#include "src/libs/reel/src/as_object.h"

namespace reel {

struct fn_call;

class as_textformat : public as_object
{
public:
    explicit as_textformat(player* owner) : as_object(owner) {}
    bool is(int code) const override { return code == 35 || code == 0; }
};

// Makes a new TextFormat object as the call's result.
void as_global_textformat_ctor(const fn_call& fn);

} // namespace reel
