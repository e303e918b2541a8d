// The words the banner and the invitation show: every line held to the
// lengths, characters and layout the drawing relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/text_tables.h"

namespace {

// Lower-case letters and digits pass, and other characters must be listed in allowed, so capitals
// fail. Empty text passes; lengths are checked separately.
bool onlyCharacters(const std::string& text, const std::string& allowed) {
    for (char c : text) {
        const bool lowerOrDigit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!lowerOrDigit && allowed.find(c) == std::string::npos) return false;
    }
    return true;
}

TEST(BannerLines, SeventeenCharactersOfTheBannerAlphabet) {
    for (int k = 0; k < BANNER_LINE_COUNT; ++k) {
        const std::string line = bannerLines[k];
        EXPECT_EQ(line.size(), 17u) << "line " << k << ": '" << line << "'";
        EXPECT_TRUE(onlyCharacters(line, ": -")) << "line " << k << ": '" << line << "'";
    }
}

TEST(BannerLines, EventMakersAndFiveCredits) {
    // The event's name and year, framed by hyphens and spaces.
    const std::string event = bannerLines[0];
    // Hyphens and spaces are stripped together from both ends: "-- name --" gives first 3 and last
    // 6, so substr takes 6 - 3 + 1 = 4 characters.
    const size_t first = event.find_first_not_of("- "), last = event.find_last_not_of("- ");
    // A line of nothing but hyphens and spaces leaves first at npos, on which substr would throw,
    // so the test stops here.
    ASSERT_NE(first, std::string::npos) << event;
    EXPECT_EQ(event.substr(first, last - first + 1), "tarvex 2001") << event;
    EXPECT_NE(event.substr(0, first).find('-'), std::string::npos) << event;
    EXPECT_NE(event.substr(last + 1).find('-'), std::string::npos) << event;

    const std::string makers = bannerLines[1];
    EXPECT_NE(makers.find("intro by orlith"), std::string::npos) << makers;

    const char* roles[] = {"code", "music", "graphics", "graphics", "graphics"};
    for (int k = 2; k < BANNER_LINE_COUNT; ++k) {
        const std::string line = bannerLines[k];
        const size_t start = line.find_first_not_of(' ');
        const size_t colon = line.find(':');
        // This covers start as well: a line with a colon is not all spaces, so start cannot be
        // npos below.
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_EQ(line.substr(start, colon - start), roles[k - 2]) << line;
        const size_t name = line.find_first_not_of(' ', colon + 1);
        ASSERT_NE(name, std::string::npos) << "a credit without a name: " << line;
        const size_t afterName = line.find(' ', name);
        // Only trailing spaces may follow the name: "music: ab  " passes, "music: ab cd" fails at
        // the c.
        EXPECT_TRUE(afterName == std::string::npos ||
                    line.find_first_not_of(' ', afterName) == std::string::npos)
            << "one name per credit: " << line;
    }
}

TEST(InvitationLines, LengthsCharactersAndSeparators) {
    size_t longest = 0;
    int longestLine = -1;
    for (int k = 0; k < INVITATION_LINE_COUNT; ++k) {
        // A std::string must not be built from a null pointer, so a null ends the test first.
        ASSERT_NE(invitationLines[k], nullptr) << "line " << k;
        const std::string line = invitationLines[k];
        if (k == 4 || k == 8 || k == 28 || k == 32) {
            EXPECT_TRUE(line.empty()) << "line " << k << " separates: '" << line << "'";
            continue;
        }
        EXPECT_GE(line.size(), 17u) << "line " << k << ": '" << line << "'";
        EXPECT_LE(line.size(), 51u) << "line " << k << ": '" << line << "'";
        EXPECT_TRUE(onlyCharacters(line, " '(),-./:")) << "line " << k << ": '" << line << "'";
        EXPECT_NE(line.front(), ' ') << "line " << k << " would sit off centre";
        EXPECT_NE(line.back(), ' ') << "line " << k << " would sit off centre";
        // The strict comparison keeps the first of equally long lines, so a later line of 51
        // characters would not change longestLine. The loop at the end catches such a tie.
        if (line.size() > longest) {
            longest = line.size();
            longestLine = k;
        }
    }
    EXPECT_EQ(longest, 51u);
    EXPECT_EQ(longestLine, 23);
    for (int k = 0; k < INVITATION_LINE_COUNT; ++k) {
        if (k != 23) {
            EXPECT_LT(std::strlen(invitationLines[k]), 51u) << "line " << k;
        }
    }
}

// The groups take turns on the screen, so each must say its own part: one
// set of dates and one place, the same everywhere they appear.
TEST(InvitationLines, EachGroupSaysItsPart) {
    // Joins the lines first to last, both included. The newline after each keeps a phrase from
    // matching across two lines, so "demo party" must stand whole on one.
    const auto group = [](int first, int last) {
        std::string text;
        for (int k = first; k <= last; ++k)
            text += std::string(invitationLines[k]) + "\n";
        return text;
    };
    const std::string welcome = group(0, 12), services = group(13, 20), travel = group(21, 33);
    EXPECT_NE(welcome.find("tarvex 2001"), std::string::npos);
    EXPECT_NE(welcome.find("demo party"), std::string::npos);
    EXPECT_NE(welcome.find("orlith"), std::string::npos);
    EXPECT_NE(welcome.find("17-19.8.2001"), std::string::npos);
    EXPECT_NE(welcome.find("harjuvesi"), std::string::npos);
    EXPECT_NE(services.find("tickets"), std::string::npos);
    EXPECT_NE(services.find("compos"), std::string::npos);
    // The preorder needs an address to write to, spelled in the font's characters.
    EXPECT_NE(services.find("e-mail: tarvex (at) orlith.fi"), std::string::npos);
    EXPECT_NE(travel.find("www.orlith.fi/tarvex"), std::string::npos);
    EXPECT_NE(travel.find("harjuvesi"), std::string::npos);
    EXPECT_NE(travel.find("fim"), std::string::npos);

    // Dates only ever as on the artwork.
    const std::string all = welcome + services + travel;
    // In the expected date ".8." follows five characters, the two days and their hyphen, so the
    // whole date starts at at - 5 and is 12 long. Searching on from at + 1 visits every
    // occurrence.
    for (size_t at = all.find(".8."); at != std::string::npos; at = all.find(".8.", at + 1))
        EXPECT_EQ(all.substr(at - 5, 12), "17-19.8.2001") << all.substr(at - 5, 12);
}

}  // namespace
