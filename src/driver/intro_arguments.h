// The intro's command line. Started without arguments it is the intro and
// nothing else; --help and --version answer as a desktop program's do, and
// anything else is refused before a window or a device is opened.
#pragma once

// The status the program should exit with after answering its arguments,
// or RUN_THE_INTRO when there were none. Writes the answer (standard
// output) or the refusal (one line on standard error).
constexpr int RUN_THE_INTRO = -1;
int answerArguments(int argc, char** argv);
