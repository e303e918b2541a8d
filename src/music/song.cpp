// The shared placeholder records: all zero, never released.
#include "music/song.h"

Sample emptySample;
Instrument emptyInstrument;
