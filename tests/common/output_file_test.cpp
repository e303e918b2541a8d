// Output files keep what was there until they are kept: the folder holds the
// old file and nothing else while a run writes (or, where files cannot be
// made without a name, one file named after the run), the new one alone once
// kept, and the old one alone again when discarded.
#include "output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "leftover_files.h"
#include "support/temporary_folder.h"

namespace {

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTemporaryFolder("output-file");
        ASSERT_FALSE(folder.empty());
        target = (folder / "o.wav").string();
        std::ofstream(target) << "old";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.insert(entry.path().filename().string());
        return found;
    }
    std::string content(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The run's own names beside o.wav, of the kind given.
    bool onlyRunFilesBeside(const char* kind) const {
        const std::string prefix =
            ".o.wav." + std::string(kind) + "-" + std::to_string(thisProcessId());
        for (const std::string& name : names()) {
            if (name != "o.wav" && name.rfind(prefix, 0) != 0) return false;
        }
        return true;
    }

    std::filesystem::path folder;
    std::string target;
};

TEST_F(OutputFileTest, KeptReplacesTheOldFileAndLeavesNothingElse) {
    OutputFile output;
    ASSERT_TRUE(openOutputFile(output, target));
    ASSERT_GE(std::fputs("new", output.file), 0);
    EXPECT_EQ(content(target), "old");
    EXPECT_TRUE(onlyRunFilesBeside("new"));
    ASSERT_TRUE(closeOutputFile(output));
    EXPECT_EQ(content(target), "old");
    ASSERT_TRUE(keepOutputFile(output));
    EXPECT_EQ(content(target), "new");
    EXPECT_EQ(names(), std::set<std::string>{"o.wav"});
}

TEST_F(OutputFileTest, DiscardedLeavesTheOldFileAlone) {
    OutputFile output;
    ASSERT_TRUE(openOutputFile(output, target));
    ASSERT_GE(std::fputs("new", output.file), 0);
    discardOutputFile(output);
    EXPECT_EQ(content(target), "old");
    EXPECT_EQ(names(), std::set<std::string>{"o.wav"});
}

TEST_F(OutputFileTest, LiveWritesUnderItsNameWithTheOldFileAside) {
    for (const bool keep : {false, true}) {
        OutputFile output;
        ASSERT_TRUE(openOutputFile(output, target, true));
        ASSERT_GE(std::fputs("live", output.file), 0);
        ASSERT_TRUE(closeOutputFile(output));
        EXPECT_EQ(content(target), "live");
        // The old file waits beside it, named by this run and by the new file's number.
        ASSERT_EQ(names().size(), 2u);
        EXPECT_TRUE(onlyRunFilesBeside("old"));
        if (keep) {
            ASSERT_TRUE(keepOutputFile(output));
            EXPECT_EQ(content(target), "live");
        } else {
            discardOutputFile(output);
            EXPECT_EQ(content(target), "old");
        }
        EXPECT_EQ(names(), std::set<std::string>{"o.wav"});
    }
}

TEST_F(OutputFileTest, LiveNewFileIsRecordedUntilKeptAndRemovedWhenDiscarded) {
    const std::string fresh = (folder / "fresh.wav").string();
    OutputFile output;
    ASSERT_TRUE(openOutputFile(output, fresh, true));
    EXPECT_EQ(names().size(), 3u);  // o.wav, fresh.wav and its record
    discardOutputFile(output);
    EXPECT_EQ(names(), std::set<std::string>{"o.wav"});
}

}  // namespace
