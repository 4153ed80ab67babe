/*
 * Keeps contexts, windows and events as plain heap objects whose handles are the pointers
 * themselves. A create function allocates the object, the property functions copy integers into or
 * out of its fields, and the matching destroy function deletes it, after which the handle must not
 * be used. Setting a property only records it here; the one call into the X11 side is made when a
 * window that has a native window is destroyed. Arguments are checked before anything is changed,
 * and failures go through fail().
 */
#include "platform/screen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/PlatformInternal.h"
#include "platform/bps.h"

namespace {

// The display's own size: what a window is before the game sets its size.
constexpr int kDisplayWidth = 1024;
constexpr int kDisplayHeight = 600;
// Upper limit for each side, checked when the size property is set.
constexpr int kMaxWindowSide = 8192;

// Sets errno and gives the -1 that callers return, so a failure fits in one return statement.
int fail(int error)
{
    errno = error;
    return -1;
}

} // namespace

int screen_create_context(screen_context_t* context, int flags)
{
    if (!context)
        return fail(EINVAL);
    *context = new (std::nothrow) ScreenContext{flags, false};
    // When the allocation fails the caller's handle has already been set to null, unlike in
    // screen_create_window(), which leaves it untouched.
    return *context ? 0 : fail(ENOMEM);
}

int screen_destroy_context(screen_context_t context)
{
    if (!context)
        return fail(EINVAL);
    // Events are stopped while the context still exists, since screen_stop_events() is given the
    // pointer that is deleted next.
    if (context->eventsRequested)
        screen_stop_events(context);
    delete context;
    return 0;
}

int screen_create_window(screen_window_t* window, screen_context_t context)
{
    if (!window || !context)
        return fail(EINVAL);
    ScreenWindow* created = new (std::nothrow) ScreenWindow{};
    if (!created)
        return fail(ENOMEM);
    // The window keeps a plain pointer to its context and does not own it: destroying the window
    // leaves the context alive.
    created->context = context;
    created->format = SCREEN_FORMAT_RGBA8888;
    created->size[0] = kDisplayWidth;
    created->size[1] = kDisplayHeight;
    *window = created;
    return 0;
}

int screen_create_window_group(screen_window_t window, const char* name)
{
    if (!window || !name || !*name)
        return fail(EINVAL);
    // The terminating null needs a place as well, so a name as long as the array is refused. This
    // keeps the snprintf() below from ever cutting a name short.
    if (std::strlen(name) >= sizeof(window->group))
        return fail(ENAMETOOLONG);
    std::snprintf(window->group, sizeof(window->group), "%s", name);
    return 0;
}

// Reads one integer from `values`, or two for the size, so the caller's array must be that long.
// An unknown property fails with EINVAL and changes nothing.
int screen_set_window_property_iv(screen_window_t window, int property, const int* values)
{
    if (!window || !values)
        return fail(EINVAL);
    switch (property)
    {
    case SCREEN_PROPERTY_FORMAT:
        window->format = values[0];
        return 0;
    case SCREEN_PROPERTY_ROTATION:
        // Any multiple of 90 passes and is stored as given: -90 and 450 are kept without being
        // brought into 0 to 359, while 45 fails.
        if (values[0] % 90 != 0)
            return fail(EINVAL);
        window->rotation = values[0];
        return 0;
    case SCREEN_PROPERTY_SIZE:
        // Both sides are checked before either is stored, so a refused size such as 1024 by 0
        // leaves the old one whole.
        if (values[0] < 1 || values[1] < 1 || values[0] > kMaxWindowSide || values[1] > kMaxWindowSide)
            return fail(EINVAL);
        window->size[0] = values[0];
        window->size[1] = values[1];
        return 0;
    case SCREEN_PROPERTY_USAGE:
        window->usage = values[0];
        return 0;
    case 1:
        window->property1 = values[0];
        return 0;
    case 45:
        window->property45 = values[0];
        return 0;
    case 54:
        window->property54 = values[0];
        return 0;
    default:
        return fail(EINVAL);
    }
}

// Mirrors the setter: a property added to one switch needs its case in the other to be readable
// again. The size writes two integers, so a buffer for one would be overrun.
int screen_get_window_property_iv(screen_window_t window, int property, int* values)
{
    if (!window || !values)
        return fail(EINVAL);
    switch (property)
    {
    case SCREEN_PROPERTY_FORMAT:
        values[0] = window->format;
        return 0;
    case SCREEN_PROPERTY_ROTATION:
        values[0] = window->rotation;
        return 0;
    case SCREEN_PROPERTY_SIZE:
        values[0] = window->size[0];
        values[1] = window->size[1];
        return 0;
    case SCREEN_PROPERTY_USAGE:
        values[0] = window->usage;
        return 0;
    case 1:
        values[0] = window->property1;
        return 0;
    case 45:
        values[0] = window->property45;
        return 0;
    case 54:
        values[0] = window->property54;
        return 0;
    default:
        return fail(EINVAL);
    }
}

int screen_create_window_buffers(screen_window_t window, int count)
{
    // One to three buffers are accepted; the count is recorded and nothing is allocated here.
    if (!window || count < 1 || count > 3)
        return fail(EINVAL);
    window->bufferCount = count;
    return 0;
}

int screen_destroy_window(screen_window_t window)
{
    if (!window)
        return fail(EINVAL);
    // The native window goes first, because its id is stored only in the object deleted below.
    // Zero means that none was made.
    if (window->nativeWindow)
        platform::detail::x11::destroyWindow(window->nativeWindow);
    delete window;
    return 0;
}

int screen_create_event(screen_event_t* event)
{
    if (!event)
        return fail(EINVAL);
    *event = new (std::nothrow) ScreenEvent{};
    return *event ? 0 : fail(ENOMEM);
}

int screen_destroy_event(screen_event_t event)
{
    if (!event)
        return fail(EINVAL);
    delete event;
    return 0;
}

// Copies from the event without changing it, so a property can be read repeatedly. The position
// fills two integers.
int screen_get_event_property_iv(screen_event_t event, int property, int* values)
{
    if (!event || !values)
        return fail(EINVAL);
    switch (property)
    {
    case SCREEN_PROPERTY_TYPE:
        values[0] = event->type;
        return 0;
    case SCREEN_PROPERTY_TOUCH_ID:
        values[0] = event->touchId;
        return 0;
    case SCREEN_PROPERTY_POSITION:
        values[0] = event->position[0];
        values[1] = event->position[1];
        return 0;
    default:
        return fail(EINVAL);
    }
}
