#pragma once
// What the stand-ins share among themselves; not for the game's code.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/bps.h"
#include "platform/screen.h"

struct ScreenEvent
{
    int type;
    int touchId;
    int position[2];
};

struct ScreenContext
{
    int flags;
    bool eventsRequested;
};

struct ScreenWindow
{
    ScreenContext* context;
    char group[64];
    int format;
    int property1;
    int usage;
    int rotation;
    int size[2];
    int property45;
    int property54;
    int bufferCount;
    // The X11 window behind the EGL surface; 0 when headless or before the surface exists.
    unsigned long nativeWindow;
};

struct BpsEvent
{
    int domain;
    unsigned code;
    int windowState;
    ScreenEvent screen;
};

namespace platform {
namespace detail {

// A finger of TARN_TAPS on the glass.
struct Finger
{
    std::size_t tap;
    int touchId;
    int x;
    int y;
};

struct EventLoop
{
    bool initialized = false;
    bool keyboardRequested = false;
    bool localeRequested = false;
    bool navigatorRequested = false;
    // Contexts that asked for screen events (the game has one).
    std::vector<ScreenContext*> screenContexts;
    std::deque<BpsEvent> pending;
    // The event last handed out; it stays valid until the next poll.
    BpsEvent current{};

    std::uint64_t polls = 0;
    // Set by the first poll after bps_initialize: frames count from then on, so that what
    // the game presents before it pumps its events (the clears before the intro) is not a
    // frame of its loop.
    bool pumping = false;
    std::uint64_t frames = 0;
    // Presentations held to the 60 Hz beat of a window (headless ones are not).
    std::uint64_t pacedPresentations = 0;
    // Presented frames after which the exit request arrives; 0 never.
    std::uint64_t exitAfterFrames = 0;
    // Headless touches from TARN_TAPS, in frame order, and the next one to press.
    std::vector<Tap> taps;
    std::size_t nextTap = 0;
    // The scripted fingers down: their touch, its id and where it was last posted.
    std::vector<Finger> fingers;
    bool environmentRead = false;
    std::function<void(std::uint64_t)> frameHook;
    std::vector<std::string> invokedUrls;
};

EventLoop& loop();

// Queues an event at the back, as the platform would deliver it.
void post(const BpsEvent& event);
void postScreen(int type, int touchId, int x, int y);
void postWindowState(int state);
void postNavigator(unsigned code);

// Counts one presented frame once the events are pumped; delivers the exit request when the configured count is reached.
void framePresented();

// Brings the renderer's status objects up to date (called at every poll).
void refreshRenderer();

// Writes one line to standard error, prefixed "platform: ".
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The X11 side; every function is harmless when there is no display.
namespace x11 {
// Opens the display named by DISPLAY once; false when there is none or it does not open.
bool open();
void* display();
// A mapped top-level window of the given size with the visual of an EGL configuration.
unsigned long createWindow(int width, int height, unsigned long visualId);
void destroyWindow(unsigned long window);
// Turns the pending X events of our windows into BPS events.
void pump();
} // namespace x11

} // namespace detail
} // namespace platform
