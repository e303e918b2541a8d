/*
 * Checks the layer between the module player and a replaceable set of file functions, then the
 * in-memory set itself. The fixture installs hooks that log their arguments and return fixed
 * answers, so a test can call the ModuleFile functions and compare what arrived at the hooks with
 * what came back. The installed set is global, so it is put in place before each fixture test and
 * removed afterwards. The last test calls the memory functions directly, with no hooks installed
 * by it.
 */
#include "music/file_hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "music/memory_file_hooks.h"

namespace {

// Hooks that record what the player passes, over a pretend handle.
struct HookLog {
    int opens, closes, reads, seeks, tells;
    const char* openedName;
    void* readBuffer;
    int32_t readCount, seekOffset, seekOrigin;
    void* lastHandle;
    bool failOpen;
};
// Global because the hooks are plain functions with no argument through which a test could pass
// its own log.
HookLog hookLog;
// Only its address matters, as a non-null handle that can be recognised when it comes back.
int pretendFile;

void* logOpen(const char* name) {
    ++hookLog.opens;
    hookLog.openedName = name;
    // A refused open is still counted and its name kept, so a test can tell a failing hook from
    // one that was not called.
    return hookLog.failOpen ? nullptr : &pretendFile;
}
int32_t logClose(void* handle) {
    ++hookLog.closes;
    hookLog.lastHandle = handle;
    return 0;
}
int32_t logRead(void* buffer, int32_t count, void* handle) {
    ++hookLog.reads;
    hookLog.readBuffer = buffer;
    hookLog.readCount = count;
    hookLog.lastHandle = handle;
    return count;
}
int32_t logSeek(void* handle, int32_t offset, int32_t origin) {
    ++hookLog.seeks;
    hookLog.lastHandle = handle;
    hookLog.seekOffset = offset;
    hookLog.seekOrigin = origin;
    return 0;
}
int32_t logTell(void* handle) {
    ++hookLog.tells;
    hookLog.lastHandle = handle;
    // An arbitrary value that no test seeks to, so getting it back shows that the hook's answer
    // was passed on.
    return 1234;
}

class FileHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the counts and failOpen left by the test before.
        hookLog = HookLog{};
        setFileHooks(logOpen, logClose, logRead, logSeek, logTell);
    }
    void TearDown() override { setFileHooks(nullptr, nullptr, nullptr, nullptr, nullptr); }
};

TEST_F(FileHooksTest, ForwardsEachOperationWithTheHandleInItsPlace) {
    ModuleFile* file = openModuleFile("song.xm");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(hookLog.openedName, "song.xm");
    EXPECT_EQ(file->handle, &pretendFile);

    uint8_t buffer[8];
    // The read hook takes the handle last, while seek and tell take it first; a mix-up would show
    // in lastHandle.
    EXPECT_EQ(readModuleFile(file, buffer, 8), 8);
    EXPECT_EQ(hookLog.readBuffer, buffer);
    EXPECT_EQ(hookLog.readCount, 8);
    EXPECT_EQ(hookLog.lastHandle, &pretendFile);

    // The hook reports success as 0, which seekModuleFile turns into true.
    EXPECT_TRUE(seekModuleFile(file, -5, SEEK_FROM_CURRENT));
    EXPECT_EQ(hookLog.seekOffset, -5);
    EXPECT_EQ(hookLog.seekOrigin, SEEK_FROM_CURRENT);

    EXPECT_EQ(tellModuleFile(file), 1234);
    closeModuleFile(file);
    EXPECT_EQ(hookLog.closes, 1);
    EXPECT_EQ(hookLog.lastHandle, &pretendFile);
}

TEST_F(FileHooksTest, AnyMissingHookUninstallsTheWholeSet) {
    for (int missing = 0; missing < 5; ++missing) {
        // Installs the full set again in each round, so the call below has something to uninstall.
        setFileHooks(logOpen, logClose, logRead, logSeek, logTell);
        ASSERT_TRUE(fileHooksInstalled());
        setFileHooks(missing == 0 ? nullptr : logOpen, missing == 1 ? nullptr : logClose,
                     missing == 2 ? nullptr : logRead, missing == 3 ? nullptr : logSeek,
                     missing == 4 ? nullptr : logTell);
        EXPECT_FALSE(fileHooksInstalled()) << "missing hook " << missing;
        EXPECT_EQ(openModuleFile("song.xm"), nullptr);
    }
    // Stays 0 although four of the five rounds passed a valid open hook: an incomplete set is not
    // used even in part.
    EXPECT_EQ(hookLog.opens, 0);
}

TEST_F(FileHooksTest, NullFileDoesNothing) {
    uint8_t buffer[4];
    EXPECT_EQ(readModuleFile(nullptr, buffer, 4), 0);
    EXPECT_FALSE(seekModuleFile(nullptr, 0, SEEK_FROM_START));
    EXPECT_EQ(tellModuleFile(nullptr), 0);
    closeModuleFile(nullptr);
    // The counts only go up, so a sum of 0 means that none of the four hooks ran.
    EXPECT_EQ(hookLog.reads + hookLog.seeks + hookLog.tells + hookLog.closes, 0);
}

TEST_F(FileHooksTest, FailedOpenGivesNoFileAndNoClose) {
    hookLog.failOpen = true;
    EXPECT_EQ(openModuleFile("missing.xm"), nullptr);
    EXPECT_EQ(hookLog.opens, 1);
    // The hook gave no handle, so there is nothing to close.
    EXPECT_EQ(hookLog.closes, 0);
}

TEST(MemoryFileHooks, BehaveLikeABinaryStream) {
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6};
    clearMemoryFiles();
    ASSERT_TRUE(addMemoryFile("six", bytes.data(), bytes.size()));
    void* handle = openMemoryFile("six");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(openMemoryFileCount(), 1);

    uint8_t buffer[8] = {};
    EXPECT_EQ(readMemoryFile(buffer, 4, handle), 4);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(tellMemoryFile(handle), 4);
    // A read across the end gives what is there and leaves the rest alone.
    buffer[2] = 0xEE;
    // The position is 4 of 6 bytes, so only 5 and 6 are left to read; buffer[2] keeps its marker.
    EXPECT_EQ(readMemoryFile(buffer, 8, handle), 2);
    EXPECT_EQ(buffer[1], 6);
    EXPECT_EQ(buffer[2], 0xEE);
    // Seeking past the end is allowed, reading there gives nothing.
    EXPECT_EQ(seekMemoryFile(handle, 100, SEEK_FROM_START), 0);
    // The position is now 100, beyond the 6 bytes.
    EXPECT_EQ(readMemoryFile(buffer, 1, handle), 0);
    // Origin 2 counts from the end: 6 - 2 = 4.
    EXPECT_EQ(seekMemoryFile(handle, -2, 2), 0);
    EXPECT_EQ(tellMemoryFile(handle), 4);
    EXPECT_EQ(seekMemoryFile(handle, -1, SEEK_FROM_CURRENT), 0);
    EXPECT_EQ(tellMemoryFile(handle), 3);
    // A negative position or an unknown origin fails and keeps the position.
    EXPECT_NE(seekMemoryFile(handle, -10, SEEK_FROM_CURRENT), 0);
    // Origin 7 is none of the three known ones. The seek before it would have led to 3 - 10 = -7,
    // so the position is still 3 after both.
    EXPECT_NE(seekMemoryFile(handle, 0, 7), 0);
    EXPECT_EQ(tellMemoryFile(handle), 3);

    EXPECT_EQ(closeMemoryFile(handle), 0);
    EXPECT_EQ(openMemoryFileCount(), 0);
    EXPECT_EQ(openMemoryFile("seven"), nullptr);
    // The handle is closed by now; clearing also forgets the names, so "six" no longer opens.
    clearMemoryFiles();
    EXPECT_EQ(openMemoryFile("six"), nullptr);
}

}  // namespace
