/*
 * Tests ParseClusterDataOptions on argument vectors, without running a process. An accepted line
 * fills command, nodes, path and force. Every rejected line throws std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "clusterdata/ClusterDataOptions.h"

namespace vintrel::clusterdata {
namespace {

TEST(ClusterDataOptions, ReadsEachCommand) {
  const TClusterDataOptions load = ParseClusterDataOptions({"load", "--cluster", "127.0.0.1:9001", "Mydata.db3"});
  EXPECT_EQ(load.command, TClusterDataCommand::Load);
  EXPECT_EQ(load.nodes, (std::vector<std::string>{"127.0.0.1:9001"}));
  EXPECT_EQ(load.path, "Mydata.db3");
  EXPECT_FALSE(load.force);

  const TClusterDataOptions dump =
      ParseClusterDataOptions({"dump", "backup", "--force", "--cluster=node1:9001,10.0.0.2:9002,10.0.0.3:9003"});
  EXPECT_EQ(dump.command, TClusterDataCommand::Dump);
  EXPECT_EQ(dump.nodes, (std::vector<std::string>{"node1:9001", "10.0.0.2:9002", "10.0.0.3:9003"}));
  EXPECT_EQ(dump.path, "backup");
  EXPECT_TRUE(dump.force);

  // --help gives Help even after a command, and so does the word help.
  for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"help"}, {"dump", "--help"}}) {
    EXPECT_EQ(ParseClusterDataOptions(help).command, TClusterDataCommand::Help) << help.back();
  }
}

TEST(ClusterDataOptions, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"copy", "--cluster", "a:1", "f"},
      {"load", "f"},
      {"load", "--cluster", "a:1"},
      {"dump", "--cluster", "a:1", "x", "y"},
      {"load", "--cluster"},
      {"load", "--force", "--cluster", "a:1", "f"},
      {"dump", "--force=yes", "--cluster", "a:1", "out"},
      {"dump", "--wait", "--cluster", "a:1", "out"},
  };
  for (const auto& args : bad) {
    std::string line;
    for (const auto& arg : args) line += arg + " ";
    EXPECT_THROW(ParseClusterDataOptions(args), std::invalid_argument) << line;
  }
  // Refused node lists: no port, an empty host or port, port 0 or 65536, a non-digit port, an
  // empty or trailing item, and IPv6 forms with or without brackets.
  for (const char* nodes :
       {"a", "a:", ":9001", "a:0", "a:65536", "a:9x", "a:1,,b:2", "a:1,", "::1:9001", "[::1]:9001", "a:1:2"}) {
    EXPECT_THROW(ParseClusterDataOptions({"load", "--cluster", nodes, "f"}), std::invalid_argument) << nodes;
  }
}

}  // namespace
}  // namespace vintrel::clusterdata
