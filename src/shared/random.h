// The program's pseudo-random generator: the classic C library rand()/srand()
// contract (values 0..RANDOM_MAX, one module-level state) with a fixed
// recurrence, so a run depends only on its seed and offline captures can
// reproduce it. The state starts as if seeded with 1.
#pragma once

#include <cstdint>

constexpr int32_t RANDOM_MAX = 32767;

// Restarts the sequence; seeding with 1 restores the start-up sequence.
void seedRandom(uint32_t seed);
// The next value of the sequence, 0..RANDOM_MAX.
int32_t nextRandom();
