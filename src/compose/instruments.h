// The intro's instrument set: numbers the score uses and the builder that
// synthesizes every instrument with its envelopes.
#pragma once

#include <vector>

#include "compose/xm_writer.h"

namespace floop {

// Instrument numbers as cells store them (1-based).
enum InstrumentNumber : uint8_t {
    KICK = 1,
    SNARE,
    CLAP,
    HAT,
    OPEN_HAT,
    CRASH,
    RISER,
    BASS,
    LEAD,
    PAD,
    PLUCK,
    BELL,
    INSTRUMENT_END
};

constexpr int INSTRUMENT_COUNT = INSTRUMENT_END - 1;
// Length of the riser in seconds: two bars at 125 beats per minute.
constexpr double RISER_SECONDS = 3.84;

std::vector<XmInstrument> buildInstruments();

}  // namespace floop
