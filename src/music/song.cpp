// The shared placeholder records, which every song's empty slots point at.
#include "music/song.h"

Sample emptySample;  // all zero, never released
Instrument emptyInstrument;
