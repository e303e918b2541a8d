// The audio output: owns the sound device and the timing of the music. About
// two seconds of rendered music sit in one ring of blocks that the device
// plays in an endless loop; a playback thread re-renders each block as soon as
// the device has finished playing it, and records per block the song's row,
// so that the visual side can ask which row is audible now although the audio
// is rendered two seconds ahead of the speaker.
//
// Use: useWaveOutput, openAudio, (loadSong), startSong, currentRow once per
// frame, (freeSong, which stops the song), closeAudio; loadSong and freeSong
// are song_life.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "music/song.h"
#include "music/song_render.h"
#include "platform/wave_output.h"

constexpr int32_t BUFFER_MS = 1000;
// Blocks in the ring: twice BUFFER_MS of BLOCK_MS blocks (100).
constexpr int32_t RING_BLOCKS = BUFFER_MS / BLOCK_MS * 2;
// Rates openAudio accepts: from the lowest that still gives a block of frames
// to the highest any sound device offers.
constexpr int32_t MIN_OUTPUT_RATE = 50;
constexpr int32_t MAX_OUTPUT_RATE = 384000;

// One per block of the ring.
struct PositionRecord {
    // The song's row (low 8 bits) when the block had been mixed. Written by
    // the rendering thread and read by currentRow on the main thread, always
    // through relaxed atomic accesses: the block currentRow reads can be
    // rewritten just as it reads it, when the device moves on meanwhile.
    // (The compiler's atomic built-ins, on which std::atomic_ref stands: the
    // web edition's library has no atomic_ref.)
    uint8_t row;
};

struct AudioOutput {
    const WaveOutput* device;  // chosen with useWaveOutput before openAudio
    bool deviceOpen;           // between a successful openAudio and closeAudio
    bool ringQueued;           // the device is looping outputRing
    const char* failure;       // why the last openAudio failed, for the message
    // Sizes derived by openAudio from the rate (values at 44100 Hz).
    int32_t rate;
    int32_t blockFrames;  // BLOCK_MS of frames rounded up to a multiple of 4 (884)
    int32_t ringFrames;   // RING_BLOCKS x blockFrames (88400, 2.0045 s)
    int32_t blockCount;   // ringFrames / blockFrames (100)
    // Buffers. outputRing is made by the first startSong after openAudio and
    // kept until closeAudio, since a stopped device goes on looping it; the
    // other two live from startSong to stopSong.
    int16_t* outputRing;           // ringFrames frames of 16-bit stereo
    float* mixBuffer;              // ringFrames frames of float stereo, 16-byte aligned
    PositionRecord* positionRing;  // blockCount records
    // Playback.
    Song* currentSong;   // the song being rendered, nullptr when none
    int32_t writeBlock;  // next block to render, 0..blockCount-1; rendering thread only
    // The block of the stream (counted from the ring's first play, blockFrames
    // frames each) that the block at writeBlock will be heard as; rendering thread only.
    uint64_t writeStreamBlock;
    // Blocks rendered since the song started; rendering thread, read by hosts
    // only between passes they drive themselves.
    uint64_t blocksFilled;
    // The hand-over to the device: the stream byte up to which the ring holds
    // finished blocks (see WaveLoop). Stored by the rendering side after each
    // block; WAVE_LOOP_ALL_PUBLISHED once no playback thread runs.
    std::atomic<uint64_t> publishedEnd;
    // The block whose record currentRow reads: the block the device is
    // playing. Advanced by the playback thread before it re-renders a block.
    std::atomic<int32_t> playIndex;
    // The stop handshake; each flag is written by one side and polled by the other.
    std::atomic<uint8_t> stopRequested;  // main thread: the playback thread is to end
    std::atomic<uint8_t> refillBusy;     // playback thread: a block is being rendered
    // Cleared when a playback thread starts, set when it ends; set while none runs.
    std::atomic<uint8_t> threadFinished{1};
    std::thread thread;  // the playback thread; not joinable when none was started
};

extern AudioOutput audioOutput;

// Chooses the device openAudio will use.
void useWaveOutput(const WaveOutput* device);

// Opens the device for 16-bit stereo at rate, sets the derived sizes and
// clears the voice pool. False without a complete set of file hooks (before
// touching the device), without a chosen device, for a rate outside
// MIN_OUTPUT_RATE..MAX_OUTPUT_RATE, or when the device does not open.
bool openAudio(int32_t rate);
// Why the last openAudio failed.
const char* audioFailure();
// After an openAudio that succeeded without a device (the wave output plays
// on silently and takes one up when it comes): why there is none; else null.
const char* audioDeviceMissing();
// Milliseconds from the last startSong until its first frame is heard: the
// sound the device still held from before (0 where the device does not say).
uint32_t audioStartDelayMilliseconds();
// Stops any song still playing, then resets and closes the device and
// releases outputRing. Harmless when nothing is open.
void closeAudio();

// Plays the song from its start: renders the whole ring on the calling thread,
// starts the device looping it and starts the playback thread. False for a
// null song, before openAudio, or when the buffers cannot be made. Another
// song (or the same) playing is stopped first; playback restarts at the
// ring's first block with every voice silent.
bool startSong(Song* song);
// startSong without the playback thread: the owner moves the device and runs
// refillPass itself, which drives playback frame-exactly (tests, offline capture).
bool startSongDriven(Song* song);
// Ends the playback thread and releases mixBuffer and positionRing, whichever
// song is playing. The device goes on looping the last ring until closeAudio.
// False for a null song. Releases nothing twice.
bool stopSong(Song* song);
// Ends and joins the playback thread, if one runs, and frees nothing. Also
// runs by itself when the process exits (the first startSong registers it), so
// that no exit() leaves the thread running into the static destructors; when
// the exit comes from the playback thread itself, the thread is let go.
void endPlaybackThread();
// Waits (spinning) while the playback thread renders a block.
void waitForRefill();

// The row that was current when the block now being heard was rendered
// (0..255); 0 for a null song or when no song is playing.
int32_t currentRow(const Song* song);

// Renders the block at writeBlock for the current song, publishes it to the
// device as stream block writeStreamBlock, and moves both on.
void fillBlock();
// One pass of the playback thread: asks the device for its position and
// re-renders every block it has finished playing since the last pass, with
// the ring's wrap rules.
void refillPass();
// The playback thread's body: passes 5 ms apart until stopRequested.
void playbackThread();
