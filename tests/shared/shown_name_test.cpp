// Names in messages: every control character escaped, everything else as it
// is, and a cut never splits an escape.
#include "shared/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string shown(const std::string& name, size_t size = 256) {
    std::string out(size, '#');
    showName(name.c_str(), out.data(), out.size());
    return out.c_str();
}

TEST(ShownName, EscapesEachControlCharacterOnly) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"floop.xm", "floop.xm"},
        {"a\nb", "a\\nb"},
        {"\r\t", "\\r\\t"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"m\xc2\x9b.xm", "m\\u009b.xm"},                         // C1 control: CSI
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},  // NBSP stays
        {"\xd0\x94\xd0\xb5\xd0\xbc\xd0\xbe \xe2\x98\x86",
         "\xd0\x94\xd0\xb5\xd0\xbc\xd0\xbe \xe2\x98\x86"},
        {"C:\\dir\\x.xm", "C:\\dir\\x.xm"},
        {"end\xc2", "end\xc2"},  // a cut-off sequence at the end
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.name), c.shown) << c.name;
}

TEST(ShownName, CutsBetweenEscapes) {
    EXPECT_EQ(shown("ab\ncd", 4), "ab");  // "\n" would not fit with the terminator
    EXPECT_EQ(shown("ab\ncd", 5), "ab\\n");
    EXPECT_EQ(shown("abc", 1), "");
}

}  // namespace
