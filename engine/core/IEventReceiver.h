#pragma once
// Engine events and the receiver that may absorb them.

#include <cstdint>

#include "engine/core/ELogLevel.h"

namespace korin {

enum EEVENT_TYPE : std::int32_t
{
    EET_POINTER_INPUT_EVENT = 1,
    EET_KEY_INPUT_EVENT = 2,
    EET_LOG_TEXT_EVENT = 3
};

enum EPOINTER_INPUT_EVENT : std::int32_t
{
    EPIE_PRESSED = 0,
    EPIE_RELEASED = 3,
    EPIE_MOVED = 6
};

struct SEvent
{
    struct SPointerInput
    {
        std::int32_t ID;
        std::int32_t X;
        std::int32_t Y;
        std::int32_t Reserved;
        EPOINTER_INPUT_EVENT Event;
    };

    struct SKeyInput
    {
        std::int32_t Reserved0;
        std::int32_t Reserved1;
        std::int32_t Key;
        bool PressedDown;
    };

    struct SLogEvent
    {
        std::int32_t Reserved;
        // Valid only during the receiver's call.
        const char* Text;
        ELOG_LEVEL Level;
    };

    EEVENT_TYPE EventType;
    union
    {
        SPointerInput PointerInput;
        SKeyInput KeyInput;
        SLogEvent LogEvent;
    };
};

class IEventReceiver
{
public:
    virtual ~IEventReceiver() {}
    // True when the event is absorbed: nobody after this receiver sees it.
    virtual bool onEvent(const SEvent& event) = 0;
};

} // namespace korin
