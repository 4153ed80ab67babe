// These tests are of the headless path: the display is decided without DISPLAY, whatever the
// shell that runs them has set. (The X11 path runs in a program of its own under Xvfb.)

#include <cstdlib>

namespace {

const bool kHeadless = (unsetenv("DISPLAY"), true);

} // namespace
