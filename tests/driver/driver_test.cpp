#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "compose/xm_writer.h"
#include "display/display.h"
#include "driver/intro.h"
#include "driver/timeline.h"
#include "effects2d/text.h"
#include "music/audio_output.h"
#include "platform/memory/memory_video_device.h"
#include "platform/memory/virtual_wave_output.h"
#include "support/module_state.h"
#include "support/temporary_folder.h"

namespace {

TEST(FrameDelta, UnitsOfTenMillisecondsAcrossTheClockWrap) {
    EXPECT_EQ(computeFrameDelta(1234, 1234), 0.0f);
    EXPECT_EQ(computeFrameDelta(1000, 1016), 1.6f);
    EXPECT_EQ(computeFrameDelta(0xFFFFFFF0u, 0x00000010u), 3.2f);
    EXPECT_EQ(computeFrameDelta(0xFFFFFFFFu, 0), 0.1f);
}

uint32_t fakeClock;
uint32_t readFakeClock() {
    return fakeClock += 16;
}

IntroPlatform platform() {
    return {memoryVideoDevice(), readFakeClock, virtualWaveOutput()};
}

// Runs each test in a fresh working directory that holds a small valid
// floop.xm, as the program expects beside it.
class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        directory = makeTemporaryFolder("intro-driver");
        ASSERT_FALSE(directory.empty());
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        writeModule(writeXm(XmModule{}));
        resetModuleState();
    }
    void TearDown() override {
        std::filesystem::current_path(previousDirectory);
        std::filesystem::remove_all(directory);
    }
    static void writeModule(const std::vector<uint8_t>& bytes) {
        std::ofstream("floop.xm", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::filesystem::path directory, previousDirectory;
};

TEST_F(Driver, RunsFramesUntilCloseRequestThenExitsWithStatusZero) {
    memoryVideo.config.events = {{0, {WindowEventType::Activation, 1}},
                                 {5, {WindowEventType::CloseRequest, 0}}};
    testing::internal::CaptureStdout();
    const int status = runIntro(platform());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nsaatanan ikkuna\n\n");
    EXPECT_EQ(status, 0);
    // The loading frame, then frames until the one in which the close arrived.
    EXPECT_EQ(memoryVideo.flips, 6);
    EXPECT_FALSE(memoryVideo.windowOpen);
    // The music played at 44100 Hz, and at exit the playback thread ended
    // before the device was reset and closed.
    EXPECT_EQ(virtualWave.rate, 44100);
    EXPECT_EQ(virtualWave.plays, 1);
    EXPECT_EQ(virtualWave.resets, 1);
    EXPECT_EQ(virtualWave.closes, 1);
    EXPECT_FALSE(virtualWave.isOpen);
    EXPECT_FALSE(audioOutput.thread.joinable());
    EXPECT_EQ(audioOutput.currentSong, nullptr);
}

// The glyph pixels of a white line of text, straight from the raw font.
std::vector<uint32_t> whiteText(const std::string& text, int left, int top) {
    std::vector<uint32_t> frame(PIXEL_COUNT, 0);
    for (size_t k = 0; k < text.size(); ++k) {
        const int glyph = static_cast<int>(std::string(FONT_ALPHABET).find(text[k]));
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 5; ++i) {
                if (FONT_RAW[j * FONT_COLUMNS + glyph * 6 + i] == 0) continue;
                const int x = left + 6 * static_cast<int>(k) + i;
                frame[(top + 2 * j) * SCREEN_WIDTH + x] = 0xFFFFFF;
                frame[(top + 2 * j + 1) * SCREEN_WIDTH + x] = 0xFFFFFF;
            }
        }
    }
    return frame;
}

TEST_F(Driver, FirstPresentedFrameShowsLoadingAndNothingElse) {
    memoryVideo.config.events = {{0, {WindowEventType::Activation, 1}},
                                 {1, {WindowEventType::CloseRequest, 0}}};
    testing::internal::CaptureStdout();
    ASSERT_EQ(runIntro(platform()), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(memoryVideo.presented.empty());
    ASSERT_EQ(memoryVideo.bitsPerPixel, 32);  // so each pixel is one 0x00RRGGBB word

    // Eight white glyphs centred on column 256 (columns 230 to 276), rows 187 to 196.
    const std::vector<uint32_t> expected = whiteText("loading.", 230, 187);
    const std::vector<uint8_t>& shown = memoryVideo.presented[0];
    ASSERT_EQ(shown.size(), expected.size() * 4);
    int mismatches = 0;
    for (int i = 0; i < PIXEL_COUNT && mismatches < 10; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, shown.data() + 4 * i, 4);
        if ((pixel & 0xFFFFFF) != expected[i]) {
            ADD_FAILURE() << "pixel (" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH << ") is "
                          << std::hex << pixel << ", expected " << expected[i];
            ++mismatches;
        }
    }
}

TEST_F(Driver, DisplayFailureExitsWithStatusOneAndSaysSo) {
    memoryVideo.config.failOpenWindow = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(runIntro(platform()), 1);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("cannot open the display"), std::string::npos) << message;
}

TEST_F(Driver, AudioDeviceFailureExitsWithStatusOneAndSaysWhy) {
    virtualWave.failOpen = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(runIntro(platform()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "intro: cannot open the audio device: the virtual device was told to fail\n");
    EXPECT_EQ(virtualWave.plays, 0);
}

TEST_F(Driver, WithoutADeviceYetTheIntroPlaysOnAndSaysSoInOneLine) {
    virtualWave.missingDevice = true;
    memoryVideo.config.events = {{0, {WindowEventType::Activation, 1}},
                                 {3, {WindowEventType::CloseRequest, 0}}};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runIntro(platform()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "intro: no sound for now: cannot open the audio device: the virtual device is not "
              "there yet\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nsaatanan ikkuna\n\n");
    EXPECT_EQ(memoryVideo.flips, 4);
    EXPECT_EQ(virtualWave.plays, 1);
}

// The fake clock moves 16 ms a reading; the music is heard 100 ms after the
// clock reading that follows its start, so six frames wait at the start and
// the seventh moves the timeline on by 12 ms, the later ones by 16 ms.
TEST_F(Driver, TheTimelineWaitsAtItsStartUntilTheMusicIsHeard) {
    for (int32_t frames : {6, 10}) {
        SCOPED_TRACE(frames);
        resetModuleState();
        virtualWave.playDelayMs = 100;
        memoryVideo.config.events = {{0, {WindowEventType::Activation, 1}},
                                     {frames, {WindowEventType::CloseRequest, 0}}};
        testing::internal::CaptureStdout();
        ASSERT_EQ(runIntro(platform()), 0);
        testing::internal::GetCapturedStdout();
        float expected = 0.0f;
        for (int32_t frame = 7; frame <= frames; ++frame) {
            const float frameDelta = frame == 7 ? 1.2f : 1.6f;
            expected = static_cast<float>(expected + frameDelta * TIMELINE_SPEED);
        }
        EXPECT_EQ(timelineClock, expected);
    }
}

TEST_F(Driver, ModuleFailureExitsWithStatusOneNamingFileAndCause) {
    struct Case {
        bool present;
        std::vector<uint8_t> bytes;
        const char* cause;
    };
    const Case cases[] = {
        {false, {}, "cannot load floop.xm: the file is missing"},
        {true, {'n', 'o', 't', ' ', 'x', 'm'}, "cannot load floop.xm: not an XM module"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("floop.xm");
        if (c.present) writeModule(c.bytes);
        resetMemoryVideo();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runIntro(platform()), 1);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    }
}

// An edition that looks for the music first (so a missing file never changes
// the screen's mode) fails before the loading frame; one that shows failures
// itself gets the same line and nothing goes to standard error.
std::string shownFailure;
void showFailure(const char* line) {
    shownFailure += line;
}

TEST_F(Driver, MusicLookedForFirstFailsBeforeTheDisplayOpens) {
    std::filesystem::remove("floop.xm");
    for (const bool first : {false, true}) {
        SCOPED_TRACE(first ? "music first" : "display first");
        resetMemoryVideo();
        shownFailure.clear();
        IntroPlatform lookingFirst = platform();
        lookingFirst.findMusicFirst = first;
        lookingFirst.reportFailure = showFailure;
        testing::internal::CaptureStderr();
        EXPECT_EQ(runIntro(lookingFirst), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(shownFailure, "intro: cannot load floop.xm: the file is missing\n");
        EXPECT_EQ(memoryVideo.flips, first ? 0 : 1);  // the loading frame, or nothing
        EXPECT_FALSE(memoryVideo.windowOpen);
    }
}

// Esc or a close request while it loads ends the program there: status 0,
// nothing printed, everything it had opened closed again.
TEST_F(Driver, QuitDuringStartupEndsItQuietly) {
    for (const WindowEvent quit :
         {WindowEvent{WindowEventType::KeyDown, KEY_ESCAPE}, {WindowEventType::CloseRequest, 0}}) {
        SCOPED_TRACE(static_cast<int>(quit.type));
        resetMemoryVideo();
        resetVirtualWave();
        memoryVideo.config.events = {{0, {WindowEventType::Activation, 1}}, {1, quit}};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runIntro(platform()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(memoryVideo.flips, 1);  // the loading frame alone
        EXPECT_FALSE(memoryVideo.windowOpen);
        EXPECT_FALSE(virtualWave.isOpen);
        EXPECT_EQ(virtualWave.plays, 0);
        EXPECT_EQ(introSong(), nullptr);
    }
}

// A module that is not a regular file is refused without being opened: a
// FIFO with no writer would block the loader for good.
TEST_F(Driver, ModuleThatIsNotARegularFileIsRefusedInOneLine) {
#ifdef _WIN32
    const bool fifoCases[] = {false};  // Windows has no FIFOs; a folder is still refused
#else
    const bool fifoCases[] = {true, false};
#endif
    for (const bool fifo : fifoCases) {
        std::filesystem::remove("floop.xm");
        if (fifo) {
#ifndef _WIN32
            ASSERT_EQ(mkfifo("floop.xm", 0600), 0);
#endif
        } else {
            std::filesystem::create_directory("floop.xm");
        }
        resetMemoryVideo();
        resetVirtualWave();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runIntro(platform()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "intro: cannot load floop.xm: it is not a regular file\n");
        EXPECT_FALSE(virtualWave.isOpen);
        std::filesystem::remove("floop.xm");
    }
}

// A start-up that fails part way closes what it had opened (the music, the
// sound device, the window) before it reports, and nothing else.
TEST_F(Driver, StartupFailureClosesWhatItOpened) {
    struct Case {
        const char* name;
        void (*breakStep)();
        int32_t soundCloses;  // the sound device closed after it opened
    };
    const Case cases[] = {
        {"display", [] { memoryVideo.config.failOpenWindow = true; }, 0},
        {"sound device", [] { virtualWave.failOpen = true; }, 0},
        {"music", [] { std::filesystem::remove("floop.xm"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeModule(writeXm(XmModule{}));
        resetMemoryVideo();
        resetVirtualWave();
        c.breakStep();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runIntro(platform()), 1);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(memoryVideo.windowOpen);
        EXPECT_FALSE(virtualWave.isOpen);
        EXPECT_EQ(virtualWave.closes, c.soundCloses);
        EXPECT_EQ(virtualWave.plays, 0);
        EXPECT_EQ(introSong(), nullptr);
    }
}

// The installed copy stands in only for a working folder without floop.xm; a
// broken file in the working folder is reported, not skipped.
TEST_F(Driver, ModuleFromWorkingFolderElseInstalledCopy) {
    const std::vector<uint8_t> valid = writeXm(XmModule{});
    const std::vector<uint8_t> broken = {'n', 'o', 't', ' ', 'x', 'm'};
    struct Case {
        const char* name;
        const std::vector<uint8_t>* here;       // null: none in the working folder
        const std::vector<uint8_t>* installed;  // null: no installed copy
        int status;
        const char* message;  // {installed} stands for the installed copy's path
    };
    const Case cases[] = {
        {"working folder first", &valid, &broken, 0, ""},
        {"installed copy when none here", nullptr, &valid, 0, ""},
        {"a broken file here is not skipped", &broken, &valid, 1,
         "intro: cannot load floop.xm: not an XM module\n"},
        {"a broken installed copy is named", nullptr, &broken, 1,
         "intro: cannot load {installed}: not an XM module\n"},
        {"both missing", nullptr, nullptr, 1,
         "intro: cannot load floop.xm: the file is missing (looked in the working folder and at "
         "{installed})\n"},
    };
    const std::string installed = (directory / "share" / "floop.xm").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("share");
        std::filesystem::remove("floop.xm");
        if (c.here != nullptr) writeModule(*c.here);
        if (c.installed != nullptr) {
            std::filesystem::create_directory("share");
            std::ofstream(installed, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.installed->data()),
                       std::streamsize(c.installed->size()));
        }
        resetMemoryVideo();
        resetVirtualWave();
        IntroPlatform withInstalled = platform();
        withInstalled.installedModuleFile = installed.c_str();
        withInstalled.drivenPlayback = true;
        testing::internal::CaptureStderr();
        const int status = startIntro(withInstalled);
        if (status == 0) finishIntro(nullptr);
        std::string expected = c.message;
        const size_t at = expected.find("{installed}");
        if (at != std::string::npos) expected.replace(at, 11, installed);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    }
}

}  // namespace
