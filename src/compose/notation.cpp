// Reads note and chord names and finds smooth chord voicings.
#include "compose/notation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace floop {
namespace {

constexpr int PITCH_CLASSES = 12;
// Semitones of each letter above C.
constexpr int LETTER_PITCH[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
// Semitones above the root, rising and all under an octave, so a tone that voiceChord lifts by 12
// lands above the others.
constexpr std::array<int, 3> MAJOR = {0, 4, 7};
constexpr std::array<int, 3> MINOR = {0, 3, 7};
constexpr std::array<int, 3> SUSPENDED = {0, 5, 7};

// Gives -1 for anything but capital A to G, which both parsers test for.
int letterPitch(char letter) {
    if (letter < 'A' || letter > 'G') return -1;
    return LETTER_PITCH[letter - 'A'];
}

}  // namespace

// Ends the process, so callers need no return or recovery after it.
void scoreError(const std::string& message) {
    std::fprintf(stderr, "compose: %s\n", message.c_str());
    std::abort();
}

// Counts semitones from C-0: "A-4" is 4 * 12 + 9 = 57. Malformed text gives -1 rather than
// aborting, so the caller can report it.
int parseNote(std::string_view text) {
    if (text.size() != 3) return -1;
    const int pitch = letterPitch(text[0]);
    if (pitch < 0 || text[2] < '0' || text[2] > '7') return -1;
    int sharp = 0;
    if (text[1] == '#') {
        sharp = 1;
    } else if (text[1] != '-') {
        return -1;
    }
    return (text[2] - '0') * PITCH_CLASSES + pitch + sharp;
}

Chord parseChord(std::string_view name) {
    if (name.empty() || letterPitch(name[0]) < 0) scoreError("not a chord: " + std::string(name));
    Chord chord{letterPitch(name[0]), MAJOR};
    std::string_view rest = name.substr(1);
    if (!rest.empty() && rest[0] == '#') {
        // The wrap keeps the root in 0-11: B# becomes 0.
        chord.root = (chord.root + 1) % PITCH_CLASSES;
        rest.remove_prefix(1);
    }
    if (rest == "m") {
        chord.interval = MINOR;
    } else if (rest == "sus") {
        chord.interval = SUSPENDED;
    } else if (!rest.empty()) {
        scoreError("not a chord: " + std::string(name));
    }
    return chord;
}

// The words are views into the text, so its storage must outlive them.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Picks the voicing whose tones move the fewest semitones in total from the previous one. F after
// {57, 60, 64} within 50-67 becomes {57, 60, 65}, at a cost of 1.
Voicing voiceChord(const Chord& chord, const Voicing& previous, int low, int high) {
    Voicing best{};
    int bestCost = std::numeric_limits<int>::max();
    // Try every placement of the root in range and every inversion above it.
    for (int base = low - PITCH_CLASSES; base <= high; ++base) {
        // Bases below the range count too, since inverting lifts tones: G on 43 gives {50, 55,
        // 59}. The second modulo handles a negative base.
        if (((base % PITCH_CLASSES) + PITCH_CLASSES) % PITCH_CLASSES != chord.root) continue;
        for (int inversion = 0; inversion < 3; ++inversion) {
            Voicing v;
            for (int i = 0; i < 3; ++i) {
                const int k = (i + inversion) % 3;
                v[i] = base + chord.interval[k] + (i + inversion >= 3 ? PITCH_CLASSES : 0);
            }
            // Both the range check and the voice-by-voice cost rely on low-to-high order.
            std::sort(v.begin(), v.end());
            if (v[0] < low || v[2] > high) continue;
            int cost = 0;
            for (int i = 0; i < 3; ++i)
                cost += std::abs(v[i] - previous[i]);
            // On a tie the earlier candidate stays.
            if (cost < bestCost) {
                bestCost = cost;
                best = v;
            }
        }
    }
    if (bestCost == std::numeric_limits<int>::max()) scoreError("no voicing fits the range");
    return best;
}

}  // namespace floop
