#pragma once
// flash.geom.Transform: a display character's matrix and colour transform as script objects
// ("matrix", "concatenatedMatrix", "colorTransform", "concatenatedColorTransform"). The objects
// are snapshots taken by init; assigning a Matrix to "matrix" or a ColorTransform to
// "colorTransform" gives the character a copy of its values. Values pass without unit
// conversion: translations are in twips.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/smart_ptr.h"

namespace reel {

class character;
class player;
struct fn_call;

class as_transform : public as_object
{
public:
    // Bound to the character (weakly); runs init.
    as_transform(player* owner, character* target);
    ~as_transform() override;

    bool is(int code) const override { return code == 27 || code == 0; }
    // "concatenatedColorTransform" is brought up to date with the world colour transform at
    // every read; the other names are the members init installed.
    bool get_member(const zu_stringi& name, as_value* out) override;
    // "matrix" takes a Matrix and "colorTransform" a ColorTransform, and hand their values to the
    // character; other values for them, and the two concatenated names, are ignored.
    bool set_member(const zu_stringi& name, const as_value& v) override;
    using as_object::get_member;
    using as_object::set_member;

    // New snapshots of the character's current transforms; nothing once the character is gone.
    void init();
    // Null once the character has died (the dead link is released).
    character* get_target() { return m_target.get_ptr(); }
    void set_target(character* target);

private:
    weak_ptr<character> m_target;
};

// The result is null unless the one argument is a display character.
void as_global_transform_ctor(const fn_call& fn);

} // namespace reel
