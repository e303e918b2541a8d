// The virtual wave output: nothing plays unless the owner moves the position.
#include "platform/virtual_wave_output.h"

#include <cstring>

// Shared by the device functions and by the owner's helpers below. No clock runs behind it: apart
// from being zeroed, consumedBytes moves only through setVirtualWaveFrame and consumeVirtualWave.
VirtualWaveState virtualWave;

namespace {

bool open(int32_t rate) {
    // Counts attempts, so a refused open still adds one but leaves isOpen, rate and the position
    // as they were.
    ++virtualWave.opens;
    if (virtualWave.failOpen) return false;
    virtualWave.isOpen = true;
    virtualWave.rate = rate;
    virtualWave.consumedBytes.store(0);
    return true;
}

void play(const int16_t* buffer, uint32_t byteCount) {
    ++virtualWave.plays;
    virtualWave.buffer = buffer;
    virtualWave.bufferBytes = byteCount;
}

// The acquire load pairs with the release stores that move the position, so a polling thread also
// sees what was written before the move.
uint64_t position() {
    return virtualWave.consumedBytes.load(std::memory_order_acquire);
}

void reset() {
    ++virtualWave.resets;
    virtualWave.buffer = nullptr;
    virtualWave.bufferBytes = 0;
    virtualWave.consumedBytes.store(0);
}

// Leaves consumedBytes alone: position keeps its last value until the next open or reset.
void close() {
    ++virtualWave.closes;
    virtualWave.isOpen = false;
    virtualWave.buffer = nullptr;
    virtualWave.bufferBytes = 0;
}

const char* lastError() {
    return virtualWave.failOpen ? "the virtual device was told to fail" : "";
}

const WaveOutput VIRTUAL_WAVE_OUTPUT = {open, play, position, reset, close, lastError};

}  // namespace

void resetVirtualWave() {
    virtualWave.failOpen = false;
    virtualWave.isOpen = false;
    virtualWave.rate = 0;
    virtualWave.buffer = nullptr;
    virtualWave.bufferBytes = 0;
    virtualWave.opens = virtualWave.plays = virtualWave.resets = virtualWave.closes = 0;
    virtualWave.consumedBytes.store(0);
}

const WaveOutput* virtualWaveOutput() {
    return &VIRTUAL_WAVE_OUTPUT;
}

// Jumps to an absolute position, forwards or backwards: frame 1000 stores 4000 bytes.
void setVirtualWaveFrame(uint64_t frame) {
    virtualWave.consumedBytes.store(frame * WAVE_FRAME_BYTES, std::memory_order_release);
}

void consumeVirtualWave(int16_t* destination, uint32_t frameCount) {
    const uint32_t byteCount = frameCount * WAVE_FRAME_BYTES;
    // With no buffer the caller gets silence and the position stands still.
    if (virtualWave.buffer == nullptr) {
        std::memset(destination, 0, byteCount);
        return;
    }
    const uint64_t consumed = virtualWave.consumedBytes.load(std::memory_order_acquire);
    copyFromLoop(reinterpret_cast<uint8_t*>(destination), byteCount,
                 reinterpret_cast<const uint8_t*>(virtualWave.buffer), virtualWave.bufferBytes,
                 consumed);
    // Stored after the copy, so whoever sees the new position knows those bytes have been taken. A
    // separate load and store, so only one thread may move the position at a time.
    virtualWave.consumedBytes.store(consumed + byteCount, std::memory_order_release);
}
