// Envelopes and modulation, every tick. The waveform tables are built once
// from the player's own constants (see below), so a tick costs lookups, not
// sines.
#include "music/modulation.h"

#include <algorithm>
#include <cmath>

#include "music/cells.h"

namespace {

// Slopes are kept in 16.16 so a segment can move by less than one unit per tick; stepEnvelope
// shifts the fraction off only for the value it publishes.
constexpr int32_t ENVELOPE_ONE = 65536;  // 1.0 in 16.16
constexpr int32_t VIBRATO_CYCLE = 64;    // vibrato and tremolo positions run -32..31
constexpr int32_t VIBRATO_LAST_POSITION = 31;
constexpr int32_t AUTO_VIBRATO_CYCLE = 256;
constexpr int32_t AUTO_VIBRATO_FULL = 64;  // square and ramp amplitude

// |sin(2 x pos x 0.049087375)| x 256 for every 8-bit signed position, in
// double precision and truncated: 0..255, one cycle per 64 positions.
// sin(pos x 0.024543688f) x 64 for positions 0..255, the constant in single
// precision, truncated: -63..63.
struct WaveTables {
    uint8_t vibrato[256];
    int8_t autoVibrato[AUTO_VIBRATO_CYCLE];

    WaveTables() {
        constexpr double VIBRATO_RADIANS = 0.049087375;
        constexpr float AUTO_VIBRATO_RADIANS = 0.024543688f;
        for (int i = 0; i < 256; ++i) {
            // The index is the position's bit pattern, so entry 255 holds position -1 and lookups
            // cast the signed position back to uint8_t.
            const double position = static_cast<int8_t>(i);
            // The constant lies just below pi / 64, so the sine at position 16 stays under 1 and
            // truncates to 255. A product of 256 would not fit the uint8_t entry.
            vibrato[i] =
                static_cast<uint8_t>(std::fabs(std::sin(2 * position * VIBRATO_RADIANS)) * 256);
            autoVibrato[i] = static_cast<int8_t>(
                std::sin(i * static_cast<double>(AUTO_VIBRATO_RADIANS)) * AUTO_VIBRATO_FULL);
        }
    }
};
// Filled during static initialisation, so static initialisers in other source files must not call
// the functions that read it.
const WaveTables waves;

// vibPos and tremPos move in signed 8 bits and wrap from 31 to -32.
int8_t advancePosition(int8_t position, uint8_t speed) {
    // The sum wraps to 8 bits before the cycle is folded: 30 + 5 gives 35, then -29. A large speed
    // can land below -32, which is harmless because the vibrato table covers all 256 positions.
    int32_t next = static_cast<int8_t>(position + speed);
    if (next > VIBRATO_LAST_POSITION) next -= VIBRATO_CYCLE;
    return static_cast<int8_t>(next);
}

int32_t autoVibratoWave(uint8_t type, int32_t position) {
    const int32_t pos = position & (AUTO_VIBRATO_CYCLE - 1);
    switch (type) {
        case 1:  // square
            return pos < 128 ? AUTO_VIBRATO_FULL : -AUTO_VIBRATO_FULL;
        case 2:  // ramp down: 0 to -64, then 64 to 0
            return (128 - ((pos + 128) & 255)) >> 1;
        case 3:  // ramp up: 0 to 63, then 64, -64 to -1
            return (128 - ((384 - pos) & 255)) >> 1;
        default:  // 0 and the undefined types: sine
            return waves.autoVibrato[pos];
    }
}

}  // namespace

EnvelopeShape volumeEnvelopeOf(const Instrument& instrument) {
    return {instrument.volumeEnvelope, instrument.volumePointCount, instrument.volumeType,
            instrument.volumeSustain,  instrument.volumeLoopStart,  instrument.volumeLoopEnd};
}

EnvelopeShape panningEnvelopeOf(const Instrument& instrument) {
    return {instrument.panningEnvelope, instrument.panningPointCount, instrument.panningType,
            instrument.panningSustain,  instrument.panningLoopStart,  instrument.panningLoopEnd};
}

// stepEnvelope takes the cursor by value and copies nothing back, so the cursor's members have to
// refer to the channel's own fields for the progress to last.
EnvelopeCursor volumeCursorOf(Channel& channel) {
    return {channel.volEnvTick,  channel.volEnvIndex, channel.volEnvFixed,
            channel.volEnvValue, channel.volEnvStep,  channel.volEnvDone};
}

EnvelopeCursor panningCursorOf(Channel& channel) {
    return {channel.panEnvTick,  channel.panEnvIndex, channel.panEnvFixed,
            channel.panEnvValue, channel.panEnvStep,  channel.panEnvDone};
}

// Here index names the point being approached. On its tick the slope to the next point is loaded
// and index moves on; between points the slope is added to fixed. Reloading fixed at each point
// discards the rounding error of the division. From (4, 64) to (10, 32) the step is -349525, so
// tick 5 gives 58 and tick 10 exactly 32.
void stepEnvelope(Channel* channel, const EnvelopeShape& shape, EnvelopeCursor e, uint8_t flag) {
    const EnvelopePoint* p = shape.points;
    const int32_t n = std::min<int32_t>(shape.pointCount, MAX_ENVELOPE_POINTS);
    // A loop whose ends are not both existing points is ignored, which keeps the jump below inside
    // the array.
    const bool loops = (shape.type & ENVELOPE_LOOP) && shape.loopStart < n && shape.loopEnd < n;
    if (e.index >= 0 && e.index < n) {
        if (e.tick == p[e.index].x) {
            // Tested before the end and sustain, so a loop closing on the last point never
            // finishes there. The tick goes back as well, and this same call continues from the
            // loop start: a loop from tick 8 to 24 repeats every 16 ticks.
            if (loops && e.index == shape.loopEnd) {
                e.index = shape.loopStart;
                e.tick = p[e.index].x;
            }
            if (e.index == n - 1) {
                e.value = p[e.index].y;
                e.done = 1;
                channel->updateFlags |= flag;
                return;
            }
            // The hold returns without advancing tick, so every call arrives at this point again
            // until keyOff is set.
            if ((shape.type & ENVELOPE_SUSTAIN) && e.index == shape.sustain && !channel->keyOff) {
                e.value = p[e.index].y;
                channel->updateFlags |= flag;
                return;
            }
            const EnvelopePoint& from = p[e.index];
            // Index + 1 is within the points because the last point has already returned above.
            const EnvelopePoint& to = p[e.index + 1];
            const int32_t dx = int32_t{to.x} - from.x;
            const int64_t dy = (int64_t{to.y} - from.y) * ENVELOPE_ONE;
            e.step = dx == 0 ? 0 : static_cast<int32_t>(dy / dx);
            e.fixed = static_cast<int32_t>(int64_t{from.y} * ENVELOPE_ONE);
            e.index += 1;
        } else {
            // Wraps rather than overflows on points whose ticks run backwards,
            // which are never arrived at.
            e.fixed = static_cast<int32_t>(static_cast<uint32_t>(e.fixed) +
                                           static_cast<uint32_t>(e.step));
        }
    }
    e.value = e.fixed >> 16;
    e.tick = static_cast<int32_t>(static_cast<uint32_t>(e.tick) + 1);
    channel->updateFlags |= flag;
}

void stepVolumeEnvelope(Channel* channel, const Instrument& instrument) {
    // A finished envelope leaves its last value in the channel and raises no more update flags.
    if (!(instrument.volumeType & ENVELOPE_ON) || channel->volEnvDone) return;
    stepEnvelope(channel, volumeEnvelopeOf(instrument), volumeCursorOf(*channel), UPDATE_VOLUME);
}

void stepPanningEnvelope(Channel* channel, const Instrument& instrument) {
    if (!(instrument.panningType & ENVELOPE_ON) || channel->panEnvDone) return;
    stepEnvelope(channel, panningEnvelopeOf(instrument), panningCursorOf(*channel), UPDATE_PANNING);
}

void applyFadeout(Channel* channel, const Instrument& instrument) {
    if (!channel->keyOff) return;
    // The level stops at 0, and nothing fades before key off.
    channel->fadeoutVolume = std::max(channel->fadeoutVolume - instrument.fadeout, 0);
    channel->updateFlags |= UPDATE_VOLUME;
}

void tonePortamento(Channel* channel) {
    const int64_t period = channel->period;
    const int64_t target = channel->portaTarget;
    const int64_t amount = int64_t{PORTA_UNITS} * channel->portaSpeed;
    // Both tests use the period read at entry, so only one direction can apply. The 64-bit sum
    // cannot overflow before it is clamped: from 1000 towards 1010, an amount of 16 stops at 1010.
    if (period < target) channel->period = static_cast<int32_t>(std::min(period + amount, target));
    if (period > target) channel->period = static_cast<int32_t>(std::max(period - amount, target));
    channel->updateFlags |= UPDATE_FREQUENCY;
}

void applyVibrato(Channel* channel) {
    const int32_t a = waves.vibrato[static_cast<uint8_t>(channel->vibPos)];
    // Clearing the low two bits makes the offset a multiple of 4: at the peak of 255, depth 4
    // gives 1020 >> 5 = 31, then 28.
    const int32_t d = ((a * channel->vibDepth) >> 5) & ~3;
    // Assigns the offset, whereas applyAutoVibrato adds to it, so this has to run first when both
    // apply. The position moves only in advanceVibrato.
    channel->periodOffset = channel->vibPos >= 0 ? -d : d;
    channel->updateFlags |= UPDATE_FREQUENCY;
}

void advanceVibrato(Channel* channel) {
    channel->vibPos = advancePosition(channel->vibPos, channel->vibSpeed);
}

void applyTremolo(Channel* channel) {
    const int32_t a = waves.vibrato[static_cast<uint8_t>(channel->tremPos)];
    int32_t d = (a * channel->tremDepth) >> 6;
    if (channel->tremPos >= 0) {
        if (channel->volume + d > MAX_VOLUME) d = MAX_VOLUME - channel->volume;
        channel->volumeOffset = d;
    } else {
        // Limits the dip to the current volume: at volume 20 a swing of 31 becomes 20. The stored
        // volume itself is not changed.
        if (channel->volume - d < 0) d = channel->volume;
        channel->volumeOffset = -d;
    }
    channel->tremPos = advancePosition(channel->tremPos, channel->tremSpeed);
    channel->updateFlags |= UPDATE_VOLUME;
}

void applyTremor(Channel* channel) {
    // With tremorOn 3 and tremorOff 2, counts 0 to 2 sound and 3 to 4 are silent. The sounding
    // part leaves volumeOffset as it finds it.
    if (channel->tremorCount >= channel->tremorOn) channel->volumeOffset = -channel->volume;
    channel->tremorCount += 1;
    // At or past the cycle: a shorter T on a later row restarts the cycle at once.
    if (channel->tremorCount >= channel->tremorOn + channel->tremorOff) channel->tremorCount = 0;
    channel->updateFlags |= UPDATE_VOLUME;
}

void applyAutoVibrato(Channel* channel, const Instrument& instrument) {
    int32_t a =
        autoVibratoWave(instrument.vibratoType, channel->autoVibratoPos) * instrument.vibratoDepth;
    // The depth grows linearly over vibratoSweep ticks: wave 64 at depth 8 is 512, and 4 ticks
    // into a sweep of 16 it is 128, an offset of 2. A sweep of 0 means full depth at once and
    // skips the division.
    if (instrument.vibratoSweep != 0) a = a * channel->autoVibratoSweep / instrument.vibratoSweep;
    channel->periodOffset += a >> 6;
    channel->autoVibratoSweep =
        std::min<int32_t>(channel->autoVibratoSweep + 1, instrument.vibratoSweep);
    channel->autoVibratoPos += instrument.vibratoRate;
    if (channel->autoVibratoPos > AUTO_VIBRATO_CYCLE - 1)
        channel->autoVibratoPos -= AUTO_VIBRATO_CYCLE;
    channel->updateFlags |= UPDATE_FREQUENCY;
}

void volumeSlide(Channel* channel) {
    const uint8_t p = channel->volumeSlideParam;
    // The upward nibble wins when both are set: 0x35 raises the volume by 3.
    if (highNibble(p) != 0) {
        channel->volume = std::min(channel->volume + highNibble(p), MAX_VOLUME);
    } else {
        channel->volume = std::max(channel->volume - lowNibble(p), 0);
    }
    channel->updateFlags |= UPDATE_VOLUME;
}

void volumeColumnPanningSlide(Channel* channel, uint8_t volumeColumn) {
    const int64_t y = lowNibble(volumeColumn);
    // High nibble 0xD subtracts and any other adds, so 0xD3 moves the panning by -3.
    channel->panning = addSaturated(channel->panning, highNibble(volumeColumn) == 0xD ? -y : y);
    channel->updateFlags |= UPDATE_PANNING;
}
