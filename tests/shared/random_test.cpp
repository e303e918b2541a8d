/*
 * Checks the seeded generator for its exact sequence, its restart on reseeding and the range of
 * its values.
 */
#include "shared/random.h"

#include <gtest/gtest.h>

namespace {

TEST(Random, SeedOneGivesThePortableRandSequence) {
    seedRandom(1);
    const int32_t expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
    for (int32_t value : expected)
        EXPECT_EQ(nextRandom(), value);
}

TEST(Random, ReseedingRestartsTheSequenceAndSeedsDiffer) {
    seedRandom(123456789);
    int32_t first[16];
    for (int32_t& value : first)
        value = nextRandom();
    seedRandom(123456789);
    for (int32_t value : first)
        EXPECT_EQ(nextRandom(), value);
    seedRandom(123456790);
    // Neighbouring seeds may agree by chance in a few places, so 13 differing values out of 16 are
    // enough.
    int differences = 0;
    for (int32_t value : first)
        differences += nextRandom() != value;
    EXPECT_GT(differences, 12);
}

TEST(Random, ValuesCoverTheWholeRange) {
    seedRandom(7);
    // Each starts at the opposite end, so drawn values can only pull the two outward.
    int32_t lowest = RANDOM_MAX, highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int32_t value = nextRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RANDOM_MAX);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, RANDOM_MAX - 10);
}

}  // namespace
