/*
 * Reads this process's own figures from the Linux proc files and its descriptor limit.
 * ParseProcStat and ParseBootTime turn proc text into numbers, and ReadProcessFigures converts
 * clock ticks and pages into seconds and bytes with sysconf. A figure whose source cannot be
 * opened or parsed keeps its zero, and the other figures are still filled in.
 */
#include "metrics/ProcessFigures.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vintrel::metrics {

namespace {

template <typename T>
std::optional<T> NumberOf(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number: "", "12x" and a value past T's range all give nullopt.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string WholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string, which both parsers turn into nullopt.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t OpenDescriptors() {
  std::error_code error;
  std::int64_t count = 0;
  // Counts entries in the process's descriptor directory; a listing error ends the count early
  // instead of failing.
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    ++count;
  }
  // The listing's own descriptor was open while it was read.
  return count > 0 ? count - 1 : 0;
}

}  // namespace

std::optional<TProcStat> ParseProcStat(std::string_view line) {
  // Takes the last ')', so a command name such as "a) b" cannot shift the fields that follow it.
  const auto close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // Fields after the command name, numbered as in proc(5): state is 3.
  std::vector<std::string_view> fields;
  std::string_view rest = line.substr(close + 1);
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \n");
    fields.push_back(rest.substr(0, end));
    // The last field may have no blank after it; in that case the rest is consumed whole.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  // The first field after ')' is number 3, so field n sits at index n-3; a missing field gives an
  // empty view, which NumberOf rejects.
  const auto field = [&fields](std::size_t number) { return fields.size() > number - 3 ? fields[number - 3] : ""; };
  const auto user = NumberOf<std::uint64_t>(field(14));
  const auto system = NumberOf<std::uint64_t>(field(15));
  const auto threads = NumberOf<std::int64_t>(field(20));
  const auto start = NumberOf<std::uint64_t>(field(22));
  const auto virtualBytes = NumberOf<std::uint64_t>(field(23));
  const auto resident = NumberOf<std::int64_t>(field(24));
  if (!user || !system || !threads || !start || !virtualBytes || !resident) return std::nullopt;
  return TProcStat{*user, *system, *threads, *start, *virtualBytes, *resident};
}

std::optional<std::uint64_t> ParseBootTime(std::string_view procStat) {
  constexpr std::string_view kKey = "btime ";
  for (std::size_t at = 0; at < procStat.size();) {
    // The last line may lack a newline, so a not-found result is clamped to the text's end.
    const auto end = std::min(procStat.find('\n', at), procStat.size());
    const std::string_view line = procStat.substr(at, end - at);
    if (line.starts_with(kKey)) return NumberOf<std::uint64_t>(line.substr(kKey.size()));
    at = end + 1;
  }
  return std::nullopt;
}

TProcessFigures ReadProcessFigures() {
  TProcessFigures figures;
  // sysconf gives -1 when it cannot tell, and the ticks > 0 test below then skips every tick-based
  // figure.
  const auto ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  if (const auto stat = ParseProcStat(WholeFile("/proc/self/stat")); stat && ticks > 0) {
    // At 100 ticks a second, 250 user ticks plus 50 system ticks give 3.0 CPU seconds.
    figures.CpuSeconds = static_cast<double>(stat->UserTicks + stat->SystemTicks) / ticks;
    figures.Threads = stat->Threads;
    figures.VirtualBytes = static_cast<double>(stat->VirtualBytes);
    figures.ResidentBytes = static_cast<double>(stat->ResidentPages) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    if (const auto boot = ParseBootTime(WholeFile("/proc/stat"))) {
      // The kernel gives the start only in ticks after boot, so boot time B plus 1234 ticks at 100
      // a second gives B + 12.34 seconds.
      figures.StartTimeSeconds = static_cast<double>(*boot) + static_cast<double>(stat->StartTicks) / ticks;
    }
  }
  figures.OpenDescriptors = OpenDescriptors();
  if (rlimit limit{}; ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    // rlim_cur is the soft limit, the one that applies to opening descriptors.
    figures.MaxDescriptors = static_cast<std::int64_t>(limit.rlim_cur);
  }
  return figures;
}

}  // namespace vintrel::metrics
