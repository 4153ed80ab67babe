/*
 * Keeps the pressed state of the keyboard and exposes it to scripts. Key events enter through
 * set_key_down and set_key_up, which share set_key: it updates one bit per code, records the last
 * code and then notifies the listeners. Scripts come in through the key_ natives, which find the
 * as_key behind the call's this and write to the call's result if it has one. key_init builds the
 * object, giving it the table of code constants and the table of natives.
 */
#include "src/libs/reel/src/as_key.h"

#include <cmath>
#include <cstring>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

as_key::as_key(player* owner) : as_object(owner), m_last_key(0) { std::memset(m_keys, 0, sizeof(m_keys)); }

void as_key::set_key(int code, bool down)
{
    // The cast turns a negative code into a huge unsigned number, so one comparison rejects both
    // ends of the range before m_keys is indexed.
    if (static_cast<unsigned>(code) >= static_cast<unsigned>(KEY_COUNT))
        return;
    // A release sets the last key too, so after pressing 37, pressing 39 and releasing 37 the last
    // key is 37.
    m_last_key = code;
    // Eight codes share a byte: code 37 lies in byte 4 (37 >> 3) under bit 5 (37 & 7), mask 32.
    // is_key_down must use the same split.
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (code & 7));
    if (down)
        m_keys[code >> 3] |= bit;
    else
        m_keys[code >> 3] &= static_cast<std::uint8_t>(~bit);
    // The listeners are told last, so a handler that asks isDown or getCode already sees the new
    // state.
    event_id ev;
    ev.m_id = down ? event_id::KEY_DOWN : event_id::KEY_UP;
    m_listeners.notify(ev);
}

void as_key::set_key_down(int code) { set_key(code, true); }

void as_key::set_key_up(int code) { set_key(code, false); }

bool as_key::is_key_down(int code) const
{
    if (static_cast<unsigned>(code) >= static_cast<unsigned>(KEY_COUNT))
        return false;
    return (m_keys[code >> 3] & (1u << (code & 7))) != 0;
}

namespace {

// Gives null when a native was copied to, or called on, an object of another kind. The cast relies
// on 15 being answered by as_key alone; the natives then return without doing their work.
as_key* key_of(const fn_call& fn)
{
    as_object* self = fn.m_this_ptr;
    return self && self->is(15) ? static_cast<as_key*>(self) : nullptr;
}

void answer(const fn_call& fn, const as_value& v)
{
    if (fn.m_result)
        *fn.m_result = v;
}

const struct
{
    const char* name;
    int code;
} s_key_constants[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40},
                       {"END", 35},      {"ENTER", 13},    {"ESCAPE", 27},  {"HOME", 36},       {"INSERT", 45},
                       {"LEFT", 37},     {"PGDN", 34},     {"PGUP", 33},    {"RIGHT", 39},      {"SHIFT", 16},
                       {"SPACE", 32},    {"TAB", 9},       {"UP", 38}};

const struct
{
    const char* name;
    as_c_function_ptr native;
} s_key_methods[] = {{"addListener", key_add_listener}, {"getAscii", key_get_ascii},
                     {"getCode", key_get_code},         {"isDown", key_is_down},
                     {"isToggled", key_is_toggled},     {"removeListener", key_remove_listener}};

} // namespace

smart_ptr<as_object> key_init(player* p)
{
    smart_ptr<as_object> key = new (swf::MEMHINT_DEFAULT) as_key(p);
    if (!key)
        return key;
    // 18 constants and 6 methods make 24 names, so the table is sized once before they go in.
    key->get_members().set_raw_capacity(32);
    for (const auto& c : s_key_constants)
        key->set_member(zu_stringi(c.name), as_value(c.code));
    for (const auto& m : s_key_methods)
        key->builtin_native(m.name, m.native);
    return key;
}

void key_is_down(const fn_call& fn)
{
    if (fn.m_nargs < 1)
    {
        log_error("key_is_down needs one argument (the key code)\n");
        return;
    }
    as_key* key = key_of(fn);
    if (!key)
        return;
    // 37.9 asks for code 37 and -0.5 for code 0, while 2000 or infinity becomes -1, which
    // is_key_down answers with false. The range test comes before the cast because casting a
    // double that an int cannot hold is undefined.
    const double n = fn.arg(0).to_number();
    // Truncated toward zero, NaN counting as 0; numbers outside the codes are no key.
    const int code = std::isnan(n) ? 0 : (n > -1.0 && n < 1024.0 ? static_cast<int>(n) : -1);
    answer(fn, as_value(key->is_key_down(code)));
}

void key_is_toggled(const fn_call& fn) { answer(fn, as_value(false)); }

void key_get_code(const fn_call& fn)
{
    if (as_key* key = key_of(fn))
        answer(fn, as_value(key->get_last_key_pressed()));
}

void key_get_ascii(const fn_call& fn)
{
    // The default value is stored first and stays as the answer when there is no key object or no
    // key has been seen yet.
    answer(fn, as_value());
    as_key* key = key_of(fn);
    if (!key || key->get_last_key_pressed() <= 0)
        return;
    // The key code itself is the character: no translation to the keyboard's layout.
    const char text[2] = {static_cast<char>(key->get_last_key_pressed()), 0};
    answer(fn, as_value(text));
}

void key_add_listener(const fn_call& fn)
{
    if (fn.m_nargs < 1)
    {
        log_error("key_add_listener needs one argument (the listener object)\n");
        return;
    }
    as_object* object = fn.arg(0).to_object();
    if (!object)
    {
        log_error("key_add_listener passed a NULL object; ignored\n");
        return;
    }
    if (as_key* key = key_of(fn))
        key->add_listener(object);
}

void key_remove_listener(const fn_call& fn)
{
    if (fn.m_nargs < 1)
    {
        log_error("key_remove_listener needs one argument (the listener object)\n");
        return;
    }
    if (as_key* key = key_of(fn))
        key->remove_listener(fn.arg(0).to_object());
}

} // namespace reel
