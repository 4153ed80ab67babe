/*
 * Drives the event loop state that detail::loop() returns: the post functions put events into its
 * queue, the counters are read straight from it, and the hook, exit count and taps are stored
 * there for the loop to use. Call reset() before setting up a hook, an exit or taps, since it
 * clears all of them.
 */
#include "platform/testing.h"

#include "platform/PlatformInternal.h"
#include "platform/bps.h"

namespace platform {
namespace testing {

using detail::loop;

void reset()
{
    detail::EventLoop& state = loop();
    state.pending.clear();
    state.polls = 0;
    state.frames = 0;
    state.pacedPresentations = 0;
    state.frameHook = nullptr;
    state.invokedUrls.clear();
    state.exitAfterFrames = 0;
    state.taps.clear();
    state.nextTap = 0;
    state.fingers.clear();
    // The environment's request is for whole runs of the program, not for tests.
    state.environmentRead = true;
}

void postTouch(int type, int touchId, int x, int y) { detail::postScreen(type, touchId, x, y); }

void postWindowState(int state) { detail::postWindowState(state); }

void postKeyboard(unsigned code) { postEvent(BPS_DOMAIN_KEYBOARD, code); }

void postExit() { detail::postNavigator(NAV_EVENT_EXIT); }

void postEvent(int domain, unsigned code)
{
    // Value-initialised, so the fields not set here do not carry stray data.
    BpsEvent event{};
    event.domain = domain;
    event.code = code;
    detail::post(event);
}

std::uint64_t polls() { return loop().polls; }

std::uint64_t frames() { return loop().frames; }

std::size_t pendingEvents() { return loop().pending.size(); }

std::uint64_t pacedPresentations() { return loop().pacedPresentations; }

// There is one hook: a new one replaces the last, and an empty function removes it.
void onFramePresented(std::function<void(std::uint64_t)> hook) { loop().frameHook = std::move(hook); }

void exitAfterFrames(std::uint64_t count)
{
    detail::EventLoop& state = loop();
    state.environmentRead = true;
    // Stored as an absolute frame number: with 120 frames presented, a count of 30 gives 150. Zero
    // stays zero, which means no exit.
    state.exitAfterFrames = count == 0 ? 0 : state.frames + count;
}

std::vector<std::string> invokedUrls() { return loop().invokedUrls; }

void playTaps(std::vector<Tap> taps)
{
    detail::EventLoop& state = loop();
    state.environmentRead = true;
    // Frames as the list counts them: the frames presented from here on.
    for (Tap& tap : taps)
        for (TapPoint& point : tap.points)
            point.frame += state.frames;
    // The points now hold absolute frames (frame 5 after 200 presented ones is 205). Starting at
    // the first tap with no fingers down drops whatever an earlier list left unfinished.
    state.taps = std::move(taps);
    state.nextTap = 0;
    state.fingers.clear();
}

} // namespace testing
} // namespace platform
