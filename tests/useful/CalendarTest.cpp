/*
 * Tests the calendar helpers that count days from 1899-12-30 as serial 0, with the time of day as
 * the fraction. Parameterised tables pin fixed encodings and rejected dates, and a day-by-day walk
 * checks round trips. Further cases cover leap rules, time rounding at midnight, values beyond the
 * calendar, weekday numbering and the clock that tests can fix.
 */
#include <gtest/gtest.h>

#include "FixedClock.h"
#include "useful/Calendar.h"
#include "useful/Errors.h"

namespace {

// Each row pins a date to its serial in both directions. For example, 1900-03-01 is 61: that is 2
// for 1 January, plus 31 days of January and 28 of February, since 1900 has no 29 February.
struct DayCase {
  uint16_t year, month, day;
  double serial;
};

class DayNumberTest : public testing::TestWithParam<DayCase> {};

TEST_P(DayNumberTest, EncodesAndDecodes) {
  const DayCase& c = GetParam();
  EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.serial);
  uint16_t y, m, d;
  DecodeDate(c.serial, y, m, d);
  EXPECT_EQ(y, c.year);
  EXPECT_EQ(m, c.month);
  EXPECT_EQ(d, c.day);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DayNumberTest,
    testing::Values(DayCase{1899, 12, 30, 0}, DayCase{1899, 12, 31, 1}, DayCase{1900, 1, 1, 2},
                    DayCase{1900, 3, 1, 61}, DayCase{1999, 2, 2, 36193},
                    DayCase{2000, 2, 29, 36585}, DayCase{2000, 12, 31, 36891},
                    DayCase{1, 1, 1, -693593}, DayCase{1, 12, 31, -693229},
                    DayCase{4096, 12, 31, 802440}, DayCase{9999, 12, 31, 2958465},
                    DayCase{1600, 2, 29, -109512}, DayCase{2024, 2, 29, 45351}));

struct BadDate {
  uint16_t year, month, day;
};

class BadDateTest : public testing::TestWithParam<BadDate> {};

// Each bad date must fail both ways, with false from TryEncodeDate and EConvertError from
// EncodeDate. The rows cover years outside 1 to 9999, months 0 and 13, days 0 and 32, 31 April,
// and 29 February in the non-leap years 1999, 1900 and 2100.
TEST_P(BadDateTest, FailsOffTheCalendar) {
  const BadDate& c = GetParam();
  TDateTime unused = 0;
  EXPECT_FALSE(TryEncodeDate(c.year, c.month, c.day, unused));
  EXPECT_THROW(EncodeDate(c.year, c.month, c.day), EConvertError);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadDateTest,
                         testing::Values(BadDate{0, 1, 1}, BadDate{10000, 1, 1}, BadDate{1999, 0, 1},
                                         BadDate{1999, 13, 1}, BadDate{1999, 1, 0},
                                         BadDate{1999, 1, 32}, BadDate{1999, 2, 29},
                                         BadDate{1900, 2, 29}, BadDate{2100, 2, 29},
                                         BadDate{1999, 4, 31}));

TEST(Calendar, LeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(1999, 13), 0);
}

TEST(Calendar, DecodesEveryDayBackToItself) {
  // Walks the calendar across the 100- and 400-year boundaries that trip up day arithmetic.
  for (TDateTime serial = EncodeDate(1599, 12, 1); serial < EncodeDate(2101, 3, 1); ++serial) {
    uint16_t y, m, d;
    DecodeDate(serial, y, m, d);
    // ASSERT stops at the first mismatch, so a broken boundary reports one day rather than
    // thousands.
    ASSERT_EQ(EncodeDate(y, m, d), serial);
  }
}

TEST(Calendar, DecodeOutsideTheCalendarGivesZeros) {
  uint16_t y = 9, m = 9, d = 9;
  // -700000 lies before 0001-01-01 (serial -693593), so all three parts are overwritten with zero.
  DecodeDate(-700000.0, y, m, d);
  EXPECT_EQ(y + m + d, 0);
  // A corrupt stored value far beyond any calendar has no time of day either.
  for (const TDateTime far : {1e300, -1e300, 2e11}) {
    uint16_t h = 9, n = 9, s = 9, ms = 9;
    DecodeDate(far, y, m, d);
    DecodeTime(far, h, n, s, ms);
    EXPECT_EQ(y + m + d + h + n + s + ms, 0) << far;
  }
}

TEST(Calendar, TimeRoundTripAndRounding) {
  const TDateTime t = EncodeTime(13, 45, 30, 250);
  uint16_t h, n, s, ms;
  DecodeTime(36193 + t, h, n, s, ms);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(n, 45);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(ms, 250);
  // A hair before midnight reads as the next day's midnight in both halves.
  uint16_t y, m, d;
  DecodeDate(36193.9999999999, y, m, d);
  DecodeTime(36193.9999999999, h, n, s, ms);
  // 36193 is 1999-02-02, so rounding up to midnight lands on the 3rd.
  EXPECT_EQ(d, 3);
  EXPECT_EQ(h + n + s + ms, 0);
  // Before 1899 the fraction still counts forward from the day.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, ms);
  // -1.25 reads as day -1 (29 December 1899) plus a quarter day, which gives 06:00.
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 6);
}

TEST(Calendar, BadTimesFail) {
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
  // Noon is half a day.
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

TEST(Calendar, DayOfWeek) {
  // Weekdays number from 1 for Sunday, so Tuesday is 3.
  EXPECT_EQ(DayOfWeek(EncodeDate(1999, 2, 2)), 3);  // Tuesday
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);     // Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(2025, 6, 15)), 1);  // Sunday
}

TEST(Calendar, ClockCanBeFixed) {
  {
    // The fixed time holds only inside this scope, and Date() drops its 0.75 fraction.
    FixedClock clock(EncodeDate(2025, 6, 15) + 0.75);
    EXPECT_EQ(Now(), EncodeDate(2025, 6, 15) + 0.75);
    EXPECT_EQ(Date(), EncodeDate(2025, 6, 15));
  }
  // Back on the system clock: somewhere after 2020.
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

}  // namespace
