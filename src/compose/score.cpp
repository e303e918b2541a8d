// The score grid: placing notes, volumes and effects, echoes, and cutting the
// grid into patterns.
#include "compose/score.h"

#include <cstddef>
#include <string>

#include "compose/notation.h"

namespace floop {
namespace {

// Cells sit in one row-major array. note, keyOff, setVolume and effect reach them through at(),
// which stops the composer on a bad channel or negative row and turns rows past the end into
// dropped writes. echo reads cells already written, so the source notes must be placed before it
// is called. cut copies the finished grid into patterns whose row counts must add up to the whole
// score.
constexpr uint8_t EFFECT_SET_PANNING = 0x08;
constexpr uint8_t VOLUME_COLUMN_SET = 0x10;  // 0x10..0x50 sets volume 0..64
constexpr int MAX_VOLUME = 64;

}  // namespace

// cells_ is sized from panning_, not from the moved-from parameter; this relies on the header
// declaring panning_ before cells_.
Score::Score(int rows, std::vector<int> channelPanning)
    : rows_(rows),
      panning_(std::move(channelPanning)),
      cells_(static_cast<size_t>(rows) * panning_.size()) {}

XmCell* Score::at(int row, int channel) {
    if (channel < 0 || channel >= channels()) scoreError("no channel " + std::to_string(channel));
    if (row < 0) scoreError("negative row");
    if (row >= rows_) return nullptr;
    return &cells_[static_cast<size_t>(row) * channels() + channel];
}

// Unlike at(), this does no range check: row and channel must lie inside the grid.
const XmCell& Score::cell(int row, int channel) const {
    return cells_[static_cast<size_t>(row) * channels() + channel];
}

void Score::note(int row, int channel, int note, int instrument, int volume) {
    if (note < 0 || note >= XM_NOTE_COUNT) scoreError("note out of range");
    XmCell* c = at(row, channel);
    if (!c) return;
    // Cells store the note one higher, so C-4 (48) becomes 49; echo takes the one off again. On a
    // channel with its own panning the effect column is overwritten below, so another effect for
    // this cell must be set after note().
    c->note = static_cast<uint8_t>(note + 1);
    c->instrument = static_cast<uint8_t>(instrument);
    setVolume(row, channel, volume);
    // The instrument resets the panning to the sample's: set the channel's
    // own after it on every note.
    if (panning_[channel] != NO_PANNING)
        effect(row, channel, EFFECT_SET_PANNING, static_cast<uint8_t>(panning_[channel]));
}

void Score::keyOff(int row, int channel) {
    // Replaces the whole cell, so a volume or effect set there earlier is lost.
    if (XmCell* c = at(row, channel)) *c = XmCell{XM_NOTE_KEY_OFF};
}

void Score::setVolume(int row, int channel, int volume) {
    if (volume < 0 || volume > MAX_VOLUME) scoreError("volume out of range");
    if (XmCell* c = at(row, channel)) c->volume = static_cast<uint8_t>(VOLUME_COLUMN_SET + volume);
}

void Score::effect(int row, int channel, uint8_t effect, uint8_t parameter) {
    if (XmCell* c = at(row, channel)) {
        c->effect = effect;
        c->parameter = parameter;
    }
}

void Score::echo(int fromChannel, int toChannel, int from, int to, int delayRows, int volume) {
    for (int row = from; row < to && row < rows_; ++row) {
        const XmCell& source = cell(row, fromChannel);
        if (source.note == XM_NOTE_KEY_OFF) {
            keyOff(row + delayRows, toChannel);
        } else if (source.note != XM_NOTE_NONE) {
            note(row + delayRows, toChannel, source.note - 1, source.instrument, volume);
        }
    }
}

std::vector<XmPattern> Score::cut(const std::vector<int>& patternRows) const {
    std::vector<XmPattern> patterns;
    int start = 0;
    for (int rows : patternRows) {
        if (start + rows > rows_) scoreError("patterns run past the end of the score");
        XmPattern p;
        p.rowCount = static_cast<uint16_t>(rows);
        p.channelCount = channels();
        // With 4 channels and patterns of 64 and 32 rows, the second pattern copies cells 256 up
        // to 384.
        p.cells.assign(cells_.begin() + static_cast<std::ptrdiff_t>(start) * channels(),
                       cells_.begin() + static_cast<std::ptrdiff_t>(start + rows) * channels());
        patterns.push_back(std::move(p));
        start += rows;
    }
    if (start != rows_) scoreError("patterns do not cover the score");
    return patterns;
}

}  // namespace floop
