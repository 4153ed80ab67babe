#pragma once
// Interval timers: setInterval makes a timer object that joins the root's advance listeners with
// its interval; the list gathers the time the host gives each advance and reaches the timer, which
// calls its function, whenever a whole interval has gathered; clearInterval takes it off the list. There are no numeric ids: the script keeps
// the timer object itself.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"

namespace reel {

class root;
struct fn_call;

class as_timer : public as_object
{
public:
    // Copies the function, the this value and the block's arguments from first_param on, and
    // joins the advance listeners of the root of the block's player (none when it has no root).
    as_timer(const as_value& this_value, const as_value& function, double interval_ms, const fn_call& fn,
             int first_param);
    ~as_timer() override;

    bool is(int code) const override { return code == 37 || as_object::is(code); }
    // Calls the function: the advance listeners come here once whenever the gathered time
    // reaches the interval; the surplus is dropped, so a long frame makes one call, never
    // several, and a NaN interval never calls.
    void advance(float dt) override;
    // Leaves the advance listeners of the root it joined; the object stays valid and clearing
    // again does nothing more.
    void clear();

    // The values a timer holds are what its next call needs: the collection keeps them.
    void mark_references(int mark, object_list& pending) override;
    // A held value that is the target becomes the number 0.
    void clear_own_refs(as_object* target, object_list& pending) override;

    float get_interval() const { return m_interval; }

private:
    float m_interval;
    as_value m_this;
    as_value m_function;
    // m_function's function, or null: found once and again whenever m_function changes, so that
    // a call need not ask the value what it holds.
    as_function* m_callee = nullptr;
    array<as_value> m_params;
    // The root whose list it joined, which need not be the player's root by the time it is
    // cleared.
    weak_ptr<root> m_root;
};

// setInterval(function, ms, parameters...) or setInterval(object, "method", ms, parameters...):
// the timer, or null when there is no function or no interval.
void as_global_setinterval(const fn_call& fn);
// clearInterval(timer): anything but exactly one timer argument does nothing.
void as_global_clearinterval(const fn_call& fn);

} // namespace reel
