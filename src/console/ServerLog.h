#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::console {

class TLineEcho;

// The server's two logs.
// - The window log: the lines the server window shows (start-up lines,
//   errors, notes of the window's own actions), kept in memory up to
//   kWindowLogCapacity lines; once StartEcho is called they are also written
//   to a stream, which is how a server without a terminal shows them.
// - The log file beside the executable: UTF-16LE without byte-order mark,
//   one entry per line ("2026-12-13 10:36:23.123 text" and CR LF, local
//   time), appended, created on the first entry.
// Texts are UTF-8; control characters in them become spaces, so an entry
// always stays one line.
// Thread safety: every method may be called from any thread. Posting takes
// only a short lock (the echo has a thread of its own); file entries are
// serialised by one lock.
class TServerLog {
 public:
  static constexpr std::size_t kWindowLogCapacity = 1000;

  explicit TServerLog(std::filesystem::path filePath);
  ~TServerLog();
  TServerLog(const TServerLog&) = delete;
  TServerLog& operator=(const TServerLog&) = delete;

  // A line for the window log only.
  void Window(std::string line);
  // "Error: " and the message, to the window log and the log file.
  void Error(std::string_view message);
  // "Warning: " and the message, to the window log and the log file.
  void Warning(std::string_view message);
  // An entry for the log file only. False when it could not be written
  // (the window log then says why, once).
  bool File(std::string_view text);

  // The last maxLines lines of the window log, oldest first.
  std::vector<std::string> Snapshot(std::size_t maxLines) const;
  // Grows with every window-log line, so a screen redraws only on change.
  std::uint64_t ChangeCount() const { return changeCount_.load(std::memory_order_acquire); }

  // From now on, window-log lines are also written to out (the lines
  // already kept first). Later calls do nothing.
  void StartEcho(std::FILE* out);

  const std::filesystem::path& FilePath() const { return filePath_; }

 private:
  void WindowAndFile(std::string_view prefix, std::string_view message);
  bool AppendToFile(std::string_view text);

  const std::filesystem::path filePath_;

  mutable std::mutex windowMutex_;
  std::deque<std::string> windowLines_;
  std::unique_ptr<TLineEcho> echo_;
  std::atomic<std::uint64_t> changeCount_{0};

  std::mutex fileMutex_;
  int fileDescriptor_ = -1;
  bool fileErrorReported_ = false;
};

// The log file of the running program: its executable's path (through
// /proc/self/exe) with ".log" added, e.g. /opt/vintrel/vintrel.log.
std::filesystem::path LogFileBesideExecutable();

// "2026-12-13 10:36:23.123" in local time: the date and time of a log-file
// entry.
std::string FormatLogTimestamp(std::chrono::system_clock::time_point when);

// The UTF-16LE bytes of a UTF-8 text, without byte-order mark; invalid
// UTF-8 becomes U+FFFD.
std::string EncodeUtf16Le(std::string_view utf8);

}  // namespace vintrel::console
