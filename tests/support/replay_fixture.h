// A fixture for replay tests: builds a module with the XM writer, loads it
// through the memory hooks, puts it at its start the way playback does, and
// runs it tick by tick so that tests can look at channels and voices.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "compose/xm_writer.h"
#include "music/channel.h"
#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "music/song_life.h"
#include "music/song_render.h"
#include "music/voice_update.h"
#include "music/xm_loader.h"

// The test sample: a forward loop over all of its values.
constexpr uint32_t TEST_SAMPLE_LENGTH = 1000;
constexpr uint8_t TEST_SAMPLE_VOLUME = 48;
constexpr uint8_t TEST_SAMPLE_PANNING = 100;

// One instrument whose every note plays one looped sample.
inline XmInstrument testInstrument() {
    XmSample sample;
    sample.values.assign(TEST_SAMPLE_LENGTH, 1000);
    sample.sixteenBit = true;
    sample.loop = 1;
    sample.loopStart = 0;
    sample.loopLength = TEST_SAMPLE_LENGTH;
    sample.volume = TEST_SAMPLE_VOLUME;
    sample.panning = TEST_SAMPLE_PANNING;
    XmInstrument instrument;
    instrument.samples.push_back(sample);
    return instrument;
}

// A module of the given patterns, played in pattern order unless orders are given.
inline XmModule testModule(int channelCount, std::vector<XmPattern> patterns, uint16_t speed = 6) {
    XmModule module;
    module.channelCount = static_cast<uint16_t>(channelCount);
    module.defaultSpeed = speed;
    module.orders.clear();
    for (size_t p = 0; p < patterns.size(); ++p)
        module.orders.push_back(uint8_t(p));
    module.patterns = std::move(patterns);
    module.instruments.push_back(testInstrument());
    return module;
}

class ReplayFixture : public ::testing::Test {
protected:
    struct SongDeleter {
        void operator()(Song* song) const { freeSong(song); }
    };

    void SetUp() override {
        setOutputRate(44100);
        clearVoices();
        clearMemoryFiles();
        installMemoryFileHooks();
    }
    void TearDown() override {
        song_.reset();
        clearMemoryFiles();
        setFileHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // Loads the module and puts it at its start; fails the test when refused.
    Song* load(const XmModule& module) {
        bytes_ = writeXm(module);
        EXPECT_TRUE(addMemoryFile("replay.xm", bytes_.data(), bytes_.size()));
        song_.reset(loadSong("replay.xm", nullptr));
        EXPECT_NE(song_, nullptr);
        if (song_) start();
        return song_.get();
    }

    // The song clock and channels as playback starts them.
    void start() { resetSongPlayback(song_.get()); }

    void tick(int count = 1) {
        for (int i = 0; i < count; ++i)
            song_->tickHandler(song_.get());
    }

    Song* song() { return song_.get(); }
    Channel& channel(int index) { return channels[index]; }
    Voice& voice(int index) { return voices[index]; }

private:
    std::vector<uint8_t> bytes_;
    std::unique_ptr<Song, SongDeleter> song_;
};
