/*
 * Keeps the queue of events the game polls and, in headless runs, plays scripted touches into it.
 * bps_get_event lets the X11 side and the renderer catch up, then hands out the oldest queued
 * event whose domain was requested. framePresented counts frames and posts the touches, moves,
 * lifts and exit request due on them; a later poll delivers these. Both work on the one EventLoop
 * that loop() returns. The order of calls matters: bps_initialize first, then the event requests,
 * then polling, since frames are not counted before the first poll.
 */
#include "platform/bps.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/PlatformInternal.h"
#include "platform/egl.h"

namespace platform {

bool parseFrameCount(const char* text, std::uint64_t& count)
{
    count = 0;
    // Digits only: strtoull alone would take a sign, spaces and a wrapped negative number.
    if (!text || *text < '0' || *text > '9')
        return false;
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Text after the digits is refused as well, so "12x" fails, and `count` stays 0 on every
    // failure.
    if (errno != 0 || *end != '\0' || value == 0)
        return false;
    count = value;
    return true;
}

namespace {

// A whole decimal number at text, up to `limit`; the text after it is left in `end`. False
// with the cause in `why`, `what` naming the number there.
bool parseNumber(const char*& text, std::uint64_t limit, std::uint64_t& value, const char* what, std::string& why)
{
    value = 0;
    if (*text < '0' || *text > '9')
    {
        why = std::string("no ") + what + " where \"" + std::string(text).substr(0, 8) + "\" stands";
        return false;
    }
    const char* start = text;
    bool past = false;
    while (*text >= '0' && *text <= '9')
    {
        // Tests before multiplying, so the value cannot overflow. With limit 32767 and value 3276,
        // a 7 gives (32767 - 7) / 10 = 3276 and fits; an 8 gives 3275 and is past. The limit must
        // be at least 9, or the subtraction wraps.
        past = past || value > (limit - static_cast<std::uint64_t>(*text - '0')) / 10;
        if (!past)
            value = value * 10 + static_cast<std::uint64_t>(*text - '0');
        // Digits are still consumed once the number is past the limit, so that the message quotes
        // the whole number.
        ++text;
    }
    if (past)
        why = std::string(what) + " " + std::string(start, text) + " is past " + std::to_string(limit);
    return !past;
}

// The character expected at text, skipped; false with the cause in `why`.
bool expect(const char*& text, char wanted, const char* after, std::string& why)
{
    // At the end of the text this compares the terminator, which does not match, so the pointer
    // stays within the string.
    if (*text == wanted)
    {
        ++text;
        return true;
    }
    why = std::string("no \"") + wanted + "\" after " + after;
    return false;
}

} // namespace

// Entries are separated by ";" and the points of one finger's path by "-":
// "10:5,6-20:50,60;30:1,2" is a drag from frame 10 to 20 and a tap at frame 30. `taps` is emptied
// first and filled only when the whole list parses; `why` may be null and is written only on
// failure.
bool parseTaps(const char* text, std::vector<Tap>& taps, std::string* why)
{
    taps.clear();
    std::string cause;
    // Entry numbers start at 1; 0 marks a cause that concerns the list as a whole.
    const auto refuse = [&](std::size_t entry, const std::string& what)
    {
        if (why)
            *why = entry ? "entry " + std::to_string(entry) + ": " + what : what;
        return false;
    };
    if (!text || !*text)
        return refuse(0, "an empty list");
    constexpr std::uint64_t k_maxFrame = 0xFFFFFFFFFFFFull;
    constexpr std::uint64_t k_maxPixel = 32767;
    std::vector<Tap> parsed;
    while (*text)
    {
        const std::size_t entry = parsed.size() + 1;
        Tap tap;
        // One pass per point; a "-" after the point leads to the next one of the same finger.
        for (;;)
        {
            std::uint64_t frame = 0;
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            if (!parseNumber(text, k_maxFrame, frame, "frame", cause))
                return refuse(entry, cause);
            if (frame == 0)
                return refuse(entry, "frame 0 (frames count from 1)");
            if (!expect(text, ':', "the frame", cause) || !parseNumber(text, k_maxPixel, x, "X", cause) ||
                !expect(text, ',', "X", cause) || !parseNumber(text, k_maxPixel, y, "Y", cause))
                return refuse(entry, cause);
            // A finger reaches its points in time order; the entries start in frame order, so
            // that a list reads as it plays.
            const std::uint64_t after = !tap.points.empty() ? tap.points.back().frame
                                        : !parsed.empty()   ? parsed.back().points.front().frame
                                                            : 0;
            // A new entry is compared with the first point of the one before, not its last, so
            // paths may overlap: "10:0,0-50:9,9;20:5,5" puts two fingers down. Equal frames are
            // refused, which framePresented relies on to press at most one finger per frame, and
            // fingerAt to divide by a nonzero span.
            if (frame <= after)
                return refuse(entry, "frame " + std::to_string(frame) + " is not after frame " + std::to_string(after) +
                                         " (the list is in frame order)");
            tap.points.push_back(TapPoint{frame, static_cast<int>(x), static_cast<int>(y)});
            if (*text != '-')
                break;
            ++text;
        }
        parsed.push_back(std::move(tap));
        if (*text == ';')
            ++text;
        else if (*text)
            return refuse(entry,
                          "\"" + std::string(text).substr(0, 8) + "\" after the point where \";\" or \"-\" goes");
    }
    taps = std::move(parsed);
    return true;
}

std::uint64_t presentedFrames() { return detail::loop().frames; }

namespace {

// Where a scripted finger is after `frame`, on the straight line between the points around it
// (rounded to the nearest pixel); at its last point from then on.
void fingerAt(const Tap& tap, std::uint64_t frame, int& x, int& y)
{
    // The frame must not lie before the first point, or the unsigned difference below wraps;
    // framePresented asks only about fingers already pressed.
    const std::vector<TapPoint>& points = tap.points;
    x = points.back().x;
    y = points.back().y;
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const TapPoint& from = points[i - 1];
        const TapPoint& to = points[i];
        if (frame > to.frame)
            continue;
        // With points 10:0,0 and 20:100,50, frame 13 gives t = 0.3 and the position 30,15. At the
        // segment's last frame t is 1, which lands on the point itself.
        const double t = static_cast<double>(frame - from.frame) / static_cast<double>(to.frame - from.frame);
        x = static_cast<int>(std::lround(from.x + t * (to.x - from.x)));
        y = static_cast<int>(std::lround(from.y + t * (to.y - from.y)));
        return;
    }
}

} // namespace

namespace detail {

EventLoop& loop()
{
    // Built on the first call and kept for the whole process, so the frame count and the script
    // outlast bps_shutdown.
    static EventLoop instance;
    return instance;
}

void log(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // A message longer than 511 characters is cut, and still terminated.
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "platform: %s\n", text);
}

void post(const BpsEvent& event) { loop().pending.push_back(event); }

void postScreen(int type, int touchId, int x, int y)
{
    BpsEvent event{};
    event.domain = BPS_DOMAIN_SCREEN;
    event.screen.type = type;
    event.screen.touchId = touchId;
    event.screen.position[0] = x;
    event.screen.position[1] = y;
    post(event);
}

void postWindowState(int state)
{
    BpsEvent event{};
    event.domain = BPS_DOMAIN_NAVIGATOR;
    event.code = NAV_EVENT_WINDOW_STATE;
    event.windowState = state;
    post(event);
}

void postNavigator(unsigned code)
{
    BpsEvent event{};
    event.domain = BPS_DOMAIN_NAVIGATOR;
    event.code = code;
    post(event);
}

namespace {

// TARN_EXIT_AFTER_FRAMES=N: the exit request arrives after the N-th presented frame, so that a
// headless run ends by the game's own shut-down. Read once per process.
void readEnvironment(EventLoop& state)
{
    if (state.environmentRead)
        return;
    // Set before parsing, so that a malformed variable is reported once and not at each
    // bps_initialize.
    state.environmentRead = true;
    const char* taps = std::getenv("TARN_TAPS");
    std::string why;
    // Taps are taken only in a headless run; the exit count below applies with a window too.
    if (taps && *taps && isHeadless() && !parseTaps(taps, state.taps, &why))
        log("TARN_TAPS=\"%s\" is not a list of F:X,Y taps: %s; ignored", taps, why.c_str());
    state.nextTap = 0;
    state.fingers.clear();
    const char* text = std::getenv("TARN_EXIT_AFTER_FRAMES");
    if (!text || !*text)
        return;
    std::uint64_t count = 0;
    if (!parseFrameCount(text, count))
    {
        log("TARN_EXIT_AFTER_FRAMES=\"%s\" is not a positive frame count; ignored", text);
        return;
    }
    state.exitAfterFrames = count;
}

// Asked when an event is about to be handed out, not when it is posted, so a request also covers
// events already waiting in the queue.
bool requested(const EventLoop& state, int domain)
{
    switch (domain)
    {
    case BPS_DOMAIN_SCREEN:
        return !state.screenContexts.empty();
    case BPS_DOMAIN_KEYBOARD:
        return state.keyboardRequested;
    case BPS_DOMAIN_NAVIGATOR:
        return state.navigatorRequested;
    case BPS_DOMAIN_LOCALE:
        return state.localeRequested;
    default:
        return false;
    }
}

} // namespace

void framePresented()
{
    EventLoop& state = loop();
    if (!state.pumping)
        return;
    ++state.frames;
    // Fingers whose last point has passed are lifted where they are; the others move on along
    // their line. Lifts go first, so that a finger freed this frame can press again.
    for (auto finger = state.fingers.begin(); finger != state.fingers.end();)
    {
        const Tap& tap = state.taps[finger->tap];
        // A tap of a single point at frame 10 is pressed on frame 10 and lifted on frame 11.
        if (state.frames > tap.points.back().frame)
        {
            postScreen(SCREEN_EVENT_RELEASE, finger->touchId, finger->x, finger->y);
            // erase returns the finger after the removed one, so this path must skip the increment
            // at the bottom.
            finger = state.fingers.erase(finger);
            continue;
        }
        int x = 0;
        int y = 0;
        fingerAt(tap, state.frames, x, y);
        // A finger that stays on the same pixel posts no move.
        if (x != finger->x || y != finger->y)
        {
            postScreen(SCREEN_EVENT_MOVE, finger->touchId, x, y);
            finger->x = x;
            finger->y = y;
        }
        ++finger;
    }
    while (state.nextTap < state.taps.size() && state.taps[state.nextTap].points.front().frame < state.frames)
        ++state.nextTap;
    if (state.nextTap < state.taps.size() && state.taps[state.nextTap].points.front().frame == state.frames)
    {
        // The lowest touch id no finger holds: one finger at a time keeps id 0, as a single
        // finger on the glass does.
        int touchId = 0;
        // With ids 0 and 2 held, the new finger gets 1.
        while (std::any_of(state.fingers.begin(), state.fingers.end(),
                           [touchId](const Finger& finger) { return finger.touchId == touchId; }))
            ++touchId;
        const TapPoint& at = state.taps[state.nextTap].points.front();
        postScreen(SCREEN_EVENT_TOUCH, touchId, at.x, at.y);
        // The finger keeps the index of its tap, and the same step moves the script on to the next
        // one.
        state.fingers.push_back(Finger{state.nextTap++, touchId, at.x, at.y});
    }
    if (state.frameHook)
        state.frameHook(state.frames);
    // Equality posts the request once. It is queued behind this frame's touches, so the game sees
    // those first.
    if (state.exitAfterFrames != 0 && state.frames == state.exitAfterFrames)
        postNavigator(NAV_EVENT_EXIT);
}

} // namespace detail
} // namespace platform

using platform::detail::EventLoop;
using platform::detail::loop;

int bps_initialize()
{
    EventLoop& state = loop();
    platform::detail::readEnvironment(state);
    state.initialized = true;
    state.pumping = false;
    return BPS_SUCCESS;
}

// Drops the requests and the undelivered events, so after another bps_initialize the game must
// request its domains again.
void bps_shutdown()
{
    EventLoop& state = loop();
    state.initialized = false;
    state.pumping = false;
    state.keyboardRequested = false;
    state.localeRequested = false;
    state.navigatorRequested = false;
    state.screenContexts.clear();
    state.pending.clear();
}

// Does not wait, whatever the timeout. Success with a null event means that nothing requested is
// queued.
int bps_get_event(bps_event_t** event, int /*timeoutMs*/)
{
    if (!event)
    {
        errno = EINVAL;
        return BPS_FAILURE;
    }
    *event = nullptr;
    EventLoop& state = loop();
    if (!state.initialized)
    {
        errno = EINVAL;
        return BPS_FAILURE;
    }
    ++state.polls;
    state.pumping = true;
    // Runs before the queue is read, so that window events arriving now can be delivered by this
    // same poll.
    platform::detail::x11::pump();
    platform::detail::refreshRenderer();

    while (!state.pending.empty())
    {
        BpsEvent next = state.pending.front();
        state.pending.pop_front();
        // An event of a domain nobody requested is discarded here, not kept for a later request.
        if (!platform::detail::requested(state, next.domain))
            continue;
        // Overwrites the event handed out before, so a caller must be done with that one before
        // polling again.
        state.current = next;
        *event = &state.current;
        return BPS_SUCCESS;
    }
    return BPS_SUCCESS;
}

int bps_event_get_domain(bps_event_t* event) { return event ? event->domain : -1; }

unsigned bps_event_get_code(bps_event_t* event) { return event ? event->code : 0u; }

void bps_event_destroy(bps_event_t* /*event*/)
{
    // The event lives in the loop's own storage until the next poll; nothing to free.
}

int screen_request_events(screen_context_t context)
{
    EventLoop& state = loop();
    if (!state.initialized || !context)
    {
        errno = EINVAL;
        return BPS_FAILURE;
    }
    // A repeated request succeeds without a second entry, so a single screen_stop_events is enough
    // to end it.
    for (ScreenContext* known : state.screenContexts)
        if (known == context)
            return BPS_SUCCESS;
    state.screenContexts.push_back(context);
    context->eventsRequested = true;
    return BPS_SUCCESS;
}

int screen_stop_events(screen_context_t context)
{
    EventLoop& state = loop();
    if (!context)
    {
        errno = EINVAL;
        return BPS_FAILURE;
    }
    for (auto it = state.screenContexts.begin(); it != state.screenContexts.end(); ++it)
    {
        if (*it == context)
        {
            state.screenContexts.erase(it);
            context->eventsRequested = false;
            return BPS_SUCCESS;
        }
    }
    // A context that is not on the list is an error, which includes one dropped by bps_shutdown.
    errno = EINVAL;
    return BPS_FAILURE;
}

namespace {

// Shared by the three requests below; before bps_initialize it fails and leaves the flag as it
// was.
int request(bool& flag)
{
    if (!loop().initialized)
    {
        errno = EINVAL;
        return BPS_FAILURE;
    }
    flag = true;
    return BPS_SUCCESS;
}

} // namespace

int vkb_request_events(int /*flags*/) { return request(loop().keyboardRequested); }

int locale_request_events(int /*flags*/) { return request(loop().localeRequested); }

int nav_request_events(int /*flags*/) { return request(loop().navigatorRequested); }

screen_event_t screen_event_get_event(bps_event_t* event)
{
    if (!event || event->domain != BPS_DOMAIN_SCREEN)
        return nullptr;
    // Points into the BPS event itself, so it is valid no longer than that event.
    return &event->screen;
}

int nav_event_get_window_state(bps_event_t* event)
{
    if (!event || event->domain != BPS_DOMAIN_NAVIGATOR || event->code != NAV_EVENT_WINDOW_STATE)
        return -1;
    return event->windowState;
}

// Records the address and then reports failure, so the caller has to cope with a page that did not
// open; `err` receives null, not a message.
int nav_invoke(const char* uri, char** err)
{
    if (err)
        *err = nullptr;
    if (!uri)
    {
        errno = EINVAL;
        return BPS_FAILURE;
    }
    loop().invokedUrls.emplace_back(uri);
    platform::detail::log("no browser on this platform; not opening %s", uri);
    // Set after logging, because the output calls may change errno themselves.
    errno = ENOSYS;
    return BPS_FAILURE;
}
