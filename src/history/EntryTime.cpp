/*
 * Turns a system_clock time into entry time text: the whole seconds go through gmtime_r as UTC,
 * and the millisecond remainder is printed after them. EntryTimeDaysBefore steps back whole
 * 86400-second days and prints .000.
 */
#include "history/EntryTime.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace vintrel::history {

namespace {

std::string Format(std::time_t seconds, int milliseconds) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, milliseconds);
  return text;
}

}  // namespace

std::string FormatEntryTime(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  // Floor, not truncation, keeps the remainder within 0..999 ms even before the epoch: -0.250 s
  // gives second -1 and 750 ms.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds);
  return Format(static_cast<std::time_t>(seconds.count()), static_cast<int>(milliseconds.count() % 1000));
}

std::string EntryTimeDaysBefore(std::chrono::system_clock::time_point time, int days) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  constexpr std::int64_t kSecondsPerDay = 86400;
  return Format(static_cast<std::time_t>(seconds - static_cast<std::int64_t>(days) * kSecondsPerDay), 0);
}

}  // namespace vintrel::history
