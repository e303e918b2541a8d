// The WaveOutput over the waveform audio calls: one looping buffer queued
// once, its position read in bytes.
#pragma once

#include "platform/wave_output.h"

const WaveOutput* win32WaveOutput();
