// The composer's small text notation: note names ("C-4", "F#5"), chord names
// ("Am", "F", "Em") and words separated by spaces. A mistake in the score's
// text stops the composer with a message naming the text.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace floop {

using Voicing = std::array<int, 3>;  // three 0-based notes, lowest first

struct Chord {
    int root;                     // pitch class, C = 0
    std::array<int, 3> interval;  // semitones of the three tones above the root
};

[[noreturn]] void scoreError(const std::string& message);

// 0-based note of a name such as "C-4", "C#4" (C-0 = 0, A-4 = 57); -1 when
// the text is not a note name.
int parseNote(std::string_view text);
Chord parseChord(std::string_view name);
std::vector<std::string_view> splitWords(std::string_view text);

// The chord's three tones placed between low and high (inclusive) so that
// they move as little as possible from the previous voicing.
Voicing voiceChord(const Chord& chord, const Voicing& previous, int low, int high);

}  // namespace floop
