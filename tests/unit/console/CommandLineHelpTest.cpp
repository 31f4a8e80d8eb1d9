/*
 * Checks the help text that UsageText builds from an executable's folder and its log path. The
 * text must start with the usage line and name each switch, variable, default and path the program
 * uses. It must also show a symlinked log with its target and keep every line within 80 columns. A
 * second test requires that every quoted VINTREL_ name in the source tree appears as an indented
 * entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console/CommandLineHelp.h"
#include "support/TempFolder.h"
#include "support/WholeFile.h"

namespace vintrel::console {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineHelp, ListsEverySwitchVariableAndFileAtThisExecutablesPaths) {
  const testing::TTempFolder folder;
  // A symlink log lets the help be checked for the "path -> target" form; create_symlink does not
  // need the target to exist.
  fs::create_symlink("/var/log/vintrel/vintrel.log", folder.Path() / "vintrel.log");
  const std::string usage = UsageText(folder.Path(), folder.Path() / "vintrel.log");

  EXPECT_TRUE(usage.starts_with("Usage: vintrel ")) << usage;
  const std::vector<std::string> expectedParts{
      "--port N",
      "--listen ADDRESS",
      "--trusted-proxies LIST",
      "--metrics-clients LIST",
      "--reply-cache-bytes N",
      "-LaunchBrowser, /LaunchBrowser",
      "-Minimize, /Minimize",
      "-h, --help",
      "--version",
      "VINTREL_PORT",
      "VINTREL_LISTEN",
      "VINTREL_TRUSTED_PROXIES",
      "VINTREL_METRICS_CLIENTS",
      "VINTREL_REPLY_CACHE_BYTES",
      "VINTREL_HISTORY_DAYS",
      "VINTREL_HISTORY_MAX_ENTRIES",
      "fe80::1%eth0",
      "vintrel-make-demo-db FILE",
      "default 8888",
      "default 0.0.0.0",
      "default 127.0.0.0/8,::1",
      "DataBase/Mydata.db3",
      (folder.Path() / "wwwroot").string() + "/",
      (folder.Path() / "Templates").string() + "/",
      (folder.Path() / "vintrel.log").string() + " -> /var/log/vintrel/vintrel.log"};
  // Each part may sit anywhere in the text, so layout can change freely; a failure names the
  // missing part.
  for (const std::string& expected : expectedParts) {
    EXPECT_NE(usage.find(expected), std::string::npos) << expected;
  }
  // Fits an 80-column terminal.
  for (std::size_t start = 0, end = 0; start < usage.size(); start = end + 1) {
    // Each line runs from start to its newline; the next line starts just past that newline.
    end = usage.find('\n', start);
    // The message shows the line that is too long.
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

// Every variable the sources read (a "VINTREL_..." literal) is in the help:
// a variable added in another part must not go unexplained.
TEST(CommandLineHelp, ListsEveryVariableTheSourcesName) {
  // Only the listed variable names matter here, so these paths need not exist.
  const std::string usage = UsageText("/opt/vintrel", "/opt/vintrel/vintrel.log");
  // Matches only quoted literals: "VINTREL_PORT" captures VINTREL_PORT, while a bare mention in a
  // comment is not matched.
  const std::regex literal("\"(VINTREL_[A-Z_]+)\"");
  std::set<std::string> named;
  for (const auto& entry : fs::recursive_directory_iterator(VINTREL_SOURCE_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    const std::string source = testing::ReadWholeFile(entry.path());
    for (std::sregex_iterator match(source.begin(), source.end(), literal), end; match != end; ++match) {
      // A set, so a name read in several files is checked once.
      named.insert((*match)[1]);
    }
  }
  // Guards against a wrong source folder, where no files would be found and the loop below would
  // pass vacuously.
  EXPECT_GE(named.size(), 5u) << "the sources were not found";
  // The two leading spaces require the name to start an indented help entry, not just appear
  // inside some other sentence.
  for (const std::string& name : named) EXPECT_NE(usage.find("  " + name), std::string::npos) << name;
}

}  // namespace
}  // namespace vintrel::console
