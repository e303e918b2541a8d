// What the web edition's entry files share: the one state machine the page
// reads (the page keeps no stage of its own once the program runs), and the
// numbers both sides use, which the page asks for through webNumbers.
#pragma once

#include <cstdint>

#include "driver/intro.h"

enum class WebStage : int32_t {
    Loading,    // the program runs; the music is not composed yet
    Waiting,    // the loading frame with its start line
    Starting,   // after the gesture, the rest of start-up
    Playing,    // the frame loop runs
    Ended,      // Esc, a close or the end: the exit steps have run
    Capturing,  // ?at=: rendering on to the asked frame
    Captured,   // that frame is shown
    Measuring,  // ?bench: one pass being timed
    Measured,   // its figures are on the page
    Failed,     // start-up or the music failed; the page says what happened
};

extern WebStage webStage;
extern IntroPlatform webPlatform;

// The capture's longest time, seconds of intro time (a day, the sound hashed
// as it is made, so memory stays bounded however far it goes).
constexpr int32_t MAX_CAPTURE_SECONDS = 86400;
// The sound a capture keeps for the page to read, at most, seconds.
constexpr int32_t MAX_KEPT_SOUND_SECONDS = 60;
