// The WaveOutput on SDL2 audio: 16-bit stereo at the asked rate, fed from the
// caller's looping buffer by SDL's audio callback.
#pragma once

#include "platform/wave_output.h"

const WaveOutput* sdlWaveOutput();
