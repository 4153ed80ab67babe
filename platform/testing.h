#pragma once
// Test access to the stand-ins: events delivered as the platform would deliver them, the
// counts of polls and presented frames, a hook after every presented frame, and what was
// handed to the navigator. Main thread only, like the stand-ins.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/bps.h"

namespace platform {
namespace testing {

// Drops pending events, zeroes the counts, removes the hook, forgets the invoked URLs and the
// exit-after-frames count.
void reset();

// Queued at the back, as the platform delivers them (events of domains nobody requested are
// dropped at delivery).
void postTouch(int type, int touchId, int x, int y);
void postWindowState(int state);
void postKeyboard(unsigned code);
void postExit();
// Any event of any domain (a locale change, an unknown navigator code, ...).
void postEvent(int domain, unsigned code);

std::uint64_t polls();
// Frames presented since the first poll after bps_initialize.
std::uint64_t frames();
std::size_t pendingEvents();
// Presentations held to the window's 60 Hz beat since start (never headless).
std::uint64_t pacedPresentations();

// Called after every presented frame with the count of frames so far (events posted from it
// arrive at the next poll).
void onFramePresented(std::function<void(std::uint64_t)> hook);
// The exit request arrives after this many presented frames from now on (0: never), as with
// TARN_EXIT_AFTER_FRAMES.
void exitAfterFrames(std::uint64_t count);

std::vector<std::string> invokedUrls();

// Plays these touches as TARN_TAPS plays its list, counting the frames presented from now on.
void playTaps(std::vector<Tap> taps);

} // namespace testing
} // namespace platform
