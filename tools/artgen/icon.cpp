// The icons: from 64 pixels up the cut from the title, averaged down in whole
// boxes (or enlarged in whole blocks) so every size stays sharp and free of
// resampling seams; below, where the cut's letters no longer read, the small
// mark: a bevelled "T" (over "2001" where there is room), lit from the top
// left like the title's letters, on a dark panel, all in the title's own tint.
#include "icon.h"

#include <cstdint>

#include "effects2d/pictures.h"
#include "effects2d/prepared_pictures.h"
#include "shared/framebuffer.h"

namespace {

// The square the cut shows: the middle letters of the name, "2001" and the
// word below it.
constexpr int CROP_X = 128;
constexpr int CROP_Y = 24;

Bytes cutFromTitle(const Bytes& tintedTitle, int size) {
    const int box = ICON_CROP_SIZE / size;
    // A size that does not divide the square takes the largest whole-box
    // square in its middle.
    const int inset = (ICON_CROP_SIZE - box * size) / 2;
    Bytes icon;
    icon.reserve(static_cast<size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                int sum = 0;
                for (int dy = 0; dy < box; ++dy) {
                    const int row = CROP_Y + inset + y * box + dy;
                    for (int dx = 0; dx < box; ++dx) {
                        const int column = CROP_X + inset + x * box + dx;
                        sum += tintedTitle[(static_cast<size_t>(row) * SCREEN_WIDTH + column) * 3 +
                                           channel];
                    }
                }
                icon.push_back(static_cast<uint8_t>((sum + box * box / 2) / (box * box)));
            }
        }
    }
    return icon;
}

struct Block {
    int left, top, right, bottom;  // pixels, inclusive
};

// Where the mark's parts lie at one size.
struct MarkLayout {
    int size;
    Block bar, stem;       // the T
    int digitsX, digitsY;  // top left of "2001"; digitScale 0 leaves it out
    int digitScale;        // pixels per pixel of the 3 x 5 digits
};

constexpr MarkLayout MARK_LAYOUTS[] = {
    {16, {2, 2, 13, 5}, {6, 6, 9, 13}, 0, 0, 0},
    {32, {4, 2, 27, 7}, {12, 8, 19, 17}, 2, 20, 2},
    {48, {6, 3, 41, 11}, {18, 12, 29, 26}, 4, 30, 3},
};

// Grey levels before the tint: the title's letters run from a lit edge
// through their face to a shaded edge; its "2001" is nearly white.
constexpr uint8_t PANEL_TOP = 52, PANEL_BOTTOM = 22, RIM = 84;
constexpr uint8_t LIT_EDGE = 240, FACE = 160, SHADED_EDGE = 90;
constexpr uint8_t DIGIT = 240, DIGIT_SHADOW = 8;

// 3 x 5 digits, one row per string, '#' lit.
constexpr const char* DIGIT_2[5] = {"###", "  #", "###", "#  ", "###"};
constexpr const char* DIGIT_0[5] = {"###", "# #", "# #", "# #", "###"};
constexpr const char* DIGIT_1[5] = {" # ", "## ", " # ", " # ", "###"};
constexpr const char* const* YEAR[4] = {DIGIT_2, DIGIT_0, DIGIT_0, DIGIT_1};
constexpr int DIGIT_GAP = 1;  // pixels between digits, at any scale

bool inBlock(const Block& block, int x, int y) {
    return x >= block.left && x <= block.right && y >= block.top && y <= block.bottom;
}

bool inT(const MarkLayout& layout, int x, int y) {
    return inBlock(layout.bar, x, y) || inBlock(layout.stem, x, y);
}

bool inYear(const MarkLayout& layout, int x, int y) {
    if (layout.digitScale == 0 || x < layout.digitsX || y < layout.digitsY) return false;
    const int pitch = 3 * layout.digitScale + DIGIT_GAP;
    const int digit = (x - layout.digitsX) / pitch;
    const int column = (x - layout.digitsX) % pitch / layout.digitScale;
    const int row = (y - layout.digitsY) / layout.digitScale;
    return digit < 4 && column < 3 && row < 5 && YEAR[digit][row][column] == '#';
}

uint8_t panelAt(int size, int x, int y) {
    if (x == 0 || y == 0 || x == size - 1 || y == size - 1) return RIM;
    return static_cast<uint8_t>(PANEL_TOP - (PANEL_TOP - PANEL_BOTTOM) * y / (size - 1));
}

uint8_t markAt(const MarkLayout& layout, int x, int y) {
    if (inT(layout, x, y)) {
        if (!inT(layout, x, y - 1) || !inT(layout, x - 1, y)) return LIT_EDGE;
        if (!inT(layout, x, y + 1) || !inT(layout, x + 1, y)) return SHADED_EDGE;
        return FACE;
    }
    if (inYear(layout, x, y)) return DIGIT;
    if (inYear(layout, x - 1, y - 1)) return DIGIT_SHADOW;
    return panelAt(layout.size, x, y);
}

Bytes drawMark(const MarkLayout& layout) {
    const int size = layout.size;
    std::vector<uint8_t> grey;
    grey.reserve(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            grey.push_back(markAt(layout, x, y));
    }
    std::vector<uint32_t> tinted(grey.size());
    colourisePicture(grey.data(), tinted.data(), size, size, TITLE_HUE, TITLE_SATURATION);
    Bytes icon;
    icon.reserve(grey.size() * 3);
    for (const uint32_t pixel : tinted) {
        icon.push_back(static_cast<uint8_t>(pixel >> 16));
        icon.push_back(static_cast<uint8_t>(pixel >> 8));
        icon.push_back(static_cast<uint8_t>(pixel));
    }
    return icon;
}

// Each pixel of a small icon as a factor x factor block: sharp, as the
// picture is drawn on the screen.
Bytes enlarged(const Bytes& icon, int size, int factor) {
    const int large = size * factor;
    Bytes out(static_cast<size_t>(large) * large * 3);
    for (int y = 0; y < large; ++y) {
        for (int x = 0; x < large; ++x) {
            const size_t from = (static_cast<size_t>(y / factor) * size + x / factor) * 3;
            const size_t to = (static_cast<size_t>(y) * large + x) * 3;
            for (int channel = 0; channel < 3; ++channel)
                out[to + channel] = icon[from + channel];
        }
    }
    return out;
}

}  // namespace

Bytes paintIcon(const Bytes& tintedTitle, int size) {
    if (size <= 0) return {};
    for (const MarkLayout& layout : MARK_LAYOUTS) {
        if (layout.size == size) return drawMark(layout);
    }
    if (ICON_CROP_SIZE % size == 0 || ICON_CROP_SIZE / size >= 2) {
        return cutFromTitle(tintedTitle, size);
    }
    for (int base = ICON_CROP_SIZE; base >= 1; base /= 2) {
        if (size % base == 0) return enlarged(cutFromTitle(tintedTitle, base), base, size / base);
    }
    return {};
}
