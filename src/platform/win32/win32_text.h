// UTF-8 inside, UTF-16 at the system's door: the conversions the Windows
// edition and its tools make wherever a name or a line crosses it.
#pragma once

#include <string>
#include <vector>

// An empty result for text that does not convert (unpaired surrogates and
// invalid bytes are replaced, so only a failing system call gives one).
std::wstring wideFromUtf8(const char* text);
std::string utf8FromWide(const wchar_t* text);

// The program's arguments as the system keeps them (UTF-16), in UTF-8, the
// program's own name first.
std::vector<std::string> utf8CommandLine();

// The console shows what the program writes as UTF-8.
void writeConsoleAsUtf8();
