#pragma once
// The "flash" package object: flash.geom with the Point, Matrix, Transform and ColorTransform
// constructors, and flash.Events with MouseEvent.CLICK. Plain objects whose members are hidden
// from for-in; member names compare without case, so flash.events reaches flash.Events.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/smart_ptr.h"

namespace reel {

class player;

class as_event : public as_object
{
public:
    explicit as_event(player* owner) : as_object(owner) {}
    bool is(int code) const override { return code == 39 || code == 0; }
};

class as_mouse_event : public as_event
{
public:
    explicit as_mouse_event(player* owner) : as_event(owner) {}
    // A mouse event is no plain event object.
    bool is(int code) const override { return code == 40 || code == 0; }
};

smart_ptr<as_object> flash_init(player* p);
smart_ptr<as_object> geom_init(player* p);
smart_ptr<as_object> event_init(player* p);
smart_ptr<as_object> mouse_event_init(player* p);

} // namespace reel
