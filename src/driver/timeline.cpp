// The three phases of the intro: the title (spheres and the dot field), the
// invitation (banner, text and tubes) and the closing picture with its line.
// Owns the timeline clock; every effect keeps its own state.
#include "driver/timeline.h"

#include <cstring>

#include "effects2d/pictures.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/scroller.h"
#include "effects2d/soft_dots.h"
#include "effects2d/text.h"
#include "render3d/scenes.h"
#include "shared/framebuffer.h"

float timelineClock;

namespace {

constexpr float FADE_LENGTH = 5.0f;
// Fade levels gain 51 per clock unit, 255 over FADE_LENGTH units; the closing
// picture fades in at half that speed.
constexpr float FADE_RATE = 51.0f;
constexpr float CLOSING_FADE_RATE = 25.5f;
constexpr float CLOSING_TEXT_START = 90.0f;
constexpr float CLOSING_TEXT_TIME = 6.0f;  // whole and steady, never fading out

void copyBackground(const uint32_t* picture) {
    std::memcpy(framebuffer, picture, sizeof(Framebuffer));
}

// Fades in over the first FADE_LENGTH units of a phase and out over the last;
// in between no fade runs, as level 255 is not neutral.
int32_t phaseEndsFade(float phaseTime, float phaseLength) {
    if (phaseTime < FADE_LENGTH) return static_cast<int32_t>(phaseTime * FADE_RATE);
    if (phaseTime > phaseLength - FADE_LENGTH) {
        const float intoFadeOut = phaseTime - (phaseLength - FADE_LENGTH);
        return 255 - static_cast<int32_t>(intoFadeOut * FADE_RATE);
    }
    return NO_FADE;
}

void fadeFrame(float clock) {
    const int32_t level = phaseFadeLevel(clock);
    if (level != NO_FADE) fadeFramebuffer(framebuffer, level);
}

void drawTitlePhase(float clock, float frameDelta, int32_t musicRow) {
    copyBackground(titlePicture);
    drawScene(framebuffer, frameDelta, SCENE_SPHERE_RAIN, clock, musicRow);
    drawDotField(frameDelta);
    fadeFrame(clock);
}

void drawInvitationPhase(float clock, float frameDelta, int32_t musicRow) {
    const float phaseTime = clock - TITLE_END;
    copyBackground(scrollerBackground);
    drawScroller(frameDelta, phaseTime);
    drawScene(framebuffer, frameDelta, SCENE_TUBES, phaseTime, musicRow);
    fadeFrame(clock);
}

void drawClosingPhase(float clock) {
    const int32_t level = phaseFadeLevel(clock);
    if (level != NO_FADE) {
        fadePicture(endPicture, framebuffer, level);
    } else {
        copyBackground(endPicture);
    }
    float textTime = clock - CLOSING_TEXT_START;
    if (textTime > CLOSING_TEXT_TIME) {
        textTime = CLOSING_TEXT_TIME;
    } else if (textTime < 0.0f) {
        textTime = 0.0f;
    }
    drawTextLine(framebuffer, "getting looped soon", 96, 374, textTime);
}

}  // namespace

int32_t phaseFadeLevel(float clock) {
    if (clock < TITLE_END) return phaseEndsFade(clock, TITLE_END);
    if (clock < INVITATION_END) return phaseEndsFade(clock - TITLE_END, INVITATION_END - TITLE_END);
    // The closing picture fades in once, then is copied as it is.
    const int32_t level = static_cast<int32_t>((clock - INVITATION_END) * CLOSING_FADE_RATE);
    return level <= 255 ? level : NO_FADE;
}

void renderFrame(float frameDelta, int32_t musicRow) {
    timelineClock = static_cast<float>(timelineClock + frameDelta * TIMELINE_SPEED);
    const float clock = timelineClock;
    if (clock < TITLE_END) {
        drawTitlePhase(clock, frameDelta, musicRow);
    } else if (clock < INVITATION_END) {
        drawInvitationPhase(clock, frameDelta, musicRow);
    } else {
        drawClosingPhase(clock);
    }
    // The wrap comes after drawing: the last frame of a pass may be drawn a
    // little past the end, and the next one goes on from the remainder.
    if (timelineClock >= TIMELINE_LENGTH) timelineClock -= TIMELINE_LENGTH;
}
