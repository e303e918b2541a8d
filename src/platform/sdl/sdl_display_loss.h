// The end of the program when its display goes away under it: the X server
// stops or the connection to it breaks. The X library then calls a handler
// that must not return, and its own one prints two lines and calls exit(1);
// this one lets the program say it in its own words first.
#pragma once

// What reports the loss (one line on standard error); the process then exits
// with status 1 through exit(), so that everything registered with atexit
// (the playback thread's stop) runs first.
void setDisplayLostHandler(void (*report)());

// Puts the handler in place; called by the SDL video device once a window is
// up on the X11 video driver.
void watchForDisplayLoss();
