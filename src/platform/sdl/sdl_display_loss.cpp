// The X library's fatal I/O error handler for the SDL window. SDL's X11 video
// driver loads the same libX11 that this file links, so the handler set here
// is the one that library calls.
#include "platform/sdl/sdl_display_loss.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace {

void (*reportLoss)();

int onConnectionLost(Display*) {
    if (reportLoss != nullptr) reportLoss();
    std::exit(1);
}

}  // namespace

void setDisplayLostHandler(void (*report)()) {
    reportLoss = report;
}

void watchForDisplayLoss() {
    XSetIOErrorHandler(onConnectionLost);
}
