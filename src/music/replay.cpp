// The song clock and row processing. The only code that moves the song through
// rows and order positions and that reads a row's cells on its first tick.
#include "music/replay.h"

#include "music/modulation.h"
#include "music/tick_effects.h"
#include "music/voice_update.h"

namespace {

// Column bytes 0x10..0x50 stand for volumes 0..64, so subtracting VOLUME_SET_FIRST gives the
// volume directly.
constexpr uint8_t VOLUME_SET_FIRST = 0x10;
constexpr uint8_t VOLUME_SET_LAST = 0x50;
constexpr int32_t SAMPLE_OFFSET_UNIT = 256;  // 9xx counts in steps of 256 sample values
constexpr int32_t LAST_BREAK_ROW = 63;       // Dxy above this breaks to row 0
constexpr uint8_t EXTRA_FINE_UP = 1;         // X1y
constexpr uint8_t EXTRA_FINE_DOWN = 2;       // X2y
// Linear periods: 64 units per semitone below note 0's period, finetune in half units.
constexpr int32_t LINEAR_NOTE0_PERIOD = 7680;
constexpr int32_t LINEAR_SEMITONE = 64;

// Whether a Bxx already set the next order in this row; Dxy then keeps it.
struct RowJumps {
    // One instance serves all channels of a row, so a Bxx also affects a Dxy in a later channel.
    bool jumped;
};

int32_t atMost(int32_t value, int32_t limit) {
    return value < limit ? value : limit;
}
int32_t atLeast(int32_t value, int32_t limit) {
    return value > limit ? value : limit;
}

// Every byte but 0 and NOTE_KEY_OFF counts, even numbers above NOTE_COUNT, so a true result does
// not make the note a valid sampleMap index.
bool isNote(uint8_t note) {
    return note != 0 && note != NOTE_KEY_OFF;
}

// On such a row the channel keeps its instrument, note index and current period; a note only
// supplies the period to slide to.
bool isPortamentoRow(const Cell& cell) {
    return cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE ||
           cell.volumeColumn >= 0xF0;
}

// The order after the last one: the restart position when it lies in the song.
int32_t orderAfter(const Song* song, int32_t orderPosition) {
    const int32_t next = orderPosition + 1;
    if (next < song->songLength) return next;
    const int32_t restart = song->restartPosition;
    return restart >= 0 && restart < song->songLength ? restart : 0;
}

// Expects updateFlags to hold nothing worth keeping, as the trigger replaces them all. With linear
// periods, note 49 with no relative note or finetune gives realNote 48 and a period of 7680 - 64 *
// 48 = 4608. On a portamento row only notePeriod changes, and period stays where the slide begins.
void startNote(const Song* song, Channel* channel, const Cell& cell, const Sample* sample,
               bool portamentoRow) {
    channel->realNote = static_cast<uint8_t>(cell.note - 1 + sample->relativeNote);
    if (song->flags & LINEAR_FREQUENCY_FLAG) {
        channel->notePeriod =
            LINEAR_NOTE0_PERIOD - LINEAR_SEMITONE * channel->realNote - sample->finetune / 2;
    } else {
        channel->notePeriod = amigaPeriod(channel->realNote, sample->finetune);
    }
    if (!portamentoRow) channel->period = channel->notePeriod;
    channel->updateFlags = UPDATE_TRIGGER;
}

// Lxx: puts the volume envelope at tick t, between the points around it.
void setEnvelopePosition(Channel* channel, const Instrument& instrument, int32_t t) {
    const EnvelopeShape shape = volumeEnvelopeOf(instrument);
    const int32_t n = shape.pointCount;
    if (!(shape.type & ENVELOPE_ON) || n < 1) return;
    const EnvelopePoint* p = shape.points;
    int32_t i = 0;
    // Stops at the segment whose end is at or after t, so a t exactly on a point belongs to the
    // segment that ends there. With a single point the loop never runs and the branch below takes
    // over.
    while (i <= n - 2 && t > p[i + 1].x)
        ++i;
    // Past the last point the envelope counts as finished and holds that point's value.
    if (i > n - 2) {
        channel->volEnvDone = 1;
        channel->volEnvValue = p[n - 1].y;
        return;
    }
    const int32_t dx = int32_t{p[i + 1].x} - p[i].x;
    // Widened to 64 bits because a 16-bit y shifted up by 16 may not fit in 32.
    const int64_t dy = (int64_t{p[i + 1].y} - p[i].y) * 65536;
    channel->volEnvDone = 0;
    channel->volEnvTick = t;
    // Two points on the same tick make dx 0; a flat step avoids the division by zero.
    channel->volEnvStep = dx == 0 ? 0 : static_cast<int32_t>(dy / dx);
    channel->volEnvIndex = i + 1;
    channel->volEnvFixed =
        static_cast<int32_t>(int64_t{p[i].y} * 65536 + int64_t{t - p[i].x} * channel->volEnvStep);
    channel->volEnvValue = channel->volEnvFixed >> 16;
}

// 9xx: the offset waits in the voice for the next trigger; one past the
// sample's loop end stops the voice instead.
void setSampleOffset(Channel* channel, const Sample* sample, uint8_t parameter) {
    // A zero parameter repeats the channel's last offset: 910 stores 16, or 4096 sample values,
    // and a later 900 uses it again.
    if (parameter != 0) channel->offsetParam = parameter;
    const int64_t offset = int64_t{channel->offsetParam} * SAMPLE_OFFSET_UNIT;
    const int64_t loopEnd = int64_t{sample->loopStart} + sample->loopLength;
    // The offset must lie strictly below the loop end, so a sample with no data stops the voice
    // even at offset 0.
    if (offset < loopEnd) {
        if (channel->voice != nullptr) channel->voice->startOffset = static_cast<int32_t>(offset);
        return;
    }
    // Must come after startNote, whose trigger is withdrawn here; the other flags stay.
    channel->updateFlags = (channel->updateFlags & ~UPDATE_TRIGGER) | UPDATE_STOP;
}

// Also overwrites the row of a Dxy in an earlier channel. D then B starts at row 0 of B's order,
// while B then D starts at D's row in B's order. An order outside the song becomes 0.
void positionJump(Song* song, uint8_t parameter, RowJumps& jumps) {
    song->nextRow = 0;
    song->nextOrder = parameter < song->songLength ? parameter : 0;
    jumps.jumped = true;
}

// Dxy reads its parameter as two decimal digits.
void patternBreak(Song* song, uint8_t parameter, const RowJumps& jumps) {
    // 0x25 breaks to row 25, not 37, and 0x64 gives 64, which is over the limit and becomes row 0.
    const int32_t row = 10 * highNibble(parameter) + lowNibble(parameter);
    song->nextRow = row > LAST_BREAK_ROW ? 0 : row;
    if (!jumps.jumped) song->nextOrder = song->orderPosition + 1;
    // Running off the end by a break goes to order 0, not to the restart position that orderAfter
    // uses.
    if (song->nextOrder >= song->songLength) song->nextOrder = 0;
}

// Up and down each remember their own last amount, which a zero low nibble repeats. Going up
// subtracts, because a smaller period is a higher pitch.
void extraFinePortamento(Channel* channel, uint8_t parameter) {
    const uint8_t y = lowNibble(parameter);
    if (highNibble(parameter) == EXTRA_FINE_UP) {
        if (y != 0) channel->extraFineUpParam = y;
        channel->period = addSaturated(channel->period, -int64_t{channel->extraFineUpParam});
    } else if (highNibble(parameter) == EXTRA_FINE_DOWN) {
        if (y != 0) channel->extraFineDownParam = y;
        channel->period = addSaturated(channel->period, channel->extraFineDownParam);
    }
}

// Needs notePeriod from startNote, so it runs after it; on a row without a note the target is the
// last note's period again. Dropping the trigger lets the sounding sample play on instead of
// restarting.
void startTonePortamento(Channel* channel) {
    channel->portaTarget = channel->notePeriod;
    channel->updateFlags &= ~(UPDATE_TRIGGER | UPDATE_FREQUENCY);
}

// The first-tick action of the cell's effect.
void applyRowEffect(Song* song, Channel* channel, const Cell& cell, const SampleSelection& chosen,
                    RowJumps& jumps) {
    const uint8_t xx = cell.parameter;
    const uint8_t x = highNibble(xx);
    const uint8_t y = lowNibble(xx);
    switch (cell.effect) {
        case EFFECT_PORTA_UP:
            // Only the parameter is remembered on this tick; the period does not move yet.
            if (xx != 0) channel->portaUpParam = xx;
            break;
        case EFFECT_PORTA_DOWN:
            if (xx != 0) channel->portaDownParam = xx;
            break;
        case EFFECT_TONE_PORTA:
            if (xx != 0) channel->portaSpeed = xx;
            startTonePortamento(channel);
            break;
        case EFFECT_VIBRATO:
            // Each nibble has its own memory, so 4x0 changes the speed and keeps the depth.
            if (x != 0) channel->vibSpeed = x;
            if (y != 0) channel->vibDepth = y;
            applyVibrato(channel);
            break;
        case EFFECT_TONE_PORTA_VOLUME_SLIDE:
            if (xx != 0) channel->volumeSlideParam = xx;
            startTonePortamento(channel);
            break;
        case EFFECT_VIBRATO_VOLUME_SLIDE:
            if (xx != 0) channel->volumeSlideParam = xx;
            applyVibrato(channel);
            break;
        case EFFECT_TREMOLO:
            if (x != 0) channel->tremSpeed = x;
            if (y != 0) channel->tremDepth = y;
            break;
        case EFFECT_SET_PANNING:
            channel->panning = xx;
            channel->updateFlags |= UPDATE_PANNING;
            break;
        case EFFECT_SAMPLE_OFFSET:
            setSampleOffset(channel, chosen.sample, xx);
            break;
        case EFFECT_VOLUME_SLIDE:
            if (xx != 0) channel->volumeSlideParam = xx;
            break;
        case EFFECT_POSITION_JUMP:
            positionJump(song, xx, jumps);
            break;
        case EFFECT_SET_VOLUME:
            // Runs after the volume column, so Cxx wins when a cell has both.
            channel->volume = atMost(xx, MAX_VOLUME);
            channel->updateFlags |= UPDATE_VOLUME;
            break;
        case EFFECT_PATTERN_BREAK:
            patternBreak(song, xx, jumps);
            break;
        case EFFECT_SPEED_TEMPO:
            if (xx < FIRST_TEMPO_PARAMETER) {
                song->speed = xx;
            } else {
                setTempo(song, xx);
            }
            break;
        case EFFECT_GLOBAL_VOLUME:
            song->globalVolume = atMost(xx, MAX_GLOBAL_VOLUME);
            channel->updateFlags |= UPDATE_VOLUME;
            break;
        case EFFECT_GLOBAL_VOLUME_SLIDE:
            if (xx != 0) song->globalVolumeSlide = xx;
            break;
        case EFFECT_ENVELOPE_POSITION:
            setEnvelopePosition(channel, *chosen.instrument, xx);
            break;
        case EFFECT_PANNING_SLIDE:
            if (xx != 0) {
                channel->panningSlideParam = xx;
                channel->updateFlags |= UPDATE_PANNING;
            }
            break;
        case EFFECT_MULTI_RETRIGGER:
            if (xx != 0) {
                // Both nibbles are stored together, so a zero nibble in a non-zero parameter
                // replaces the old value, unlike vibrato and tremolo.
                channel->retrigVolumeOp = x;
                channel->retrigInterval = y;
            }
            break;
        case EFFECT_TREMOR:
            if (xx != 0) {
                // Both counts are one more than their nibble: 0x21 gives 3 on and 2 off.
                channel->tremorOn = x + 1;
                channel->tremorOff = y + 1;
            }
            applyTremor(channel);
            break;
        case EFFECT_EXTRA_FINE_PORTA:
            extraFinePortamento(channel, xx);
            break;
        default:  // arpeggio, E, K (handled with the key off) and the unused numbers
            break;
    }
}

// Steps 1 to 17 for one channel: the cell's instrument and note, the volume
// column, key off, envelopes, fade-out, the effect and the auto-vibrato.
void processChannelRow(Song* song, Channel* channel, const Cell& cell, RowJumps& jumps) {
    const bool portamentoRow = isPortamentoRow(cell);
    // Left unchanged on a portamento row, so selectSample below works from the instrument and note
    // already playing.
    if (cell.instrument != 0 && !portamentoRow) channel->instrumentIndex = cell.instrument - 1;
    if (isNote(cell.note) && !portamentoRow) channel->noteIndex = cell.note - 1;
    const SampleSelection chosen = selectSample(song, channel);
    const Instrument& instrument = *chosen.instrument;

    // A tremolo that ends keeps its last offset in the volume.
    if (channel->previousEffect == EFFECT_TREMOLO && cell.effect != EFFECT_TREMOLO) {
        channel->volume += channel->volumeOffset;
    }
    // Cleared only after the tremolo offset above has been added, and before startNote and the
    // later steps raise their flags.
    channel->updateFlags = 0;
    channel->previousEffect = cell.effect;
    channel->volumeOffset = 0;

    if (isNote(cell.note)) startNote(song, channel, cell, chosen.sample, portamentoRow);
    channel->periodOffset = 0;
    channel->updateFlags |= UPDATE_FREQUENCY | UPDATE_VOLUME;
    // Placed before the volume column and the key off: the column can then override the sample's
    // default volume, and a key off in the same cell survives the reset of keyOff.
    if (cell.instrument != 0) resetInstrumentState(channel, chosen.sample);
    if (cell.volumeColumn != 0) applyVolumeColumn(channel, cell.volumeColumn);
    if (cell.note == NOTE_KEY_OFF || cell.effect == EFFECT_KEY_OFF) channel->keyOff = 1;

    // The key off is already known here, so a sustained envelope is released on this very tick.
    if (instrument.volumeType & ENVELOPE_ON) {
        stepVolumeEnvelope(channel, instrument);
    } else if (channel->keyOff) {
        channel->volEnvValue = 0;  // a key off without a volume envelope silences the note
    }
    stepPanningEnvelope(channel, instrument);
    applyFadeout(channel, instrument);

    applyRowEffect(song, channel, cell, chosen, jumps);
    // Adds to periodOffset, so it has to follow the vibrato effects, which set that field
    // outright.
    applyAutoVibrato(channel, instrument);
    updateVoice(channel, chosen.sample, song);
}

// The row after the one just played, unless a jump or break chose one.
void chooseNextRow(Song* song) {
    // The position has not moved yet, so orderPosition still names the order just played. After
    // row 63 of a 64-row pattern, the next row is 0 of the following order; within a pattern
    // nextOrder stays -1, which keeps the order.
    if (song->nextRow != -1) return;
    song->nextRow = song->row + 1;
    if (song->nextRow >= rowCountAt(song, song->orderPosition)) {
        song->nextOrder = orderAfter(song, song->orderPosition);
        song->nextRow = 0;
    }
}

}  // namespace

void tickSong(Song* song) {
    if (song == nullptr) return;
    if (song->tick != 0) {
        processTickEffects(song);
    } else {
        // The position moves only when the new row starts, so row and orderPosition name the
        // sounding row through all its ticks. A value of -1 leaves the position alone, as on the
        // first tick after a reset.
        if (song->nextOrder >= 0) song->orderPosition = song->nextOrder;
        if (song->nextRow >= 0) song->row = song->nextRow;
        processRow(song);
        chooseNextRow(song);
    }
    song->tick += 1;
    // At speed 6 the ticks run 0..5. The comparison is not an equality so that speed 0 also wraps,
    // since tick is already 1 here.
    if (song->tick >= song->speed) song->tick = 0;
}

void processRow(Song* song) {
    if (song == nullptr) return;
    // Cleared before the channels run, so chooseNextRow can tell a jump or break made in this row
    // from an old choice.
    song->nextOrder = -1;
    song->nextRow = -1;
    RowJumps jumps = {false};
    const uint8_t* row = currentRowCells(song);
    const int32_t channelCount = replayChannelCount(song);
    for (int32_t c = 0; c < channelCount; ++c) {
        // Channels run in ascending order, so where several cells jump or break, later ones build
        // on or replace earlier ones.
        processChannelRow(song, &channels[c], cellAt(row, c), jumps);
    }
}

void resetInstrumentState(Channel* channel, const Sample* sample) {
    if (channel == nullptr) return;
    if (sample == nullptr) sample = &emptySample;
    channel->volume = sample->volume;
    channel->panning = sample->panning;
    // Full volume and, below, centre panning are the values that stand while no envelope is
    // running.
    channel->volEnvValue = MAX_VOLUME;
    channel->volEnvIndex = 0;
    channel->volEnvTick = 0;
    channel->volEnvStep = 0;
    channel->volEnvDone = 0;
    channel->panEnvValue = MAX_VOLUME / 2;
    channel->panEnvIndex = 0;
    channel->panEnvTick = 0;
    channel->panEnvStep = 0;
    channel->panEnvDone = 0;
    channel->keyOff = 0;
    channel->fadeoutVolume = FULL_FADEOUT_VOLUME;
    channel->autoVibratoSweep = 0;
    channel->autoVibratoPos = 0;
    channel->vibPos = 0;
    channel->tremPos = 0;
    channel->tremorCount = 0;
    // Added to the flags rather than assigned, so a trigger raised by startNote survives.
    channel->updateFlags |= UPDATE_VOLUME | UPDATE_PANNING;
}

void applyVolumeColumn(Channel* channel, uint8_t volumeColumn) {
    if (channel == nullptr) return;
    const uint8_t y = lowNibble(volumeColumn);
    switch (highNibble(volumeColumn)) {
        case 0x1:
        case 0x2:
        case 0x3:
        case 0x4:
        case 0x5:
            if (volumeColumn > VOLUME_SET_LAST) break;  // 0x51..0x5F do nothing
            channel->volume = volumeColumn - VOLUME_SET_FIRST;
            channel->updateFlags |= UPDATE_VOLUME;
            break;
        case 0x6:  // slide down, also on this tick
        case 0x8:  // fine down, this tick only
            // Held at 0: volume 3 with column 0x65 ends at 0, not -2.
            channel->volume = atLeast(channel->volume - y, 0);
            channel->updateFlags |= UPDATE_VOLUME;
            break;
        case 0x7:  // slide up, also on this tick
        case 0x9:  // fine up, this tick only
            channel->volume = atMost(channel->volume + y, MAX_VOLUME);
            channel->updateFlags |= UPDATE_VOLUME;
            break;
        case 0xA:
            // Zero is stored as it is, here and for the depth below, whereas 4xy treats a zero
            // nibble as no change.
            channel->vibSpeed = y;
            break;
        case 0xB:
            channel->vibDepth = y;
            break;
        case 0xC:
            // Spreads the nibble over 0..240, so 0xC8 is 128 and 255 cannot be reached from here.
            channel->panning = 16 * y;
            channel->updateFlags |= UPDATE_PANNING;
            break;
        case 0xD:
        case 0xE:
            volumeColumnPanningSlide(channel, volumeColumn);
            break;
        case 0xF:
            // Scaled to the range of a 3xx parameter: 0xF3 sets the same speed as 330, which is
            // 48.
            if (y != 0) channel->portaSpeed = 16 * y;
            channel->portaTarget = channel->notePeriod;
            // Keeps the sounding sample going, but unlike startTonePortamento leaves
            // UPDATE_FREQUENCY raised.
            channel->updateFlags &= ~UPDATE_TRIGGER;
            break;
        default:  // 0x00..0x0F
            break;
    }
}
