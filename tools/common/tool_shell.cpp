// The command line, the exit statuses and the stop signals of the tools.
#include "tool_shell.h"

#include <signal.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <new>

#include "intro_version.h"
#if defined(_WIN32)
#include "platform/win32/win32_text.h"
#endif
#include "shared/program_name.h"
#include "tool_support.h"

namespace {

volatile sig_atomic_t requestedStop = 0;

void requestStop(int signal) {
    requestedStop = signal;
}

// Without SA_RESTART, so that a write blocked on a full pipe returns (EINTR)
// and the run gets to its check.
void catchStopSignals() {
#if defined(_WIN32)
    // Windows has neither sigaction, SIGHUP nor SIGPIPE: Ctrl+C and a
    // termination request are the stops there.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
#else
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A reader that goes away (ffmpeg stopping early, `| head`) makes a write
    // fail with EPIPE, reported and cleaned up like any other failure.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

const ToolOption* findOption(const Tool& tool, const std::string& name) {
    for (size_t i = 0; i < tool.optionCount; ++i) {
        if (name == tool.options[i].name) return &tool.options[i];
    }
    return nullptr;
}

std::string notValid(const GivenOption& given, const std::string& wanted) {
    return std::string(given.option->name) + " needs " + wanted + ", not '" + given.value + "'";
}

std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
#if !defined(_WIN32)
        case SIGHUP:
            return "SIGHUP";
#endif
        default:
            return "a signal";
    }
}

}  // namespace

std::string parseCommandLine(const Tool& tool, int argc, char** argv, CommandLine& line, bool& help,
                             bool& version) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const bool inlineValue = arg.rfind("--", 0) == 0 && equals != std::string::npos;
        const std::string name = inlineValue ? arg.substr(0, equals) : arg;
        const bool flag = name == "--help" || name == "-h" || name == "--version";
        const ToolOption* option = flag ? nullptr : findOption(tool, name);
        if (!flag && option == nullptr) return "unknown option " + name;
        if (inlineValue && (flag || !option->takesValue)) return name + " takes no value";
        if (flag) {
            (name == "--version" ? version : help) = true;
            continue;
        }
        GivenOption given{option, inlineValue ? arg.substr(equals + 1) : std::string()};
        if (option->takesValue && !inlineValue) {
            if (i + 1 >= argc) return name + " needs a value";
            given.value = argv[++i];
        }
        line.options.push_back(given);
    }
    return "";
}

int runTool(const Tool& tool, int argc, char** argv) {
#if defined(_WIN32)
    // The system keeps the arguments in UTF-16; the narrow argv has lost what
    // lies outside the ANSI code page. The console shows the UTF-8 messages.
    const std::vector<std::string> arguments = utf8CommandLine();
    std::vector<char*> utf8Argv;
    for (const std::string& argument : arguments)
        utf8Argv.push_back(const_cast<char*>(argument.c_str()));
    utf8Argv.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = utf8Argv.data();
    writeConsoleAsUtf8();
#endif
    setProgramName(argc > 0 ? argv[0] : nullptr, tool.name);
    catchStopSignals();
    CommandLine line;
    bool help = false, version = false;
    const std::string error = parseCommandLine(tool, argc, argv, line, help, version);
    if (!error.empty()) return usageError(error);
    if (help) return std::fputs(tool.usage, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    if (version) return std::printf("%s %s\n", tool.name, INTRO_VERSION) > 0 ? 0 : 1;
    int status = EXIT_FAILED;
    try {
        status = tool.run(line);
    } catch (const std::bad_alloc&) {
        // What the run held is released and its outputs discarded on the way here.
        reportOutOfMemory();
        status = EXIT_FAILED;
    }
    if (requestedStop != 0 && status != 0) {
        // Ends as the signal would have ended it, now that the outputs are
        // clean; a run that was done by then has kept them and says so.
        std::fflush(nullptr);
        std::signal(requestedStop, SIG_DFL);
        std::raise(requestedStop);
    }
    return status;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s (%s --help shows the usage)\n", programName(), message.c_str(),
                 programName());
    return EXIT_USAGE;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programName(), message.c_str());
    return EXIT_FAILED;
}

std::string readWholeNumber(const GivenOption& given, int32_t min, int32_t max, int32_t& value) {
    double number = 0;
    if (!parseNumber(given.value, number) || number != std::floor(number) || number < min ||
        number > max) {
        return notValid(
            given, "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    }
    value = static_cast<int32_t>(number);
    return "";
}

std::string readSeconds(const GivenOption& given, double min, bool minExcluded, double max,
                        double& value) {
    double number = 0;
    if (!parseNumber(given.value, number) || number < min || (minExcluded && number == min) ||
        number > max) {
        return notValid(given, "a number of seconds " +
                                   std::string(minExcluded ? "above " : "from ") +
                                   formatNumber(min) + " to " + formatNumber(max));
    }
    value = number;
    return "";
}

std::string readFileName(const GivenOption& given, std::string& value) {
    if (given.value.empty()) return std::string(given.option->name) + " needs a file name";
    value = given.value;
    return "";
}

int stopSignal() {
    return requestedStop;
}

int stopped() {
    std::fprintf(stderr, "%s: stopped by %s\n", programName(), signalName(requestedStop));
    return 128 + requestedStop;
}
