// Renders the instrument sounds. Tones are sums of harmonics read from one
// sine table whose length is the loop length, so every partial of every
// oscillator completes whole cycles within the loop. Drums are short one-shots
// that end at silence, so no sample end can click.
#include "compose/synth.h"

#include <algorithm>
#include <cmath>

namespace synth {
namespace {

// Each render function fills a vector of doubles, which quantize scales to a common peak and tune
// labels with its pitch. renderTone adds up harmonics through addOscillator and marks a forward
// loop; the other sounds shape sines, noise and filters sample by sample and finish in oneShot,
// which also fades the end. Random values come from a Noise with a fixed seed in each renderer, so
// the order of draws is part of the sound. A Biquad carries memory from sample to sample and
// serves one signal.
constexpr double PI = 3.14159265358979323846;
// The tracker's pitch reference: an untuned sample plays note C-4 at this rate.
constexpr double C4_RATE_HZ = 8363.0;
constexpr int C4_NOTE = 48;
constexpr int A4_NOTE = 57;
constexpr double A4_HZ = 440.0;
// One-shots fade to silence over their last 20 ms.
constexpr double END_FADE_SECONDS = 0.02;

double seconds(int sampleIndex, double rate) {
    return sampleIndex / rate;
}

// Sets relative note and finetune so the sample plays at rateAtC4 on note C-4.
void tune(XmSample& sample, double rateAtC4) {
    // The nearest whole semitone goes into the relative note and the remainder, at most half a
    // semitone, into finetune in 1/128 steps. For 44100 Hz the distance is 28.78 semitones, giving
    // relative note 29 and finetune -28.
    const double semitones = 12.0 * std::log2(rateAtC4 / C4_RATE_HZ);
    int relative = static_cast<int>(std::lround(semitones));
    int finetune = static_cast<int>(std::lround((semitones - relative) * 128.0));
    finetune = std::clamp(finetune, -128, 127);
    sample.relativeNote = static_cast<int8_t>(relative);
    sample.finetune = static_cast<int8_t>(finetune);
}

// Scales a rendered wave to PEAK_LEVEL and stores it as a 16-bit sample.
XmSample quantize(const std::vector<double>& wave) {
    // The tiny starting peak keeps a silent or empty wave from dividing by zero. A wave peaking at
    // 2.0 is scaled so that its loudest value becomes 21069, which is 0.643 of full scale.
    double peak = 1e-9;
    for (double v : wave)
        peak = std::max(peak, std::abs(v));
    const double scale = PEAK_LEVEL * 32767.0 / peak;
    XmSample sample;
    sample.sixteenBit = true;
    sample.values.resize(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        sample.values[i] = static_cast<int16_t>(std::lround(wave[i] * scale));
    return sample;
}

XmSample oneShot(std::vector<double> wave, double rate) {
    // A wave shorter than the fade is faded over its whole length. At 44100 Hz the fade covers 882
    // samples.
    const size_t fade = std::min(static_cast<size_t>(END_FADE_SECONDS * rate), wave.size());
    for (size_t i = 0; i < fade; ++i) {
        const double x = static_cast<double>(i) / fade;
        // i counts back from the end: the last sample is multiplied by 0 and the gain climbs along
        // a half cosine towards 1. This comes before quantize so that the peak is measured on the
        // faded wave.
        wave[wave.size() - 1 - i] *= 0.5 - 0.5 * std::cos(PI * x);
    }
    XmSample sample = quantize(wave);
    tune(sample, rate);
    return sample;
}

double harmonicAmplitude(Wave wave, int h) {
    // Signed level of harmonic h, counted from 1. Saw gives 1, -1/2, 1/3; Square keeps the odd
    // ones at 1, 1/3, 1/5; Triangle gives 1, 0, -1/9, 0, 1/25; in Pulse25 every fourth harmonic
    // drops out.
    const bool odd = h % 2 == 1;
    switch (wave) {
        case Wave::Sine:
            return h == 1 ? 1.0 : 0.0;
        case Wave::Saw:
            return (odd ? 1.0 : -1.0) / h;
        case Wave::Square:
            return odd ? 1.0 / h : 0.0;
        case Wave::Pulse25:
            return std::sin(PI * h * 0.25) / h;
        case Wave::Triangle:
            return odd ? ((h / 2) % 2 == 0 ? 1.0 : -1.0) / (static_cast<double>(h) * h) : 0.0;
    }
    return 0.0;
}

// A two-pole low-pass response with its corner at `cutoff` harmonics.
double lowpassGain(int h, double cutoff) {
    // The gain is about 0.71 at the corner and 0.24 at twice the corner. It is applied to each
    // harmonic's level directly, so there is no filter memory that could differ between the loop's
    // two ends.
    const double r = h / cutoff;
    return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

// Corner frequency in harmonics at cycle c: falls from start to end during the
// attack and arrives exactly at end where the loop begins.
double cutoffAt(const ToneSpec& spec, int attackCycles, double c) {
    // This also covers a tone without an attack, where the division by tau below would fail.
    if (c >= attackCycles) return spec.cutoffEnd;
    const double tau = attackCycles / 4.0;
    // Four time constants fit into the attack, so the bare exponential would still be at 0.018
    // when the loop begins. Subtracting that rest and rescaling makes k run from exactly 1 to
    // exactly 0. Halfway through, k is 0.12, so a fall from 40 to 8 harmonics has already reached
    // 11.8.
    const double last = std::exp(-attackCycles / tau);
    const double k = (std::exp(-c / tau) - last) / (1.0 - last);
    return spec.cutoffEnd + (spec.cutoffStart - spec.cutoffEnd) * k;
}

void addOscillator(std::vector<double>& wave, const ToneSpec& spec, const Oscillator& osc,
                   const std::vector<double>& sineTable, int attackCycles, uint32_t phase) {
    const int64_t tableSize = static_cast<int64_t>(sineTable.size());
    // The table is as long as the loop, so a step of h * cyclesPerLoop entries per sample makes
    // that many whole turns in one loop. With 8 loop cycles and a detune of 1, the table has 2048
    // entries and the first harmonic steps by 9, completing 9 turns in 2048 samples. loopCycles +
    // detune must stay above zero, since the sum divides the Nyquist limit and a negative step
    // would leave the table.
    const int64_t cyclesPerLoop = spec.loopCycles + osc.detune;
    const double bandLimit = BAND_LIMIT_HZ / noteFrequency(spec.highestNote);
    // Partials of a detuned oscillator lie a little higher: keep them under
    // the sample's own Nyquist limit as well.
    const double nyquist = CYCLE_SAMPLES / 2.0 * spec.loopCycles / cyclesPerLoop;
    // The lower limit wins. A highest note of A-4 allows 16000 / 440, so 36 harmonics, while the
    // Nyquist limit for 8 loop cycles and a detune of 1 would allow 112.
    const int maxHarmonic = static_cast<int>(std::min(bandLimit, nyquist - 1.0));
    const int cycles = static_cast<int>(wave.size() / CYCLE_SAMPLES);
    for (int h = 1; h <= maxHarmonic; ++h) {
        const double shape = harmonicAmplitude(osc.wave, h) * osc.gain;
        if (shape == 0.0) continue;
        const int64_t stride = h * cyclesPerLoop % tableSize;
        // Harmonic h starts at h times the phase, which shifts the oscillator's waveform in time
        // and leaves its shape intact.
        int64_t index = (static_cast<int64_t>(h) * phase) % tableSize;
        for (int c = 0; c < cycles; ++c) {
            // The filter gain is worked out at both ends of the cycle and interpolated between
            // them, so the brightness moves without steps. From the loop start on, both ends are
            // equal and the level stays constant.
            const double a0 = shape * lowpassGain(h, cutoffAt(spec, attackCycles, c));
            const double a1 = shape * lowpassGain(h, cutoffAt(spec, attackCycles, c + 1));
            for (int i = 0; i < CYCLE_SAMPLES; ++i) {
                const double a = a0 + (a1 - a0) * i / CYCLE_SAMPLES;
                wave[static_cast<size_t>(c) * CYCLE_SAMPLES + i] += a * sineTable[index];
                index += stride;
                // One subtraction is enough because index and stride are both below tableSize.
                // Integer steps also keep rounding errors from building up over a long wave.
                if (index >= tableSize) index -= tableSize;
            }
        }
    }
}

// Sum of sines at the given frequencies with random starting phases.
double metallic(const double* hz, int count, double t, const double* phase) {
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        // Phases are in cycles, not radians. A partial adds 1 during the first half of its cycle
        // and -1 during the second, and the division by count keeps the result within -1..1.
        const double cycles = hz[i] * t + phase[i];
        sum += (cycles - std::floor(cycles)) < 0.5 ? 1.0 : -1.0;  // square partials
    }
    return sum / count;
}

}  // namespace

double noteFrequency(int note) {
    // Twelve notes double the frequency: C-4 (48) lies nine below A-4 and comes to about 261.63
    // Hz.
    return A4_HZ * std::pow(2.0, (note - A4_NOTE) / 12.0);
}

uint32_t Noise::bits() {
    // A zero state would stay zero forever, which is why the constructor replaces a zero seed.
    // From any other state these shifts never reach zero.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

double Noise::next() {
    // Dividing by 2^31 maps the 32-bit range onto -1 up to just below 1.
    return bits() / 2147483648.0 - 1.0;
}

Biquad Biquad::lowpass(double hz, double q, double rate) {
    // In all three designs the coefficients are divided by a0 here, so process needs no division.
    // This one passes a constant input at gain 1 and has a zero at half the sample rate.
    const double w = 2 * PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad f;
    f.b0_ = (1 - c) / 2 / a0;
    f.b1_ = (1 - c) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * c / a0;
    f.a2_ = (1 - alpha) / a0;
    return f;
}

Biquad Biquad::highpass(double hz, double q, double rate) {
    const double w = 2 * PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad f;
    // The three b coefficients add up to zero, so a constant input dies away, while half the
    // sample rate passes at gain 1.
    f.b0_ = (1 + c) / 2 / a0;
    f.b1_ = -(1 + c) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * c / a0;
    f.a2_ = (1 - alpha) / a0;
    return f;
}

Biquad Biquad::bandpass(double hz, double q, double rate) {
    const double w = 2 * PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad f;
    // The gain is 1 at hz and falls to zero at both 0 Hz and half the sample rate; a higher q
    // narrows the band.
    f.b0_ = alpha / a0;
    f.b1_ = 0;
    f.b2_ = -alpha / a0;
    f.a1_ = -2 * c / a0;
    f.a2_ = (1 - alpha) / a0;
    return f;
}

void Biquad::takeCoefficients(const Biquad& other) {
    // The past inputs and outputs are left alone: clearing them in the middle of a sweep would put
    // a jump into the signal.
    b0_ = other.b0_;
    b1_ = other.b1_;
    b2_ = other.b2_;
    a1_ = other.a1_;
    a2_ = other.a2_;
}

double Biquad::process(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The older values must be shifted before the newer ones are overwritten. Each call moves the
    // filter on by one sample.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

XmSample renderTone(const ToneSpec& spec) {
    const int loopSamples = spec.loopCycles * CYCLE_SAMPLES;
    std::vector<double> sineTable(loopSamples);
    for (int i = 0; i < loopSamples; ++i)
        sineTable[i] = std::sin(2 * PI * i / loopSamples);

    // The attack is rounded to whole cycles so that the loop starts on a cycle boundary. An attack
    // of 0.1 s at A-4 gives 44 cycles, so the loop begins at sample 11264.
    const int attackCycles =
        static_cast<int>(std::lround(spec.attackSeconds * noteFrequency(spec.homeNote)));
    std::vector<double> wave(static_cast<size_t>(attackCycles + spec.loopCycles) * CYCLE_SAMPLES);
    // The seed depends on the number of oscillators, so tones with equally many get the same
    // random draws. The spread phases keep the oscillators from all starting in step.
    Noise phases(0x5EED0001u + static_cast<uint32_t>(spec.oscillators.size()));
    for (const Oscillator& osc : spec.oscillators)
        addOscillator(wave, spec, osc, sineTable, attackCycles, phases.bits() % loopSamples);

    XmSample sample = quantize(wave);
    sample.loop = XM_LOOP_FORWARD;
    sample.loopStart = static_cast<uint32_t>(attackCycles * CYCLE_SAMPLES);
    sample.loopLength = static_cast<uint32_t>(loopSamples);
    // A cycle is always 256 samples, so C-4 needs 256 times its frequency, about 66976 Hz.
    // homeNote affects the attack length and not the tuning.
    tune(sample, CYCLE_SAMPLES * noteFrequency(C4_NOTE));
    return sample;
}

// A sine whose pitch drops fast from a click to a low thump, slightly driven.
XmSample renderKick() {
    const int length = static_cast<int>(0.40 * OUTPUT_RATE_HZ);
    std::vector<double> wave(length);
    Noise noise(0x4B1C4u);
    Biquad clickFilter = Biquad::bandpass(3000, 0.8, OUTPUT_RATE_HZ);
    double phase = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = seconds(i, OUTPUT_RATE_HZ);
        const double hz = 46.0 + 130.0 * std::exp(-t / 0.032) + 500.0 * std::exp(-t / 0.0025);
        // The phase is accumulated because the frequency changes with every sample. It starts at
        // 676 Hz, is near 116 Hz after 20 ms and settles towards 46 Hz.
        phase += 2 * PI * hz / OUTPUT_RATE_HZ;
        const double body = std::sin(phase) * std::exp(-t / 0.17);
        const double click = clickFilter.process(noise.next()) * std::exp(-t / 0.003) * 0.6;
        wave[i] = std::tanh(1.8 * (body + click));
    }
    return oneShot(std::move(wave), OUTPUT_RATE_HZ);
}

// A short tuned body under a bright noise burst.
XmSample renderSnare() {
    const int length = static_cast<int>(0.34 * OUTPUT_RATE_HZ);
    std::vector<double> wave(length);
    Noise noise(0x5A4E0u);
    Biquad high = Biquad::highpass(1400, 0.7, OUTPUT_RATE_HZ);
    Biquad low = Biquad::lowpass(9000, 0.7, OUTPUT_RATE_HZ);
    double phase = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = seconds(i, OUTPUT_RATE_HZ);
        phase += 2 * PI * (178.0 + 60.0 * std::exp(-t / 0.01)) / OUTPUT_RATE_HZ;
        // The overtone reads 1.6 * phase, so phase must not be wrapped at a full turn: the second
        // sine would jump there.
        const double body = (std::sin(phase) + 0.4 * std::sin(1.6 * phase)) * std::exp(-t / 0.045);
        const double hiss = low.process(high.process(noise.next())) * std::exp(-t / 0.10);
        wave[i] = std::tanh(1.4 * (0.7 * body + 1.1 * hiss));
    }
    return oneShot(std::move(wave), OUTPUT_RATE_HZ);
}

// Four quick noise bursts and a short room tail: hands clapping together.
XmSample renderClap() {
    const int length = static_cast<int>(0.36 * OUTPUT_RATE_HZ);
    std::vector<double> wave(length);
    Noise noise(0xC1A90u);
    Biquad band = Biquad::bandpass(1300, 1.1, OUTPUT_RATE_HZ);
    Biquad high = Biquad::highpass(600, 0.7, OUTPUT_RATE_HZ);
    constexpr double BURST_SECONDS[] = {0.0, 0.010, 0.021, 0.030};
    for (int i = 0; i < length; ++i) {
        const double t = seconds(i, OUTPUT_RATE_HZ);
        double env = 0.0;
        for (double start : BURST_SECONDS)
            if (t >= start) env = std::max(env, std::exp(-(t - start) / 0.006));
        if (t >= BURST_SECONDS[3]) env = std::max(env, 0.55 * std::exp(-(t - 0.030) / 0.09));
        wave[i] = high.process(band.process(noise.next())) * env;
    }
    return oneShot(std::move(wave), OUTPUT_RATE_HZ);
}

// Six detuned square partials and noise, kept to the top octaves.
XmSample renderHat(bool open) {
    const double decay = open ? 0.16 : 0.022;
    const int length = static_cast<int>((open ? 0.55 : 0.10) * OUTPUT_RATE_HZ);
    constexpr double PARTIALS_HZ[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    constexpr int PARTIALS = 6;
    Noise noise(open ? 0x0BE9u : 0xC105Eu);
    double phase[PARTIALS];
    // The phases use up the first six draws and the hiss continues from the same generator, so
    // changing the number of partials changes the noise as well.
    for (double& p : phase)
        p = (noise.bits() % 1000) / 1000.0;
    double hz[PARTIALS];
    for (int k = 0; k < PARTIALS; ++k)
        hz[k] = PARTIALS_HZ[k] * 1.7;
    // The partials' base frequencies run from about 349 to 1360 Hz, well below these filters. What
    // remains of them is mainly the upper harmonics of the square waves.
    Biquad band = Biquad::bandpass(9500, 0.9, OUTPUT_RATE_HZ);
    Biquad high = Biquad::highpass(7000, 0.7, OUTPUT_RATE_HZ);
    std::vector<double> wave(length);
    for (int i = 0; i < length; ++i) {
        const double t = seconds(i, OUTPUT_RATE_HZ);
        const double source = 0.6 * metallic(hz, PARTIALS, t, phase) + 0.5 * noise.next();
        wave[i] = high.process(band.process(source)) * std::exp(-t / decay);
    }
    return oneShot(std::move(wave), OUTPUT_RATE_HZ);
}

// A long bright wash of noise and metal.
XmSample renderCrash() {
    const int length = static_cast<int>(2.2 * OUTPUT_RATE_HZ);
    constexpr double PARTIALS_HZ[] = {312.0, 457.0, 601.0, 783.0, 1021.0, 1389.0};
    constexpr int PARTIALS = 6;
    Noise noise(0xC4A54u);
    double phase[PARTIALS];
    for (double& p : phase)
        p = (noise.bits() % 1000) / 1000.0;
    Biquad high = Biquad::highpass(4200, 0.6, OUTPUT_RATE_HZ);
    Biquad low = Biquad::lowpass(14000, 0.7, OUTPUT_RATE_HZ);
    std::vector<double> wave(length);
    for (int i = 0; i < length; ++i) {
        const double t = seconds(i, OUTPUT_RATE_HZ);
        const double source = 0.5 * metallic(PARTIALS_HZ, PARTIALS, t, phase) + noise.next();
        // Two decays whose levels add up to 1 at the start: a short strike and a long wash. After
        // 0.2 s the strike is down to 0.006 while the wash is still at 0.45.
        const double env = 0.35 * std::exp(-t / 0.05) + 0.65 * std::exp(-t / 0.55);
        wave[i] = low.process(high.process(source)) * env;
    }
    return oneShot(std::move(wave), OUTPUT_RATE_HZ);
}

// Noise through a band-pass that sweeps up while it swells: the build-up.
XmSample renderRiser(double durationSeconds) {
    // Half the rate halves the data and still leaves room for the sweep, which ends near 8000 Hz,
    // below the limit of 11025 Hz.
    const double rate = OUTPUT_RATE_HZ / 2;
    const int length = static_cast<int>(durationSeconds * rate);
    Noise noise(0x215E4u);
    std::vector<double> wave(length);
    Biquad band = Biquad::bandpass(400, 2.0, rate);
    constexpr int FILTER_UPDATE_SAMPLES = 64;
    for (int i = 0; i < length; ++i) {
        const double x = static_cast<double>(i) / length;
        if (i % FILTER_UPDATE_SAMPLES == 0) {
            // The centre rises by equal ratios: 400 Hz at the start, about 1789 Hz halfway and
            // close to 8000 Hz at the end. Coefficients are renewed every 64 samples to save the
            // costly maths, and the filter keeps its memory across each change.
            band.takeCoefficients(Biquad::bandpass(400.0 * std::pow(20.0, x), 2.0, rate));
        }
        wave[i] = band.process(noise.next()) * (0.15 + 0.85 * x * x);
    }
    return oneShot(std::move(wave), rate);
}

// Partials at slightly stretched ratios, the high ones dying first.
XmSample renderBell() {
    constexpr int HOME_NOTE = 57;  // rendered as A-4
    struct Partial {
        double ratio, level, decaySeconds;
    };
    constexpr Partial PARTIALS[] = {{1.0, 1.0, 1.1},
                                    {2.0, 0.45, 0.55},
                                    {3.0, 0.22, 0.30},
                                    {4.07, 0.18, 0.16},
                                    {5.43, 0.08, 0.08}};
    const double f0 = noteFrequency(HOME_NOTE);
    const int length = static_cast<int>(2.6 * OUTPUT_RATE_HZ);
    std::vector<double> wave(length);
    for (int i = 0; i < length; ++i) {
        const double t = seconds(i, OUTPUT_RATE_HZ);
        // A 2 ms ramp from zero softens the strike.
        const double attack = std::min(1.0, t / 0.002);
        double sum = 0.0;
        for (const Partial& p : PARTIALS)
            sum += p.level * std::exp(-t / p.decaySeconds) * std::sin(2 * PI * f0 * p.ratio * t);
        wave[i] = sum * attack;
    }
    // The wave is rendered at A-4, so C-4 must play it more slowly, at about 26222 Hz; A-4 then
    // runs at the full output rate.
    return oneShot(std::move(wave), OUTPUT_RATE_HZ * noteFrequency(C4_NOTE) / f0);
}

}  // namespace synth
