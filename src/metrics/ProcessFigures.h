#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vintrel::metrics {

// What the process-wide metrics show of the process itself, read from
// /proc/self at each scrape.
struct TProcessFigures {
  double CpuSeconds = 0;        // user and system
  double StartTimeSeconds = 0;  // since the Unix epoch
  double ResidentBytes = 0;
  double VirtualBytes = 0;
  std::int64_t Threads = 0;
  std::int64_t OpenDescriptors = 0;
  std::int64_t MaxDescriptors = 0;  // the soft limit
};

// The fields of /proc/<pid>/stat that the figures need, in the units the
// kernel gives (clock ticks, pages).
struct TProcStat {
  std::uint64_t UserTicks = 0;
  std::uint64_t SystemTicks = 0;
  std::int64_t Threads = 0;
  std::uint64_t StartTicks = 0;  // after boot
  std::uint64_t VirtualBytes = 0;
  std::int64_t ResidentPages = 0;
};

// Parses a /proc/<pid>/stat line; nullopt when it is cut short or a field is
// no number. The command name, in parentheses, may hold blanks and ")".
std::optional<TProcStat> ParseProcStat(std::string_view line);

// The "btime" line of /proc/stat: the boot time in seconds since the epoch.
std::optional<std::uint64_t> ParseBootTime(std::string_view procStat);

// The figures of this process now; a figure that cannot be read is zero.
TProcessFigures ReadProcessFigures();

}  // namespace vintrel::metrics
