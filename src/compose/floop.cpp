// The composition. A minor at 125 BPM, four rows to the beat, one chord per
// bar. The song follows the intro's timeline:
//   title (0-33 s):        pad swell, the hook on a bell, arpeggio and a soft
//                          beat creeping in, a snare roll into
//   invitation (33-133 s): the groove, the verse lead, the chorus, a
//                          breakdown and build, verse and chorus again, outro
//   closing (133-167 s):   pad and bell, thinning out into the Am chord the
//                          title starts with, so the loop is seamless.
// Patterns are written as text: one word per row for melodies, one character
// per row for drums, bass and arpeggios, chord names one per bar.
#include "compose/floop.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "compose/instruments.h"
#include "compose/notation.h"
#include "compose/score.h"

namespace floop {
namespace {

enum Channel {
    KICK_CH,
    SNARE_CH,
    HAT_CH,
    BASS_CH,
    LEAD_CH,
    ECHO_CH,
    ARP_CH,
    ARP_ECHO_CH,
    PAD_CH,  // two sets of three channels, one channel per chord tone
    FX_CH = PAD_CH + 6,
};
static_assert(FX_CH + 1 == CHANNELS);

// Lead and arpeggio sit a little left, their echoes right, the pad spread wide.
const std::vector<int> CHANNEL_PANNING = {128, 128, 164, 128, 108, 180, 84, 176,
                                          60,  128, 196, 60,  128, 196, 136};

constexpr int DRUM_NOTE = 48;  // C-4 plays the one-shots at their own rate
constexpr int ECHO_DELAY_ROWS = 3;
constexpr Voicing PAD_START = {57, 60, 64};  // A-4 C-5 E-5
constexpr int PAD_LOW = 50, PAD_HIGH = 67;
constexpr int ARP_LOW = 57, ARP_HIGH = 72;
constexpr int BASS_LOW = 17;  // F-1: roots fall in F-1..E-2

using Bars = std::vector<std::string_view>;

// ---- the material ------------------------------------------------------------

constexpr std::string_view VERSE = "Am F C G";
constexpr std::string_view CHORUS = "F G Em Am";
constexpr std::string_view ENDING = "F G Am Am";

const Bars VERSE_LEAD = {
    "E-5 .   .   A-5 .   .   G-5 .   E-5 .   .   .   D-5 .   E-5 .  ",
    "C-5 .   .   .   .   .   A-4 .   .   .   C-5 .   D-5 .   .   .  ",
    "E-5 .   .   G-5 .   .   E-5 .   C-5 .   .   .   D-5 .   E-5 .  ",
    "D-5 .   .   .   .   .   B-4 .   .   .   .   .   G-4 .   .   .  ",
    "E-5 .   .   A-5 .   .   G-5 .   E-5 .   .   .   D-5 .   E-5 .  ",
    "F-5 .   .   E-5 .   .   C-5 .   A-4 .   .   .   C-5 .   .   .  ",
    "G-5 .   .   E-5 .   .   C-5 .   D-5 .   .   .   E-5 .   .   .  ",
    "D-5 .   .   .   .   .   .   .   B-4 .   .   .   D-5 .   ^   .  ",
};

const Bars CHORUS_LEAD = {
    "A-5 .   .   .   .   .   .   .   G-5 .   .   .   F-5 .   .   .  ",
    "G-5 .   .   .   .   .   D-5 .   .   .   G-5 .   A-5 .   B-5 .  ",
    "B-5 .   .   .   .   .   .   .   A-5 .   .   .   G-5 .   .   .  ",
    "E-5 .   .   .   .   .   .   .   .   .   .   .   E-5 .   G-5 .  ",
    "A-5 .   .   .   .   .   .   .   G-5 .   .   .   F-5 .   .   .  ",
    "G-5 .   .   .   .   .   D-5 .   .   .   G-5 .   A-5 .   B-5 .  ",
    "C-6 .   .   .   .   .   B-5 .   .   .   G-5 .   .   .   E-5 .  ",
    "A-5 .   .   .   .   .   .   .   .   .   .   .   ^   .   .   .  ",
};

// The hook, thinned out, for the bell in the quiet parts.
const Bars HOOK_BELL = {
    "E-5 .   .   A-5 .   .   G-5 .   E-5 .   .   .   .   .   .   .  ",
    "C-5 .   .   .   .   .   .   .   .   .   .   .   .   .   .   .  ",
    "E-5 .   .   G-5 .   .   E-5 .   C-5 .   .   .   .   .   .   .  ",
    "D-5 .   .   .   .   .   .   .   B-4 .   .   .   .   .   .   .  ",
    "E-5 .   .   A-5 .   .   G-5 .   E-5 .   .   .   D-5 .   E-5 .  ",
    "F-5 .   .   E-5 .   .   C-5 .   A-4 .   .   .   .   .   .   .  ",
    "G-5 .   .   E-5 .   .   C-5 .   D-5 .   .   .   .   .   .   .  ",
    "D-5 .   .   .   .   .   .   .   B-4 .   .   .   .   .   .   .  ",
};

const Bars ENDING_BELL = {
    "A-5 .   .   .   .   .   .   .   G-5 .   .   .   F-5 .   .   .  ",
    "G-5 .   .   .   .   .   D-5 .   .   .   .   .   B-4 .   .   .  ",
    "C-5 .   .   .   .   .   E-5 .   .   .   .   .   .   .   .   .  ",
    "A-4 .   .   .   .   .   .   .   .   .   .   .   .   .   .   .  ",
};

// Drums, one character a row: kick x, snare s, clap c, closed hat c, open hat o.
constexpr std::string_view FOUR_ON_THE_FLOOR = "x... x... x... x...";
constexpr std::string_view BACKBEAT = ".... s... .... s...";
constexpr std::string_view CLAPS = ".... c... .... c...";
constexpr std::string_view HATS = "c.oc c.oc c.oc c.oc";
constexpr std::string_view BUSY_HATS = "ccoc ccoc ccoc ccoc";
constexpr std::string_view SOFT_HATS = "..c. ..c. ..c. ..c.";
constexpr std::string_view NONE = "";

// Bass, one character a row: r root, o octave up, f fifth, ^ key off.
constexpr std::string_view BASS_OFFBEAT = "..r^ ..r^ ..r^ ..o^";
constexpr std::string_view BASS_ROLLING = "^rro ^rrr ^rro ^rrr";
constexpr std::string_view BASS_LONG = "r... .... .... .^..";

// Arpeggios: digits pick chord tones, 0-2 the triad, 3-5 the triad an octave up.
constexpr std::string_view ARP_UP = "0123 0123 0123 0123";
constexpr std::string_view ARP_WAVE = "0123 4321 0123 4321";

// ---- the band: layers written into the score ------------------------------

struct Band {
    Score score{SONG_ROWS, CHANNEL_PANNING};
    Voicing pad = PAD_START;  // the chord the pad channels hold
    bool padSounding = false;
    int padSet = 0;  // the set of pad channels holding it, 0 or 1
    Voicing arp = PAD_START;
};

std::vector<Chord> progression(std::string_view names) {
    std::vector<Chord> chords;
    for (std::string_view name : splitWords(names))
        chords.push_back(parseChord(name));
    return chords;
}

// A step pattern without its spaces; it must fill whole bars.
std::string steps(std::string_view pattern) {
    std::string s;
    for (char c : pattern)
        if (c != ' ') s += c;
    if (s.size() % ROWS_PER_BAR != 0) scoreError("step pattern is not whole bars: " + s);
    return s;
}

int scaled(int volume, int percent) {
    return volume * percent / 100;
}

// Sidechain-style pumping: in the groove the pad ducks under every kick and
// swells back within the beat. Set-volume steps only, which every player
// applies alike (volume-column slides differ on a row's first tick).
constexpr int PUMP_PERCENT[ROWS_PER_BEAT] = {45, 70, 90, 100};
enum class Pump { Off, On };

int padChannel(int set, int tone) {
    return PAD_CH + 3 * set + tone;
}

// Moves the pad to the other set of channels: the new chord swells there
// while the old one is released and fades on its own channels. A channel is
// never struck while it still sounds, so chord changes do not click.
void padStrike(Band& band, int row, const Voicing& v, int volume) {
    if (band.padSounding) {
        for (int i = 0; i < 3; ++i)
            band.score.keyOff(row, padChannel(band.padSet, i));
        band.padSet = 1 - band.padSet;
    }
    for (int i = 0; i < 3; ++i)
        band.score.note(row, padChannel(band.padSet, i), v[i], PAD, volume);
    band.pad = v;
    band.padSounding = true;
}

void padVolume(Band& band, int row, int volume) {
    for (int i = 0; i < 3; ++i)
        band.score.setVolume(row, padChannel(band.padSet, i), volume);
}

// One chord per bar on the pad channels; a chord that stays is held, not
// struck again. The volume moves from `from` to `to` over the bars.
void pads(Band& band, int row, std::string_view chords, int from, int to, Pump pump = Pump::Off) {
    const std::vector<Chord> bars = progression(chords);
    for (size_t bar = 0; bar < bars.size(); ++bar) {
        const int r = row + static_cast<int>(bar) * ROWS_PER_BAR;
        const int span = static_cast<int>(bars.size()) - 1;
        const int volume = span ? from + (to - from) * static_cast<int>(bar) / span : from;
        const int first = pump == Pump::On ? scaled(volume, PUMP_PERCENT[0]) : volume;
        const Voicing v = voiceChord(bars[bar], band.pad, PAD_LOW, PAD_HIGH);
        if (!band.padSounding || v != band.pad) {
            padStrike(band, r, v, first);
        } else {
            padVolume(band, r, first);
        }
        for (int k = 1; pump == Pump::On && k < ROWS_PER_BAR; ++k)
            padVolume(band, r + k, scaled(volume, PUMP_PERCENT[k % ROWS_PER_BEAT]));
    }
}

// The end of the song: the held chord fades and is released on its last row,
// on the second set of channels, while the title strikes the same chord on
// the first set: the loop crossfades.
void padFadeToLoop(Band& band, int row, int from, int to) {
    if (band.padSet == 0) padStrike(band, row, band.pad, from);
    const int rows = SONG_ROWS - row;
    for (int i = 0; i < rows; i += 2)
        padVolume(band, row + i, from + (to - from) * i / rows);
    for (int i = 0; i < 3; ++i)
        band.score.keyOff(SONG_ROWS - 1, padChannel(band.padSet, i));
}

void bass(Band& band, int row, std::string_view chords, std::string_view pattern, int volume) {
    const std::string bar = steps(pattern);
    const std::vector<Chord> bars = progression(chords);
    for (size_t b = 0; b < bars.size(); ++b) {
        const int root = BASS_LOW + (bars[b].root - BASS_LOW % 12 + 12) % 12;
        for (int i = 0; i < ROWS_PER_BAR; ++i) {
            const int r = row + static_cast<int>(b) * ROWS_PER_BAR + i;
            switch (bar[i]) {
                case 'r':
                    band.score.note(r, BASS_CH, root, BASS, volume);
                    break;
                case 'o':
                    band.score.note(r, BASS_CH, root + 12, BASS, volume);
                    break;
                case 'f':
                    band.score.note(r, BASS_CH, root + 7, BASS, volume);
                    break;
                case '^':
                    band.score.keyOff(r, BASS_CH);
                    break;
                case '.':
                    break;
                default:
                    scoreError("bass step " + std::string(1, bar[i]));
            }
        }
    }
}

// Sixteenth-note arpeggio over the chords, echoed to the other side.
void arpeggio(Band& band, int row, std::string_view chords, std::string_view pattern, int volume) {
    const std::string bar = steps(pattern);
    const std::vector<Chord> bars = progression(chords);
    for (size_t b = 0; b < bars.size(); ++b) {
        band.arp = voiceChord(bars[b], band.arp, ARP_LOW, ARP_HIGH);
        const int tones[6] = {band.arp[0],      band.arp[1],      band.arp[2],
                              band.arp[0] + 12, band.arp[1] + 12, band.arp[2] + 12};
        for (int i = 0; i < ROWS_PER_BAR; ++i) {
            if (bar[i] == '.') continue;
            if (bar[i] < '0' || bar[i] > '5') scoreError("arpeggio step " + std::string(1, bar[i]));
            const int r = row + static_cast<int>(b) * ROWS_PER_BAR + i;
            band.score.note(r, ARP_CH, tones[bar[i] - '0'], PLUCK, volume);
        }
    }
    const int end = row + static_cast<int>(bars.size()) * ROWS_PER_BAR;
    band.score.echo(ARP_CH, ARP_ECHO_CH, row, end, ECHO_DELAY_ROWS, volume * 4 / 10);
}

// A melody, one word a row: a note name, "." to let it ring, "^" to release.
void melody(Band& band, int row, int instrument, const Bars& bars, int volume, int transpose,
            int echoVolume) {
    int r = row;
    for (std::string_view line : bars) {
        const std::vector<std::string_view> words = splitWords(line);
        if (words.size() != ROWS_PER_BAR)
            scoreError("melody bar is not 16 rows: " + std::string(line));
        for (std::string_view word : words) {
            if (word == "^") {
                band.score.keyOff(r, LEAD_CH);
            } else if (word != ".") {
                const int note = parseNote(word);
                if (note < 0) scoreError("not a note: " + std::string(word));
                band.score.note(r, LEAD_CH, note + transpose, instrument, volume);
            }
            ++r;
        }
    }
    band.score.echo(LEAD_CH, ECHO_CH, row, r, ECHO_DELAY_ROWS, echoVolume);
}

Bars barsOf(const Bars& bars, size_t first, size_t count) {
    return Bars(bars.begin() + first, bars.begin() + first + count);
}

// What each step character plays on a drum channel, and how loud.
struct DrumSound {
    char step;
    InstrumentNumber instrument;
    int volume;
};
using DrumKit = std::vector<DrumSound>;
const DrumKit KICK_KIT = {{'x', KICK, 56}};
const DrumKit SNARE_KIT = {{'s', SNARE, 50}, {'c', CLAP, 60}};
const DrumKit HAT_KIT = {{'c', HAT, 20}, {'o', OPEN_HAT, 22}};

void drumLine(Band& band, int row, int bars, Channel channel, const DrumKit& kit,
              std::string_view pattern, int percent) {
    if (pattern.empty()) return;
    const std::string line = steps(pattern);
    for (int i = 0; i < bars * ROWS_PER_BAR; ++i) {
        const char step = line[i % line.size()];
        if (step == '.') continue;
        const DrumSound* sound = nullptr;
        for (const DrumSound& d : kit)
            if (d.step == step) sound = &d;
        if (!sound) scoreError("drum step " + std::string(1, step));
        band.score.note(row + i, channel, DRUM_NOTE, sound->instrument,
                        scaled(sound->volume, percent));
    }
}

void drums(Band& band, int row, int bars, std::string_view kick, std::string_view snare,
           std::string_view hats, int percent) {
    drumLine(band, row, bars, KICK_CH, KICK_KIT, kick, percent);
    drumLine(band, row, bars, SNARE_CH, SNARE_KIT, snare, percent);
    drumLine(band, row, bars, HAT_CH, HAT_KIT, hats, percent);
}

// Snares closing in: every beat, then every eighth, then every sixteenth,
// growing louder.
void snareRoll(Band& band, int row, int rows, int from, int to) {
    for (int i = 0; i < rows; ++i) {
        const int interval = i < rows / 2 ? 4 : i < rows * 3 / 4 ? 2 : 1;
        if (i % interval != 0) continue;
        band.score.note(row + i, SNARE_CH, DRUM_NOTE, SNARE, from + (to - from) * i / rows);
    }
}

void crash(Band& band, int row, int volume) {
    band.score.note(row, FX_CH, DRUM_NOTE, CRASH, volume);
}

// The riser lasts two bars: start it two bars before the row it leads to.
void riserInto(Band& band, int row, int volume) {
    band.score.note(row - 2 * ROWS_PER_BAR, FX_CH, DRUM_NOTE, RISER, volume);
}

int pattern(int section, int index) {
    return section + index * PATTERN_ROWS;
}

// ---- the sections -----------------------------------------------------------

// Pad alone, then the hook on the bell, then arpeggio, hats and a soft beat.
void title(Band& band) {
    const int t = TITLE_ROW;
    pads(band, pattern(t, 0), VERSE, 8, 18);
    bass(band, pattern(t, 0) + 2 * ROWS_PER_BAR, "C G", BASS_LONG, 22);

    pads(band, pattern(t, 1), VERSE, 18, 18);
    bass(band, pattern(t, 1), VERSE, BASS_LONG, 26);
    melody(band, pattern(t, 1), BELL, barsOf(HOOK_BELL, 0, 4), 30, 12, 11);

    pads(band, pattern(t, 2), VERSE, 18, 18);
    bass(band, pattern(t, 2), VERSE, BASS_LONG, 28);
    melody(band, pattern(t, 2), BELL, barsOf(HOOK_BELL, 4, 4), 30, 12, 11);
    arpeggio(band, pattern(t, 2), VERSE, ARP_UP, 10);
    drums(band, pattern(t, 2), 4, NONE, NONE, SOFT_HATS, 100);

    crash(band, pattern(t, 3), 18);
    pads(band, pattern(t, 3), VERSE, 18, 18);
    bass(band, pattern(t, 3), VERSE, BASS_OFFBEAT, 34);
    arpeggio(band, pattern(t, 3), VERSE, ARP_UP, 14);
    drums(band, pattern(t, 3), 4, FOUR_ON_THE_FLOOR, NONE, HATS, 70);
}

// A bar and a half on G: the beat stops, snares roll up and the riser swells.
void build(Band& band) {
    const int b = BUILD_ROW;
    pads(band, b, "G", 18, 18);
    arpeggio(band, b, "G", ARP_UP, 16);
    drums(band, b, 1, FOUR_ON_THE_FLOOR, NONE, NONE, 80);
    snareRoll(band, b, INVITATION_ROW - b, 12, 46);
    riserInto(band, INVITATION_ROW, 30);
}

void groove(Band& band, int row, std::string_view chords, int bars) {
    drums(band, row, bars, FOUR_ON_THE_FLOOR, BACKBEAT, HATS, 100);
    std::string all;
    for (int i = 0; i < bars / 4; ++i)
        all += std::string(chords) + " ";
    bass(band, row, all, BASS_OFFBEAT, 60);
}

void chorus(Band& band, int row) {
    crash(band, row, 34);
    drums(band, row, 8, FOUR_ON_THE_FLOOR, CLAPS, BUSY_HATS, 100);
    const std::string twice = std::string(CHORUS) + " " + std::string(CHORUS);
    bass(band, row, twice, BASS_ROLLING, 54);
    pads(band, row, twice, 24, 24, Pump::On);
    arpeggio(band, row, twice, ARP_WAVE, 22);
    melody(band, row, LEAD, CHORUS_LEAD, 60, 0, 22);
}

void verse(Band& band, int row) {
    crash(band, row, 30);
    groove(band, row, VERSE, 8);
    const std::string twice = std::string(VERSE) + " " + std::string(VERSE);
    pads(band, row, twice, 22, 22, Pump::On);
    arpeggio(band, row, twice, ARP_UP, 22);
    melody(band, row, LEAD, VERSE_LEAD, 58, 0, 21);
}

void invitation(Band& band) {
    const int i = INVITATION_ROW;
    // The drop: beat, bass and pad; then the arpeggio joins.
    crash(band, pattern(i, 0), 34);
    groove(band, pattern(i, 0), VERSE, 8);
    pads(band, pattern(i, 0), VERSE, 24, 24, Pump::On);
    pads(band, pattern(i, 1), VERSE, 24, 24, Pump::On);
    arpeggio(band, pattern(i, 1), VERSE, ARP_UP, 24);

    verse(band, pattern(i, 2));
    chorus(band, pattern(i, 4));

    // Breakdown: no beat, the hook on the bell over pad and arpeggio.
    pads(band, pattern(i, 6), VERSE, 22, 22);
    bass(band, pattern(i, 6), VERSE, BASS_LONG, 26);
    arpeggio(band, pattern(i, 6), VERSE, ARP_UP, 20);
    melody(band, pattern(i, 6), BELL, barsOf(VERSE_LEAD, 0, 4), 32, 12, 12);

    // Build: the beat returns for two bars under a snare roll and the riser.
    const int climb = pattern(i, 7) + 2 * ROWS_PER_BAR;
    pads(band, pattern(i, 7), VERSE, 20, 24);
    arpeggio(band, pattern(i, 7), VERSE, ARP_UP, 20);
    drums(band, climb, 2, FOUR_ON_THE_FLOOR, NONE, SOFT_HATS, 85);
    bass(band, climb, "C G", BASS_OFFBEAT, 36);
    snareRoll(band, climb, 2 * ROWS_PER_BAR, 10, 48);
    riserInto(band, pattern(i, 8), 30);

    verse(band, pattern(i, 8));
    chorus(band, pattern(i, 10));

    // Outro of the invitation: groove without the lead, the beat stops last bar.
    crash(band, pattern(i, 12), 30);
    drums(band, pattern(i, 12), 3, FOUR_ON_THE_FLOOR, BACKBEAT, HATS, 100);
    drums(band, pattern(i, 12) + 3 * ROWS_PER_BAR, 1, NONE, NONE, SOFT_HATS, 100);
    bass(band, pattern(i, 12), VERSE, BASS_OFFBEAT, 58);
    pads(band, pattern(i, 12), VERSE, 24, 24, Pump::On);
    arpeggio(band, pattern(i, 12), VERSE, ARP_UP, 22);
}

// Pad and bell again, thinning out; the last chord fades into the title's.
void closing(Band& band) {
    const int c = CLOSING_ROW;
    crash(band, pattern(c, 0), 22);
    pads(band, pattern(c, 0), VERSE, 20, 20);
    bass(band, pattern(c, 0), VERSE, BASS_LONG, 26);
    melody(band, pattern(c, 0), BELL, barsOf(HOOK_BELL, 0, 4), 30, 12, 11);
    drums(band, pattern(c, 0), 4, NONE, NONE, SOFT_HATS, 90);

    pads(band, pattern(c, 1), VERSE, 20, 20);
    bass(band, pattern(c, 1), VERSE, BASS_LONG, 26);
    melody(band, pattern(c, 1), BELL, barsOf(HOOK_BELL, 4, 4), 30, 12, 11);
    arpeggio(band, pattern(c, 1), VERSE, ARP_UP, 12);
    drums(band, pattern(c, 1), 4, NONE, NONE, SOFT_HATS, 90);

    pads(band, pattern(c, 2), CHORUS, 20, 20);
    bass(band, pattern(c, 2), CHORUS, BASS_LONG, 24);
    melody(band, pattern(c, 2), BELL, barsOf(CHORUS_LEAD, 0, 4), 28, 0, 10);
    arpeggio(band, pattern(c, 2), CHORUS, ARP_UP, 12);

    pads(band, pattern(c, 3), ENDING, 18, 12);
    bass(band, pattern(c, 3), "F G Am", BASS_LONG, 22);
    melody(band, pattern(c, 3), BELL, ENDING_BELL, 26, 12, 10);

    padFadeToLoop(band, TAIL_ROW, 12, 8);
}

// Each pattern widened to MODULE_CHANNELS: the tracks, then their twins.
std::vector<XmPattern> inUnison(std::vector<XmPattern> patterns) {
    for (XmPattern& p : patterns) {
        std::vector<XmCell> cells;
        cells.reserve(size_t{p.rowCount} * MODULE_CHANNELS);
        for (int row = 0; row < p.rowCount; ++row) {
            const auto track = p.cells.begin() + static_cast<std::ptrdiff_t>(row) * CHANNELS;
            for (int twin = 0; twin < MODULE_CHANNELS / CHANNELS; ++twin)
                cells.insert(cells.end(), track, track + CHANNELS);
        }
        p.cells = std::move(cells);
        p.channelCount = MODULE_CHANNELS;
    }
    return patterns;
}

}  // namespace

XmModule composeFloop() {
    Band band;
    title(band);
    build(band);
    invitation(band);
    closing(band);

    std::vector<int> patternRows(BUILD_ROW / PATTERN_ROWS, PATTERN_ROWS);
    patternRows.push_back(INVITATION_ROW - BUILD_ROW);
    for (int row = INVITATION_ROW; row < TAIL_ROW; row += PATTERN_ROWS)
        patternRows.push_back(PATTERN_ROWS);
    patternRows.push_back(SONG_ROWS - TAIL_ROW);

    XmModule module;
    module.name = "floop";
    module.trackerName = "floop compose";
    module.channelCount = MODULE_CHANNELS;
    module.defaultSpeed = SPEED;
    module.defaultBpm = BPM;
    module.restartPosition = 0;
    module.patterns = inUnison(band.score.cut(patternRows));
    // The patterns play once each, in the order they were cut.
    module.orders.clear();
    for (size_t i = 0; i < module.patterns.size(); ++i)
        module.orders.push_back(static_cast<uint8_t>(i));
    module.instruments = buildInstruments();
    return module;
}

std::vector<uint8_t> floopFile() {
    const XmModule module = composeFloop();
    const std::string error = validateXm(module);
    if (!error.empty()) scoreError(error);
    return writeXm(module);
}

}  // namespace floop
