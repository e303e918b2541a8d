// The timeline: decides what each frame shows and draws it into the Framebuffer.
#pragma once

#include <cstdint>

// Advances the timeline by frameDelta (units of 10 ms) and draws a whole frame.
void renderFrame(float frameDelta, int32_t musicRow);
