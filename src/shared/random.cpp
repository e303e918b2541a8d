// Owns the generator state. The recurrence is the portable rand() of the C
// standard's example: a 32-bit linear congruential step whose bits 16..30 are
// returned, which is good enough for scattering objects and costs nothing.
#include "shared/random.h"

namespace {

uint32_t randomState = 1;  // as after seedRandom(1)

}  // namespace

void seedRandom(uint32_t seed) {
    randomState = seed;
}

int32_t nextRandom() {
    randomState = randomState * 1103515245u + 12345u;
    return static_cast<int32_t>((randomState >> 16) & RANDOM_MAX);
}
