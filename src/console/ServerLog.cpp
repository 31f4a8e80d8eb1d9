#include "console/ServerLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include "console/LineEcho.h"
#include "system/ExecutablePath.h"
#include "system/FileDescriptor.h"
#include "text/TextUtil.h"

namespace vintrel::console {

using text::DecodeUtf8;
namespace {

// One entry, one line: line breaks and other control characters inside a
// text would split it or garble a terminal.
std::string WithoutControlCharacters(std::string text) {
  for (char& c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = ' ';
  }
  return text;
}

void AppendUtf16Le(std::string& out, char16_t unit) {
  out.push_back(static_cast<char>(unit & 0xff));
  out.push_back(static_cast<char>(unit >> 8));
}

}  // namespace

std::string EncodeUtf16Le(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  for (char32_t codePoint : DecodeUtf8(utf8)) {
    if (codePoint >= 0x10000) {
      char32_t offset = codePoint - 0x10000;
      AppendUtf16Le(out, static_cast<char16_t>(0xd800 + (offset >> 10)));
      AppendUtf16Le(out, static_cast<char16_t>(0xdc00 + (offset & 0x3ff)));
    } else {
      AppendUtf16Le(out, static_cast<char16_t>(codePoint));
    }
  }
  return out;
}

std::filesystem::path LogFileBesideExecutable() {
  const auto found = system::ExecutablePath();
  std::filesystem::path executable = found ? *found : std::filesystem::current_path() / "vintrel";
  executable += ".log";
  return executable;
}

std::string FormatLogTimestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  std::time_t seconds = system_clock::to_time_t(when);
  auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
  if (millis < 0) millis += 1000;  // instants before 1970
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
  return text;
}

TServerLog::TServerLog(std::filesystem::path filePath) : filePath_(std::move(filePath)) {}

TServerLog::~TServerLog() {
  // The echo writes what is still queued before its thread ends.
  echo_.reset();
  if (fileDescriptor_ >= 0) ::close(fileDescriptor_);
}

void TServerLog::Window(std::string line) {
  line = WithoutControlCharacters(std::move(line));
  std::lock_guard lock(windowMutex_);
  if (echo_) echo_->Post(line);
  if (windowLines_.size() >= kWindowLogCapacity) windowLines_.pop_front();
  windowLines_.push_back(std::move(line));
  changeCount_.fetch_add(1, std::memory_order_release);
}

void TServerLog::Error(std::string_view message) { WindowAndFile("Error: ", message); }

void TServerLog::Warning(std::string_view message) { WindowAndFile("Warning: ", message); }

void TServerLog::WindowAndFile(std::string_view prefix, std::string_view message) {
  std::string line(prefix);
  line += message;
  Window(line);
  File(line);
}

bool TServerLog::File(std::string_view text) {
  std::string entry = FormatLogTimestamp(std::chrono::system_clock::now());
  entry += ' ';
  entry += WithoutControlCharacters(std::string(text));
  entry += "\r\n";
  return AppendToFile(EncodeUtf16Le(entry));
}

bool TServerLog::AppendToFile(std::string_view bytes) {
  std::lock_guard lock(fileMutex_);
  // Opened on the first entry and kept open: the file appears only when
  // there is something to say, and later entries need no new descriptor
  // (which may be scarce exactly when errors happen).
  if (fileDescriptor_ < 0) {
    fileDescriptor_ = ::open(filePath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  // O_APPEND and one write per entry keep entries whole even when another
  // process appends to the same file.
  if (fileDescriptor_ >= 0 && system::WriteAll(fileDescriptor_, bytes)) {
    fileErrorReported_ = false;
    return true;
  }
  int error = errno;
  if (!fileErrorReported_) {
    fileErrorReported_ = true;
    Window("Error: cannot write the log file " + filePath_.string() + ": " +
           std::error_code(error, std::generic_category()).message());
  }
  return false;
}

std::vector<std::string> TServerLog::Snapshot(std::size_t maxLines) const {
  std::lock_guard lock(windowMutex_);
  std::size_t count = std::min(maxLines, windowLines_.size());
  return {windowLines_.end() - static_cast<std::ptrdiff_t>(count), windowLines_.end()};
}

void TServerLog::StartEcho(std::FILE* out) {
  std::lock_guard lock(windowMutex_);
  if (echo_) return;
  echo_ = std::make_unique<TLineEcho>(out);
  for (const std::string& line : windowLines_) echo_->Post(line);
}

}  // namespace vintrel::console
