// Loads any byte string as a module through the memory hooks, checks what every
// loaded song promises the replay and the mixer (reading each buffer to its
// last value so the sanitizers see its size), plays it through the replay and
// the mixer until it comes round and on into its restart (within a bound on
// frames), and frees it. Bytes of the tracker name, which the loader never
// reads, pick the sample hook path, the mix kernel and the output rate, so
// every kernel is fuzzed whichever the host would choose.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "music/song_end.h"
#include "music/song_life.h"
#include "music/xm_loader.h"

namespace {

constexpr const char* FUZZ_FILE_NAME = "fuzz.xm";
constexpr size_t HOOK_BYTE = 38;    // the tracker name's first byte: odd, the sample hook
constexpr size_t KERNEL_BYTE = 39;  // modulo 3: portable, AVX2, AVX-512
constexpr size_t RATE_BYTE = 40;    // odd: the low rate
// Low rates keep each input quick while the replay still runs every tick (the
// tick count does not depend on the rate), and the mixer takes large steps;
// the lower one also has ramps of a few frames.
constexpr int32_t RENDER_RATE = 11025;
constexpr int32_t LOW_RENDER_RATE = 3000;
// The bound on every input's render, whatever the rate: 20 s at RENDER_RATE.
constexpr int32_t MAX_RENDER_FRAMES = 20 * RENDER_RATE;
// How long play goes on once the song has come round: through its restart.
constexpr int32_t RESTART_SECONDS = 2;
constexpr MixKernel KERNELS[] = {MixKernel::Portable, MixKernel::Avx2, MixKernel::Avx512};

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

uint8_t inputByte(const uint8_t* data, size_t size, size_t offset) {
    return offset < size ? data[offset] : 0;
}

// The chosen kernel, or the widest narrower one the processor runs (portable
// always runs).
void selectKernelFromInput(uint8_t byte) {
    for (int k = byte % 3; k >= 0; --k) {
        if (selectMixKernel(KERNELS[k])) return;
    }
}

// Whether the song has come round, watched at every row start as a one-pass
// render watches it.
struct PassWatch {
    PlayedRows played;
    bool cameRound;
};

void onTick(void* context, int32_t, int32_t tickInRow, const Song* song) {
    auto* watch = static_cast<PassWatch*>(context);
    if (tickInRow == 0 && markRowPlayed(&watch->played, song)) watch->cameRound = true;
}

// Plays the song until it comes round, then RESTART_SECONDS more, all within
// MAX_RENDER_FRAMES.
void renderThroughRestart(Song* song, int32_t rate) {
    static float mix[2 * RENDER_RATE];  // room for a second; a block is 20 ms
    static int16_t output[2 * RENDER_RATE];
    static PassWatch watch;
    clearPlayedRows(&watch.played);
    watch.cameRound = false;
    const TickObserver observer = {onTick, &watch};
    prepareSongRender(song, rate);
    const int32_t blockFrames = blockFramesForRate(rate);
    int32_t limit = MAX_RENDER_FRAMES;
    bool restartBounded = false;
    for (int32_t done = 0; done < limit; done += blockFrames) {
        renderSongFrames(song, mix, output, blockFrames, &observer);
        checkPosition(*song);
        if (watch.cameRound && !restartBounded) {
            limit = std::min(limit, done + RESTART_SECONDS * rate);
            restartBounded = true;
        }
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
    const bool useHook = (inputByte(data, size, HOOK_BYTE) & 1) != 0;
    Song* song = loadSong(FUZZ_FILE_NAME, useHook ? fillWithPattern : nullptr);
    if (song) {
        checkSong(*song);
        selectKernelFromInput(inputByte(data, size, KERNEL_BYTE));
        const bool low = (inputByte(data, size, RATE_BYTE) & 1) != 0;
        renderThroughRestart(song, low ? LOW_RENDER_RATE : RENDER_RATE);
    }
    freeSong(song);
    require(openMemoryFileCount() == 0);
    return 0;
}
