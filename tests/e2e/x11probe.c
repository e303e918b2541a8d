/* Small X11 helper for the end-to-end tests.
 *   x11probe close WINDOW   sends a close request (WM_DELETE_WINDOW) to WINDOW
 *   x11probe cursor-hidden  exits 0 when the pointer image is a transparent 1 x 1
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int sendCloseRequest(Display* display, Window window) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

static int cursorHidden(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == NULL) return 2;
    int transparent = 1;
    for (int i = 0; i < image->width * image->height; ++i) {
        if ((image->pixels[i] >> 24) != 0) transparent = 0;
    }
    printf("cursor %dx%d %s\n", image->width, image->height, transparent ? "transparent" : "visible");
    int hidden = image->width == 1 && image->height == 1 && transparent;
    XFree(image);
    return hidden ? 0 : 1;
}

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "x11probe: cannot open display\n");
        return 2;
    }
    int status = 2;
    if (argc == 3 && strcmp(argv[1], "close") == 0) {
        status = sendCloseRequest(display, (Window)strtoul(argv[2], NULL, 0));
    } else if (argc == 2 && strcmp(argv[1], "cursor-hidden") == 0) {
        status = cursorHidden(display);
    } else {
        fprintf(stderr, "usage: x11probe close WINDOW | cursor-hidden\n");
    }
    XCloseDisplay(display);
    return status;
}
