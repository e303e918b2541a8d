// The command line, the exit statuses and the stop signals of the tools.
#include "tool_shell.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "intro_version.h"
#if defined(_WIN32)
#include "platform/win32/win32_text.h"
#endif
#include "shared/program_name.h"
#include "shared/shown_name.h"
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

std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string notValid(const ToolOption& option, const std::string& value,
                     const std::string& wanted) {
    return std::string(option.name) + " needs " + wanted + ", not '" + value + "'";
}

// One reader per kind of value: the value into its field, or why not.
struct ValueReader {
    const ToolOption& option;
    const std::string& value;

    std::string operator()(const FlagValue& flag) const {
        *flag.field = true;
        return "";
    }
    std::string operator()(const WholeNumberValue& whole) const {
        double number = 0;
        if (!parseNumber(value, number) || number != std::floor(number) || number < whole.min ||
            number > whole.max) {
            return notValid(option, value,
                            "a whole number from " + std::to_string(whole.min) + " to " +
                                std::to_string(whole.max));
        }
        *whole.field = static_cast<int32_t>(number);
        return "";
    }
    std::string operator()(const SecondsValue& seconds) const {
        double number = 0;
        if (!parseNumber(value, number) || number < seconds.min ||
            (seconds.minExcluded && number == seconds.min) || number > seconds.max) {
            return notValid(option, value,
                            "a number of seconds " +
                                std::string(seconds.minExcluded ? "above " : "from ") +
                                formatNumber(seconds.min) + " to " + formatNumber(seconds.max));
        }
        *seconds.field = number;
        return "";
    }
    std::string operator()(const FileNameValue& file) const {
        if (value.empty()) return std::string(option.name) + " needs a file name";
        *file.field = value;
        return "";
    }
};

bool takesValue(const ToolOption& option) {
    return !std::holds_alternative<FlagValue>(option.value);
}

// The column at which --help's option texts begin.
constexpr size_t HELP_COLUMN = 18;

// "  --name VALUE    first line", then each further line at HELP_COLUMN.
void appendOptionHelp(std::string& text, const std::string& left, const std::string& help) {
    std::string line = "  " + left;
    line.resize(std::max(HELP_COLUMN, line.size() + 1), ' ');
    for (size_t start = 0;;) {
        const size_t end = help.find('\n', start);
        text += line + help.substr(start, end - start) + "\n";
        if (end == std::string::npos) return;
        start = end + 1;
        line.assign(HELP_COLUMN, ' ');
    }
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

std::string parseCommandLine(const Tool& tool, int argc, char** argv,
                             std::vector<std::string>& operands, bool& help, bool& version) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            operands.push_back(arg);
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
        if (inlineValue && (flag || !takesValue(*option))) return name + " takes no value";
        if (flag) {
            (name == "--version" ? version : help) = true;
            continue;
        }
        std::string value = inlineValue ? arg.substr(equals + 1) : std::string();
        if (takesValue(*option) && !inlineValue) {
            if (i + 1 >= argc) return name + " needs a value";
            value = argv[++i];
        }
        const std::string error = std::visit(ValueReader{*option, value}, option->value);
        if (!error.empty()) return error;
    }
    return "";
}

std::string helpText(const Tool& tool) {
    std::string text = tool.synopsis;
    for (size_t i = 0; i < tool.optionCount; ++i) {
        const ToolOption& option = tool.options[i];
        const std::string left = takesValue(option)
                                     ? std::string(option.name) + " " + option.valueName
                                     : std::string(option.name);
        appendOptionHelp(text, left, option.help);
    }
    appendOptionHelp(text, "--help", "show this text");
    appendOptionHelp(text, "--version", "show the version");
    return text + tool.epilogue;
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
    std::vector<std::string> operands;
    bool help = false, version = false;
    const std::string error = parseCommandLine(tool, argc, argv, operands, help, version);
    if (!error.empty()) return usageError(error);
    if (help) {
        return std::fputs(helpText(tool).c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (version) return std::printf("%s %s\n", tool.name, INTRO_VERSION) > 0 ? 0 : 1;
    int status = EXIT_FAILED;
    try {
        status = tool.run(operands);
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

std::string shownText(const std::string& text) {
    std::string shown(4 * text.size() + 1, '\0');  // an escape is at most 4 bytes a byte
    showName(text.c_str(), shown.data(), shown.size());
    shown.resize(std::strlen(shown.c_str()));
    return shown;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s (%s --help shows the usage)\n", programName(),
                 shownText(message).c_str(), programName());
    return EXIT_USAGE;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programName(), shownText(message).c_str());
    return EXIT_FAILED;
}

int stopSignal() {
    return requestedStop;
}

int stopped() {
    std::fprintf(stderr, "%s: stopped by %s\n", programName(), signalName(requestedStop));
    return 128 + requestedStop;
}
