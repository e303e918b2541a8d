// How the SDL wing's back buffer reaches a screen of any size: the scaling
// strategy for the renderer and layout, the staging copy, the processor's
// taps, the scaled texture and the black bars. Either through a renderer
// (the back buffer a streaming texture) or, where no renderer is wanted,
// straight into the window's own surface. Called by the SDL video device only.
#pragma once

#include <SDL.h>

#include "platform/video_device.h"

// Starts scaling a back buffer of width x height pixels in format (an SDL
// pixel format): through renderer, whose streaming texture backBuffer is,
// or, when renderer is null, by the processor into the window's surface
// (32-bit pixels only). False when that surface cannot be had in the
// back buffer's layout.
bool startScaling(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* backBuffer, int width,
                  int height, Uint32 format);
// The memory this frame is drawn into; plans the frame for the screen as it is now.
bool lockScaledBackBuffer(LockedSurface* surface);
void unlockScaledBackBuffer();
// Puts the frame on the screen: letterboxed on black, then presented.
void presentScaledFrame();
// Frees what scaling holds (not the back buffer, renderer or window).
void stopScaling();
