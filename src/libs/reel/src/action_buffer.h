#pragma once
// The byte code that timelines carry, as loading needs it: action records copied out of a tag,
// clip events and their handlers. The ActionScript machine is not built yet: nothing executes a
// buffer, and a handler is the buffer it would run.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/membuf.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

class stream;
class as_environment;

// A list of AVM1 action records, shared and counted.
class action_buffer : public ref_counted
{
public:
    // Copies records up to and including the end action (code 0); a record whose code has bit 7
    // set carries a u16 length and that many bytes. Reading stops at the tag's end.
    void read(stream* in);
    // The script machine is not built yet: nothing runs.
    void execute(as_environment* env) const { (void)env; }
    int get_length() const { return m_buffer.size(); }
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(m_buffer.data()); }

private:
    membuf m_buffer;
};

// An event of a clip: its number, a key code and a character code.
struct event_id
{
    enum id_code
    {
        INVALID = 0,
        PRESS,
        RELEASE,
        RELEASE_OUTSIDE,
        ROLL_OVER,
        ROLL_OUT,
        DRAG_OVER,
        DRAG_OUT,
        KEY_PRESS,
        INITIALIZE,
        LOAD,
        UNLOAD,
        ENTER_FRAME,
        MOUSE_DOWN,
        MOUSE_UP,
        MOUSE_MOVE,
        KEY_DOWN,
        KEY_UP,
        DATA,
        CONSTRUCT,
        SETFOCUS,
        KILLFOCUS,
        LOAD_COMPLETE,
        LOAD_ERROR,
        LOAD_INIT,
        LOAD_PROGRESS,
        LOAD_START,
        EVENT_COUNT
    };

    std::uint8_t m_id = INVALID;
    std::uint8_t m_key_code = 0;
    std::uint16_t m_unicode = 0;

    // The name of the script handler of the event ("onEnterFrame" ...).
    const zu_stringi& get_function_name() const;
};

// Frees the handler names; the next get_function_name makes them again.
void clear_standard_fnames();

// One clip-event handler of a place tag: the event and the code that handles it (from offset 0,
// its length the buffer's).
struct swf_event
{
    event_id m_event;
    smart_ptr<action_buffer> m_action_buffer;
    int m_code_length = 0;
};

// Runs each buffer in order.
void execute_actions(as_environment* env, const array<action_buffer*>& actions);

} // namespace reel
