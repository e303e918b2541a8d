// The wave output of the web edition: Web Audio plays the looping buffer.
// The copies out of it run on the page's own thread (the web edition has no
// threads: any static host must serve it, and shared memory needs special
// headers): posted to an audio worklet where the browser has one, else asked
// for by a script-processor node. Whenever frames are known to be played the
// position moves on and the fill hook runs, with which the audio output
// re-renders what was played.
#pragma once

#include "platform/wave_output.h"

const WaveOutput* webWaveOutput();

// Run whenever frames were played; nullptr for none.
void setWebWaveFillHook(void (*hook)());
