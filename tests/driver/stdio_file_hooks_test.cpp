/*
 * Tests file access through stdio-backed open, read, seek, tell and close functions, first called
 * directly and then through the song loader. Each test writes its own temporary file through the
 * fixture. The loader test has to install the functions as hooks before it loads, and the fixture
 * clears the hooks after every test.
 */
#include "driver/stdio_file_hooks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "compose/xm_writer.h"
#include "music/file_hooks.h"
#include "music/song_life.h"
#include "music/xm_loader.h"

namespace {

class StdioFileHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ =
            std::filesystem::temp_directory_path() /
            ("stdio_hooks_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xm");
    }
    // Runs even after a failed assertion. Clearing the hooks keeps one test's installation from
    // leaking into the next.
    void TearDown() override {
        std::filesystem::remove(path_);
        setFileHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // The stream closes on return, so the bytes are on file before a test opens it.
    void writeFile(const std::vector<uint8_t>& bytes) {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::path path_;
};

TEST_F(StdioFileHooksTest, ReadSeekAndTellBinaryBytes) {
    // Bytes a text-mode stream could translate.
    writeFile({'\r', '\n', 0x1A, 0, 0xFF, '\n', 7});
    void* handle = openStdioFile(path_.string().c_str());
    ASSERT_NE(handle, nullptr);
    uint8_t buffer[8] = {};
    // Asks for 8 bytes of a 7-byte file: the result is the count actually read, not an error.
    EXPECT_EQ(readStdioFile(buffer, 8, handle), 7);
    EXPECT_EQ(buffer[0], '\r');
    EXPECT_EQ(buffer[2], 0x1A);
    EXPECT_EQ(tellStdioFile(handle), 7);
    // Positions from here: 2 from the start, then 1 onward gives 3, and the 0x101 seek gives 4.
    EXPECT_EQ(seekStdioFile(handle, 2, SEEK_FROM_START), 0);
    EXPECT_EQ(seekStdioFile(handle, 1, SEEK_FROM_CURRENT), 0);
    EXPECT_EQ(tellStdioFile(handle), 3);
    // Only the low 8 bits of the origin count: 0x101 is "from the current position".
    EXPECT_EQ(seekStdioFile(handle, 1, 0x101), 0);
    EXPECT_EQ(tellStdioFile(handle), 4);
    // Origin 2 is the end of the file: 7 - 1 = 6, the offset of the last byte, whose value is 7.
    EXPECT_EQ(seekStdioFile(handle, -1, 2), 0);
    EXPECT_EQ(readStdioFile(buffer, 1, handle), 1);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(closeStdioFile(handle), 0);
    EXPECT_EQ(openStdioFile((path_.string() + ".missing").c_str()), nullptr);
}

TEST_F(StdioFileHooksTest, AFileLargerThanAnyModuleIsNotOpened) {
    writeFile({1, 2, 3});
    std::filesystem::resize_file(path_, MAX_MODULE_BYTES);
    void* handle = openStdioFile(path_.string().c_str());
    ASSERT_NE(handle, nullptr);  // exactly the limit still opens
    EXPECT_EQ(closeStdioFile(handle), 0);
    std::filesystem::resize_file(path_, MAX_MODULE_BYTES + 1);  // sparse: no disk space taken
    // Cleared first, so that EFBIG below can only come from this open.
    errno = 0;
    EXPECT_EQ(openStdioFile(path_.string().c_str()), nullptr);
    EXPECT_EQ(errno, EFBIG);
}

TEST_F(StdioFileHooksTest, LoadSongReadsAModuleFromDisk) {
    XmModule module;
    module.patterns.push_back(XmPattern::filled(8, module.channelCount));
    // Row 3, channel 2; the first of the five values, 49, is looked up again after loading.
    module.patterns[0].cell(3, 2) = {49, 1, 0, 0, 0};
    XmInstrument instrument;
    XmSample sample;
    // Values such as 30000 do not fit in 8 bits, so they survive only if the sample is written and
    // read as 16-bit.
    sample.values = {0, 1000, -1000, 30000};
    sample.sixteenBit = true;
    instrument.samples.push_back(sample);
    module.instruments.push_back(instrument);
    writeFile(writeXm(module));

    // Must come before loadSong, which is to reach the disk through these hooks.
    installStdioFileHooks();
    Song* song = loadSong(path_.string().c_str(), nullptr);
    ASSERT_NE(song, nullptr);
    // Cells lie row by row, 4 channels to a row: row 3, channel 2 is cell 3 * 4 + 2 = 14, scaled
    // by the bytes per cell.
    EXPECT_EQ(song->patterns[0].cells[(3 * 4 + 2) * CELL_BYTES], 49);
    EXPECT_EQ(song->instruments[0].samples[0]->data[3], 30000);
    EXPECT_TRUE(freeSong(song));
    EXPECT_EQ(loadSong((path_.string() + ".missing").c_str(), nullptr), nullptr);
}

}  // namespace
