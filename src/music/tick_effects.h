// The ticks of a row after the first one: each channel's effect and volume
// column work for those ticks, the envelopes and modulation of every tick
// (modulation.h), then updateVoice for the channel.
#pragma once

#include "music/song.h"

// The work of every tick but a row's first, for every channel.
void processTickEffects(Song* song);
