// File names are UTF-8 inside the tools; std::filesystem takes a plain string
// in the system's narrow encoding, which on Windows is the ANSI code page.
// These say which encoding is meant, on every system.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path pathFromUtf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}
