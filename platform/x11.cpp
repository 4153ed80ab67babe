// The X11 side of the stand-ins: the window of a run with DISPLAY set and the events that
// the tablet would deliver for it. The left mouse button is touch 0; the window manager's
// close request, and the window destroyed without one (no window manager to ask), are the
// navigator's exit request; unmapping and mapping the window are the window states "thumbnail"
// and "full screen".

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

#include "platform/PlatformInternal.h"

#include "platform/bps.h"

namespace platform {
namespace detail {
namespace x11 {
namespace {

struct Connection
{
    Display* display = nullptr;
    Atom deleteWindow = 0;
    Atom protocols = 0;
    bool tried = false;

    struct Window
    {
        ::Window id;
        Colormap colormap;
        bool mapped;
        bool pressed;
    };
    std::vector<Window> windows;

    ~Connection()
    {
        // The process ends here; EGL has let go of the display by now.
        if (display)
            XCloseDisplay(display);
    }
};

Connection& connection()
{
    static Connection instance;
    return instance;
}

Connection::Window* find(::Window id)
{
    for (Connection::Window& window : connection().windows)
        if (window.id == id)
            return &window;
    return nullptr;
}

} // namespace

bool open()
{
    Connection& x = connection();
    if (x.tried)
        return x.display != nullptr;
    x.tried = true;
    x.display = XOpenDisplay(nullptr);
    if (!x.display)
        return false;
    x.deleteWindow = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    x.protocols = XInternAtom(x.display, "WM_PROTOCOLS", False);
    return true;
}

void* display() { return connection().display; }

unsigned long createWindow(int width, int height, unsigned long visualId)
{
    Connection& x = connection();
    if (!x.display)
        return 0;
    XVisualInfo wanted{};
    wanted.visualid = visualId;
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(x.display, VisualIDMask, &wanted, &count);
    if (!info || count < 1)
    {
        log("no X visual 0x%lx for the EGL configuration", visualId);
        if (info)
            XFree(info);
        return 0;
    }
    ::Window root = RootWindow(x.display, info->screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(x.display, root, info->visual, AllocNone);
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | Button1MotionMask | StructureNotifyMask;
    ::Window id = XCreateWindow(x.display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                info->depth, InputOutput, info->visual,
                                CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XFree(info);
    if (!id)
    {
        XFreeColormap(x.display, attributes.colormap);
        return 0;
    }

    // The tablet's window has one fixed size.
    XSizeHints* hints = XAllocSizeHints();
    if (hints)
    {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(x.display, id, hints);
        XFree(hints);
    }
    XStoreName(x.display, id, "tarn");
    XSetWMProtocols(x.display, id, &x.deleteWindow, 1);
    XMapWindow(x.display, id);
    XFlush(x.display);
    x.windows.push_back({id, attributes.colormap, true, false});
    return id;
}

void destroyWindow(unsigned long id)
{
    Connection& x = connection();
    if (!x.display)
        return;
    for (auto it = x.windows.begin(); it != x.windows.end(); ++it)
    {
        if (it->id != id)
            continue;
        XDestroyWindow(x.display, it->id);
        XFreeColormap(x.display, it->colormap);
        XFlush(x.display);
        x.windows.erase(it);
        return;
    }
}

void pump()
{
    Connection& x = connection();
    if (!x.display)
        return;
    while (XPending(x.display) > 0)
    {
        XEvent event;
        XNextEvent(x.display, &event);
        Connection::Window* window = find(event.xany.window);
        if (!window)
            continue;
        switch (event.type)
        {
        case ButtonPress:
            if (event.xbutton.button == Button1)
            {
                window->pressed = true;
                postScreen(SCREEN_EVENT_TOUCH, 0, event.xbutton.x, event.xbutton.y);
            }
            break;
        case MotionNotify:
            if (window->pressed)
                postScreen(SCREEN_EVENT_MOVE, 0, event.xmotion.x, event.xmotion.y);
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && window->pressed)
            {
                window->pressed = false;
                postScreen(SCREEN_EVENT_RELEASE, 0, event.xbutton.x, event.xbutton.y);
            }
            break;
        case ClientMessage:
            if (event.xclient.message_type == x.protocols && event.xclient.format == 32 &&
                static_cast<Atom>(event.xclient.data.l[0]) == x.deleteWindow)
                postNavigator(NAV_EVENT_EXIT);
            break;
        case UnmapNotify:
            if (window->mapped)
            {
                window->mapped = false;
                postWindowState(NAV_WINDOW_THUMBNAIL);
            }
            break;
        case DestroyNotify:
            // Our own windows leave the list before they are destroyed, so this one went from
            // outside (a client closing it where no window manager asks first). A game with no
            // window left would wait paused for ever: it ends as on a close request. The id is
            // gone from the server; only the colour map is ours to free.
            if (event.xdestroywindow.window == window->id)
            {
                XFreeColormap(x.display, window->colormap);
                x.windows.erase(x.windows.begin() + (window - x.windows.data()));
                postNavigator(NAV_EVENT_EXIT);
            }
            break;
        case MapNotify:
            // The first map is the window coming up full screen, which the game assumes.
            if (!window->mapped)
            {
                window->mapped = true;
                postWindowState(NAV_WINDOW_FULLSCREEN);
            }
            break;
        default:
            break;
        }
    }
}

} // namespace x11
} // namespace detail
} // namespace platform
