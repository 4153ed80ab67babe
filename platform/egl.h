#pragma once
// EGL on Linux for the tablet's window. EGL itself is Mesa's and is called directly; the four
// calls below step in where the tablet's window system differs, and the game calls them in
// place of the EGL functions of the same name:
// - headless (the default): a surfaceless display, and a pbuffer of the window's size stands
//   in for the window, so a configuration that can draw to a pbuffer also reports the window
//   bit;
// - with DISPLAY set: Mesa's X11 display, and a real X11 window of the window's size.
// Which of the two is decided once per process, at the first call that needs it.

#include <EGL/egl.h>

#include "platform/screen.h"

namespace platform {

// True when the process runs without a window system (decides the mode if not decided yet).
bool isHeadless();

// The display of the mode; only EGL_DEFAULT_DISPLAY is known to the stand-in, any other
// native display goes to EGL as it is.
EGLDisplay eglGetDisplay(EGLNativeDisplayType display);
EGLBoolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute, EGLint* value);
// A surface for the libscreen window, of the window's size property. Headless the attribute
// list does not apply (a pbuffer has only its back buffer) and is not used.
EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config, screen_window_t window,
                                  const EGLint* attributes);
// Presents the frame; once the game pumps its events (the first BPS poll after
// bps_initialize) every successful presentation counts as a frame of the platform. In a window
// a presentation that returns before the next 1/60 s waits for it, as the tablet's 60 Hz
// screen did (platform/FramePacer.h); headless presentations are not paced, and finish the
// frame's drawing first (a pbuffer's swap neither hands it over nor waits for it), so that a
// long run does not grow.
EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface);

} // namespace platform
