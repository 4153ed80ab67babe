#pragma once
// What every script finds without defining it: the members of a player's global object, and the
// property numbers of the GetProperty and SetProperty actions.

#include <cstdint>

#include "src/libs/reel/src/as_value.h"

namespace reel {

class as_object;
class player;

// Fills the player's global object (hidden from for-in) and starts its script clock.
void action_init(player* p, as_object* global);

// Milliseconds since the player's global object was made; 0 for an unknown player.
std::uint64_t get_script_start_ticks(const player* p);

// The member behind a property number (0 .. 21) of a display character; undefined (and a log
// line) for any other number.
as_value get_property(as_object* object, int number);
void set_property(as_object* object, int number, const as_value& v);

} // namespace reel
