// The looping read that every wave output shares, limited to the published
// stretch of the stream.
#include "platform/wave_output.h"

#include <algorithm>
#include <cstring>

namespace {

// Needs a loopBytes above 0 for the modulo. With a loop of 100 bytes, position 250 and 120 bytes
// wanted, it copies 50 from offset 50, then 70 from the start.
void copyWrapping(uint8_t* destination, uint32_t byteCount, const uint8_t* loop, uint32_t loopBytes,
                  uint64_t position) {
    uint32_t offset = static_cast<uint32_t>(position % loopBytes);
    while (byteCount > 0) {
        const uint32_t n = std::min(byteCount, loopBytes - offset);
        std::memcpy(destination, loop + offset, n);
        destination += n;
        byteCount -= n;
        offset = 0;
    }
}

}  // namespace

void copyFromLoop(uint8_t* destination, uint32_t byteCount, const WaveLoop& loop,
                  uint64_t position) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(loop.buffer);
    // Read once, so the whole request is judged against one end even if the filler publishes more
    // meanwhile.
    const uint64_t end = loop.publishedEnd != nullptr
                             ? loop.publishedEnd->load(std::memory_order_acquire)
                             : WAVE_LOOP_ALL_PUBLISHED;
    if (bytes == nullptr || loop.byteCount == 0) {
        std::memset(destination, 0, byteCount);
        return;
    }
    // Must come before the window arithmetic, which would put start near the top of the 64-bit
    // range and turn everything to silence.
    if (end == WAVE_LOOP_ALL_PUBLISHED) {
        copyWrapping(destination, byteCount, bytes, loop.byteCount, position);
        return;
    }
    // The readable stretch [start, end) of the stream, clipped to the request.
    const uint64_t start = end > loop.byteCount ? end - loop.byteCount : 0;
    const uint64_t requestEnd = position + byteCount;
    const uint64_t from = std::clamp(start, position, requestEnd);
    // With from as the lower bound, an end already behind position gives an empty stretch, not a
    // negative one. Loop 100, end 250, position 120, 80 bytes wanted: start 150, from 150, to 200,
    // so 30 silent bytes, then 50 of sound.
    const uint64_t to = std::clamp(end, from, requestEnd);
    const auto before = static_cast<uint32_t>(from - position);
    const auto readable = static_cast<uint32_t>(to - from);
    std::memset(destination, 0, before);
    copyWrapping(destination + before, readable, bytes, loop.byteCount, from);
    std::memset(destination + before + readable, 0, byteCount - before - readable);
}
