// What a window manager would do for the full-screen window and an X server
// alone does not (a kiosk session started with xinit, say): SDL asks the
// window manager for full screen and, with none running, the window keeps
// its first size while SDL draws for the whole screen.
#pragma once

struct SDL_Window;

// Moves and sizes the window over its whole display and gives it the
// keyboard, when no window manager runs on the X server. Called by the SDL
// video device once the window is up on the X11 video driver, before the
// handlers of a lost display are in place (a request here may fail harmlessly).
void coverScreenWithoutWindowManager(SDL_Window* window);
