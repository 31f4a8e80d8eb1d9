/*
 * Tests RaiseOpenFileLimit, which returns no warning when it lifts the soft RLIMIT_NOFILE limit
 * and a warning text when the hard limit stands in the way.
 */
#include "host/ProcessLimits.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace vintrel::host {
namespace {

rlimit OpenFileLimit() {
  rlimit limit{};
  EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  return limit;
}

TEST(ProcessLimits, RaisesTheSoftOpenFileLimitToTheHardOne) {
  rlimit limit = OpenFileLimit();
  // The soft limit can only be set to 64 if the hard limit is above 64.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 64) GTEST_SKIP() << "hard limit too low to lower";
  limit.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

  // Asking for only 32 still lifts the soft limit all the way to the hard one.
  EXPECT_EQ(RaiseOpenFileLimit(32), std::nullopt);
  EXPECT_EQ(OpenFileLimit().rlim_cur, limit.rlim_max);
}

TEST(ProcessLimits, NamesTheFigureWhenTheHardLimitIsTooLow) {
  const rlimit limit = OpenFileLimit();
  if (limit.rlim_max == RLIM_INFINITY) GTEST_SKIP() << "no hard limit";
  // One above the hard limit cannot be met; the warning must name both figures.
  const auto warning = RaiseOpenFileLimit(limit.rlim_max + 1);
  ASSERT_TRUE(warning);
  EXPECT_NE(warning->find(std::to_string(limit.rlim_max)), std::string::npos) << *warning;
  EXPECT_NE(warning->find(std::to_string(limit.rlim_max + 1)), std::string::npos) << *warning;
}

}  // namespace
}  // namespace vintrel::host
