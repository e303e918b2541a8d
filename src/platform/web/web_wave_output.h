// The wave output of the web edition: Web Audio plays the looping buffer.
// A script-processor node asks for the next frames on the page's own thread
// (the web edition has no threads: any static host must serve it, and
// shared memory needs special headers), so each of its callbacks copies from
// the buffer at the consumed position, moves the position on and then runs
// the fill hook, with which the audio output re-renders what was played.
#pragma once

#include "platform/wave_output.h"

const WaveOutput* webWaveOutput();

// Run after every callback that consumed frames; nullptr for none.
void setWebWaveFillHook(void (*hook)());
