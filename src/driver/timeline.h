// The timeline: one clock of 100 units (166.7 s) that decides what each frame
// shows. renderFrame advances it and draws the whole frame into the
// Framebuffer: background, the phase's effects in their order, then the fade.
#pragma once

#include <cstdint>

constexpr float TIMELINE_LENGTH = 100.0f;
// Clock units per frameDelta unit (10 ms): 0.0006 units per millisecond.
constexpr double TIMELINE_SPEED = 0.006;

constexpr float TITLE_END = 20.0f;
constexpr float INVITATION_END = 80.0f;

// 0 at start, wrapped by subtracting TIMELINE_LENGTH after the frame that
// reaches it. Tests and the capture tool may set it.
extern float timelineClock;

// The fade of a frame drawn at this clock: the level 0..255 applied to the
// title and invitation frames or to the closing picture, or NO_FADE.
constexpr int32_t NO_FADE = -1;
int32_t phaseFadeLevel(float clock);

// Advances the timeline by frameDelta (units of 10 ms) and draws a whole frame
// for the music row now audible.
void renderFrame(float frameDelta, int32_t musicRow);
