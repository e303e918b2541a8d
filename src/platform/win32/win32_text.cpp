// UTF-8 <-> UTF-16 through the system's own converters.
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <shellapi.h>

// Both converters call the system twice, first for the length and then for the text. Passing -1
// makes the input end at its terminator, which is counted, so callers must hand over terminated
// strings. The command line goes through the same conversion one argument at a time.
std::wstring wideFromUtf8(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length) - 1);  // the count included the terminator
    return wide;
}

std::string utf8FromWide(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    // For "abc" the length is 4 and 3 bytes remain.
    utf8.resize(static_cast<size_t>(length) - 1);
    return utf8;
}

std::vector<std::string> utf8CommandLine() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> line;
    if (arguments == nullptr) return line;
    for (int i = 0; i < count; ++i)
        line.push_back(utf8FromWide(arguments[i]));
    // One block holds the pointers and the strings, so one free releases both.
    LocalFree(arguments);
    return line;
}

void writeConsoleAsUtf8() {
    SetConsoleOutputCP(CP_UTF8);
}
