/* Small X11 helper for the end-to-end tests.
 *   x11probe close WINDOW   sends a close request (WM_DELETE_WINDOW) to WINDOW
 *   x11probe cursor-hidden  exits 0 when the pointer image is a transparent 1 x 1
 *   x11probe wait-lit W H X Y SECONDS
 *                           polls the root window's region WxH+X+Y until a pixel
 *                           is not black, then prints the wall clock in
 *                           nanoseconds since the epoch; exits 1 on timeout
 *   x11probe wait-keyboard WINDOW SECONDS
 *                           polls until WINDOW is mapped and a key pressed now
 *                           would reach it (it or a child has the focus, or the
 *                           focus follows the pointer and the pointer is over
 *                           it); exits 1 on timeout or when WINDOW is gone
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Sends the message a window manager would send when the user closes a window. The result is 0
   once it is sent; whether the program obeys is for the caller to observe. */
static int sendCloseRequest(Display* display, Window window) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    /* With an empty event mask the server delivers the event to the client that created the
       window. */
    XSendEvent(display, window, False, NoEventMask, &event);
    /* Flushes the request and waits until the server has processed it. */
    XSync(display, False);
    return 0;
}

static int cursorHidden(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    /* 2 means the image could not be read, as distinct from 1 for a visible pointer. */
    if (image == NULL) return 2;
    int transparent = 1;
    for (int i = 0; i < image->width * image->height; ++i) {
        /* XFixes delivers ARGB pixels, so the top byte of the 32 bits is the opacity; one pixel
           above zero makes the pointer visible. */
        if ((image->pixels[i] >> 24) != 0) transparent = 0;
    }
    printf("cursor %dx%d %s\n", image->width, image->height,
           transparent ? "transparent" : "visible");
    int hidden = image->width == 1 && image->height == 1 && transparent;
    XFree(image);
    return hidden ? 0 : 1;
}

/* Uses the real-time clock, so the printed moment can be compared with timestamps taken by other
   processes. */
static long long wallNanoseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static int regionLit(Display* display, int width, int height, int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, (unsigned)width,
                              (unsigned)height, AllPlanes, ZPixmap);
    /* A failed capture counts as dark, so the polling simply goes on. */
    if (image == NULL) return 0;
    int lit = 0;
    for (int row = 0; row < height && !lit; ++row) {
        for (int column = 0; column < width && !lit; ++column) {
            /* The mask drops the byte above the 24 colour bits, which could otherwise make a black
               pixel look lit. */
            if ((XGetPixel(image, column, row) & 0xFFFFFF) != 0) lit = 1;
        }
    }
    XDestroyImage(image);
    return lit;
}

/* The region holds width, height, x and y in that order. With zero seconds the loop does not run
   and the result is a timeout. */
static int waitLit(Display* display, char** region, double seconds) {
    const long long end = wallNanoseconds() + (long long)(seconds * 1e9);
    const int width = atoi(region[0]), height = atoi(region[1]);
    const int x = atoi(region[2]), y = atoi(region[3]);
    while (wallNanoseconds() < end) {
        if (regionLit(display, width, height, x, y)) {
            /* Read after the capture, so the printed time trails the actual change by up to a
               pause plus the capture itself. */
            printf("%lld\n", wallNanoseconds());
            return 0;
        }
        /* Half a millisecond between captures limits the load while keeping the measured time
           fine-grained. */
        struct timespec pause = {0, 500000};
        nanosleep(&pause, NULL);
    }
    return 1;
}

static int windowGone;

static int noteGoneWindow(Display* display, XErrorEvent* error) {
    (void)display;
    if (error->error_code == BadWindow) windowGone = 1;
    return 0;
}

/* Whether window is ancestor itself or one of its ancestors. */
static int isWithin(Display* display, Window window, Window ancestor) {
    while (window != None && !windowGone) {
        if (window == ancestor) return 1;
        Window root, parent, *children = NULL;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children != NULL) XFree(children);
        if (window == root) return 0;
        window = parent;
    }
    return 0;
}

/* Whether the innermost window under the pointer lies within window. */
static int pointerOver(Display* display, Window window) {
    Window at = DefaultRootWindow(display), root, child;
    int rootX, rootY, x, y;
    unsigned mask;
    while (XQueryPointer(display, at, &root, &child, &rootX, &rootY, &x, &y, &mask) &&
           child != None) {
        at = child;
    }
    return isWithin(display, at, window);
}

static int takesKeys(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return 0;
    }
    Window focus;
    int revert;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None) return 0;
    if (focus != PointerRoot && isWithin(display, focus, window)) return 1;
    /* Keys go to the window under the pointer when the focus is the root
     * (PointerRoot) or an ancestor such as the window manager's frame. */
    return (focus == PointerRoot || isWithin(display, window, focus)) &&
           pointerOver(display, window);
}

static int waitKeyboard(Display* display, Window window, double seconds) {
    XSetErrorHandler(noteGoneWindow);
    const long long end = wallNanoseconds() + (long long)(seconds * 1e9);
    while (wallNanoseconds() < end) {
        const int ready = takesKeys(display, window);
        XSync(display, False);
        if (windowGone) return 1;
        if (ready) return 0;
        struct timespec pause = {0, 10000000};
        nanosleep(&pause, NULL);
    }
    return 1;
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
    } else if (argc == 7 && strcmp(argv[1], "wait-lit") == 0) {
        status = waitLit(display, argv + 2, atof(argv[6]));
    } else if (argc == 4 && strcmp(argv[1], "wait-keyboard") == 0) {
        status = waitKeyboard(display, (Window)strtoul(argv[2], NULL, 0), atof(argv[3]));
    } else {
        fprintf(stderr,
                "usage: x11probe close WINDOW | cursor-hidden | wait-lit W H X Y SECONDS |"
                " wait-keyboard WINDOW SECONDS\n");
    }
    XCloseDisplay(display);
    return status;
}
