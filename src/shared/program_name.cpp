// The program's name for messages, kept in a fixed buffer so that reporting
// running out of memory needs no allocation.
#include "shared/program_name.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "shared/shown_name.h"

namespace {

constexpr size_t NAME_BYTES = 64;  // longer names are cut; a message still reads
char name[NAME_BYTES] = "intro";

void reportAndExit() {
    reportOutOfMemory();
    std::_Exit(1);  // destructors and atexit handlers could allocate again
}

}  // namespace

void setProgramName(const char* argv0, const char* fallback) {
    const char* base = argv0;
    for (const char* c = argv0; c != nullptr && *c != '\0'; ++c) {
#ifdef _WIN32
        if (*c == '\\') base = c + 1;
#endif
        if (*c == '/') base = c + 1;
    }
    if (base == nullptr || *base == '\0') base = fallback;
    showName(base, name, sizeof name);
}

const char* programName() {
    return name;
}

void reportOutOfMemory() {
    std::fputs(name, stderr);
    std::fputs(": out of memory\n", stderr);
}

void exitOnOutOfMemory() {
    std::set_new_handler(reportAndExit);
}
