// The full-screen window on an X server without a window manager: the one
// file that asks the server itself whether a window manager runs.
#include "platform/sdl/sdl_bare_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

// The window a property of type WINDOW names, None when there is none.
Window windowProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1) {
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return named;
}

// A running window manager names a window of its own on the root, which
// names itself back; a manager that has quit leaves the root's property
// naming a window that is gone (the request then fails and reads as None).
bool windowManagerRuns(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    const Window named = windowProperty(display, DefaultRootWindow(display), check);
    return named != None && windowProperty(display, named, check) == named;
}

void cover(Display* display, Window window, const SDL_Rect& screen) {
    XMoveResizeWindow(display, window, screen.x, screen.y, static_cast<unsigned>(screen.w),
                      static_cast<unsigned>(screen.h));
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
}

}  // namespace

void coverScreenWithoutWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Rect screen;
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screen) != 0) {
        return;
    }
    Display* display = info.info.x11.display;
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignoreError);
    if (!windowManagerRuns(display)) cover(display, info.info.x11.window, screen);
    XSync(display, False);
    XSetErrorHandler(previous);
}
