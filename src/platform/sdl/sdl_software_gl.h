// Whether OpenGL is drawn on the processor (Mesa's software rasterizers):
// then an OpenGL renderer only adds a shader run for every pixel, a tenth of a
// second of start-up, threads and tens of megabytes, so the SDL video device
// draws without one.
#pragma once

#include <SDL.h>

// Asks the renderer's own OpenGL driver.
bool drawsThroughSoftwareGl(SDL_Renderer* renderer);
// Answers before any renderer exists: true where OpenGL can only be drawn on
// the processor; false where a graphics card may draw it (then ask a renderer).
bool openGlCanOnlyDrawOnProcessor();
