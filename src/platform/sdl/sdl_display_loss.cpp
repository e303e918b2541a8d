// The X library's fatal error handlers for the SDL window. SDL's X11 video
// driver loads the same libX11 that this file links, so the handlers set
// here are the ones that library calls. SDL sets handlers of its own only
// around the requests it expects to fail, and puts this one back after.
#include "platform/sdl/sdl_display_loss.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace {

void (*reportLoss)(const char* what);

[[noreturn]] void endWith(const char* what) {
    if (reportLoss != nullptr) reportLoss(what);
    std::exit(1);
}

int onConnectionLost(Display*) {
    endWith("lost the display: the connection to the X server broke");
}

// An error nobody expected: with the window gone (BadWindow, BadDrawable)
// nothing can be shown any more; any other would have ended the program
// through the library's own handler too.
int onRequestFailed(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        endWith("lost the window: another program destroyed it");
    }
    endWith("lost the display: the X server refused a request");
}

}  // namespace

void setDisplayLostHandler(void (*report)(const char* what)) {
    reportLoss = report;
}

void watchForDisplayLoss() {
    XSetIOErrorHandler(onConnectionLost);
    XSetErrorHandler(onRequestFailed);
}
