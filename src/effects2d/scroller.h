// The invitation scroller: a column of centred text lines in the left part of
// the screen, each appearing, holding and fading out on its own schedule, in
// three groups that take turns on the same rows. It drives the credits banner
// too, which it draws first.
#pragma once

#include <cstdint>

#include "assets/text_tables.h"

// Each line's time is the scroller time plus its offset; filled once by
// initLineOffsets and never changed.
extern float lineStartOffsets[INVITATION_LINE_COUNT];

void initLineOffsets();

// Updates and draws the banner with frameDelta (units of 10 ms), then draws
// into the Framebuffer every line whose own time lies strictly between 0 and 16.
// t is the time in the invitation phase, 0 to 60 timeline units.
void drawScroller(float frameDelta, float t);
