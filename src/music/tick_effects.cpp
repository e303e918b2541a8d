// The ticks of a row after the first: each effect's and volume column's
// work for those ticks, then the envelopes and modulation, then the voice.
#include "music/tick_effects.h"

#include <algorithm>

#include "music/cells.h"
#include "music/modulation.h"
#include "music/voice_update.h"

namespace {

// Floor for the upward slide. In the Amiga table it caps the pitch at 14317056 / 56 = 255661 Hz; a
// period that slid below 0 would give a negative quotient, which periodFrequency clamps to its
// lowest frequency.
constexpr int32_t MIN_PORTA_UP_PERIOD = 56;
constexpr int32_t ARPEGGIO_STEPS = 3;

// Cycles through base note, x and y by tick modulo 3. With parameter 0x47, tick 1 plays 4
// semitones up, tick 2 plays 7 up, and tick 3 is back on the base note, because processChannelTick
// has already zeroed the offset.
void arpeggio(const Song* song, Channel* channel, const Sample* sample, uint8_t parameter) {
    const int32_t k = song->tick % ARPEGGIO_STEPS;
    if (k != 0) {
        const int32_t semitones = k == 1 ? highNibble(parameter) : lowNibble(parameter);
        if (song->flags & LINEAR_FREQUENCY_FLAG) {
            // The linear table has 768 units per octave, so a semitone is 64, and a positive
            // offset raises the pitch.
            channel->periodOffset = 64 * semitones;
        } else {
            // Amiga periods are not evenly spaced, so the offset is the distance between two table
            // periods, negative for a higher note: 12 semitones above note 48 would be 856 - 1712
            // = -856.
            channel->periodOffset = amigaPeriod(channel->realNote + semitones, sample->finetune) -
                                    amigaPeriod(channel->realNote, sample->finetune);
        }
    }
    // Needed on base-note ticks too, or the voice would keep the step of the previous tick's
    // offset.
    channel->updateFlags |= UPDATE_FREQUENCY;
}

void portamentoUp(Channel* channel) {
    // Drops any offset the volume column left earlier in this tick.
    channel->periodOffset = 0;
    channel->period = addSaturated(channel->period, -PORTA_UNITS * channel->portaUpParam);
    if (channel->period < MIN_PORTA_UP_PERIOD) channel->period = MIN_PORTA_UP_PERIOD;
    channel->updateFlags |= UPDATE_FREQUENCY;
}

void portamentoDown(Channel* channel) {
    channel->periodOffset = 0;
    channel->period = addSaturated(channel->period, PORTA_UNITS * channel->portaDownParam);
    channel->updateFlags |= UPDATE_FREQUENCY;
}

// The slide belongs to the song, so each channel carrying the effect moves the volume once per
// tick. An upward nibble wins over a downward one: 0x21 adds 2. A voice hears the change when
// updateVolume next runs for it.
void globalVolumeSlide(Song* song) {
    const uint8_t p = song->globalVolumeSlide;
    if (highNibble(p) != 0) {
        song->globalVolume = std::min(song->globalVolume + highNibble(p), MAX_GLOBAL_VOLUME);
    } else {
        song->globalVolume = std::max(song->globalVolume - lowNibble(p), 0);
    }
}

void panningSlide(Channel* channel) {
    const uint8_t p = channel->panningSlideParam;
    // Widened to 64 bits so that the sum cannot wrap before it is limited.
    const int64_t panning = channel->panning;
    if (highNibble(p) != 0) {
        channel->panning =
            static_cast<int32_t>(std::min<int64_t>(panning + highNibble(p), MAX_PANNING));
    } else {
        channel->panning = static_cast<int32_t>(std::max<int64_t>(panning - lowNibble(p), 0));
    }
    channel->updateFlags |= UPDATE_PANNING;
}

// The volume change of Rxy by its x.
int32_t retriggerVolume(uint8_t operation, int32_t volume) {
    // Results may leave the volume range, as 3 - 16 = -13 does; retrigger clamps them.
    switch (operation) {
        case 1:
            return volume - 1;
        case 2:
            return volume - 2;
        case 3:
            return volume - 4;
        case 4:
            return volume - 8;
        case 5:
            return volume - 16;
        case 6:
            // Multiplying first keeps the precision: 64 gives 128 / 3 = 42.
            return 2 * volume / 3;
        case 7:
            return volume >> 1;
        case 9:
            return volume + 1;
        case 10:
            return volume + 2;
        case 11:
            return volume + 4;
        case 12:
            return volume + 8;
        case 13:
            return volume + 16;
        case 14:
            return 3 * volume / 2;
        case 15:
            return 2 * volume;
        default:
            return volume;  // 8: no change, but the clamp and the flag
    }
}

// Rxy fires every y ticks after the row's first, which its own note triggers.
void retrigger(const Song* song, Channel* channel) {
    const uint8_t interval = channel->retrigInterval;
    // The zero test also protects the modulo. Interval 3 in a row of 8 ticks fires on ticks 3 and
    // 6.
    if (interval == 0 || song->tick % interval != 0) return;
    if (channel->retrigVolumeOp != 0) {
        channel->volume =
            std::clamp(retriggerVolume(channel->retrigVolumeOp, channel->volume), 0, MAX_VOLUME);
        channel->updateFlags |= UPDATE_VOLUME;
    }
    // triggerSample zeroes startOffset after use, so a repeat starts at the sample's beginning
    // unless a new offset was set since.
    channel->updateFlags |= UPDATE_TRIGGER;
}

// The volume column on ticks other than the first.
void volumeColumnTick(Channel* channel, uint8_t volumeColumn) {
    const uint8_t y = lowNibble(volumeColumn);
    switch (highNibble(volumeColumn)) {
        case 0x6:
            channel->volume = std::max(channel->volume - y, 0);
            channel->updateFlags |= UPDATE_VOLUME;
            break;
        case 0x7:
            channel->volume = std::min(channel->volume + y, MAX_VOLUME);
            channel->updateFlags |= UPDATE_VOLUME;
            break;
        case 0xB:
            // The depth stays in the channel, so a vibrato in the effect column of the same tick
            // finds it there, and then advances the vibrato a second time.
            channel->vibDepth = y;
            applyVibrato(channel);
            advanceVibrato(channel);
            break;
        case 0xD:
        case 0xE:
            volumeColumnPanningSlide(channel, volumeColumn);
            break;
        case 0xF:
            tonePortamento(channel);
            break;
        default:
            break;
    }
}

// The effect on ticks other than the first; those not named do nothing then.
void effectTick(Song* song, Channel* channel, const Cell& cell, const Sample* sample) {
    switch (cell.effect) {
        case EFFECT_ARPEGGIO:
            // A zero parameter would add no offset but still request a frequency update.
            if (cell.parameter != 0) arpeggio(song, channel, sample, cell.parameter);
            break;
        case EFFECT_PORTA_UP:
            portamentoUp(channel);
            break;
        case EFFECT_PORTA_DOWN:
            portamentoDown(channel);
            break;
        case EFFECT_TONE_PORTA:
            channel->periodOffset = 0;
            tonePortamento(channel);
            break;
        case EFFECT_VIBRATO:
            applyVibrato(channel);
            advanceVibrato(channel);
            break;
        case EFFECT_TONE_PORTA_VOLUME_SLIDE:
            channel->periodOffset = 0;
            tonePortamento(channel);
            volumeSlide(channel);
            break;
        case EFFECT_VIBRATO_VOLUME_SLIDE:
            applyVibrato(channel);
            advanceVibrato(channel);
            volumeSlide(channel);
            break;
        case EFFECT_TREMOLO:
            applyTremolo(channel);
            break;
        case EFFECT_VOLUME_SLIDE:
            volumeSlide(channel);
            break;
        case EFFECT_GLOBAL_VOLUME_SLIDE:
            globalVolumeSlide(song);
            break;
        case EFFECT_PANNING_SLIDE:
            panningSlide(channel);
            break;
        case EFFECT_MULTI_RETRIGGER:
            retrigger(song, channel);
            break;
        case EFFECT_TREMOR:
            applyTremor(channel);
            break;
        default:
            break;
    }
}

void processChannelTick(Song* song, Channel* channel, const Cell& cell) {
    const SampleSelection chosen = selectSample(song, channel);
    const Instrument& instrument = *chosen.instrument;
    // updateVoice leaves the flags set, so without this reset a trigger from the row's first tick
    // would restart the sample on every later one.
    channel->volumeOffset = 0;
    channel->periodOffset = 0;
    channel->updateFlags = 0;
    stepVolumeEnvelope(channel, instrument);
    stepPanningEnvelope(channel, instrument);
    applyFadeout(channel, instrument);
    // The volume column comes first, so the effect works on its result: volume 40 with column 0x62
    // and a firing R7y gives (40 - 2) >> 1 = 19.
    volumeColumnTick(channel, cell.volumeColumn);
    effectTick(song, channel, cell, chosen.sample);
    // Follows the effect because several effects zero periodOffset and would wipe out anything
    // added before them.
    applyAutoVibrato(channel, instrument);
    // Last, since it reads the flags and offsets gathered over the whole tick.
    updateVoice(channel, chosen.sample, song);
}

}  // namespace

void processTickEffects(Song* song) {
    if (song == nullptr) return;
    const uint8_t* row = currentRowCells(song);
    const int32_t channelCount = replayChannelCount(song);
    for (int32_t c = 0; c < channelCount; ++c) {
        // Channels run in ascending order, so a global volume slide is already in force for the
        // channels after it in this tick, but not for those before it.
        processChannelTick(song, &channels[c], cellAt(row, c));
    }
}
