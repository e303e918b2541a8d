// The shell both command-line tools run in: the name their messages begin
// with, options read from a table ("--name value", "--name=value", "--" ending
// the options), --help and --version, the exit statuses, running out of
// memory as one line, a closed pipe as a failed write, and the signals that
// stop a run (SIGINT, SIGTERM, SIGHUP) as a request the tool's loop answers
// by cleaning up. A tool is its table, its usage text and one run function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int EXIT_FAILED = 1;  // the run failed: an input, an output, memory
constexpr int EXIT_USAGE = 2;   // a mistake in the arguments

struct ToolOption {
    const char* name;  // with its dashes: "--rate"
    bool takesValue;
};

struct GivenOption {
    const ToolOption* option;
    std::string value;  // empty for an option without a value
};

struct CommandLine {
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string> operands;  // the other arguments, in order
};

struct Tool {
    const char* name;   // its own name: --version, and when argv[0] names nothing
    const char* usage;  // what --help prints
    const ToolOption* options;
    size_t optionCount;
    // The work; its exit status. Runs out of memory as std::bad_alloc, so
    // that what it holds is cleaned up on the way out.
    int (*run)(const CommandLine& line);
};

// All of main: names the program, parses, answers --help and --version, runs.
int runTool(const Tool& tool, int argc, char** argv);

// Reads the command line against the table; an error message, or "".
std::string parseCommandLine(const Tool& tool, int argc, char** argv, CommandLine& line, bool& help,
                             bool& version);

// "NAME: message" on standard error, with the hint to --help; EXIT_USAGE.
int usageError(const std::string& message);
// "NAME: message" on standard error; EXIT_FAILED.
int failure(const std::string& message);

// The value of a option as a whole number from min to max, or as a number of
// seconds from min (above min when minExcluded) to max, or as a file name; an
// error message worded the same way for every option of every tool, or "".
std::string readWholeNumber(const GivenOption& given, int32_t min, int32_t max, int32_t& value);
std::string readSeconds(const GivenOption& given, double min, bool minExcluded, double max,
                        double& value);
std::string readFileName(const GivenOption& given, std::string& value);

// The signal that asked the run to stop, 0 while none has. A tool checks it
// between steps and returns stopped() when it is set; a write blocked on a
// pipe when it comes fails with EINTR.
int stopSignal();
// "NAME: stopped by SIG..." and the status of a process ended by that signal.
int stopped();
