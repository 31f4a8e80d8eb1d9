#include "console/CommandLineSwitches.h"

#include <gtest/gtest.h>

namespace vintrel::web {
namespace {

TEST(CommandLineSwitches, ParsesBothSwitchesWithEitherPrefixInAnyCase) {
  struct Case {
    std::vector<std::string> arguments;
    bool launchBrowser;
    bool minimize;
    std::vector<std::string> ignored;
  };
  const Case cases[] = {
      {{}, false, false, {}},
      {{"-LaunchBrowser"}, true, false, {}},
      {{"/launchbrowser"}, true, false, {}},
      {{"-MINIMIZE"}, false, true, {}},
      {{"/Minimize", "-launchBROWSER"}, true, true, {}},
      {{"-Minimize", "-Minimize"}, false, true, {}},
      // Not switches: no prefix, a doubled or different prefix, extra text.
      {{"LaunchBrowser"}, false, false, {"LaunchBrowser"}},
      {{"--Minimize"}, false, false, {"--Minimize"}},
      {{"\\Minimize"}, false, false, {"\\Minimize"}},
      {{"-Minimized", "-Minimize=1", "-", "/", ""}, false, false, {"-Minimized", "-Minimize=1", "-", "/", ""}},
      {{"extra", "-Minimize"}, false, true, {"extra"}},
  };
  for (const Case& c : cases) {
    std::string label = ::testing::PrintToString(c.arguments);
    TCommandLineSwitches switches = ParseCommandLineSwitches(c.arguments);
    EXPECT_EQ(switches.LaunchBrowser, c.launchBrowser) << label;
    EXPECT_EQ(switches.Minimize, c.minimize) << label;
    EXPECT_EQ(switches.Ignored, c.ignored) << label;
  }
}

TEST(CommandLineSwitches, ArgvFormSkipsTheProgramName) {
  const char* argv[] = {"-Minimize", "/LaunchBrowser"};
  TCommandLineSwitches switches = ParseCommandLineSwitches(2, argv);
  EXPECT_TRUE(switches.LaunchBrowser);
  EXPECT_FALSE(switches.Minimize);
  EXPECT_TRUE(switches.Ignored.empty());
}

}  // namespace
}  // namespace vintrel::web
