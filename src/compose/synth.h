// Deterministic sound synthesis for the intro's instruments: band-limited
// looping tones built from harmonics, and one-shot drums built from noise,
// sines and filters. Every sound comes out as an XM sample tuned so that the
// tracker plays it at the right pitch.
#pragma once

#include <cstdint>
#include <vector>

#include "compose/xm_writer.h"

namespace synth {

constexpr double OUTPUT_RATE_HZ = 44100.0;
// Samples per cycle of a tone at its own rate: tones are built cycle by cycle,
// so every loop holds whole cycles and joins without a seam.
constexpr int CYCLE_SAMPLES = 256;
// Harmonics above this frequency at an instrument's highest note are left out,
// so nothing folds back when the player steps through the sample quickly.
constexpr double BAND_LIMIT_HZ = 16000.0;
// Rendered sounds are scaled to this peak. It is the song's master level:
// every track plays twice in unison (floop.h), and at 0.643 one pass measures
// about -16 LUFS integrated with its true peak under -1 dBTP (ffmpeg's
// ebur128 filter over xm2wav's render).
constexpr double PEAK_LEVEL = 0.643;

// Frequency in Hz of a 0-based note (C-0 = 0, A-4 = 57 = 440 Hz).
double noteFrequency(int note);

// A small xorshift generator: the same noise on every machine and every run.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    double next();  // -1..1
    uint32_t bits();

private:
    uint32_t state_;
};

// Second-order filter in direct form I (coefficients after the usual
// audio-equaliser formulas).
class Biquad {
public:
    static Biquad lowpass(double hz, double q, double rate);
    static Biquad highpass(double hz, double q, double rate);
    static Biquad bandpass(double hz, double q, double rate);
    // Changes the response and keeps the filter's memory, for sweeps.
    void takeCoefficients(const Biquad& other);
    double process(double x);

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

enum class Wave { Sine, Saw, Square, Pulse25, Triangle };

struct Oscillator {
    Wave wave;
    int detune;   // extra cycles per loop against the loop's own cycle count
    double gain;  // relative level
};

// A looping tone: an attack stretch during which the brightness falls, then a
// loop of whole cycles. Detuned oscillators fit a whole number of their own
// cycles into the loop, so their beating repeats seamlessly too.
struct ToneSpec {
    std::vector<Oscillator> oscillators;
    int loopCycles;        // cycles of an undetuned oscillator in the loop
    double attackSeconds;  // length of the bright attack at homeNote's pitch
    int homeNote;          // note at which attackSeconds is measured
    int highestNote;       // highest note played; sets the band limit
    double cutoffStart;    // low-pass corner at the start, in harmonics
    double cutoffEnd;      // low-pass corner from the loop on, in harmonics
};

XmSample renderTone(const ToneSpec& spec);

// One-shot percussion and effects, rendered at OUTPUT_RATE_HZ (the riser at
// half of it) and tuned to play at that rate on note C-4.
XmSample renderKick();
XmSample renderSnare();
XmSample renderClap();
XmSample renderHat(bool open);
XmSample renderCrash();
XmSample renderRiser(double seconds);
// A struck, slowly decaying bell-like tone, tuned to pitch like the tones.
XmSample renderBell();

}  // namespace synth
