// The wave output: what the audio output asks of the sound device. A 16-bit
// stereo PCM stream at a rate that plays one caller-owned buffer in an
// endless loop, re-reading its memory on every pass (so a block rewritten
// after it was played is heard on the next pass), and reports how many bytes
// it has consumed. One implementation in each edition (sdl/, web/, win32/)
// and a virtual one whose position its owner moves (memory/), for tests and
// the driven run.
#pragma once

#include <atomic>
#include <cstdint>

// Bytes of one frame: a left and a right 16-bit sample, left first.
constexpr uint32_t WAVE_FRAME_BYTES = 4;

// The loop a device plays, and how much of it is ready. The filler rewrites
// blocks of the buffer while the device plays it, only blocks the device has
// already played, as its position says. A device that copies from the buffer
// (sdl/, web/, memory/) also reads only sound the filler has published: the
// byteCount bytes of the stream before *publishedEnd, a stream position
// counted like WaveOutput::position. The filler stores it (release) after
// each block it finishes, the device loads it (acquire) before it copies, so
// every byte it reads was written before it looked; stream bytes outside that
// stretch play as silence. A device that plays the buffer's memory itself
// (waveOut in win32/) cannot ask before each read and ignores the published
// end: the filler's rule alone keeps the two apart there, so the ring must be
// whole before play, and after an underrun it repeats older sound rather
// than silence.
struct WaveLoop {
    const int16_t* buffer;  // byteCount bytes, a whole number of frames
    uint32_t byteCount;
    // WAVE_LOOP_ALL_PUBLISHED when no filler runs any more: the whole buffer
    // loops as it stands.
    const std::atomic<uint64_t>* publishedEnd;
};
constexpr uint64_t WAVE_LOOP_ALL_PUBLISHED = UINT64_MAX;

// Each member is called by the audio output only, on the caller's thread,
// except position, which the playback thread polls.
struct WaveOutput {
    // Opens the stream at rate frames per second, silent until play; false
    // when no device can be had (lastError says why). A wave output that
    // keeps time without a device may also give true without one (lastError
    // then says why there is none): it plays on silently and takes the device
    // up when it comes.
    bool (*open)(int32_t rate);
    // Starts playing the loop from the first byte of its buffer, over and
    // over. The buffer and the published end must stay valid until reset or close.
    void (*play)(const WaveLoop& loop);
    // Bytes consumed since open or the last reset. 64 bits, so it does not
    // wrap (2^32 bytes would be 6.8 hours at 44100 Hz). Where playDelay is
    // given, the bytes heard since the loop's first byte was, going on with
    // the clock while the device is away.
    uint64_t (*position)();
    // Stops playing, forgets the buffer and puts the position back to 0.
    void (*reset)();
    // Closes the stream; harmless when none is open.
    void (*close)();
    // Why the last open failed, for the start-up message.
    const char* (*lastError)();
    // Milliseconds from the last play until the loop's first byte is heard:
    // the sound the device still held from before. Null where position counts
    // from the play itself.
    uint32_t (*playDelayMilliseconds)() = nullptr;
};

// What a device reads when it wants byteCount bytes at stream position: the
// looped buffer's bytes from position modulo its size on, wrapping to its
// start as often as needed, where they are published; silence elsewhere (and
// everywhere for a loop without a buffer). Shared by the device
// implementations so both loop alike.
void copyFromLoop(uint8_t* destination, uint32_t byteCount, const WaveLoop& loop,
                  uint64_t position);
