/*
 * Formats a time_t as the fixed-width HTTP header date in UTC, taking English day and month names
 * from the two tables.
 */
#include "web/HttpDate.h"

#include <array>
#include <cstdio>

namespace vintrel::web {

namespace {

constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string FormatHttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  // For t = 0 this gives "Thu, 01 Jan 1970 00:00:00 GMT"; tm_year counts from 1900, and tm_mon and
  // tm_wday index the tables from zero.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDayNames[tm.tm_wday], tm.tm_mday,
                kMonthNames[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view) { return std::nullopt; }

}  // namespace vintrel::web
