// The words of the intro: the credits banner's seven lines and the 34 lines
// of the invitation. Only these tables say what the event is, where and when.
#pragma once

#include <cstdint>

constexpr int32_t BANNER_LINE_COUNT = 7;
constexpr int32_t BANNER_LINE_LENGTH = 17;  // 17 glyphs of 6 cells fill the 102-cell banner

// Shown in order: the event, the makers, then one credit a line. Padded with
// spaces to exactly BANNER_LINE_LENGTH characters; the terminator is not shown.
extern const char bannerLines[BANNER_LINE_COUNT][BANNER_LINE_LENGTH + 1];

constexpr int32_t INVITATION_LINE_COUNT = 34;
constexpr int32_t INVITATION_MAX_LINE_LENGTH = 51;  // fits columns 5 to 309 when centred on 160

// Three groups that share the screen rows: lines 0 to 12 (the event, its
// dates, place and site), 13 to 20 (capacity, tickets, compos, services) and
// 21 to 33 (surroundings, travel, prices, greetings). Lines 4, 8, 28 and 32
// are empty separators.
extern const char* const invitationLines[INVITATION_LINE_COUNT];
