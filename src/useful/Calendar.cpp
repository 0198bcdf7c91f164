#include "Calendar.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

#include "Errors.h"

namespace {

// Days from 1 January of year 1 (day 1) to 30 December 1899 (day 0 of the date-time value).
constexpr int64_t DateDelta = 693594;
constexpr int64_t MSecsPerDay = 86400000;

const uint16_t DaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Whether a value's milliseconds fit in 64 bits (some 290 million years either way); a corrupt
// stored value beyond that has neither a day nor a time.
bool HasMilliseconds(TDateTime value) { return std::fabs(value) < 1e11; }

// A date-time value as whole milliseconds, rounded the way the day and the time are read from it,
// so that 23:59:59.9999 becomes the next midnight in both.
int64_t TotalMilliseconds(TDateTime value) {
  return static_cast<int64_t>(std::llround(value * static_cast<double>(MSecsPerDay)));
}

}  // namespace

bool IsLeapYear(uint16_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

uint16_t DaysInMonth(uint16_t year, uint16_t month) {
  static const uint16_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  const int64_t before = year - 1;
  const int64_t days = before * 365 + before / 4 - before / 100 + before / 400 +
                       DaysBeforeMonth[IsLeapYear(year)][month] + day;
  result = static_cast<TDateTime>(days - DateDelta);
  return true;
}

TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day) {
  year = month = day = 0;
  if (!HasMilliseconds(value)) return;
  // Day 1 is 1 January of year 1; the fraction never moves the day backwards for values before
  // 1899 (-1.25 is 29 December 1899, 6:00).
  const int64_t serial = TotalMilliseconds(value) / MSecsPerDay + DateDelta;
  if (serial < 1 || serial > 3652059) return;  // outside 1 January 1 .. 31 December 9999
  int64_t rest = serial - 1;
  const int64_t cycles400 = rest / 146097;
  rest %= 146097;
  int64_t cycles100 = rest / 36524;
  if (cycles100 == 4) cycles100 = 3;  // the last day of a 400-year cycle
  rest -= cycles100 * 36524;
  const int64_t cycles4 = rest / 1461;
  rest %= 1461;
  int64_t years = rest / 365;
  if (years == 4) years = 3;  // 31 December of a leap year
  rest -= years * 365;
  year = static_cast<uint16_t>(cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years + 1);
  const bool leap = IsLeapYear(year);
  month = 12;
  while (rest < DaysBeforeMonth[leap][month]) --month;
  day = static_cast<uint16_t>(rest - DaysBeforeMonth[leap][month] + 1);
}

bool TryEncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond,
                   TDateTime& result) {
  if (hour >= 24 || minute >= 60 || second >= 60 || millisecond >= 1000) return false;
  const int64_t ms = ((hour * 60 + minute) * 60 + second) * int64_t{1000} + millisecond;
  result = static_cast<TDateTime>(ms) / static_cast<TDateTime>(MSecsPerDay);
  return true;
}

TDateTime EncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond) {
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, result))
    throw EConvertError("Invalid argument to time encode");
  return result;
}

void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second,
                uint16_t& millisecond) {
  hour = minute = second = millisecond = 0;
  if (!HasMilliseconds(value)) return;
  int64_t ms = std::llabs(TotalMilliseconds(value)) % MSecsPerDay;
  millisecond = static_cast<uint16_t>(ms % 1000);
  ms /= 1000;
  second = static_cast<uint16_t>(ms % 60);
  ms /= 60;
  minute = static_cast<uint16_t>(ms % 60);
  hour = static_cast<uint16_t>(ms / 60);
}

int DayOfWeek(TDateTime value) {
  const int64_t days = HasMilliseconds(value) ? TotalMilliseconds(value) / MSecsPerDay : 0;
  const int64_t serial = days + DateDelta;
  // 1 January of year 1 (serial 1) was a Monday.
  return static_cast<int>(((serial % 7) + 7) % 7) + 1;
}

namespace {

std::mutex clockMutex;
std::function<TDateTime()> testClock;

TDateTime SystemNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  TDateTime date = 0;
  TDateTime time = 0;
  TryEncodeDate(static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                static_cast<uint16_t>(local.tm_mday), date);
  // A leap second (tm_sec 60) counts as the last second of its minute.
  TryEncodeTime(static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                static_cast<uint16_t>(ms < 0 ? 0 : ms), time);
  return date + time;
}

}  // namespace

TDateTime Now() {
  std::function<TDateTime()> clock;
  {
    std::lock_guard lock(clockMutex);
    clock = testClock;
  }
  return clock ? clock() : SystemNow();
}

TDateTime Date() { return std::floor(Now()); }

void SetClockForTesting(std::function<TDateTime()> clock) {
  std::lock_guard lock(clockMutex);
  testClock = std::move(clock);
}

// H. Hinnant's civil-date algorithms, exact over the whole 64-bit range used here.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int32_t& year, int32_t& month, int32_t& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int32_t>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int32_t>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int32_t>(yearOfEra + era * 400 + (month <= 2));
}
