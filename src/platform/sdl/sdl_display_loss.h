// The end of the program when its display or its window goes away under it:
// the X server stops or the connection to it breaks (the X library then
// calls a handler that must not return, and its own one prints two lines and
// calls exit(1)), or another client destroys the window (every later request
// fails, and the library's handler prints five lines and exits). These
// handlers let the program say it in one line of its own first.
#pragma once

// What reports the loss, given what happened (one line on standard error); the
// process then exits with status 1 through exit(), so that everything registered
// with atexit (the playback thread's stop) runs first.
void setDisplayLostHandler(void (*report)(const char* what));

// Puts the handlers in place; called by the SDL video device once a window is
// up on the X11 video driver.
void watchForDisplayLoss();
