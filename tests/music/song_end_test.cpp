/*
 * Checks that a song's end is found as the first order and row to be played a second time. One
 * helper ticks a loaded song, marks each row as it starts and stops at a row already marked; the
 * tests compare its counts and end position with values worked out by hand. The last test drives
 * the played-row bitmap directly, without playing a song.
 */
#include "music/song_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/replay_fixture.h"

namespace {

constexpr uint8_t EFFECT_B = 0x0B;
constexpr uint8_t EFFECT_D = 0x0D;
constexpr uint8_t EFFECT_E = 0x0E;

struct Pass {
    int32_t rowsPlayed;  // row starts before the song came round
    int32_t endOrder;    // where it came round
    int32_t endRow;
    // Counted by order and not by pattern, so one pattern used in two orders counts twice.
    int32_t ordersReached;
};

// Plays ticks as a render does, marking every row start, until the song comes round.
Pass playOnePass(Song* song) {
    PlayedRows played;
    clearPlayedRows(&played);
    int32_t rows = 0;
    constexpr int MAX_TICKS = 100000;
    for (int t = 0; t < MAX_TICKS; ++t) {
        // Read before the handler runs, because the handler moves the counter on. 0 means that
        // this call starts a row.
        const int32_t tickInRow = song->tick;
        song->tickHandler(song);
        if (tickInRow != 0) continue;
        // The handler has already moved to the new row, so this marks the row now playing. A
        // repeated row ends the pass and is not counted.
        if (markRowPlayed(&played, song)) {
            return {rows, song->orderPosition, song->row, played.ordersReached};
        }
        ++rows;
    }
    // ADD_FAILURE does not leave the function, so a zeroed result has to follow it.
    ADD_FAILURE() << "the song never came round";
    return {};
}

class SongEnd : public ReplayFixture {};

struct Case {
    const char* what;
    std::function<XmModule()> module;
    Pass expected;
};

// Puts a note in the first cell before edit runs, so an edit can keep or replace it. An empty
// orders list keeps the one from testModule, which plays each pattern once in turn.
XmModule module(int channels, int patterns, uint16_t rows, std::vector<uint8_t> orders,
                const std::function<void(std::vector<XmPattern>&)>& edit) {
    std::vector<XmPattern> cells(patterns, XmPattern::filled(rows, channels));
    cells[0].cell(0, 0) = {49, 1, 0, 0, 0};
    edit(cells);
    XmModule result = testModule(channels, cells);
    if (!orders.empty()) result.orders = orders;
    return result;
}

TEST_F(SongEnd, ThePassEndsAtTheFirstOrderAndRowPlayedAgain) {
    const std::vector<Case> cases = {
        {"a D08 on the only order comes round at row 8",
         [] {
             // Rows 0 to 20 make 21 rows. The break leaves the only order, wraps to order 0 and
             // lands on row 8, which has been played.
             return module(1, 1, 32, {}, [](auto& p) {
                 p[0].cell(20, 0) = {0, 0, 0, EFFECT_D, 8};
             });
         },
         {21, 0, 8, 1}},
        {"a D00 on row 0 of the only order is a one-row song",
         [] { return module(1, 1, 32, {}, [](auto& p) { p[0].cell(0, 0).effect = EFFECT_D; }); },
         {1, 0, 0, 1}},
        {"a pattern loop (E6x does nothing here) plays its rows once",
         [] {
             return module(1, 1, 16, {}, [](auto& p) {
                 p[0].cell(2, 0) = {0, 0, 0, EFFECT_E, 0x60};
                 p[0].cell(5, 0) = {0, 0, 0, EFFECT_E, 0x62};
             });
         },
         {16, 0, 0, 1}},
        {"a B jump back to an earlier order comes round there",
         [] {
             // Orders 0 and 1 give 16 rows and rows 0 to 3 of order 2 give 4 more, 20 in all.
             return module(1, 3, 8, {}, [](auto& p) { p[2].cell(3, 0) = {0, 0, 0, EFFECT_B, 1}; });
         },
         {20, 1, 0, 3}},
        {"B and D on one row land on a row already played",
         [] {
             return module(2, 1, 8, {}, [](auto& p) {
                 p[0].cell(6, 0) = {0, 0, 0, EFFECT_B, 0};
                 p[0].cell(6, 1) = {0, 0, 0, EFFECT_D, 3};
             });
         },
         {7, 0, 3, 1}},
        {"a break into the next order, then off the end to the start",
         [] {
             // Rows 0 to 2 of order 0 and rows 5 to 7 of order 1 make 6.
             return module(1, 2, 8, {}, [](auto& p) { p[0].cell(2, 0) = {0, 0, 0, EFFECT_D, 5}; });
         },
         {6, 0, 0, 2}},
        {"one pattern in two orders is two orders' rows, not a repeat",
         [] {
             return module(1, 1, 4, {0, 0}, [](auto&) {});
         },
         {8, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song* song = load(c.module());
        ASSERT_NE(song, nullptr);
        const Pass pass = playOnePass(song);
        EXPECT_EQ(pass.rowsPlayed, c.expected.rowsPlayed);
        EXPECT_EQ(pass.endOrder, c.expected.endOrder);
        EXPECT_EQ(pass.endRow, c.expected.endRow);
        EXPECT_EQ(pass.ordersReached, c.expected.ordersReached);
    }
}

TEST_F(SongEnd, RunningOffTheLastOrderComesRoundAtTheRestartPosition) {
    XmModule song = module(1, 3, 8, {}, [](auto&) {});
    song.restartPosition = 1;
    const Pass pass = playOnePass(load(song));
    EXPECT_EQ(pass.rowsPlayed, 24);
    EXPECT_EQ(pass.endOrder, 1);
    EXPECT_EQ(pass.endRow, 0);
}

TEST(PlayedRows, ClearingForgetsEveryRowAndPositionsPastTheBitmapAreNeverMarked) {
    PlayedRows played;
    clearPlayedRows(&played);
    Song song{};
    // The far corner of the bitmap, still inside it.
    song.orderPosition = ORDER_TABLE_SIZE - 1;
    song.row = MAX_PATTERN_ROWS - 1;
    EXPECT_FALSE(markRowPlayed(&played, &song));
    EXPECT_TRUE(markRowPlayed(&played, &song));
    EXPECT_EQ(played.ordersReached, 1);
    clearPlayedRows(&played);
    EXPECT_FALSE(markRowPlayed(&played, &song));
    // Positions one step outside the bitmap at each edge. They must answer false even the second
    // time and must not add to ordersReached.
    for (const auto& [order, row] : {std::pair{ORDER_TABLE_SIZE, 0}, std::pair{0, MAX_PATTERN_ROWS},
                                     std::pair{-1, 0}, std::pair{0, -1}}) {
        song.orderPosition = order;
        song.row = row;
        EXPECT_FALSE(markRowPlayed(&played, &song));
        EXPECT_FALSE(markRowPlayed(&played, &song)) << order << "," << row;
    }
    EXPECT_EQ(played.ordersReached, 1);
}

}  // namespace
