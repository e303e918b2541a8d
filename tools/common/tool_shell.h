// The shell both command-line tools run in: the name their messages begin
// with, options read from a table ("--name value", "--name=value", "--" ending
// the options), --help and --version, the exit statuses, running out of
// memory as one line, a closed pipe as a failed write, and the signals that
// stop a run (SIGINT, SIGTERM, SIGHUP) as a request the tool's loop answers
// by cleaning up. A tool is its table of options, the text around it in
// --help and one run function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

constexpr int EXIT_FAILED = 1;  // the run failed: an input, an output, memory
constexpr int EXIT_USAGE = 2;   // a mistake in the arguments

// How an option's value is read, and the field of the tool's options it
// lands in. A reader refuses a value outside its range with a message worded
// the same way for every option of every tool, and leaves the field as it was.
struct FlagValue {
    bool* field;  // set when the option is given; it takes no value
};
struct WholeNumberValue {
    int32_t* field;
    int32_t min, max;
};
struct SecondsValue {
    double* field;
    double min;  // the value must be above it when minExcluded, else at least it
    bool minExcluded;
    double max;
};
struct FileNameValue {
    std::string* field;  // any name but the empty one
};
using OptionValue = std::variant<FlagValue, WholeNumberValue, SecondsValue, FileNameValue>;

// One option, written once: what --help says of it, how it is read and where
// its value goes. The last of several given counts.
struct ToolOption {
    const char* name;       // with its dashes: "--rate"
    const char* valueName;  // after the name in --help: "R"; "" for a flag
    const char* help;       // its lines in --help, '\n' between them
    OptionValue value;
};

struct Tool {
    const char* name;      // its own name: --version, and when argv[0] names nothing
    const char* synopsis;  // what --help prints above the options
    const ToolOption* options;
    size_t optionCount;
    const char* epilogue;  // what --help prints below them; "" for nothing
    // The work, once every option has landed; its exit status. Runs out of
    // memory as std::bad_alloc, so that what it holds is cleaned up on the way out.
    int (*run)(const std::vector<std::string>& operands);
};

// All of main: names the program, parses, answers --help and --version, runs.
int runTool(const Tool& tool, int argc, char** argv);

// Reads the command line against the table, each option's value into its
// field, the other arguments into operands (in order); an error message, or "".
std::string parseCommandLine(const Tool& tool, int argc, char** argv,
                             std::vector<std::string>& operands, bool& help, bool& version);

// What --help prints: the synopsis, a line per option and its help lines
// (the shell's own --help and --version last), the epilogue.
std::string helpText(const Tool& tool);

// text with its control characters escaped (see showName): names and values
// from the command line inside a message keep it one line.
std::string shownText(const std::string& text);
// "NAME: message" on standard error, with the hint to --help; EXIT_USAGE.
// Both show the message through shownText.
int usageError(const std::string& message);
// "NAME: message" on standard error; EXIT_FAILED.
int failure(const std::string& message);

// The signal that asked the run to stop, 0 while none has. A tool checks it
// between steps and returns stopped() when it is set; a write blocked on a
// pipe when it comes fails with EINTR.
int stopSignal();
// "NAME: stopped by SIG..." and the status of a process ended by that signal.
int stopped();
