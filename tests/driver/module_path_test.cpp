#include "driver/module_path.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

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
        char out[PATH_MAX] = {};
        const bool found = installedModulePath(c.executable, "floop.xm", out, sizeof out);
        ASSERT_EQ(found, c.expected != nullptr);
        if (found) {
            EXPECT_STREQ(out, c.expected);
        }
    }
}

TEST(ModulePath, RefusesAPathThatDoesNotFit) {
    const char* expected = "/usr/share/tarvex2001/floop.xm";
    const size_t length = std::string(expected).size();
    char out[64];
    EXPECT_FALSE(installedModulePath("/usr/bin/tarvex2001", "floop.xm", out, length));
    EXPECT_TRUE(installedModulePath("/usr/bin/tarvex2001", "floop.xm", out, length + 1));
    EXPECT_STREQ(out, expected);
}

TEST(ModulePath, RunningProgramLooksBesideItsOwnFolder) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string expected =
        (self.parent_path().parent_path() / "share" / "tarvex2001" / "floop.xm").string();
    char out[PATH_MAX];
    ASSERT_TRUE(installedModulePathOfThisProgram("floop.xm", out, sizeof out));
    EXPECT_EQ(out, expected);
}

TEST(ModulePath, OnlyANonexistentFileCountsAsMissing) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("intro-module-path-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string present = (folder / "present.xm").string();
    std::FILE* file = std::fopen(present.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_FALSE(moduleFileMissing(present.c_str()));
    EXPECT_TRUE(moduleFileMissing((folder / "absent.xm").c_str()));
    EXPECT_TRUE(moduleFileMissing((folder / "no" / "floop.xm").c_str()));
    // A folder of that name exists: it is reported as what it is, not skipped.
    EXPECT_FALSE(moduleFileMissing(folder.c_str()));
    std::filesystem::remove_all(folder);
}

}  // namespace
