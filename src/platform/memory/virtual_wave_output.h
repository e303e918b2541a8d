// The virtual wave output: a pretend sound device whose play position is
// moved by its owner (tests, offline capture), so playback can be driven
// frame by frame. It records what the audio output asked of it, can be told
// to fail its open, and can hand out the bytes a real device would play.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wave_output.h"

struct VirtualWaveState {
    // Configuration.
    bool failOpen;
    bool missingDevice;    // open succeeds without a device, and says so
    uint32_t playDelayMs;  // how long a play is said to take until it is heard
    // What the audio output asked for.
    bool isOpen;
    int32_t rate;                               // of the last open
    const int16_t* buffer;                      // the looping buffer, nullptr when not playing
    uint32_t bufferBytes;                       // its size
    const std::atomic<uint64_t>* publishedEnd;  // how much of it is ready
    int32_t opens, plays, resets, closes;
    // Bytes consumed since open or reset; written by the owner, polled by the
    // playback thread.
    std::atomic<uint64_t> consumedBytes;
};

extern VirtualWaveState virtualWave;

// Back to a closed device with nothing recorded and no failure configured.
void resetVirtualWave();

const WaveOutput* virtualWaveOutput();

// Moves the consumed position to frame (counted since open or reset).
void setVirtualWaveFrame(uint64_t frame);

// Plays the next frameCount frames into destination (2 x frameCount values)
// and moves the position past them, as a real device's callback does;
// silence and no movement when nothing is playing. May run on a thread of
// its own, beside play and reset on the audio output's thread.
void consumeVirtualWave(int16_t* destination, uint32_t frameCount);
