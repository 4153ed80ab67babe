#pragma once
// The global Key object: which key codes (0 .. 222) are down and the last code seen, set only by
// the key events the player hands it, and its listeners, which hear onKeyDown and onKeyUp.

#include <cstdint>

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/listener.h"

namespace reel {

class player;
struct fn_call;

class as_key : public as_object
{
public:
    explicit as_key(player* owner);

    bool is(int code) const override { return code == 15 || code == 0; }

    // Codes outside 0 .. 222 are dropped without a trace. An accepted code becomes the last key,
    // and the listeners hear onKeyDown or onKeyUp.
    void set_key_down(int code);
    void set_key_up(int code);
    bool is_key_down(int code) const;
    int get_last_key_pressed() const { return m_last_key; }

    void add_listener(as_object* object) { m_listeners.add(object); }
    void remove_listener(as_object* object) { m_listeners.remove(object); }
    int listener_count() { return m_listeners.size(); }

private:
    static constexpr int KEY_COUNT = 223;

    void set_key(int code, bool down);

    std::uint8_t m_keys[(KEY_COUNT + 7) / 8];
    int m_last_key;
    listener m_listeners;
};

// The global "Key" of a player, with its constants and hidden methods.
smart_ptr<as_object> key_init(player* p);

void key_is_down(const fn_call& fn);
void key_is_toggled(const fn_call& fn);
void key_get_code(const fn_call& fn);
void key_get_ascii(const fn_call& fn);
void key_add_listener(const fn_call& fn);
void key_remove_listener(const fn_call& fn);

} // namespace reel
