// Modules described in code for the tools' end-to-end checks and for the
// rendering benchmarks, so that every player is measured on the same bytes.
// Header-only, beside the XM writer whose records it fills: the tests, the
// benchmarks and the xm_examples tool include it and link the writer.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "compose/xm_writer.h"

namespace example_modules {

// One looped cycle of a waveform, 8- or 16-bit: a sine plus some harmonics
// picked by the seed, so the instruments differ.
inline XmSample loopedWave(uint32_t length, int seed, bool sixteenBit, bool pingPong) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    const double scale = sixteenBit ? 12000.0 : 47.0;
    for (uint32_t i = 0; i < length; ++i) {
        const double phase = 6.283185307179586 * i / length;
        const double value = std::sin(phase) + 0.4 * std::sin((2 + seed % 3) * phase) +
                             0.2 * std::sin((5 + seed % 4) * phase);
        sample.values.push_back(static_cast<int16_t>(value * scale));
    }
    sample.loop = pingPong ? XM_LOOP_PING_PONG : XM_LOOP_FORWARD;
    sample.loopStart = pingPong ? length / 4 : 0;
    sample.loopLength = length - sample.loopStart;
    sample.volume = 48;
    return sample;
}

// Row map check: one channel, four rows at speed 6 and 125 BPM; row 1 sets
// 150 BPM, which lasts from that row's first tick. One pass: rows at frames
// 0, 5292, 9702 and 14112 at 44100 Hz, 18522 frames in all.
inline XmModule rowMapModule() {
    XmModule module;
    module.name = "row map";
    module.channelCount = 1;
    module.defaultSpeed = 6;
    module.defaultBpm = 125;
    XmPattern pattern = XmPattern::filled(4, 1);
    pattern.cell(0, 0) = {49, 1, 0, 0, 0};
    pattern.cell(1, 0) = {0, 0, 0, 0x0F, 150};
    module.patterns.push_back(pattern);
    XmInstrument instrument;
    instrument.samples.push_back(loopedWave(64, 0, true, false));
    module.instruments.push_back(instrument);
    return module;
}

// Song end check: the row map's module grown to 16 rows of 5292 frames, with a
// D08 on row 11 of its only order. Players end it where row 8 comes round, after
// 12 rows: 63504 frames at 44100 Hz.
inline XmModule selfBreakModule() {
    XmModule module = rowMapModule();
    module.name = "self break";
    XmPattern pattern = XmPattern::filled(16, 1);
    pattern.cell(0, 0) = {49, 1, 0, 0, 0};
    pattern.cell(11, 0) = {0, 0, 0, 0x0D, 0x08};
    module.patterns = {pattern};
    return module;
}

constexpr int MANY_CHANNELS = 32;
constexpr int MANY_CHANNEL_PATTERNS = 4;

// A busy module on every channel the format allows: notes on every channel
// every few rows on eight instruments (8- and 16-bit, forward and ping-pong
// loops, envelopes, fade-out, auto-vibrato), with slides, vibrato, tremolo,
// arpeggio, portamento and panning. One pass is 4 patterns of 64 rows at
// speed 6 and 125 BPM: 30.72 s.
inline XmModule manyChannelModule() {
    XmModule module;
    module.name = "many channels";
    module.channelCount = MANY_CHANNELS;
    module.defaultSpeed = 6;
    module.defaultBpm = 125;
    for (int i = 0; i < 8; ++i) {
        XmInstrument instrument;
        instrument.samples.push_back(loopedWave(1000 + 2500 * i, i, i % 2 == 0, i % 3 == 2));
        if (i % 2 == 1) {
            instrument.volumeEnvelope.points = {{0, 64}, {8, 40}, {40, 32}, {80, 0}};
            instrument.volumeEnvelope.sustain = 2;
            instrument.volumeEnvelope.type = XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN;
            instrument.fadeout = 0x200;
        }
        if (i % 4 == 2) {
            instrument.panningEnvelope.points = {{0, 16}, {20, 48}, {40, 16}};
            instrument.panningEnvelope.loopStart = 0;
            instrument.panningEnvelope.loopEnd = 2;
            instrument.panningEnvelope.type = XM_ENVELOPE_ON | XM_ENVELOPE_LOOP;
            instrument.vibratoType = 0;
            instrument.vibratoDepth = 6;
            instrument.vibratoRate = 8;
            instrument.vibratoSweep = 16;
        }
        module.instruments.push_back(instrument);
    }
    const uint8_t effects[][2] = {{0x04, 0x46}, {0x0A, 0x02}, {0x00, 0x37}, {0x07, 0x24},
                                  {0x01, 0x02}, {0x02, 0x02}, {0x03, 0x10}, {0x08, 0x40},
                                  {0x06, 0x01}, {0x19, 0x02}};
    uint32_t random = 12345;
    auto next = [&random](uint32_t range) {
        random = random * 1664525u + 1013904223u;
        return (random >> 16) % range;
    };
    module.orders.clear();
    for (int p = 0; p < MANY_CHANNEL_PATTERNS; ++p) {
        XmPattern pattern = XmPattern::filled(64, MANY_CHANNELS);
        for (int c = 0; c < MANY_CHANNELS; ++c) {
            const int every = 2 + c % 3 * 2;  // a note every 2, 4 or 6 rows
            for (int row = c % every; row < 64; row += every) {
                XmCell& cell = pattern.cell(row, c);
                cell.note = static_cast<uint8_t>(25 + next(48));
                cell.instrument = static_cast<uint8_t>(1 + (c + p) % 8);
                cell.volume = static_cast<uint8_t>(0x10 + 8 + next(32));
                const auto& effect = effects[next(10)];
                cell.effect = effect[0];
                cell.parameter = effect[1];
                if (row + 1 < 64 && next(4) == 0) {
                    pattern.cell(row + 1, c) = {0, 0, 0, 0x0A, 0x04};  // fade between notes
                }
            }
        }
        module.patterns.push_back(pattern);
        module.orders.push_back(static_cast<uint8_t>(p));
    }
    return module;
}

}  // namespace example_modules
