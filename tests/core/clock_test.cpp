// The engine's clock: dates written and read, seconds added across months and years, and a set
// clock that runs on with the frames.
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/engine.h"

namespace ld {
namespace {

TEST(Clock, ReadsRealDatesAndRefusesTheRest) {
    const auto t = parseLocalTime("2026-12-25 18:05");
    ASSERT_TRUE(t);
    // The key is the date's digits as one number: 2026 * 10000 + 12 * 100 + 25 = 20261225.
    EXPECT_EQ(t->dayKey(), 20261225);
    EXPECT_EQ(t->hour, 18);
    EXPECT_EQ(t->minute, 5);
    EXPECT_EQ(t->second, 0);
    EXPECT_EQ(parseLocalTime("2028-02-29 23:59:59")->text(), "2028-02-29 23:59:59");
    // Some of these have the right form but no such day, such as 29 February in 2026, which is no
    // leap year; others have missing, extra or wrong characters, down to one trailing space.
    for (const char* bad : {"2026-02-29 10:00", "2026-13-01 10:00", "2026-04-31 10:00", "2026-12-25 24:00",
                            "2026-12-25 10:60", "2026-12-25", "26-12-25 10:00", "2026-12-25 10:00:", "1969-12-31 23:59",
                            "2026-12-25 10:00 ", "2026-1x-25 10:00", ""})
        EXPECT_FALSE(parseLocalTime(bad)) << bad;
}

TEST(Clock, SecondsAddedRollOverDaysMonthsAndYears) {
    struct Case {
        const char* from;
        long long seconds;
        const char* to;
    };
    // 86400 seconds are one day: from 28 February that leads to the 29th in 2028, a leap year, but
    // to 1 March in 2027. The -1 case borrows back through minute, hour, day and month.
    for (const Case& c : {Case{"2026-12-31 23:59:50", 10, "2027-01-01 00:00:00"},
                          Case{"2028-02-28 12:00:00", 86400, "2028-02-29 12:00:00"},
                          Case{"2027-02-28 12:00:00", 86400, "2027-03-01 12:00:00"},
                          Case{"2026-03-01 00:00:00", -1, "2026-02-28 23:59:59"},
                          Case{"2026-12-25 10:00:00", 0, "2026-12-25 10:00:00"}})
        EXPECT_EQ(parseLocalTime(c.from)->plusSeconds(c.seconds).text(), c.to) << c.from << " + " << c.seconds;
}

TEST(Clock, ASetClockRunsOnWithTheFramesAndGoesBackToTheSystemsTime) {
    Engine e;
    Clock& clock = Clock::addTo(e);
    EXPECT_EQ(Clock::of(e), &clock);
    EXPECT_FALSE(clock.isSet());
    EXPECT_GE(clock.now().year, 2024); // the system's time
    clock.set(*parseLocalTime("2026-12-25 23:59:58"));
    EXPECT_EQ(clock.now().text(), "2026-12-25 23:59:58");
    // 150 frames of 1/60 s make 2.5 s, so 23:59:58 becomes half a second past midnight, shown as
    // 00:00:00. The half second keeps float rounding in the steps from changing the text.
    for (int i = 0; i < 150; ++i) e.step(1.0f / 60);
    EXPECT_EQ(clock.now().text(), "2026-12-26 00:00:00");
    clock.useSystemTime();
    EXPECT_FALSE(clock.isSet());
}

} // namespace
} // namespace ld
