// introcapture's hash log: one text line per captured frame with a hash of its
// pixels and a running hash of all the sound captured so far, so that a whole
// run can be pinned (and two runs compared) without keeping any frames.
#pragma once

#include <cstdint>
#include <string>

#include "output_file.h"

struct HashLog {
    OutputFile output;  // the log ("-" for standard output)
    uint64_t sound;     // running hash of every sample written so far
};

// Opens the log and writes its column header; false with errno set on failure.
bool openHashLog(HashLog& log, const std::string& path);
// Adds one frame: "frame seconds clock row pixels sound".
bool writeHashLine(HashLog& log, int64_t frame, int32_t fps, float clock, int32_t row,
                   const uint32_t* pixels, const int16_t* sound, uint32_t soundFrames);
// Flushes and closes the log; false (errno set) when anything about it failed.
bool closeHashLog(HashLog& log);
// After a failure: closes the log and removes it if it was created here.
void discardHashLog(HashLog& log);
