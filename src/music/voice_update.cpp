// updateVoice, the period tables and the tempo. The single-precision constants
// are the player's own: they enter double-precision arithmetic as the float
// values they are, and the truncations below are part of its sound.
#include "music/voice_update.h"

#include <atomic>
#include <cmath>

namespace {

constexpr float LINEAR_OCTAVE_FACTOR = 0.0013020834f;   // 1/768: 768 linear units per octave
constexpr float AMIGA_SEMITONE_FACTOR = 0.0833333358f;  // 1/12
constexpr double AMIGA_TABLE_BASE = 13.375;             // period of note 132
constexpr int32_t AMIGA_TABLE_TOP_NOTE = 132;
// 255 / 2^35: takes volume x envelope x fade-out x global volume (at most 2^34)
// to the 0..255 scale. Exact in single precision.
constexpr float VOLUME_PRODUCT_TO_SIDE_SCALE = 7.4214768e-9f;
constexpr int32_t MAX_SIDE_VOLUME = 255;
constexpr int32_t PANNING_ENVELOPE_CENTRE = 32;
constexpr uint16_t LINEAR_FREQUENCY_TABLE = 1;  // Song flags bit 0
constexpr float TEMPO_FACTOR = 0.4f;
constexpr float MILLISECONDS_TO_SECONDS = 0.001f;

int64_t clampTo(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Truncates toward zero, saturating instead of overflowing the integer.
int64_t truncateWithin(double value, int64_t low, int64_t high) {
    if (!(value < static_cast<double>(high))) return high;
    if (!(value > static_cast<double>(low))) return low;
    return static_cast<int64_t>(value);
}

// The linear table's frequency, as the player computes it: pow for every
// distinct exponent.
int64_t linearFrequency(int64_t units) {
    const double exponent = static_cast<double>(units) * static_cast<double>(LINEAR_OCTAVE_FACTOR);
    return truncateWithin(LINEAR_BASE_FREQUENCY * std::pow(2.0, exponent), 0, MAX_FREQUENCY);
}

// Vibrato and slides ask for the same few hundred frequencies tick after tick,
// and pow is the dearest step of the voice update: each frequency of the usual
// range is kept once computed. Filled by linearFrequency itself, so it holds
// exactly what pow gives. Entries are atomic because songs may play on more
// than one thread (the audio thread, a tool's or a test's own); 0 means not
// yet computed (every frequency kept is at least MIN_FREQUENCY).
// Units are 4608 - period + offset; notes 0 to 119 give -3136 to 4608.
constexpr int64_t CACHED_UNITS_LOW = -4096;
constexpr int64_t CACHED_UNITS_COUNT = 12288;
std::atomic<int32_t> linearFrequencyCache[CACHED_UNITS_COUNT];

int64_t cachedLinearFrequency(int64_t units) {
    const uint64_t index = static_cast<uint64_t>(units - CACHED_UNITS_LOW);
    if (index >= static_cast<uint64_t>(CACHED_UNITS_COUNT)) return linearFrequency(units);
    std::atomic<int32_t>& entry = linearFrequencyCache[index];
    int32_t frequency = entry.load(std::memory_order_relaxed);
    if (frequency == 0) {
        frequency =
            static_cast<int32_t>(clampTo(linearFrequency(units), MIN_FREQUENCY, MAX_FREQUENCY));
        entry.store(frequency, std::memory_order_relaxed);
    }
    return frequency;
}

int64_t tablePeriod(int64_t note) {
    const double exponent = static_cast<double>(AMIGA_TABLE_TOP_NOTE - note) *
                            static_cast<double>(AMIGA_SEMITONE_FACTOR);
    return truncateWithin(AMIGA_TABLE_BASE * std::pow(2.0, exponent), 0, INT32_MAX);
}

void setSideVolumes(Voice& voice) {
    const int32_t volume = static_cast<int32_t>(clampTo(voice.volume, 0, MAX_SIDE_VOLUME));
    const int32_t panning = static_cast<int32_t>(clampTo(voice.panning, 0, MAX_SIDE_VOLUME));
    voice.leftVolume = static_cast<uint8_t>(volume * (MAX_SIDE_VOLUME - panning) / MAX_SIDE_VOLUME);
    voice.rightVolume = static_cast<uint8_t>(volume * panning / MAX_SIDE_VOLUME);
}

void triggerSample(Voice& voice, const Sample& sample) {
    voice.sample = &sample;
    const uint64_t loopEnd = uint64_t{sample.loopStart} + sample.loopLength;
    // An offset at or past the loop end would start outside the data.
    if (static_cast<uint32_t>(voice.startOffset) >= loopEnd) voice.startOffset = 0;
    voice.positionFraction = 0;
    voice.positionWhole = static_cast<uint32_t>(voice.startOffset);
    voice.direction = DIRECTION_FORWARD;
    voice.startOffset = 0;  // an offset serves exactly one trigger
}

void updateVolume(Voice& voice, const Channel& channel, const Song& song) {
    // Exact in double for every in-range factor; the limit keeps wild envelope
    // values from wrapping the 8-bit side volumes.
    const double product = static_cast<double>(int64_t{channel.volume} + channel.volumeOffset) *
                           channel.volEnvValue * channel.fadeoutVolume * song.globalVolume;
    voice.volume = static_cast<int32_t>(
        truncateWithin(product * VOLUME_PRODUCT_TO_SIDE_SCALE, 0, MAX_SIDE_VOLUME));
    setSideVolumes(voice);
}

void updatePanning(Voice& voice, const Channel& channel) {
    const int64_t panning = channel.panning;
    const int64_t distanceFromCentre = panning >= 128 ? panning - 128 : 128 - panning;
    // The division comes first: the envelope reaches 4 per unit at the centre,
    // 0 at the extremes.
    const int64_t reach = (128 - distanceFromCentre) / 32;
    const int64_t shifted =
        panning + (int64_t{channel.panEnvValue} - PANNING_ENVELOPE_CENTRE) * reach;
    voice.panning = static_cast<int32_t>(clampTo(shifted, 0, MAX_SIDE_VOLUME));
    setSideVolumes(voice);
}

void updateStep(Voice& voice, int32_t frequency) {
    const uint64_t rate = static_cast<uint64_t>(outputTiming.rate > 0 ? outputTiming.rate : 1);
    const uint64_t hertz = static_cast<uint64_t>(frequency);
    // hertz x 2^32 / rate in one division: hertz is below 2^31, so the
    // shifted value fits, and the quotient's halves are the whole part and the
    // fraction (whole x 2^32 + remainder x 2^32 / rate, floored).
    const uint64_t step = (hertz << 32) / rate;
    voice.stepWhole = static_cast<uint32_t>(step >> 32);
    voice.stepFraction = static_cast<uint32_t>(step);
}

void stopVoice(Voice& voice) {
    voice.positionFraction = 0;
    voice.positionWhole = 0;
    voice.sample = nullptr;
    voice.startOffset = 0;
}

}  // namespace

int32_t periodFrequency(int32_t period, int32_t periodOffset, bool linearTable) {
    int64_t frequency;
    if (linearTable) {
        frequency = cachedLinearFrequency(LINEAR_BASE_PERIOD - int64_t{period} + periodOffset);
    } else {
        // 64 bits: the replay's slides have no limit, and the sum must not wrap.
        const int64_t sum = int64_t{period} + periodOffset;
        frequency = sum == 0 ? MAX_FREQUENCY : AMIGA_CLOCK / sum;
    }
    return static_cast<int32_t>(clampTo(frequency, MIN_FREQUENCY, MAX_FREQUENCY));
}

void updateVoice(Channel* channel, const Sample* sample, const Song* song) {
    if (channel == nullptr || channel->voice == nullptr || song == nullptr) return;
    Voice& voice = *channel->voice;
    const uint8_t flags = channel->updateFlags;
    if (int64_t{channel->period} + channel->periodOffset == 0) {
        channel->updateFlags = flags & ~UPDATE_FREQUENCY;
    }

    if (flags & UPDATE_TRIGGER) triggerSample(voice, sample ? *sample : emptySample);
    if (flags & UPDATE_VOLUME) updateVolume(voice, *channel, *song);
    if (flags & UPDATE_PANNING) updatePanning(voice, *channel);
    if (channel->updateFlags & UPDATE_FREQUENCY) {
        const bool linearTable = (song->flags & LINEAR_FREQUENCY_TABLE) != 0;
        updateStep(voice, periodFrequency(channel->period, channel->periodOffset, linearTable));
    }
    if (flags & UPDATE_STOP) stopVoice(voice);
}

int32_t amigaPeriod(int32_t note, int8_t finetune) {
    const int64_t n = note;
    const int64_t here = tablePeriod(n);
    int64_t result;
    if (finetune < 0 && n != 0) {
        result = here + (-int64_t{finetune}) * (tablePeriod(n - 1) - here) / 128;
    } else {
        result = here - (here - tablePeriod(n + 1)) * finetune / 128;
    }
    return static_cast<int32_t>(clampTo(result, INT32_MIN, INT32_MAX));
}

void setTempo(Song* song, int32_t bpm) {
    if (song == nullptr) return;
    if (bpm < 1) bpm = 1;
    const double tickMilliseconds = 1000.0 / (bpm * static_cast<double>(TEMPO_FACTOR));
    const double frames =
        tickMilliseconds * outputTiming.rate * static_cast<double>(MILLISECONDS_TO_SECONDS);
    song->samplesPerTick = static_cast<int32_t>(truncateWithin(frames, 1, INT32_MAX));
}
