// Owns the invitation lines' schedule and screen rows. Everything but the
// banner follows from the time passed in, so the text starts over on every
// pass of the timeline.
#include "effects2d/scroller.h"

#include <iterator>

#include "effects2d/banner.h"
#include "effects2d/text.h"
#include "shared/framebuffer.h"

float lineStartOffsets[INVITATION_LINE_COUNT];

namespace {

// A group's lines start LINE_STAGGER apart, its first at the group's lead
// (in timeline units), and fill rows downwards from the top of the column.
struct LineGroup {
    int32_t firstLine;
    float lead;
};
constexpr LineGroup LINE_GROUPS[] = {{0, 1.0f}, {13, 8.0f}, {21, 18.0f}};
constexpr float LINE_STAGGER = 0.75f;
constexpr float LINE_LIFETIME = 16.0f;  // the text line's own time runs 0 to 16
constexpr int32_t COLUMN_CENTRE_X = 160;
constexpr int32_t COLUMN_TOP_Y = 60;
constexpr int32_t LINE_PITCH = 12;  // rows from one line to the next; glyphs are 10 tall

constexpr const LineGroup& groupOf(int32_t line) {
    int32_t g = 0;
    while (g + 1 < static_cast<int32_t>(std::size(LINE_GROUPS)) &&
           LINE_GROUPS[g + 1].firstLine <= line)
        ++g;
    return LINE_GROUPS[g];
}

}  // namespace

void initLineOffsets() {
    for (int32_t k = 0; k < INVITATION_LINE_COUNT; ++k)
        lineStartOffsets[k] = -LINE_STAGGER * static_cast<float>(k) - groupOf(k).lead;
}

void drawScroller(float frameDelta, float t) {
    updateBanner(framebuffer, frameDelta);
    for (int32_t k = 0; k < INVITATION_LINE_COUNT; ++k) {
        const float lineTime = t + lineStartOffsets[k];
        if (lineTime <= 0.0f || lineTime >= LINE_LIFETIME) continue;
        const int32_t row = LINE_PITCH * (k - groupOf(k).firstLine) + COLUMN_TOP_Y;
        drawTextLine(framebuffer, invitationLines[k], COLUMN_CENTRE_X, row, lineTime);
    }
}
