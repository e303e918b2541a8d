// The run hashes. The pixel hash runs over every frame of a pass, so it reads
// whole 64-bit words in four independent lanes rather than bytes one at a
// time; the sound is small and takes plain FNV-1a.
#include "shared/run_hashes.h"

#include <cstring>

namespace {

constexpr uint64_t FNV_PRIME = 0x100000001b3ull;
constexpr int LANES = 4;

}  // namespace

uint64_t hashBytes(uint64_t hash, const void* bytes, size_t size) {
    const auto* byte = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ byte[i]) * FNV_PRIME;
    return hash;
}

uint64_t hashPixels(const uint32_t* pixels, int32_t count) {
    uint64_t lanes[LANES];
    for (int lane = 0; lane < LANES; ++lane)
        lanes[lane] = FNV_OFFSET_BASIS + lane;
    const int32_t words = count / 2;
    int32_t word = 0;
    for (; word + LANES <= words; word += LANES) {
        for (int lane = 0; lane < LANES; ++lane) {
            uint64_t value;
            std::memcpy(&value, pixels + 2 * (word + lane), sizeof value);
            lanes[lane] = (lanes[lane] ^ value) * FNV_PRIME;
        }
    }
    // The few pixels left over, then the lanes, fold into the first lane.
    uint64_t hash = hashBytes(lanes[0], pixels + 2 * word, (count - 2 * word) * sizeof(uint32_t));
    return hashBytes(hash, lanes + 1, sizeof(uint64_t) * (LANES - 1));
}

uint64_t hashSound(uint64_t hash, const int16_t* sound, uint32_t frames) {
    return hashBytes(hash, sound, size_t{frames} * 2 * sizeof(int16_t));
}
