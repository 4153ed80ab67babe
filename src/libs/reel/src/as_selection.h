#pragma once
// The Selection object, one per player: setFocus(target) sends the set-focus event to a display
// character. It keeps no record of the focused character.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/smart_ptr.h"

namespace reel {

class player;
struct fn_call;

class as_selection : public as_object
{
public:
    explicit as_selection(player* owner) : as_object(owner) {}
    bool is(int code) const override { return code == 24 || code == 0; }
};

// The global "Selection" of a player, with its hidden method setFocus.
smart_ptr<as_object> selection_init(player* p);

// True when argument 0 (a path or an object) leads to a display character, which then receives
// onSetFocus; false otherwise, and false on anything but the Selection object.
void as_selection_setfocus(const fn_call& fn);

} // namespace reel
