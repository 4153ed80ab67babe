/*
 * Takes waiting platform events and turns them into calls on a single listener. init has to come
 * first, since it starts BPS and sets the running flag that handleEvents tests. handleEvents then
 * sorts events by domain into the screen, keyboard and navigator handlers. Those handlers share
 * state across events: the last touch position, and the window flag that the navigator handler
 * writes and the keyboard handler reads.
 */
#include "game/app/platform/EventHandler.h"

#include "game/app/platform/IEventsListener.h"

EventHandler& EventHandler::instance()
{
    static EventHandler handler;
    return handler;
}

void EventHandler::init(screen_context_t context)
{
    m_context = context;
    m_windowActive = true;
    // BPS has to be started before the requests below, which subscribe to its events.
    bps_initialize();
    screen_request_events(m_context);
    vkb_request_events(0);
    locale_request_events(0);
    nav_request_events(0);
    m_running = true;
}

void EventHandler::destroy()
{
    m_running = false;
    screen_stop_events(m_context);
    bps_shutdown();
}

void EventHandler::handleEvents()
{
    while (m_running)
    {
        bps_event_t* event = nullptr;
        // A timeout of 0 makes the call return at once, and a null event then means that the queue
        // is empty.
        bps_get_event(&event, 0);
        if (!event)
            return;
        // The three handlers use m_listener without testing it and rely on this check.
        if (m_listener)
        {
            switch (bps_event_get_domain(event))
            {
            case BPS_DOMAIN_SCREEN:
                handleScreenEvent(event);
                break;
            case BPS_DOMAIN_KEYBOARD:
                handleKeyboardEvent(event);
                break;
            case BPS_DOMAIN_NAVIGATOR:
                handleNavigatorEvent(event);
                break;
            default:
                break; // locale changes and anything else
            }
        }
        bps_event_destroy(event);
    }
}

void EventHandler::handleScreenEvent(bps_event_t* event)
{
    screen_event_t screenEvent = screen_event_get_event(event);
    int type = SCREEN_EVENT_NONE;
    if (screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_TYPE, &type) != 0)
        return;
    if (type != SCREEN_EVENT_TOUCH && type != SCREEN_EVENT_MOVE && type != SCREEN_EVENT_RELEASE)
        return;
    int touchId = 0;
    // Starting from the last known position means a failed read reports the touch where it was
    // before. After a move to 300, 200, a release without a position is delivered at 300, 200.
    int position[2] = {m_touchX, m_touchY};
    screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_TOUCH_ID, &touchId);
    if (screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_POSITION, position) == 0)
    {
        m_touchX = position[0];
        m_touchY = position[1];
    }
    if (type == SCREEN_EVENT_TOUCH)
        m_listener->onTouchPress(touchId, m_touchX, m_touchY);
    else if (type == SCREEN_EVENT_MOVE)
        m_listener->onTouchMove(touchId, m_touchX, m_touchY);
    else
        m_listener->onTouchRelease(touchId, m_touchX, m_touchY);
}

void EventHandler::handleNavigatorEvent(bps_event_t* event)
{
    switch (bps_event_get_code(event))
    {
    case NAV_EVENT_EXIT:
        m_listener->onExit();
        break;
    case NAV_EVENT_WINDOW_STATE:
        switch (nav_event_get_window_state(event))
        {
        case NAV_WINDOW_FULLSCREEN:
            // The flag changes before the listener is called, so isWindowActive already gives the
            // new state inside the callback.
            m_windowActive = true;
            m_listener->onFullScreen();
            break;
        case NAV_WINDOW_THUMBNAIL:
        case NAV_WINDOW_INVISIBLE:
            m_windowActive = false;
            m_listener->onMinimizedOrInvisible();
            break;
        // Other window states leave both the flag and the listener alone.
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void EventHandler::handleKeyboardEvent(bps_event_t* event)
{
    // Showing the keyboard pauses the game like a minimised window, and hiding it resumes;
    // while the window itself is not full screen the keyboard changes nothing.
    if (!m_windowActive)
        return;
    switch (bps_event_get_code(event))
    {
    case VKB_EVENT_SHOWN:
        m_listener->onMinimizedOrInvisible();
        break;
    case VKB_EVENT_HIDDEN:
        m_listener->onFullScreen();
        break;
    default:
        break;
    }
}
