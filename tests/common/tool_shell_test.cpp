// The tools' command line: every way of giving an option reads the same, and
// every mistake gets the same words whichever tool and option it is.
#include "tool_shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/program_name.h"

namespace {

// One option with a value and one without, which is enough to reach both kinds of mistake.
const ToolOption OPTIONS[] = {{"--rate", true}, {"--loop", false}};
const Tool TOOL{"tool", "usage\n", OPTIONS, 2, nullptr};

// A parsed command line flattened to text, so a case can be compared as one string. The bar is
// there even without operands, and a flag shows an empty value, as in "--loop= |".
struct Parsed {
    std::string error;
    std::string given;  // "name=value name ..." then "| operand ..."
    bool help = false, version = false;
};

Parsed parse(std::vector<std::string> args) {
    // The program's name goes in before any pointer is taken, since inserting moves the strings
    // that argv points into.
    args.insert(args.begin(), "tool");
    // Holds only the arguments, with no null pointer after the last, so the count passed along
    // marks the end.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    CommandLine line;
    Parsed parsed;
    parsed.error = parseCommandLine(TOOL, static_cast<int>(argv.size()), argv.data(), line,
                                    parsed.help, parsed.version);
    for (const GivenOption& given : line.options)
        parsed.given += std::string(given.option->name) + "=" + given.value + " ";
    parsed.given += "|";
    for (const std::string& operand : line.operands)
        parsed.given += " " + operand;
    return parsed;
}

TEST(ToolShell, ReadsOptionsOperandsAndTheEndOfOptions) {
    const struct {
        std::vector<std::string> args;
        const char* given;
    } cases[] = {
        {{"in.xm", "--rate", "8000", "out.wav"}, "--rate=8000 | in.xm out.wav"},
        {{"--rate=8000", "--loop"}, "--rate=8000 --loop= |"},
        {{"--rate", "--loop"}, "--rate=--loop |"},  // a value may look like an option
        {{"--rate="}, "--rate= |"},                 // empty: the option's reader says why
        {{"-", "--", "--loop", "-x", "--"}, "| - --loop -x --"},
        {{"--rate", "1", "--rate", "2"}, "--rate=1 --rate=2 |"},  // the last one counts
    };
    // The expected text also labels the failing case. In the fifth case the first "--" ends the
    // options and vanishes, while the second is an ordinary operand.
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.error, "") << c.given;
        EXPECT_EQ(parsed.given, c.given);
    }
}

// An unknown option is named without its value, so "--loud=3" and "--loud" give the same words.
// "--help" obeys the rule for flags although OPTIONS does not list it.
TEST(ToolShell, WordsEachMistakeOneWay) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--loud"}, "unknown option --loud"},     {{"-x"}, "unknown option -x"},
        {{"--loud=3"}, "unknown option --loud"},   {{"--rate"}, "--rate needs a value"},
        {{"--loop=yes"}, "--loop takes no value"}, {{"--help=1"}, "--help takes no value"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.args).error, c.error);
}

TEST(ToolShell, HelpAndVersionAreFlagsOfEveryTool) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"in.xm", "-h"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    // After "--" even "--help" is an operand.
    EXPECT_FALSE(parse({"--", "--help"}).help);
}

TEST(ToolShell, ValueReadersSayWhatTheyNeed) {
    // Named variables, because each given option below holds the address of one.
    const ToolOption fps{"--fps", true}, from{"--from", true}, rows{"--rows", true};
    int32_t whole = 7;
    double seconds = 7;
    std::string file = "kept";
    EXPECT_EQ(readWholeNumber({&fps, "60"}, 1, 1000, whole), "");
    EXPECT_EQ(whole, 60);
    // Just outside either limit, a fraction, nothing, trailing letters, not a number, and a number
    // too large for a double.
    for (const char* bad : {"0", "1001", "2.5", "", "6x", "nan", "1e400"}) {
        EXPECT_EQ(readWholeNumber({&fps, bad}, 1, 1000, whole),
                  std::string("--fps needs a whole number from 1 to 1000, not '") + bad + "'");
    }
    // A refused value must leave the result alone: 60 is still there from the good read.
    EXPECT_EQ(whole, 60);
    EXPECT_EQ(readSeconds({&from, "0"}, 0, false, 86400, seconds), "");
    EXPECT_EQ(seconds, 0);
    // The flag shuts out the lower limit itself: the same "0" passed above with false, and the
    // words change from "from 0" to "above 0".
    EXPECT_EQ(readSeconds({&from, "0"}, 0, true, 86400, seconds),
              "--from needs a number of seconds above 0 to 86400, not '0'");
    EXPECT_EQ(readSeconds({&from, "-1"}, 0, false, 86400, seconds),
              "--from needs a number of seconds from 0 to 86400, not '-1'");
    EXPECT_EQ(readFileName({&rows, ""}, file), "--rows needs a file name");
    EXPECT_EQ(file, "kept");
}

TEST(ProgramName, IsTheLastPartOfHowItWasStarted) {
    const struct {
        const char* argv0;
        const char* name;
    } cases[] = {
        {"/usr/bin/tarvex2001", "tarvex2001"},
        {"./xm2wav", "xm2wav"},
        {"xm2wav", "xm2wav"},
        {"dir/", "fallback"},
        {"", "fallback"},
        {nullptr, "fallback"},
    };
    // A path ending in a slash, an empty one and a null one have no last part, so the fallback
    // stands in.
    for (const auto& c : cases) {
        setProgramName(c.argv0, "fallback");
        EXPECT_STREQ(programName(), c.name) << (c.argv0 ? c.argv0 : "null");
    }
    // The name outlives this test, so it is set once more instead of staying at the last case's
    // "fallback".
    setProgramName("intro", "intro");
}

}  // namespace
