// Loads any byte string as a module through the memory hooks, checks what every
// loaded song promises the replay and the mixer (reading each buffer to its
// last value so the sanitizers see its size), plays the first seconds of it
// through the replay and the mixer, and frees it. The first byte of
// the tracker name, which the loader never reads, picks the sample hook path.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "music/song_life.h"
#include "music/xm_loader.h"

namespace {

constexpr const char* FUZZ_FILE_NAME = "fuzz.xm";
constexpr size_t TRACKER_NAME_OFFSET = 38;
// A low rate keeps each input quick while the replay still runs every tick of
// the first seconds (the tick count does not depend on the rate), and the
// mixer takes large steps.
constexpr int32_t RENDER_RATE = 11025;
constexpr int32_t RENDER_SECONDS = 3;

void fillWithPattern(void* destination, int32_t byteCount, int32_t bits, int32_t instrumentIndex,
                     int32_t sampleIndex) {
    auto* bytes = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < byteCount; ++i) {
        bytes[i] = static_cast<uint8_t>(i * bits + instrumentIndex + sampleIndex);
    }
}

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void checkSample(const Sample& sample) {
    require(sample.bits == 16);
    require(uint64_t{sample.loopStart} + sample.loopLength <= sample.length);
    if (sample.length == 0) {
        require(sample.data == nullptr);
        return;
    }
    require(sample.loopLength != 0);
    // 64 bits: a long sample's values add up past 32 bits.
    int64_t sum = 0;
    for (uint32_t k = 0; k < sample.length + SAMPLE_GUARD_VALUES; ++k)
        sum += sample.data[k];
    require(sum != INT64_MIN);  // keeps the reads
}

void checkSong(const Song& song) {
    require(song.channelCount >= 1 && song.channelCount <= MAX_CHANNELS);
    require(song.patternCount <= MAX_PATTERNS && song.patternCount >= song.usedPatternCount);
    require(song.songLength >= 0 && song.songLength <= ORDER_TABLE_SIZE);
    require(song.restartPosition >= 0 &&
            (song.restartPosition < song.songLength || song.restartPosition == 0));
    for (int i = 0; i < song.songLength; ++i)
        require(song.orderTable[i] < song.patternCount);
    for (int p = 0; p < song.patternCount; ++p) {
        const Pattern& pattern = song.patterns[p];
        require(pattern.rowCount >= 0 && pattern.rowCount <= MAX_PATTERN_ROWS);
        const int32_t bytes = pattern.rowCount * song.channelCount * CELL_BYTES;
        for (int32_t b = 1; b < bytes; b += CELL_BYTES)
            require(pattern.cells[b] <= MAX_INSTRUMENTS);
    }
    require(song.instrumentCount >= 0 && song.instrumentCount <= MAX_INSTRUMENTS);
    for (int i = 0; i < song.instrumentCount; ++i) {
        const Instrument& instrument = song.instruments[i];
        require(instrument.sampleCount >= 0 && instrument.sampleCount <= MAX_INSTRUMENT_SAMPLES);
        require(instrument.volumePointCount <= MAX_ENVELOPE_POINTS);
        require(instrument.panningPointCount <= MAX_ENVELOPE_POINTS);
        for (int s = 0; s < MAX_INSTRUMENT_SAMPLES; ++s) {
            require(instrument.samples[s] != nullptr);
            require((s < instrument.sampleCount) == (instrument.samples[s] != &emptySample));
            if (s < instrument.sampleCount) checkSample(*instrument.samples[s]);
        }
    }
}

// The song clock only ever names an order inside the song (order 0 when it has
// none) and a row a pattern or a break can name.
void checkPosition(const Song& song) {
    require(song.orderPosition >= 0 &&
            (song.orderPosition < song.songLength || song.orderPosition == 0));
    require(song.row >= 0 && song.row < MAX_PATTERN_ROWS);
}

void renderFirstSeconds(Song* song) {
    static float mix[2 * RENDER_RATE];  // room for a second; a block is 20 ms
    static int16_t output[2 * RENDER_RATE];
    prepareSongRender(song, RENDER_RATE);
    const int32_t blockFrames = blockFramesForRate(RENDER_RATE);
    for (int32_t done = 0; done < RENDER_SECONDS * RENDER_RATE; done += blockFrames) {
        renderSongFrames(song, mix, output, blockFrames, nullptr);
        checkPosition(*song);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = [] {
        installMemoryFileHooks();
        return true;
    }();
    (void)installed;
    if (!addMemoryFile(FUZZ_FILE_NAME, data, size)) return 0;
    const bool useHook = size > TRACKER_NAME_OFFSET && (data[TRACKER_NAME_OFFSET] & 1);
    Song* song = loadSong(FUZZ_FILE_NAME, useHook ? fillWithPattern : nullptr);
    if (song) {
        checkSong(*song);
        renderFirstSeconds(song);
    }
    freeSong(song);
    require(openMemoryFileCount() == 0);
    return 0;
}
