#include "src/libs/reel/src/action_buffer.h"

#include "src/libs/reel/src/stream.h"

namespace reel {

void action_buffer::read(stream* in)
{
    for (;;)
    {
        if (in->get_bytes_left() == 0)
        {
            // Records cut off by the tag's end: the buffer keeps what was whole.
            return;
        }
        const std::uint8_t code = in->read_u8();
        m_buffer.append(&code, 1);
        if (code == 0)
            return;
        if (code & 0x80)
        {
            const std::uint16_t length = in->read_u16();
            const std::uint8_t length_bytes[2] = {static_cast<std::uint8_t>(length & 0xFF),
                                                  static_cast<std::uint8_t>(length >> 8)};
            m_buffer.append(length_bytes, 2);
            // A record longer than its tag ends the buffer; the tag loop skips the rest.
            if (length > in->get_bytes_left())
                return;
            const int start = m_buffer.size();
            if (!m_buffer.resize(start + length))
                return;
            in->read_bytes(static_cast<std::uint8_t*>(m_buffer.data()) + start, length);
        }
    }
}

namespace {
array<zu_stringi>& function_names()
{
    static array<zu_stringi> names;
    return names;
}
} // namespace

const zu_stringi& event_id::get_function_name() const
{
    static const char* const names[EVENT_COUNT] = {
        "INVALID",        "onPress",     "onRelease",      "onRelease_Outside", "onRoll_Over",   "onRoll_Out",
        "onDrag_Over",    "onDrag_Out",  "onKeyPress",     "onInitialize",      "onLoad",        "onUnload",
        "onEnterFrame",   "onMouseDown", "onMouseUp",      "onMouseMove",       "onKeyDown",     "onKeyUp",
        "onData",         "onConstruct", "onSetFocus",     "onKillFocus",       "onLoadComplete", "onLoadError",
        "onLoadInit",     "onLoadProgress", "onLoadStart"};
    array<zu_stringi>& strings = function_names();
    if (strings.size() == 0)
    {
        for (const char* name : names)
            strings.push_back(zu_stringi(name));
    }
    // An event number outside the table answers the invalid event's name.
    const int index = m_id < EVENT_COUNT && m_id < strings.size() ? m_id : 0;
    if (strings.size() == 0)
    {
        static const zu_stringi none;
        return none;
    }
    return strings[index];
}

void clear_standard_fnames() { function_names().release_buffer(); }

void execute_actions(as_environment* env, const array<action_buffer*>& actions)
{
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i])
            actions[i]->execute(env);
}

} // namespace reel
