// --help, --version and the refusal of every other argument. The texts name
// the program as it is installed (tarvex2001); the refusal, like every
// message, begins with the name it was started as.
#include "driver/intro_arguments.h"

#include <cstdio>
#include <cstring>

#include "intro_version.h"
#include "shared/program_name.h"

namespace {

constexpr int EXIT_USAGE = 2;  // as the tools: a mistake in the arguments

constexpr const char* USAGE =
    "Usage: tarvex2001 [--help | --version]\n"
    "The Tarvex2001 invitation intro by Orlith: the whole screen and its own\n"
    "music until Esc or a close request. Reads floop.xm from the working\n"
    "folder, else the installed copy.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "At its end it writes the exit line \"saatanan ikkuna\" on standard output.\n"
    "Exit status: 0 after Esc or a close request; 1 when it cannot start (one\n"
    "line on standard error names what failed); 2 for any other argument.\n";

int written(int result) {
    return result >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int answerArguments(int argc, char** argv) {
    if (argc < 2) return RUN_THE_INTRO;
    const char* first = argv[1];
    if (argc == 2 && std::strcmp(first, "--help") == 0) return written(std::fputs(USAGE, stdout));
    if (argc == 2 && std::strcmp(first, "--version") == 0) {
        return written(std::printf("tarvex2001 %s\n", INTRO_VERSION));
    }
    const char* refused =
        argc == 2 || (std::strcmp(first, "--help") != 0 && std::strcmp(first, "--version") != 0)
            ? first
            : argv[2];
    std::fprintf(stderr, "%s: unknown argument '%s' (%s --help shows the usage)\n", programName(),
                 refused, programName());
    return EXIT_USAGE;
}
