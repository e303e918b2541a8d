// The played-row bitmap behind a pass's end.
#include "music/song_end.h"

#include <cstring>

namespace {

constexpr int32_t BITS_PER_WORD = 64;

// Each order owns 256 / 64 = 4 whole words, so order 2 starts at word 8 and no word is shared
// between orders.
bool anyRowOfOrderPlayed(const PlayedRows* played, int32_t order) {
    constexpr int32_t WORDS_PER_ORDER = MAX_PATTERN_ROWS / BITS_PER_WORD;
    const uint64_t* words = played->bits + order * WORDS_PER_ORDER;
    for (int32_t w = 0; w < WORDS_PER_ORDER; ++w) {
        if (words[w] != 0) return true;
    }
    return false;
}

}  // namespace

void clearPlayedRows(PlayedRows* played) {
    std::memset(played, 0, sizeof *played);
}

bool markRowPlayed(PlayedRows* played, const Song* song) {
    if (played == nullptr || song == nullptr) return false;
    const int32_t order = song->orderPosition;
    const int32_t row = song->row;
    if (order < 0 || order >= ORDER_TABLE_SIZE || row < 0 || row >= MAX_PATTERN_ROWS) return false;
    // Order 1, row 5 is bit 261, which is bit 5 of word 4.
    const int32_t bit = order * MAX_PATTERN_ROWS + row;
    uint64_t& word = played->bits[bit / BITS_PER_WORD];
    const uint64_t mask = uint64_t{1} << (bit % BITS_PER_WORD);
    if ((word & mask) != 0) return true;
    // Has to be asked before the new bit is set, or the order would already look played and never
    // be counted.
    if (!anyRowOfOrderPlayed(played, order)) ++played->ordersReached;
    word |= mask;
    return false;
}
