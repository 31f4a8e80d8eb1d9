/*
 * Formats times as IMF-fixdate and parses the three HTTP date forms into a time_t. Each parser
 * walks the text with a TDateCursor and fills a std::tm with the full four-digit year.
 * ParseHttpDate tries the forms in turn, checks the calendar fields with IsValidDate, then moves
 * the year to tm's 1900 base and converts with timegm, so the server's own time zone plays no
 * part. The day name is matched but never checked against the date.
 */
#include "staticfiles/HttpDate.h"

#include <array>
#include <cstdio>

#include "text/TextUtil.h"

namespace vintrel::staticfiles {

using text::EqualsIgnoreCase;

namespace {

// Indexed by tm_wday when formatting and tried in this order when parsing; no name is a prefix of
// another, so a text can match at most one.
constexpr std::array<std::string_view, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};
// Index 0 is January, the same base as tm_mon, so a parsed index is stored there unchanged.
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads a date text from left to right; every step fails without moving on
// a mismatch.
class TDateCursor {
 public:
  explicit TDateCursor(std::string_view text) : text_(text) {}

  bool Literal(std::string_view expected) {
    // substr stops at the end of the remaining text, so a text shorter than `expected` compares
    // unequal instead of throwing.
    if (text_.substr(0, expected.size()) != expected) return false;
    text_.remove_prefix(expected.size());
    return true;
  }

  // Exactly `digits` decimal digits.
  bool Number(int digits, int& value) {
    // Nothing is consumed and `value` is left alone unless every digit is there; ParseAsctime
    // relies on this to try two digits and then fall back to a space and one digit.
    if (text_.size() < static_cast<std::size_t>(digits)) return false;
    int result = 0;
    for (int i = 0; i < digits; ++i) {
      const char c = text_[i];
      if (c < '0' || c > '9') return false;
      result = result * 10 + (c - '0');
    }
    text_.remove_prefix(digits);
    value = result;
    return true;
  }

  // One of `names`, compared without regard to case; sets its index.
  template <std::size_t N>
  bool Name(const std::array<std::string_view, N>& names, int& index) {
    // Names are tried in array order and compared case-insensitively, so "nov" and "NOV" both give
    // index 10.
    for (std::size_t i = 0; i < N; ++i) {
      if (text_.size() >= names[i].size() && EqualsIgnoreCase(text_.substr(0, names[i].size()), names[i])) {
        text_.remove_prefix(names[i].size());
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }

  bool Time(std::tm& tm) {
    return Number(2, tm.tm_hour) && Literal(":") && Number(2, tm.tm_min) && Literal(":") && Number(2, tm.tm_sec);
  }

  // Trailing spaces are tolerated, as is a "; length=..." that old browsers add.
  bool AtEnd() const {
    // Stops at the first ';', so " GMT; length=123" is accepted once " GMT" is read, while a stray
    // " x" after it fails.
    for (char c : text_) {
      if (c == ';') return true;
      if (c != ' ' && c != '\t') return false;
    }
    return true;
  }

 private:
  std::string_view text_;
};

// Example: "Sun, 06 Nov 1994 08:49:37 GMT" gives tm_mday 6, tm_mon 10, tm_year 1994 and 08:49:37;
// the year stays four-digit until ParseHttpDate rebases it.
bool ParseImfFixdate(std::string_view text, std::tm& tm) {
  TDateCursor cursor(text);
  int ignoredDay = 0;
  return cursor.Name(kDayNames, ignoredDay) && cursor.Literal(", ") && cursor.Number(2, tm.tm_mday) &&
         cursor.Literal(" ") && cursor.Name(kMonthNames, tm.tm_mon) && cursor.Literal(" ") &&
         cursor.Number(4, tm.tm_year) && cursor.Literal(" ") && cursor.Time(tm) && cursor.Literal(" GMT") &&
         cursor.AtEnd();
}

// Only the long day names fit here. Example: "Sunday, 06-Nov-94 08:49:37 GMT" reads year 94 and
// makes it 1994, while "05" would become 2005.
bool ParseRfc850(std::string_view text, std::tm& tm) {
  TDateCursor cursor(text);
  int ignoredDay = 0;
  if (!(cursor.Name(kLongDayNames, ignoredDay) && cursor.Literal(", ") && cursor.Number(2, tm.tm_mday) &&
        cursor.Literal("-") && cursor.Name(kMonthNames, tm.tm_mon) && cursor.Literal("-") &&
        cursor.Number(2, tm.tm_year) && cursor.Literal(" ") && cursor.Time(tm) && cursor.Literal(" GMT") &&
        cursor.AtEnd()))
    return false;
  // Two-digit years: 70..99 are the last century (the epoch starts in 1970).
  tm.tm_year += tm.tm_year < 70 ? 2000 : 1900;
  return true;
}

// Example: "Sun Nov  6 08:49:37 1994": the day follows the month as a space and "6", and the year
// comes last, after the time.
bool ParseAsctime(std::string_view text, std::tm& tm) {
  TDateCursor cursor(text);
  int ignoredDay = 0;
  if (!(cursor.Name(kDayNames, ignoredDay) && cursor.Literal(" ") && cursor.Name(kMonthNames, tm.tm_mon) &&
        cursor.Literal(" ")))
    return false;
  // The day is two digits or a space and one digit.
  if (!(cursor.Number(2, tm.tm_mday) || (cursor.Literal(" ") && cursor.Number(1, tm.tm_mday)))) return false;
  return cursor.Literal(" ") && cursor.Time(tm) && cursor.Literal(" ") && cursor.Number(4, tm.tm_year) &&
         cursor.AtEnd();
}

// Gregorian rule: 2000 is a leap year, 1900 and 2100 are not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(const std::tm& tm) {
  static constexpr std::array<int, 12> kDaysInMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // tm_mon is 0..11 from the month index and tm_year is still the full year here, as IsLeapYear
  // needs; February 1900 therefore has 28 days.
  const int days = kDaysInMonth[tm.tm_mon] + (tm.tm_mon == 1 && IsLeapYear(tm.tm_year) ? 1 : 0);
  // A leap second (":60") is read as the second before the next minute.
  return tm.tm_mday >= 1 && tm.tm_mday <= days && tm.tm_hour <= 23 && tm.tm_min <= 59 && tm.tm_sec <= 60;
}

}  // namespace

// gmtime_r splits the time into UTC fields; tm_wday and tm_mon index the name tables directly and
// tm_year is counted from 1900.
std::string FormatHttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDayNames[tm.tm_wday].data(), tm.tm_mday,
                kMonthNames[tm.tm_mon].data(), tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::tm tm{};
  // Each later form starts from a fresh tm, because a parser that fails may already have filled
  // some fields before its mismatch.
  if (!ParseImfFixdate(text, tm) && !ParseRfc850(text, (tm = std::tm{})) && !ParseAsctime(text, (tm = std::tm{})))
    return std::nullopt;
  // Catches what the patterns let through, such as "31 Feb" or an hour of 24.
  if (!IsValidDate(tm)) return std::nullopt;
  if (tm.tm_sec == 60) tm.tm_sec = 59;
  // timegm takes years since 1900 and reads the fields as UTC.
  tm.tm_year -= 1900;
  return timegm(&tm);
}

}  // namespace vintrel::staticfiles
