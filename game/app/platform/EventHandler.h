#pragma once
// The platform event pump: drains the pending BPS events without waiting and turns them into
// listener calls. Touches become press, move and release; the navigator's window state and
// exit request, and the virtual keyboard shown or hidden, become the window calls.

#include "platform/bps.h"

class IEventsListener;

class EventHandler
{
public:
    static EventHandler& instance();

    // Starts BPS and asks for screen, keyboard, locale and navigator events. The window is
    // taken to be full screen.
    void init(screen_context_t context);
    // Stops the pump: later calls of handleEvents return at once.
    void destroy();

    // Delivers every pending event to the listener (or drops them all without one).
    void handleEvents();

    // Not owned; null drops events.
    void setListener(IEventsListener* listener) { m_listener = listener; }
    IEventsListener* getListener() const { return m_listener; }

    bool isRunning() const { return m_running; }
    // The window state the navigator last reported: true for full screen.
    bool isWindowActive() const { return m_windowActive; }

private:
    EventHandler() = default;

    void handleScreenEvent(bps_event_t* event);
    void handleNavigatorEvent(bps_event_t* event);
    void handleKeyboardEvent(bps_event_t* event);

    screen_context_t m_context = nullptr;
    IEventsListener* m_listener = nullptr;
    bool m_running = false;
    bool m_windowActive = true;
    int m_touchX = 0;
    int m_touchY = 0;
};
