/*
 * Checks the parsing of a process's stat line and of the boot-time line in the system statistics,
 * then reads the running process's own figures and holds them to bounds that any live process
 * meets.
 */
#include "metrics/ProcessFigures.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vintrel::metrics {
namespace {

// The command name sits in parentheses and may itself hold blanks and ')'. The fields after it
// only come out right if the name ends at the last ')' on the line.
TEST(ProcessFigures, ParsesAStatLineWhoseCommandNameHoldsBlanksAndParentheses) {
  const std::string line =
      "4242 (vin trel) (x)) S 1 4242 4242 0 -1 4194560 2795 0 0 0 "
      "17 9 0 0 20 0 "
      "7 0 123456 "
      "987654321 1500 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n";
  // Counting the pid as field 1, the expected values are fields 14, 15, 20, 22, 23 and 24. The
  // largest unsigned 64-bit value further on must not upset the parse.
  const auto stat = ParseProcStat(line);
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->UserTicks, 17u);
  EXPECT_EQ(stat->SystemTicks, 9u);
  EXPECT_EQ(stat->Threads, 7);
  EXPECT_EQ(stat->StartTicks, 123456u);
  EXPECT_EQ(stat->VirtualBytes, 987654321u);
  EXPECT_EQ(stat->ResidentPages, 1500);
}

TEST(ProcessFigures, RefusesACutOrDamagedStatLine) {
  // The cases are an empty line, a name that is never closed, a line cut off right after the user
  // ticks, and a non-number where the user ticks belong.
  for (const char* line : {"", "4242 (vintrel S 1", "4242 (vintrel) S 1 4242 4242 0 -1 4194560 2795 0 0 0 17",
                           "4242 (vintrel) S 1 4242 4242 0 -1 4194560 2795 0 0 0 x 9 0 0 20 0 7 0 1 2 3"}) {
    EXPECT_FALSE(ParseProcStat(line)) << line;
  }
}

TEST(ProcessFigures, FindsTheBootTimeLine) {
  // The boot time is found by its "btime" key on any line, not by its position. Without that line
  // there is no result.
  EXPECT_EQ(ParseBootTime("cpu  1 2 3\nintr 5\nbtime 1700000000\nprocesses 9\n"), 1700000000u);
  EXPECT_FALSE(ParseBootTime("cpu  1 2 3\n"));
}

TEST(ProcessFigures, ReadsThisProcess) {
  const TProcessFigures figures = ReadProcessFigures();
  EXPECT_GE(figures.Threads, 1);
  EXPECT_GT(figures.ResidentBytes, 0);
  EXPECT_GE(figures.OpenDescriptors, 3);  // standard input, output and error
  EXPECT_GE(figures.MaxDescriptors, figures.OpenDescriptors);
  // The start time is compared with wall-clock seconds since the epoch.
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GT(figures.StartTimeSeconds, 0);
  EXPECT_LE(figures.StartTimeSeconds, now + 1);  // the boot time is read to the second
}

}  // namespace
}  // namespace vintrel::metrics
