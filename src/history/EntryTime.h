#pragma once

#include <chrono>
#include <string>

namespace vintrel::history {

// An entry's time: UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ", so that text order is
// time order.
std::string FormatEntryTime(std::chrono::system_clock::time_point time);

// The entry time a whole number of days before time.
std::string EntryTimeDaysBefore(std::chrono::system_clock::time_point time, int days);

}  // namespace vintrel::history
