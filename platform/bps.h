#pragma once
// The tablet's platform services event loop (BPS), as the game uses it: one queue of events
// of the screen, virtual keyboard, navigator and locale domains, polled without waiting.
//
// On Linux the events come from the X11 window when there is one (see platform/egl.h), from
// the test API (platform/testing.h), and from the environment: with TARN_EXIT_AFTER_FRAMES=N
// the navigator's exit request arrives after the N-th frame presented since the game began
// polling its events.
// Everything runs on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

struct BpsEvent;
typedef BpsEvent bps_event_t;

enum : int
{
    BPS_SUCCESS = 0,
    BPS_FAILURE = -1
};

// Event domains.
enum : int
{
    BPS_DOMAIN_SCREEN = 1,
    BPS_DOMAIN_KEYBOARD = 2,
    BPS_DOMAIN_NAVIGATOR = 3,
    BPS_DOMAIN_LOCALE = 4
};

// Navigator event codes and window states.
enum : unsigned
{
    NAV_EVENT_EXIT = 2,
    NAV_EVENT_WINDOW_STATE = 3
};
enum : int
{
    NAV_WINDOW_FULLSCREEN = 0,
    NAV_WINDOW_THUMBNAIL = 1,
    NAV_WINDOW_INVISIBLE = 2
};

// Virtual-keyboard event codes.
enum : unsigned
{
    VKB_EVENT_SHOWN = 1,
    VKB_EVENT_HIDDEN = 2
};

// Locale event code: the device language or region changed.
enum : unsigned
{
    LOCALE_EVENT_CHANGED = 1
};

int bps_initialize();
// Forgets every pending event and every domain request.
void bps_shutdown();
// The next pending event of a requested domain, or null in *event when there is none. The
// stand-in never waits: a timeout other than 0 is treated as 0. The event stays valid until
// the next call; BPS_FAILURE before bps_initialize or without an out pointer.
int bps_get_event(bps_event_t** event, int timeoutMs);
int bps_event_get_domain(bps_event_t* event);
unsigned bps_event_get_code(bps_event_t* event);
// Releases an event handed out by bps_get_event (its storage belongs to the event loop, so
// this only marks it used; safe after bps_shutdown).
void bps_event_destroy(bps_event_t* event);

// Domain requests: events of a domain are delivered only after its request.
int screen_request_events(screen_context_t context);
int screen_stop_events(screen_context_t context);
int vkb_request_events(int flags);
int locale_request_events(int flags);
int nav_request_events(int flags);

// The screen event inside a screen-domain event; null for events of other domains.
screen_event_t screen_event_get_event(bps_event_t* event);
// The window state of a navigator window-state event; -1 for any other event.
int nav_event_get_window_state(bps_event_t* event);
// Hands a URL to the navigator to open. Linux has no navigator browser here: the request is
// logged and kept for tests (platform::testing::invokedUrls) and BPS_FAILURE is returned.
// *err, when given, receives null.
int nav_invoke(const char* uri, char** err = nullptr);

namespace platform {

// A count of frames as TARN_EXIT_AFTER_FRAMES gives it: a whole decimal number from 1, nothing
// around it. False for anything else (0, a sign, other characters, a value beyond 64 bits).
bool parseFrameCount(const char* text, std::uint64_t& count);

// Frames presented since the first poll after bps_initialize: the frames TARN_EXIT_AFTER_FRAMES
// and TARN_TAPS count.
std::uint64_t presentedFrames();

// One point of a touch of TARN_TAPS: where the finger is after presented frame `frame`.
struct TapPoint
{
    std::uint64_t frame;
    int x;
    int y;
    bool operator==(const TapPoint&) const = default;
};

// One touch of TARN_TAPS: a finger pressed at the first point, moved in a straight line to
// reach each further point at its frame, and lifted one frame after the last point (a tap has
// one point: released after the frame after its press).
struct Tap
{
    std::vector<TapPoint> points;
};

// The touches as TARN_TAPS gives them: entries "F:X,Y" (a tap) or "F:X,Y-G:X,Y[-H:X,Y…]" (a
// hold or a drag through the points), separated by ";" (a trailing ";" allowed). Each F is a
// frame count as above; the frames of an entry rise, and each entry starts later than the one
// before (entries that overlap in time are different fingers). X and Y are whole decimal
// numbers from 0 to 32767. False (and no touches) for anything else, with the entry (from 1)
// and the cause in `why` when given ("entry 1: X 40000 is past 32767").
bool parseTaps(const char* text, std::vector<Tap>& taps, std::string* why = nullptr);

} // namespace platform
