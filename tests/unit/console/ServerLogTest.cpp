/*
 * Tests TServerLog, which appends timestamped entries to a log file as UTF-16LE text with no
 * byte-order mark, each entry ending in CR LF, and keeps a bounded in-memory window log that can
 * be snapshotted or echoed to a stream. File writes only to the file, Window only to the window,
 * and Error to both with an "Error: " prefix. The file tests decode entries with AsciiEntries and
 * strip the timestamp with kEntry. They check the encoding and the cleanup of bad text, concurrent
 * writers on one or two instances, failure reporting and the timestamp format. The window tests
 * check its capacity, change count and echo.
 */
#include "console/ServerLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/WholeFile.h"

namespace vintrel::console {
namespace {

namespace fs = std::filesystem;

using testing::ReadWholeFile;
using testing::TTempFolder;

// Little-endian UTF-16 of ASCII text, for building expected bytes.
std::string AsciiUtf16Le(std::string_view ascii) {
  // Each ASCII byte is followed by a zero high byte: "ab" becomes 'a', 0, 'b', 0.
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The log file's entries with the CR LF removed, decoded from UTF-16LE
// (ASCII only; other units become '#').
std::vector<std::string> AsciiEntries(const std::string& bytes) {
  std::vector<std::string> entries;
  std::string current;
  // Reads whole two-byte units; a trailing odd byte is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first, as little-endian requires.
    char16_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    current.push_back(unit < 0x80 ? static_cast<char>(unit) : '#');
    if (current.size() >= 2 && current.ends_with("\r\n")) {
      current.resize(current.size() - 2);
      entries.push_back(current);
      current.clear();
    }
  }
  // Text after the last CR LF is kept with a marker, so a torn final entry shows up in a failure.
  if (!current.empty()) entries.push_back(current + "<no CR LF>");
  return entries;
}

// Matches "YYYY-MM-DD HH:MM:SS.mmm " and captures the entry's text after it.
const std::regex kEntry(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*))");

TEST(ServerLogFile, WritesUtf16LeLinesWithoutBomAndAppendsAcrossInstances) {
  TTempFolder folder;
  fs::path file = folder.Path() / "vintrel.log";
  { TServerLog(file).File("first"); }
  {
    TServerLog log(file);
    log.File("second");
    log.Error("port in use");
  }
  std::string bytes = ReadWholeFile(file);
  ASSERT_GE(bytes.size(), 2u);
  // FF FE at the start would be a byte-order mark.
  EXPECT_NE(bytes.substr(0, 2), std::string("\xff\xfe", 2)) << "no byte-order mark";
  // An even size means the file holds only whole UTF-16 units.
  EXPECT_EQ(bytes.size() % 2, 0u);

  std::vector<std::string> entries = AsciiEntries(bytes);
  std::vector<std::string> texts;
  for (const std::string& entry : entries) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(entry, match, kEntry)) << entry;
    texts.push_back(match[1]);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "Error: port in use"}));
}

TEST(ServerLogFile, EncodesNonAsciiTextWithSurrogatePairs) {
  TTempFolder folder;
  fs::path file = folder.Path() / "vintrel.log";
  // U+1F600 minus 0x10000 is 0xF600. The high surrogate is 0xD800 + (0xF600 >> 10) = 0xD83D, and
  // the low is 0xDC00 + (0xF600 & 0x3FF) = 0xDE00, written as 3D D8 00 DE. ö and ß fit in one unit
  // each: F6 00 and DF 00.
  TServerLog(file).File("Fehler: Größe 完成 \xF0\x9F\x98\x80");  // the last is U+1F600

  std::string expectedText = AsciiUtf16Le("Fehler: Gr") + std::string("\xf6\x00\xdf\x00", 4) +
                             AsciiUtf16Le("e ") + std::string("\x8c\x5b\x10\x62", 4) + AsciiUtf16Le(" ") +
                             std::string("\x3d\xd8\x00\xde", 4) + AsciiUtf16Le("\r\n");
  std::string bytes = ReadWholeFile(file);
  // 23 characters of timestamp and a space come first.
  ASSERT_EQ(bytes.size(), 24 * 2 + expectedText.size());
  EXPECT_EQ(bytes.substr(24 * 2), expectedText);
}

TEST(ServerLogFile, InvalidUtf8AndControlCharactersKeepTheEntryOnOneLine) {
  TTempFolder folder;
  fs::path file = folder.Path() / "vintrel.log";
  TServerLog(file).File("a\r\nb\tc\xff");
  std::string bytes = ReadWholeFile(file);
  // CR, LF and tab each become a space, so the entry stays on one line, and the invalid byte 0xFF
  // becomes U+FFFD, written FD FF.
  EXPECT_EQ(bytes.substr(24 * 2), AsciiUtf16Le("a  b c") + std::string("\xfd\xff", 2) + AsciiUtf16Le("\r\n"));
}

// Eight threads share one instance, and every entry must come out whole.
TEST(ServerLogFile, ConcurrentWritersProduceWholeEntries) {
  TTempFolder folder;
  fs::path file = folder.Path() / "vintrel.log";
  TServerLog log(file);
  constexpr int kThreads = 8;
  constexpr int kEntries = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < kEntries; ++i) log.File("writer " + std::to_string(t) + " entry " + std::to_string(i));
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::vector<std::string> entries = AsciiEntries(ReadWholeFile(file));
  // 8 × 200 = 1600 entries; a torn or merged entry would change the count or fail the pattern.
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kEntries));
  std::vector<int> nextEntry(kThreads, 0);
  const std::regex text(R"(writer (\d) entry (\d+))");
  for (const std::string& entry : entries) {
    std::smatch outer, inner;
    ASSERT_TRUE(std::regex_match(entry, outer, kEntry)) << entry;
    std::string body = outer[1];
    ASSERT_TRUE(std::regex_match(body, inner, text)) << entry;
    int writer = std::stoi(inner[1]);
    // Entries from one thread must appear in the order that thread wrote them.
    EXPECT_EQ(std::stoi(inner[2]), nextEntry[writer]++) << "entries of one writer stay in order";
  }
}

// Two logs on one file, as two server processes beside one executable have:
// each its own descriptor and lock, so only O_APPEND and one write per entry
// keep the entries whole and none lost.
TEST(ServerLogFile, TwoLogsOnOneFileKeepEveryEntryWhole) {
  TTempFolder folder;
  fs::path file = folder.Path() / "vintrel.log";
  TServerLog first(file);
  TServerLog second(file);
  constexpr int kWritersPerLog = 3;
  constexpr int kEntries = 300;
  // Entries of a few hundred bytes make a torn or overwritten one likely.
  const std::string padding(150, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < 2 * kWritersPerLog; ++t) {
    TServerLog& log = t < kWritersPerLog ? first : second;
    writers.emplace_back([&log, &padding, t] {
      for (int i = 0; i < kEntries; ++i)
        log.File("writer " + std::to_string(t) + " entry " + std::to_string(i) + " " + padding.substr(0, i % 150));
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::vector<std::string> entries = AsciiEntries(ReadWholeFile(file));
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(2 * kWritersPerLog * kEntries));
  std::vector<int> nextEntry(2 * kWritersPerLog, 0);
  const std::regex text(R"(writer (\d) entry (\d+) (x*))");
  for (const std::string& entry : entries) {
    std::smatch outer, inner;
    ASSERT_TRUE(std::regex_match(entry, outer, kEntry)) << entry;
    std::string body = outer[1];
    ASSERT_TRUE(std::regex_match(body, inner, text)) << entry;
    int writer = std::stoi(inner[1]);
    int index = std::stoi(inner[2]);
    EXPECT_EQ(index, nextEntry[writer]++);
    // A tail overwritten by another process's entry would show as the wrong count of x's.
    EXPECT_EQ(inner[3].length(), index % 150) << entry;
  }
}

TEST(ServerLogFile, UnwritableFileIsReportedOnceInTheWindowLog) {
  // The folder does not exist, so the file cannot be opened.
  TServerLog log("/nonexistent-folder/vintrel.log");
  // File returns false on each failed write, yet the window receives only one error line.
  EXPECT_FALSE(log.File("one"));
  EXPECT_FALSE(log.File("two"));
  std::vector<std::string> lines = log.Snapshot(10);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Error: cannot write the log file /nonexistent-folder/vintrel.log: ", 0), 0u) << lines[0];
}

TEST(ServerLogFile, TimestampIsLocalDateTimeWithMilliseconds) {
  {
    // In "CET-1", POSIX counts the offset westward, so this means UTC+1; tzset makes the C library
    // reread TZ.
    const testing::TScopedEnvironment timeZone("TZ", "CET-1");  // POSIX form: needs no time-zone files
    ::tzset();
    using namespace std::chrono;
    // 09:36:23.045 UTC is 10:36:23.045 at UTC+1; 45 ms is padded to three digits as ".045".
    auto when = sys_days{2026y / 12 / 13} + 9h + 36min + 23s + 45ms;  // 10:36 at UTC+1
    EXPECT_EQ(FormatLogTimestamp(when), "2026-12-13 10:36:23.045");
  }
  ::tzset();
}

TEST(ServerLogWindow, KeepsTheNewestLinesUpToItsCapacity) {
  TServerLog log("/nonexistent-folder/unused.log");
  std::uint64_t before = log.ChangeCount();
  for (std::size_t i = 0; i < TServerLog::kWindowLogCapacity + 5; ++i) log.Window("line " + std::to_string(i));
  EXPECT_GT(log.ChangeCount(), before);

  // SIZE_MAX asks for every line; Snapshot(n) returns the newest n, oldest first.
  std::vector<std::string> all = log.Snapshot(SIZE_MAX);
  ASSERT_EQ(all.size(), TServerLog::kWindowLogCapacity);
  EXPECT_EQ(all.front(), "line 5");
  EXPECT_EQ(all.back(), "line " + std::to_string(TServerLog::kWindowLogCapacity + 4));
  EXPECT_EQ(log.Snapshot(2), (std::vector<std::string>{all[all.size() - 2], all.back()}));
}

TEST(ServerLogWindow, ErrorGoesToBothLogsWindowAndFileToOneEach) {
  TTempFolder folder;
  fs::path file = folder.Path() / "vintrel.log";
  TServerLog log(file);
  log.Window("HTTP Server is active on port: 8888");
  log.File("file only");
  log.Error("Address already in use");

  // The file-only entry is not in the window, and the window-only line is not in the file.
  EXPECT_EQ(log.Snapshot(10),
            (std::vector<std::string>{"HTTP Server is active on port: 8888", "Error: Address already in use"}));
  std::vector<std::string> entries = AsciiEntries(ReadWholeFile(file));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].ends_with(" file only"));
  EXPECT_TRUE(entries[1].ends_with(" Error: Address already in use"));
}

TEST(ServerLogWindow, EchoWritesEarlierAndLaterLinesInOrder) {
  TTempFolder folder;
  fs::path echoFile = folder.Path() / "echo.txt";
  {
    std::FILE* out = std::fopen(echoFile.c_str(), "w");
    ASSERT_NE(out, nullptr);
    {
      TServerLog log(folder.Path() / "vintrel.log");
      log.Window("HTTP Server is active on port: 8888");
      // An empty line is kept and echoed as an empty line.
      log.Window("");
      // StartEcho first writes the lines already held, then each later one as it is added.
      log.StartEcho(out);
      log.StartEcho(out);  // a second call must not print the lines twice
      log.Window("---------------------");
      log.Error("later");
    }
    std::fclose(out);
  }
  EXPECT_EQ(ReadWholeFile(echoFile), "HTTP Server is active on port: 8888\n\n---------------------\nError: later\n");
}

}  // namespace
}  // namespace vintrel::console
