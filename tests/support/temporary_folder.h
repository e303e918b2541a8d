// A fresh folder of a test's own for files it writes: mkdtemp under /tmp, or
// on Windows, which has no mkdtemp, a unique name under the temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <io.h>
#endif

// The folder, or an empty path when it could not be made.
inline std::filesystem::path makeTemporaryFolder(const char* prefix) {
#if defined(_WIN32)
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (_mktemp(pattern.data()) == nullptr || !std::filesystem::create_directory(pattern))
        return {};
    return pattern;
#else
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
#endif
}
