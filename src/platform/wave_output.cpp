// The looping read that every wave output shares.
#include "platform/wave_output.h"

#include <algorithm>
#include <cstring>

void copyFromLoop(uint8_t* destination, uint32_t byteCount, const uint8_t* loop, uint32_t loopBytes,
                  uint64_t position) {
    if (loop == nullptr || loopBytes == 0) {
        std::memset(destination, 0, byteCount);
        return;
    }
    uint32_t offset = static_cast<uint32_t>(position % loopBytes);
    while (byteCount > 0) {
        const uint32_t n = std::min(byteCount, loopBytes - offset);
        std::memcpy(destination, loop + offset, n);
        destination += n;
        byteCount -= n;
        offset = 0;
    }
}
