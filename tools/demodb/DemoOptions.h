#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vintrel::demo {

// What the demo-database maker was asked to do.
struct TDemoOptions {
  std::string databasePath;
  std::string userName = "admin";
  // Empty: a password is generated and printed once.
  std::string password;
  bool passwordGiven = false;
  long productCount = 300;
  bool showHelp = false;
};

// The most products --products accepts (enough for benchmark tables).
constexpr long kMaxProducts = 10'000'000;

// Reads the command line (without the program name). Throws
// std::invalid_argument with a message for the user on bad input.
TDemoOptions ParseDemoOptions(const std::vector<std::string>& args);

// The usage text printed for --help and after a bad command line.
std::string DemoUsage();

}  // namespace vintrel::demo
