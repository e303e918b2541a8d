// Reading the cells of the row the song clock names.
#include "music/cells.h"

namespace {

// Read wherever a position names no cells.
const uint8_t EMPTY_ROW[MAX_CHANNELS * CELL_BYTES] = {};

// Goes from order position to pattern number to pattern; nullptr when either step falls out of
// range, so callers must test the result.
const Pattern* patternAt(const Song* song, int32_t orderPosition) {
    if (song->patterns == nullptr || orderPosition < 0 || orderPosition >= ORDER_TABLE_SIZE) {
        return nullptr;
    }
    const int32_t number = song->orderTable[orderPosition];
    return number < song->patternCount ? &song->patterns[number] : nullptr;
}

}  // namespace

const uint8_t* currentRowCells(const Song* song) {
    const Pattern* pattern = patternAt(song, song->orderPosition);
    if (pattern == nullptr || pattern->cells == nullptr || song->row < 0 ||
        song->row >= pattern->rowCount || song->channelCount > MAX_CHANNELS) {
        return EMPTY_ROW;
    }
    // Rows lie one after another, so with 8 channels of 5-byte cells row 3 starts at byte 120.
    return pattern->cells + static_cast<int64_t>(song->row) * song->channelCount * CELL_BYTES;
}

// Checks no bounds: channel must lie within the row passed in.
Cell cellAt(const uint8_t* rowCells, int32_t channel) {
    const uint8_t* bytes = rowCells + channel * CELL_BYTES;
    return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
}

int32_t rowCountAt(const Song* song, int32_t orderPosition) {
    const Pattern* pattern = patternAt(song, orderPosition);
    return pattern != nullptr ? pattern->rowCount : 0;
}

// The cap also keeps cellAt inside EMPTY_ROW, which currentRowCells returns for a song with more
// than MAX_CHANNELS channels.
int32_t replayChannelCount(const Song* song) {
    return song->channelCount < MAX_CHANNELS ? song->channelCount : MAX_CHANNELS;
}
