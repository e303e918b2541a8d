/*
 * Checks how the location of a module file is worked out from an executable's path, and when such
 * a file counts as missing. The table tests feed fixed path strings to the two path builders,
 * which write into a caller's buffer of a stated size and report success as a bool. One further
 * test, chosen by platform at compile time, asks about the running test program itself. The last
 * test works on real files in a temporary folder that it creates and removes.
 */
#include "driver/module_path.h"
#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

TEST(ModulePath, InstalledCopyLiesInShareBesideTheExecutablesFolder) {
    struct Case {
        const char* executable;
        const char* expected;  // null: no path
    };
    const Case cases[] = {
        {"/usr/bin/tarvex2001", "/usr/share/tarvex2001/floop.xm"},
        {"/opt/demo/bin/tarvex2001", "/opt/demo/share/tarvex2001/floop.xm"},
        {"/bin/tarvex2001", "/share/tarvex2001/floop.xm"},
        {"/tarvex2001", "/share/tarvex2001/floop.xm"},  // the root is its own parent
        {"bin/tarvex2001", nullptr},                    // not absolute: nothing to go by
        {"tarvex2001", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        // Zeroed for each case, so no text from the previous case can satisfy the comparison
        // below.
        char out[PATH_MAX] = {};
        const bool found = installedModulePath(c.executable, "floop.xm", out, sizeof out);
        // Stops at the first wrong result; the trace above names the executable, since all cases
        // share these lines.
        ASSERT_EQ(found, c.expected != nullptr);
        if (found) {
            EXPECT_STREQ(out, c.expected);
        }
    }
}

TEST(ModulePath, RefusesAPathThatDoesNotFit) {
    const char* expected = "/usr/share/tarvex2001/floop.xm";
    // The path has 30 characters, so a size of 30 is refused for want of room for the terminating
    // null, and 31 is accepted.
    const size_t length = std::string(expected).size();
    char out[64];
    EXPECT_FALSE(installedModulePath("/usr/bin/tarvex2001", "floop.xm", out, length));
    EXPECT_TRUE(installedModulePath("/usr/bin/tarvex2001", "floop.xm", out, length + 1));
    EXPECT_STREQ(out, expected);
}

TEST(ModulePath, BesideTheExecutableTakesItsFolderWithEitherSlash) {
    struct Case {
        const char* executable;
        // Capacity told to the function; the real buffer stays at 64 bytes, so small sizes can be
        // tried without another array.
        size_t size;
        const char* expected;  // null: no path
    };
    const Case cases[] = {
        {"C:\\Demos\\tarvex2001.exe", 64, "C:\\Demos\\floop.xm"},
        {"C:/Demos/tarvex2001.exe", 64, "C:/Demos/floop.xm"},
        {"C:\\Demos/sub\\tarvex2001.exe", 64, "C:\\Demos/sub\\floop.xm"},  // the last slash counts
        {"\\\\server\\share\\t.exe", 64, "\\\\server\\share\\floop.xm"},
        {"tarvex2001.exe", 64, nullptr},             // no folder to go by
        {"C:\\Demos\\tarvex2001.exe", 17, nullptr},  // 17 characters and the end need 18...
        {"C:\\Demos\\tarvex2001.exe", 18, "C:\\Demos\\floop.xm"},  // ...which fit in 18
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        char out[64] = {};
        const bool found = modulePathBesideExecutable(c.executable, "floop.xm", out, c.size);
        ASSERT_EQ(found, c.expected != nullptr);
        if (found) {
            EXPECT_STREQ(out, c.expected);
        }
    }
}

#if defined(_WIN32)
TEST(ModulePath, RunningProgramLooksBesideItself) {
    char out[PATH_MAX];
    ASSERT_TRUE(installedModulePathOfThisProgram("floop.xm", out, sizeof out));
    const std::filesystem::path found(out);
    EXPECT_EQ(found.filename(), "floop.xm");
    // Finding the test binary in the returned folder proves the folder right, so this test depends
    // on the binary being named test_driver.exe. The module itself need not exist.
    EXPECT_TRUE(std::filesystem::exists(found.parent_path() / "test_driver.exe"));
}
#else
TEST(ModulePath, RunningProgramLooksBesideItsOwnFolder) {
    // On Linux this link names the running binary. Going up two levels turns /b/tests/prog into
    // /b, below which share/tarvex2001 is expected.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string expected =
        (self.parent_path().parent_path() / "share" / "tarvex2001" / "floop.xm").string();
    char out[PATH_MAX];
    ASSERT_TRUE(installedModulePathOfThisProgram("floop.xm", out, sizeof out));
    EXPECT_EQ(out, expected);
}
#endif

TEST(ModulePath, OnlyANonexistentFileCountsAsMissing) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("intro-module-path-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string present = (folder / "present.xm").string();
    // Creates an empty file: existing is enough, even with no content.
    std::FILE* file = std::fopen(present.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_FALSE(moduleFileMissing(present.c_str()));
    EXPECT_TRUE(moduleFileMissing((folder / "absent.xm").string().c_str()));
    // Here the parent folder is absent too, which must count as missing just the same.
    EXPECT_TRUE(moduleFileMissing((folder / "no" / "floop.xm").string().c_str()));
    // A folder of that name exists: it is reported as what it is, not skipped.
    EXPECT_FALSE(moduleFileMissing(folder.string().c_str()));
    std::filesystem::remove_all(folder);
}

}  // namespace
