#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vintrel::account {

enum class TAccountCommand { Help, SetPassword, Show };

// What the account tool was asked to do.
struct TAccountOptions {
  TAccountCommand command = TAccountCommand::Help;
  std::string databasePath;
  std::optional<std::string> userName;  // set-password --user
};

// Reads the command line (without the program name). Throws
// std::invalid_argument with a message for the user on bad input.
TAccountOptions ParseAccountOptions(const std::vector<std::string>& args);

// The usage text printed for --help and after a bad command line.
std::string AccountUsage();

}  // namespace vintrel::account
