// Writes the seed corpus of fuzz_xm_loader: modules from the project's XM
// writer that between them reach every part of the loader (both cell
// encodings, padding patterns, empty and full instruments, envelopes, 8- and
// 16-bit samples with every loop type, a cut last sample) and, for the replay
// that plays each loaded song, every effect number and volume column group,
// jumps and breaks, and a pattern without rows; and three of the sizes real
// modules have (full patterns on 32 channels, 128 instruments, long samples). Each is written
// twice, with an even and an odd first tracker-name byte, which the fuzz
// target reads as "without" and "with" the sample hook; the next two bytes,
// which pick the mix kernel and the output rate, go round every choice.
// Usage: make_xm_seeds <directory>
#include <cstdio>
#include <string>
#include <vector>

#include "compose/xm_writer.h"

namespace {

constexpr size_t TRACKER_NAME_OFFSET = 38;

std::vector<int16_t> wave(size_t count, int amplitude) {
    std::vector<int16_t> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = int16_t((int(i % 16) - 8) * amplitude / 8);
    }
    return values;
}

XmSample sample(size_t count, bool sixteenBit, uint8_t loop) {
    XmSample result;
    result.values = wave(count, sixteenBit ? 20000 : 100);
    result.sixteenBit = sixteenBit;
    result.loop = loop;
    result.loopStart = uint32_t(count / 4);
    result.loopLength = uint32_t(count / 2);
    return result;
}

XmInstrument instrument(std::vector<XmSample> samples) {
    XmInstrument result;
    result.samples = std::move(samples);
    for (size_t i = 0; i < result.sampleMap.size(); ++i) {
        result.sampleMap[i] = uint8_t(i % result.samples.size());
    }
    result.volumeEnvelope.points = {{0, 64}, {10, 40}, {30, 20}, {60, 0}};
    result.volumeEnvelope.type = 7;
    result.volumeEnvelope.sustain = 1;
    result.volumeEnvelope.loopStart = 1;
    result.volumeEnvelope.loopEnd = 2;
    result.panningEnvelope.points = {{0, 32}, {20, 64}};
    result.panningEnvelope.type = 1;
    result.vibratoType = 1;
    result.vibratoDepth = 4;
    result.vibratoRate = 8;
    result.fadeout = 0x400;
    return result;
}

XmPattern busyPattern(uint16_t rows, int channels, XmPacking packing) {
    XmPattern pattern = XmPattern::filled(rows, channels);
    pattern.packing = packing;
    for (int row = 0; row < rows; ++row) {
        for (int channel = 0; channel < channels; ++channel) {
            if ((row + channel) % 3 != 0) continue;
            pattern.cell(row, channel) = {uint8_t(1 + (row * 7 + channel) % 96),
                                          uint8_t(1 + channel % 2), uint8_t(0x10 + row % 0x40),
                                          uint8_t(row % 16), uint8_t(row * 3)};
        }
    }
    pattern.cell(rows - 1, 0).note = XM_NOTE_KEY_OFF;
    return pattern;
}

XmModule fullModule() {
    XmModule module;
    module.channelCount = 4;
    module.orders = {0, 1, 0, 2};
    module.restartPosition = 1;
    module.patterns = {busyPattern(16, 4, XmPacking::Compressed),
                       busyPattern(8, 4, XmPacking::Unpacked), XmPattern{}};
    module.instruments = {instrument({sample(64, false, 1), sample(32, true, 2)}), XmInstrument{},
                          instrument({sample(40, false, 3)})};
    return module;
}

// Every effect number 0x00..0x22 with varied parameters beside every volume
// column group, a position jump and a break past the next pattern's rows.
XmModule effectsModule() {
    XmModule module;
    module.channelCount = 2;
    module.orders = {0, 1, 2, 0};
    module.restartPosition = 1;
    XmPattern pattern = XmPattern::filled(40, 2);
    for (int row = 0; row < 35; ++row) {
        pattern.cell(row, 0) = {uint8_t(row % 4 == 0 ? 37 + row : 0), uint8_t(row % 8 == 0),
                                uint8_t(0x10 + 0x10 * (row % 15) + row % 16), uint8_t(row),
                                uint8_t(row * 37 + 0x11)};
        pattern.cell(row, 1) = {uint8_t(49 + row % 12), 1, uint8_t(0xF0 + row % 16), 0x03, 0x08};
    }
    pattern.cell(36, 1) = {0, 0, 0, 0x0D, 0x50};
    XmPattern jump = XmPattern::filled(4, 2);
    jump.cell(2, 0) = {0, 0, 0, 0x0B, 0x00};
    module.patterns = {pattern, XmPattern::filled(0, 2), jump};
    module.instruments = {instrument({sample(64, true, 2)})};
    return module;
}

// Sizes real modules reach, so that the fuzzer mutates inputs of their size
// (it runs with -max_len of a megabyte): full-height patterns on every
// channel, unpacked and packed, ...
XmModule bigPatternsModule() {
    XmModule module;
    module.channelCount = 32;
    module.orders = {0, 1, 2, 1};
    module.patterns = {busyPattern(256, 32, XmPacking::Unpacked),
                       busyPattern(256, 32, XmPacking::Compressed),
                       busyPattern(200, 32, XmPacking::Flagged)};
    module.instruments = {instrument({sample(256, true, 1)}), instrument({sample(64, false, 2)})};
    return module;
}

// ... every instrument slot in use, each with samples of its own, ...
XmModule manyInstrumentsModule() {
    XmModule module;
    module.channelCount = 8;
    module.patterns = {busyPattern(64, 8, XmPacking::Compressed)};
    for (int i = 0; i < 128; ++i) {
        std::vector<XmSample> samples;
        for (int s = 0; s <= i % 4; ++s)
            samples.push_back(sample(size_t(32 + 8 * s + i), (i + s) % 2 == 1, uint8_t(s % 3)));
        module.instruments.push_back(instrument(std::move(samples)));
    }
    return module;
}

// ... and samples of hundreds of thousands of values, 8- and 16-bit.
XmModule longSamplesModule() {
    XmModule module;
    module.channelCount = 4;
    module.patterns = {busyPattern(32, 4, XmPacking::Compressed)};
    module.instruments = {instrument({sample(200000, true, 1), sample(150000, false, 2)}),
                          instrument({sample(100000, false, 0)})};
    return module;
}

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<std::vector<uint8_t>> result;
    result.push_back(writeXm(fullModule()));

    XmModule padded = fullModule();
    padded.orders = {0, 5, 1};  // patterns 3..5 are missing
    padded.channelCount = 2;
    padded.patterns = {busyPattern(4, 2, XmPacking::Flagged),
                       busyPattern(2, 2, XmPacking::Compressed)};
    result.push_back(writeXm(padded));

    XmModule sixteen;
    sixteen.channelCount = 1;
    sixteen.patterns = {busyPattern(4, 1, XmPacking::Compressed)};
    XmInstrument many;
    for (int s = 0; s < 16; ++s)
        many.samples.push_back(sample(8 + s, s % 2 == 1, uint8_t(s % 4)));
    sixteen.instruments = {many};
    result.push_back(writeXm(sixteen));

    XmModule small = fullModule();
    small.headerSize = 20 + uint32_t(small.orders.size());  // an order table cut to its use
    result.push_back(writeXm(small));

    std::vector<uint8_t> cut = writeXm(fullModule());
    cut.resize(cut.size() - 10);  // the last sample lacks its end
    result.push_back(cut);

    XmModule wide;
    wide.channelCount = 32;
    wide.patterns = {busyPattern(64, 32, XmPacking::Compressed)};
    wide.instruments = {instrument({sample(16, true, 1)})};
    result.push_back(writeXm(wide));
    result.push_back(writeXm(effectsModule()));
    result.push_back(writeXm(bigPatternsModule()));
    result.push_back(writeXm(manyInstrumentsModule()));
    result.push_back(writeXm(longSamplesModule()));
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_xm_seeds <directory>\n");
        return 2;
    }
    const std::vector<std::vector<uint8_t>> modules = seeds();
    for (size_t i = 0; i < modules.size(); ++i) {
        for (uint8_t hookBit = 0; hookBit < 2; ++hookBit) {
            std::vector<uint8_t> bytes = modules[i];
            const size_t seed = 2 * i + hookBit;
            bytes[TRACKER_NAME_OFFSET] = uint8_t('F' + hookBit);
            bytes[TRACKER_NAME_OFFSET + 1] = uint8_t('a' + seed % 3);      // the kernel
            bytes[TRACKER_NAME_OFFSET + 2] = uint8_t('a' + seed / 3 % 2);  // the rate
            const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i) +
                                     (hookBit ? "-hook" : "") + ".xm";
            std::FILE* file = std::fopen(path.c_str(), "wb");
            const bool written =
                file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            if (file) std::fclose(file);
            if (!written) {
                std::fprintf(stderr, "make_xm_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
