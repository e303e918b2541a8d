/*
 * Opens the display on an in-memory video device and checks what that device recorded. Each test
 * edits memoryVideo.config, calls open, usually presents the shared pixel pattern, then reads back
 * surface bytes and counters such as locks, flips and restores. The device and display state are
 * globals, so the fixture resets them before each test, and tests that open repeatedly reset the
 * device in between.
 */
#include "display/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/memory/memory_video_device.h"
#include "shared/framebuffer.h"
#include "support/module_state.h"

namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetModuleState();
        useVideoDevice(memoryVideoDevice());
        // The multiplier is odd, so indices below 2^24 all give different 24-bit colours; a pixel
        // read from a wrong column or row cannot match by chance. The top byte stays 0.
        for (int i = 0; i < PIXEL_COUNT; ++i)
            pixels[i] = 0x00FFFFFF & (i * 2654435761u);
    }
    // Also runs after opens that failed, so closeDisplay has to accept a display that is not open.
    void TearDown() override { closeDisplay(); }

    int32_t open() { return openDisplay("test", SCREEN_WIDTH, SCREEN_HEIGHT); }

    // size may be at most 4; a shorter read leaves the remaining bytes of the word 0.
    uint32_t surfaceWord(size_t byteOffset, size_t size) const {
        uint32_t value = 0;
        std::memcpy(&value, memoryVideo.surface.data() + byteOffset, size);
        return value;
    }

    std::vector<uint32_t> pixels = std::vector<uint32_t>(PIXEL_COUNT);
};

TEST_F(DisplayTest, OnlySixteenBitsOfferedPicksConverterByMasks) {
    memoryVideo.config.offersDepth32 = false;
    memoryVideo.config.offersDepth24 = false;
    memoryVideo.config.format16 = {true, 16, 0x7C00, 0x03E0, 0x001F};
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(memoryVideo.bitsPerPixel, 16);
    EXPECT_EQ(displayState.rowConverter, packRow555Rgb);

    closeDisplay();
    // Brings back the default 16-bit masks, which the second open expects to be 5-6-5, but also
    // the wider modes, so these are switched off again.
    resetMemoryVideo();
    memoryVideo.config.offersDepth32 = false;
    memoryVideo.config.offersDepth24 = false;
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(displayState.rowConverter, packRow565Rgb);
}

TEST_F(DisplayTest, PresentHonoursAPitchWiderThanTheRow) {
    // 64 spare bytes follow each 2048-byte row. Pixel 255 of row 1 lies at 2112 + 4 * 255 = 3132;
    // code that took rows as packed would write it at 3068.
    const int32_t pitch = 2048 + 64;
    memoryVideo.config.pitchBytes = pitch;
    ASSERT_EQ(open(), 1);
    // Converted pixels have a zero top byte, so none can equal the 0xEEEEEEEE filler.
    std::memset(memoryVideo.surface.data(), 0xEE, memoryVideo.surface.size());
    ASSERT_EQ(presentFrame(pixels.data()), 1);
    ASSERT_EQ(memoryVideo.flips, 1);
    for (int y : {0, 1, 200, SCREEN_HEIGHT - 1}) {
        for (int x : {0, 255, SCREEN_WIDTH - 1}) {
            EXPECT_EQ(surfaceWord(static_cast<size_t>(y) * pitch + 4 * x, 4),
                      pixels[y * SCREEN_WIDTH + x])
                << "pixel " << x << "," << y;
        }
        // Bytes beyond the converted row stay as they were.
        EXPECT_EQ(surfaceWord(static_cast<size_t>(y) * pitch + 2048, 4), 0xEEEEEEEEu);
    }
}

TEST_F(DisplayTest, InactiveWindowConvertsAndFlipsNothing) {
    memoryVideo.config.events = {{0, {WindowEventType::Activation, 0}}};
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(presentFrame(pixels.data()), 1);
    EXPECT_EQ(memoryVideo.locks, 0);
    EXPECT_EQ(memoryVideo.flips, 0);

    // Activation, then the user switches away after one presented frame.
    memoryVideo.config.events = {{0, {WindowEventType::Activation, 1}},
                                 {1, {WindowEventType::Activation, 0}}};
    // The event list was replaced, so delivery restarts at its first entry.
    memoryVideo.nextEvent = 0;
    EXPECT_EQ(presentFrame(pixels.data()), 1);
    EXPECT_EQ(presentFrame(pixels.data()), 1);
    EXPECT_EQ(memoryVideo.flips, 1);
    EXPECT_EQ(memoryVideo.restores, 1);
}

// A failed lock returns 0, unlike an inactive window, which also skips the flip but returns 1.
// Nothing was locked, so no unlock may follow.
TEST_F(DisplayTest, FailedLockReturnsZeroWithoutFlip) {
    ASSERT_EQ(open(), 1);
    memoryVideo.config.failLock = true;
    EXPECT_EQ(presentFrame(pixels.data()), 0);
    EXPECT_EQ(memoryVideo.unlocks, 0);
    EXPECT_EQ(memoryVideo.flips, 0);
}

TEST_F(DisplayTest, CloseRequestAndEscQuitOtherKeysDoNot) {
    ASSERT_EQ(open(), 1);
    struct Case {
        WindowEvent event;
        int32_t quits;
    };
    const Case cases[] = {
        {{WindowEventType::KeyDown, 'a'}, 0},        {{WindowEventType::KeyDown, 0x0D}, 0},
        {{WindowEventType::KeyDown, 0x11B}, 1},  // only the low 8 bits name the key
        {{WindowEventType::KeyDown, KEY_ESCAPE}, 1}, {{WindowEventType::CloseRequest, 0}, 1},
    };
    for (const Case& c : cases) {
        // The flag outlasts a call: without clearing it, the cases after 0x11B would pass on the
        // quit that 0x11B had set.
        quitRequested = 0;
        memoryVideo.config.events = {{0, c.event}};
        memoryVideo.nextEvent = 0;
        presentFrame(pixels.data());
        EXPECT_EQ(quitRequested, c.quits) << "key " << c.event.value;
        // A close request does not remove the window; closeDisplay does.
        EXPECT_TRUE(memoryVideo.windowOpen);
    }
}

TEST_F(DisplayTest, OpenFailsOnEachMissingPiece) {
    struct Case {
        const char* name;
        void (*configure)(MemoryVideoConfig&);
    };
    const Case cases[] = {
        {"no window", [](MemoryVideoConfig& c) { c.failOpenWindow = true; }},
        {"no mode",
         [](MemoryVideoConfig& c) { c.offersDepth32 = c.offersDepth24 = c.offersDepth16 = false; }},
        {"no flip chain", [](MemoryVideoConfig& c) { c.maxBackBuffers = 0; }},
        {"no back buffer", [](MemoryVideoConfig& c) { c.failAttachBackBuffer = true; }},
        {"no pixel format", [](MemoryVideoConfig& c) { c.failPixelFormat = true; }},
        {"palette mode", [](MemoryVideoConfig& c) { c.format32.isRgb = false; }},
        {"unknown masks", [](MemoryVideoConfig& c) { c.format32.blueMask = 0xFE; }},
    };
    // The reset undoes the previous case's setting, so each failure comes from one cause alone.
    for (const Case& c : cases) {
        resetMemoryVideo();
        c.configure(memoryVideo.config);
        EXPECT_EQ(open(), 0) << c.name;
        EXPECT_NE(displayFailure(), nullptr);
    }
}

// One back buffer is the smallest chain accepted; a limit of 0 makes open fail in the test above.
TEST_F(DisplayTest, FlipChainFallsBackToOneBackBuffer) {
    memoryVideo.config.maxBackBuffers = 1;
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(memoryVideo.backBuffers, 1);
}

}  // namespace
