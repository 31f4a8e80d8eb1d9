#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/CommandLineHelp.h"
#include "support/TempFolder.h"

namespace vintrel::console {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineHelp, ListsEverySwitchVariableAndFileAtThisExecutablesPaths) {
  const testing::TTempFolder folder;
  fs::create_symlink("/var/log/vintrel/vintrel.log", folder.Path() / "vintrel.log");
  const std::string usage = UsageText(folder.Path(), folder.Path() / "vintrel.log");

  EXPECT_TRUE(usage.starts_with("Usage: vintrel ")) << usage;
  const std::vector<std::string> expectedParts{
      "--port N",
      "--listen ADDRESS",
      "--trusted-proxies LIST",
      "-LaunchBrowser, /LaunchBrowser",
      "-Minimize, /Minimize",
      "-h, --help",
      "--version",
      "VINTREL_PORT",
      "VINTREL_LISTEN",
      "VINTREL_TRUSTED_PROXIES",
      "default 8888",
      "default 0.0.0.0",
      "default 127.0.0.0/8,::1",
      "DataBase/Mydata.db3",
      (folder.Path() / "wwwroot").string() + "/",
      (folder.Path() / "Templates").string() + "/",
      (folder.Path() / "vintrel.log").string() + " -> /var/log/vintrel/vintrel.log"};
  for (const std::string& expected : expectedParts) {
    EXPECT_NE(usage.find(expected), std::string::npos) << expected;
  }
  // Fits an 80-column terminal.
  for (std::size_t start = 0, end = 0; start < usage.size(); start = end + 1) {
    end = usage.find('\n', start);
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

}  // namespace
}  // namespace vintrel::console
