/*
 * Two routes lead into the base class's event queue: engine pointer events through onEvent, and
 * the callbacks that take plain coordinates. Both reduce a touch to a position and an identifier,
 * and no tracked point changes until the base applies the queue at its next update.
 */
#include "game/app/TouchScreenIPhone.h"

using korin::core::vector2d;

TouchScreenIPhone::TouchScreenIPhone() {}

TouchScreenIPhone::~TouchScreenIPhone() {}

bool TouchScreenIPhone::onEvent(const korin::SEvent& event)
{
    if (event.EventType != korin::EET_POINTER_INPUT_EVENT)
        return false;

    const vector2d<float> position(static_cast<float>(event.PointerInput.X), static_cast<float>(event.PointerInput.Y));
    const long id = event.PointerInput.ID;
    switch (event.PointerInput.Event)
    {
    case korin::EPIE_PRESSED:
        TouchScreenBase::touchBegan(position, id);
        // True even when a full queue drops the event, since touchBegan reports nothing back.
        return true;
    case korin::EPIE_MOVED:
        TouchScreenBase::touchMoved(position, id);
        return true;
    case korin::EPIE_RELEASED:
        TouchScreenBase::touchEnded(position, id);
        return true;
    // No pointer event maps to a cancelled touch; that comes only through touchCancelled.
    default:
        return false;
    }
}

void TouchScreenIPhone::touchBegan(float x, float y, double, int, long id)
{
    TouchScreenBase::touchBegan(vector2d<float>(x, y), id);
}

void TouchScreenIPhone::touchMoved(float x, float y, double, int, long id)
{
    TouchScreenBase::touchMoved(vector2d<float>(x, y), id);
}

void TouchScreenIPhone::touchEnded(float x, float y, double, int, long id)
{
    TouchScreenBase::touchEnded(vector2d<float>(x, y), id);
}

void TouchScreenIPhone::touchCancelled(float x, float y, double, int, long id)
{
    TouchScreenBase::touchCancelled(vector2d<float>(x, y), id);
}
