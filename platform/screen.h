#pragma once
// The tablet's windowing library (libscreen), as the game uses it: a context, one window in a
// window group with a few integer properties and its buffers, and touch events.
//
// On Linux the window is what platform/egl.h makes of it: a pbuffer when headless, an X11
// window when DISPLAY is set. Functions return 0 on success and -1 (with errno) on failure.

struct ScreenContext;
struct ScreenWindow;
struct ScreenEvent;
typedef ScreenContext* screen_context_t;
typedef ScreenWindow* screen_window_t;
typedef ScreenEvent* screen_event_t;

// Window properties the game sets. Properties 1, 45 and 54 are set too and kept, but have no
// effect on Linux.
enum : int
{
    SCREEN_PROPERTY_FORMAT = 14,
    SCREEN_PROPERTY_ROTATION = 38,
    SCREEN_PROPERTY_SIZE = 40,
    SCREEN_PROPERTY_USAGE = 48
};

// Event properties.
enum : int
{
    SCREEN_PROPERTY_POSITION = 41,
    SCREEN_PROPERTY_TYPE = 47,
    SCREEN_PROPERTY_TOUCH_ID = 73
};

// Screen event types.
enum : int
{
    SCREEN_EVENT_NONE = 0,
    SCREEN_EVENT_TOUCH = 100,
    SCREEN_EVENT_MOVE = 101,
    SCREEN_EVENT_RELEASE = 102
};

// Pixel formats.
enum : int
{
    SCREEN_FORMAT_BYTE = 1,
    SCREEN_FORMAT_RGBA4444 = 2,
    SCREEN_FORMAT_RGBA5551 = 4,
    SCREEN_FORMAT_RGB565 = 6,
    SCREEN_FORMAT_RGB888 = 7,
    SCREEN_FORMAT_RGBA8888 = 8
};

int screen_create_context(screen_context_t* context, int flags);
int screen_destroy_context(screen_context_t context);

int screen_create_window(screen_window_t* window, screen_context_t context);
// Puts the window into a named group (at most 63 characters), which the intro video joins.
int screen_create_window_group(screen_window_t window, const char* name);
// The size property takes two values (width, height; each 1 to 8192), every other one value.
int screen_set_window_property_iv(screen_window_t window, int property, const int* values);
int screen_get_window_property_iv(screen_window_t window, int property, int* values);
int screen_create_window_buffers(screen_window_t window, int count);
int screen_destroy_window(screen_window_t window);

int screen_create_event(screen_event_t* event);
int screen_destroy_event(screen_event_t event);
// The position property gives two values (x, y), every other one value.
int screen_get_event_property_iv(screen_event_t event, int property, int* values);
