// The steps both halves of the replay share: envelopes, tone portamento,
// vibrato, tremolo, tremor, the instrument's auto-vibrato and the volume
// slide. Everything here changes Channel fields and raises update flags;
// updateVoice applies them at the end of each channel's tick.
//
// Envelopes never read past the instrument's twelve points: point counts above
// twelve count as twelve, and a loop whose start or end names no point is
// ignored. Auto-vibrato waveforms above 3 play as the sine.
#pragma once

#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

// The six Channel fields of one envelope.
struct EnvelopeCursor {
    int32_t& tick;   // tick counter
    int32_t& index;  // next point
    int32_t& fixed;  // value, 16.16
    int32_t& value;  // integer part
    int32_t& step;   // 16.16 per tick of the current segment
    uint8_t& done;   // 1 once the last point is reached
};

// One envelope as an instrument describes it.
struct EnvelopeShape {
    const EnvelopePoint* points;  // MAX_ENVELOPE_POINTS of them
    int32_t pointCount;
    uint8_t type;  // ENVELOPE_* bits
    uint8_t sustain;
    uint8_t loopStart;
    uint8_t loopEnd;
};

EnvelopeShape volumeEnvelopeOf(const Instrument& instrument);
EnvelopeShape panningEnvelopeOf(const Instrument& instrument);
EnvelopeCursor volumeCursorOf(Channel& channel);
EnvelopeCursor panningCursorOf(Channel& channel);

// Advances one envelope by one tick and raises flag (UPDATE_VOLUME or
// UPDATE_PANNING). Holds at a sustain point until the channel's key off, jumps
// back at the loop end, and stops for good at the last point.
void stepEnvelope(Channel* channel, const EnvelopeShape& shape, EnvelopeCursor cursor,
                  uint8_t flag);
// Steps the instrument's volume or panning envelope if it is on and not done.
void stepVolumeEnvelope(Channel* channel, const Instrument& instrument);
void stepPanningEnvelope(Channel* channel, const Instrument& instrument);

// After a key off: lowers fadeoutVolume by the instrument's fade-out, not below 0.
void applyFadeout(Channel* channel, const Instrument& instrument);
// Moves period toward portaTarget by 4 x portaSpeed without passing it.
void tonePortamento(Channel* channel);
// Sets periodOffset from the vibrato sine at vibPos (the position stays).
void applyVibrato(Channel* channel);
// Moves vibPos on by vibSpeed within -32..31.
void advanceVibrato(Channel* channel);
// Sets volumeOffset from the tremolo sine, within 0..64 of volume, and moves tremPos on.
void applyTremolo(Channel* channel);
// Silences the tick while the tremor counter is past its on-time, and counts on.
void applyTremor(Channel* channel);
// Adds the instrument's auto-vibrato to periodOffset, faded in over its sweep.
void applyAutoVibrato(Channel* channel, const Instrument& instrument);
// Up by the high nibble of volumeSlideParam if it is set, else down by the low one.
void volumeSlide(Channel* channel);
// The volume column's panning slide, on every tick of the row: Dy left, Ey
// right by y, saturating but not held within 0..255.
void volumeColumnPanningSlide(Channel* channel, uint8_t volumeColumn);
