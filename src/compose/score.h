// The whole song as one grid of rows by channels, written at absolute rows
// and cut into patterns at the end, so echoes and tails may cross pattern
// borders freely.
#pragma once

#include <vector>

#include "compose/xm_writer.h"

namespace floop {

constexpr int NO_PANNING = -1;

class Score {
public:
    // channelPanning: the panning (0..255) every note on that channel gets,
    // or NO_PANNING to keep the sample's own.
    Score(int rows, std::vector<int> channelPanning);

    int rows() const { return rows_; }
    int channels() const { return static_cast<int>(panning_.size()); }

    // Writes beyond the last row are dropped: an echo that runs past the end
    // of the song simply ends there.
    void note(int row, int channel, int note, int instrument, int volume);
    void keyOff(int row, int channel);
    void setVolume(int row, int channel, int volume);
    void effect(int row, int channel, uint8_t effect, uint8_t parameter);

    const XmCell& cell(int row, int channel) const;

    // Copies the notes and key offs of one channel between rows [from, to)
    // onto another channel, delayed and at a lower volume.
    void echo(int fromChannel, int toChannel, int from, int to, int delayRows, int volume);

    // The grid cut into consecutive patterns of the given row counts.
    std::vector<XmPattern> cut(const std::vector<int>& patternRows) const;

private:
    XmCell* at(int row, int channel);

    int rows_;
    std::vector<int> panning_;
    std::vector<XmCell> cells_;
};

}  // namespace floop
