// The virtual wave output: nothing plays unless the owner moves the position.
#include "platform/memory/virtual_wave_output.h"

#include <cstring>
#include <mutex>

// Seven local functions fill the table that virtualWaveOutput hands out, and they all work on this
// one global state. play stores the loop's pointers, consumeVirtualWave copies bytes from that
// loop and advances consumedBytes, and position reports the count back to the player. loopLock
// guards the loop's pointers, while the atomic count can be polled without waiting for a copy to
// finish.
VirtualWaveState virtualWave;

namespace {

// Held while the loop changes and while it is read, as a sound card's driver
// holds its lock around the callback.
std::mutex loopLock;

bool open(int32_t rate) {
    // Counted before the failure test, so a refused open shows up in opens too.
    ++virtualWave.opens;
    if (virtualWave.failOpen) return false;
    virtualWave.isOpen = true;
    virtualWave.rate = rate;
    virtualWave.consumedBytes.store(0);
    return true;
}

void play(const WaveLoop& loop) {
    const std::lock_guard<std::mutex> lock(loopLock);
    ++virtualWave.plays;
    virtualWave.buffer = loop.buffer;
    virtualWave.bufferBytes = loop.byteCount;
    // Kept as a pointer, so data published later is seen without another play.
    virtualWave.publishedEnd = loop.publishedEnd;
}

uint64_t position() {
    return virtualWave.consumedBytes.load(std::memory_order_acquire);
}

void reset() {
    const std::lock_guard<std::mutex> lock(loopLock);
    ++virtualWave.resets;
    virtualWave.buffer = nullptr;
    virtualWave.bufferBytes = 0;
    virtualWave.publishedEnd = nullptr;
    // Zeroed under the lock: a consume halfway through its copy would otherwise store its old
    // count plus byteCount over the zero.
    virtualWave.consumedBytes.store(0);
}

void close() {
    const std::lock_guard<std::mutex> lock(loopLock);
    ++virtualWave.closes;
    virtualWave.isOpen = false;
    virtualWave.buffer = nullptr;
    virtualWave.bufferBytes = 0;
    virtualWave.publishedEnd = nullptr;
}

const char* lastError() {
    // Tested first, so this message wins when both flags are set.
    if (virtualWave.failOpen) return "the virtual device was told to fail";
    return virtualWave.missingDevice ? "the virtual device is not there yet" : "";
}

uint32_t playDelayMilliseconds() {
    return virtualWave.playDelayMs;
}

const WaveOutput VIRTUAL_WAVE_OUTPUT = {
    open, play, position, reset, close, lastError, playDelayMilliseconds};

}  // namespace

void resetVirtualWave() {
    virtualWave.failOpen = false;
    virtualWave.missingDevice = false;
    virtualWave.playDelayMs = 0;
    virtualWave.isOpen = false;
    virtualWave.rate = 0;
    virtualWave.buffer = nullptr;
    virtualWave.bufferBytes = 0;
    virtualWave.publishedEnd = nullptr;
    virtualWave.opens = virtualWave.plays = virtualWave.resets = virtualWave.closes = 0;
    virtualWave.consumedBytes.store(0);
}

const WaveOutput* virtualWaveOutput() {
    return &VIRTUAL_WAVE_OUTPUT;
}

void setVirtualWaveFrame(uint64_t frame) {
    virtualWave.consumedBytes.store(frame * WAVE_FRAME_BYTES, std::memory_order_release);
}

void consumeVirtualWave(int16_t* destination, uint32_t frameCount) {
    const std::lock_guard<std::mutex> lock(loopLock);
    const uint32_t byteCount = frameCount * WAVE_FRAME_BYTES;
    if (virtualWave.buffer == nullptr) {
        std::memset(destination, 0, byteCount);
        return;
    }
    const uint64_t consumed = virtualWave.consumedBytes.load(std::memory_order_acquire);
    const WaveLoop loop = {virtualWave.buffer, virtualWave.bufferBytes, virtualWave.publishedEnd};
    copyFromLoop(reinterpret_cast<uint8_t*>(destination), byteCount, loop, consumed);
    // Stored after the copy, with release order, so a thread that reads the new position knows
    // those bytes have already been taken from the loop.
    virtualWave.consumedBytes.store(consumed + byteCount, std::memory_order_release);
}
