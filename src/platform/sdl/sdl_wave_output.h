// The WaveOutput on SDL2 audio: 16-bit stereo at the asked rate, fed from the
// caller's looping buffer by SDL's audio callback.
#pragma once

#include "platform/wave_output.h"

const WaveOutput* sdlWaveOutput();

// Frames handed to the device by SDL's callback since the last open, for
// tests that check the device is fed (the position follows the clock).
uint64_t sdlWaveFramesHanded();
