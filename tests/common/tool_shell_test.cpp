// The tools' command line: every way of giving an option reads the same, and
// every mistake gets the same words whichever tool and option it is.
#include "tool_shell.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "shared/program_name.h"

namespace {

// The fields a parse lands in, reset before each one.
struct Fields {
    // These defaults show up in every expected landed string: an untouched parse reads "44100 0 1
    // none 0 |".
    int32_t rate = 44100;
    double from = 0;
    double seconds = 1;
    std::string rows = "none";
    bool loop = false;
} fields;

// Each value holds the address of a member of fields, so fields has to stay the one object that
// parses write to. The bool in SecondsValue says whether the lower bound itself is shut out:
// --from accepts 0, while --seconds must be above 0. Row order is also the order of the help text.
const ToolOption OPTIONS[] = {
    {"--rate", "R", "output rate", WholeNumberValue{&fields.rate, 8000, 192000}},
    {"--from", "SEC", "first second\nwritten", SecondsValue{&fields.from, 0, false, 86400}},
    {"--seconds", "S", "how long", SecondsValue{&fields.seconds, 0, true, 86400}},
    {"--rows", "FILE", "the row map", FileNameValue{&fields.rows}},
    {"--loop", "", "loop", FlagValue{&fields.loop}},
    {"--a-very-long-option", "VALUE", "help", FileNameValue{&fields.rows}},
};
const Tool TOOL{"tool", "usage: tool\n\n", OPTIONS, std::size(OPTIONS), "\nafter\n", nullptr};

struct Parsed {
    std::string error;
    std::string landed;  // "rate from seconds rows loop | operand ..."
    bool help = false, version = false;
};

// Takes args by value because argv needs writable strings that live until the parse is over.
Parsed parse(std::vector<std::string> args) {
    // Assigns in place, so the pointers in OPTIONS stay good and nothing carries over from an
    // earlier parse.
    fields = Fields{};
    // Must come before argv is filled: inserting at the front moves the strings and would leave
    // earlier pointers stale.
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    std::vector<std::string> operands;
    Parsed parsed;
    parsed.error = parseCommandLine(TOOL, static_cast<int>(argv.size()), argv.data(), operands,
                                    parsed.help, parsed.version);
    std::ostringstream landed;
    // Writes out every field, so a case also fails when an option disturbs a field it doesn't own.
    // The bool prints as 0 or 1.
    landed << fields.rate << " " << fields.from << " " << fields.seconds << " " << fields.rows
           << " " << fields.loop << " |";
    for (const std::string& operand : operands)
        landed << " " << operand;
    parsed.landed = landed.str();
    return parsed;
}

TEST(ToolShell, ReadsOptionsIntoTheirFieldsAndOperandsInOrder) {
    const struct {
        std::vector<std::string> args;
        const char* landed;
    } cases[] = {
        {{}, "44100 0 1 none 0 |"},
        {{"in.xm", "--rate", "8000", "out.wav"}, "8000 0 1 none 0 | in.xm out.wav"},
        {{"--rate=8000", "--loop", "--from", "2.5"}, "8000 2.5 1 none 1 |"},
        {{"--rows", "--loop"}, "44100 0 1 --loop 0 |"},  // a value may look like an option
        {{"--seconds=0.5", "--rows=-"}, "44100 0 0.5 - 0 |"},
        {{"-", "--", "--loop", "-x", "--"}, "44100 0 1 none 0 | - --loop -x --"},
        {{"--rate", "8000", "--rate", "9000"}, "9000 0 1 none 0 |"},  // the last one counts
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.error, "") << c.landed;
        EXPECT_EQ(parsed.landed, c.landed);
    }
}

// An unknown option is named without its value, so --loud=3 reads as --loud. A value that is
// absent (--rate) and one that is empty (--rows=) get different words.
TEST(ToolShell, WordsEachMistakeOneWay) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--loud"}, "unknown option --loud"},
        {{"-x"}, "unknown option -x"},
        {{"--loud=3"}, "unknown option --loud"},
        {{"--rate"}, "--rate needs a value"},
        {{"--loop=yes"}, "--loop takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"--rows="}, "--rows needs a file name"},
        {{"--rate", "1001"}, "--rate needs a whole number from 8000 to 192000, not '1001'"},
        {{"--from=-1"}, "--from needs a number of seconds from 0 to 86400, not '-1'"},
        {{"--seconds", "0"}, "--seconds needs a number of seconds above 0 to 86400, not '0'"},
        {{"--seconds", "86401"},
         "--seconds needs a number of seconds above 0 to 86400, not '86401'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.args).error, c.error);
    // A number that is not one: refused whatever it looks like, the field kept.
    for (const char* bad : {"2.5", "", "6x", "nan", "inf", "1e400", "0x1F40"}) {
        // The first --rate moves the field from 44100 to 9000, so finding 9000 afterwards shows
        // that the good value landed and the bad one left it alone.
        const Parsed parsed = parse({"--rate", "9000", "--rate", bad});
        EXPECT_EQ(
            parsed.error,
            std::string("--rate needs a whole number from 8000 to 192000, not '") + bad + "'");
        // Reads the shared fields directly; they still hold this parse's result because only the
        // next parse resets them.
        EXPECT_EQ(fields.rate, 9000) << bad;
    }
}

TEST(ToolShell, HelpAndVersionAreFlagsOfEveryTool) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"in.xm", "-h"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    // After "--" even --help is an operand.
    EXPECT_FALSE(parse({"--", "--help"}).help);
}

// Help text starts at column 18, counted from 0: "  --rate R" is 10 characters plus 8 spaces. A
// second line of help is indented by the same 18, and an option too long for the column gets a
// single space instead. The --help and --version rows aren't in OPTIONS; helpText adds them after
// the table's rows.
TEST(ToolShell, HelpListsEachRowBetweenSynopsisAndEpilogue) {
    EXPECT_EQ(helpText(TOOL),
              "usage: tool\n"
              "\n"
              "  --rate R        output rate\n"
              "  --from SEC      first second\n"
              "                  written\n"
              "  --seconds S     how long\n"
              "  --rows FILE     the row map\n"
              "  --loop          loop\n"
              "  --a-very-long-option VALUE help\n"
              "  --help          show this text\n"
              "  --version       show the version\n"
              "\n"
              "after\n");
}

// A path ending in a slash has no last part, so it takes the fallback just as an empty or null one
// does.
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
    for (const auto& c : cases) {
        setProgramName(c.argv0, "fallback");
        EXPECT_STREQ(programName(), c.name) << (c.argv0 ? c.argv0 : "null");
    }
    // The name outlives the test, so without this the last case's "fallback" would remain set for
    // whatever runs next in the process.
    setProgramName("intro", "intro");
}

}  // namespace
