// Builds the instruments: which sound each one plays, its envelopes,
// fade-out and auto-vibrato. Envelope ticks are 20 ms at 125 BPM.
#include "compose/instruments.h"

#include <string>
#include <utility>

#include "compose/synth.h"

namespace floop {
namespace {

using synth::Oscillator;
using synth::ToneSpec;
using synth::Wave;

constexpr int NOTE_A1 = 21;  // 55 Hz
constexpr int NOTE_B3 = 47;
constexpr int NOTE_B4 = 59;
constexpr int NOTE_E5 = 64;
constexpr int NOTE_B5 = 71;
constexpr int NOTE_B6 = 83;

XmInstrument oneSampleInstrument(const std::string& name, XmSample sample) {
    XmInstrument ins;
    ins.name = name;
    sample.name = name;
    ins.samples.push_back(std::move(sample));
    return ins;
}

// A tone played from several samples, each band-limited for its own range of
// notes: the low ones keep their brightness, the high ones do not alias. Notes
// above the last zone, which the score does not play, share the last sample.
XmInstrument zonedInstrument(const std::string& name, ToneSpec spec,
                             const std::vector<int>& zoneTops) {
    XmInstrument ins;
    ins.name = name;
    int firstNote = 0;
    for (size_t zone = 0; zone < zoneTops.size(); ++zone) {
        spec.highestNote = zoneTops[zone];
        XmSample sample = synth::renderTone(spec);
        sample.name = name + " " + std::to_string(zone + 1);
        ins.samples.push_back(std::move(sample));
        const bool last = zone + 1 == zoneTops.size();
        for (int note = firstNote; note < XM_NOTE_COUNT && (last || note <= zoneTops[zone]); ++note)
            ins.sampleMap[note] = static_cast<uint8_t>(zone);
        firstNote = zoneTops[zone] + 1;
    }
    return ins;
}

// An envelope through (tick, value) points, without sustain or loop.
XmEnvelope envelope(std::vector<std::pair<uint16_t, uint16_t>> points) {
    XmEnvelope e;
    e.points = std::move(points);
    e.type = XM_ENVELOPE_ON;
    return e;
}

// Detuned saws and a sub sine; a bright pluck that settles into a round tone.
XmInstrument bass() {
    ToneSpec spec{{{Wave::Saw, 0, 1.0}, {Wave::Saw, 1, 0.6}, {Wave::Sine, 0, 1.2}},
                  128,
                  0.16,
                  NOTE_A1,
                  0,
                  22.0,
                  5.0};
    XmInstrument ins = zonedInstrument("bass", spec, {NOTE_B3});
    ins.volumeEnvelope = envelope({{0, 64}, {3, 58}, {18, 44}, {60, 38}});
    ins.fadeout = 0x0A00;
    return ins;
}

// Three detuned saws over a square: the main voice, with a delayed vibrato.
XmInstrument lead() {
    ToneSpec spec{
        {{Wave::Saw, 0, 1.0}, {Wave::Saw, 1, 0.7}, {Wave::Saw, -1, 0.7}, {Wave::Square, 0, 0.35}},
        128,
        0.22,
        NOTE_E5,
        0,
        36.0,
        11.0};
    XmInstrument ins = zonedInstrument("lead", spec, {NOTE_B4, NOTE_B5, NOTE_B6});
    ins.volumeEnvelope = envelope({{0, 64}, {4, 58}, {30, 48}, {90, 44}});
    ins.fadeout = 0x0500;
    ins.vibratoSweep = 40;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 20;
    return ins;
}

// Five saws spread wide and filtered soft, swelling in and releasing slowly.
XmInstrument pad() {
    ToneSpec spec{{{Wave::Saw, 0, 1.0},
                   {Wave::Saw, 2, 0.8},
                   {Wave::Saw, -2, 0.8},
                   {Wave::Saw, 4, 0.55},
                   {Wave::Saw, -4, 0.55}},
                  256,
                  0.0,
                  NOTE_E5,
                  0,
                  7.0,
                  7.0};
    XmInstrument ins = zonedInstrument("pad", spec, {NOTE_B4, NOTE_B5});
    ins.volumeEnvelope = envelope({{0, 24}, {12, 64}, {60, 54}});
    ins.fadeout = 0x0180;
    return ins;
}

// A hollow pulse with a filter snap; it dies away on its own.
XmInstrument pluck() {
    ToneSpec spec{{{Wave::Pulse25, 0, 1.0}, {Wave::Saw, 1, 0.3}}, 64, 0.10, NOTE_E5, 0, 28.0, 6.0};
    XmInstrument ins = zonedInstrument("pluck", spec, {NOTE_B5, NOTE_B6});
    ins.volumeEnvelope = envelope({{0, 64}, {3, 42}, {10, 20}, {26, 0}});
    return ins;
}

}  // namespace

std::vector<XmInstrument> buildInstruments() {
    std::vector<XmInstrument> set(INSTRUMENT_COUNT);
    set[KICK - 1] = oneSampleInstrument("kick", synth::renderKick());
    set[SNARE - 1] = oneSampleInstrument("snare", synth::renderSnare());
    set[CLAP - 1] = oneSampleInstrument("clap", synth::renderClap());
    set[HAT - 1] = oneSampleInstrument("hat", synth::renderHat(false));
    set[OPEN_HAT - 1] = oneSampleInstrument("open hat", synth::renderHat(true));
    set[CRASH - 1] = oneSampleInstrument("crash", synth::renderCrash());
    set[RISER - 1] = oneSampleInstrument("riser", synth::renderRiser(RISER_SECONDS));
    set[BASS - 1] = bass();
    set[LEAD - 1] = lead();
    set[PAD - 1] = pad();
    set[PLUCK - 1] = pluck();
    set[BELL - 1] = oneSampleInstrument("bell", synth::renderBell());
    return set;
}

}  // namespace floop
