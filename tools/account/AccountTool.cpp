// vintrel-account: sets the password of the server's account row (stored as
// an argon2id hash) and shows that row.

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "account/AccountOptions.h"
#include "account/AccountStore.h"
#include "account/PasswordPrompt.h"
#include "password/PasswordHash.h"

namespace {

using namespace vintrel::account;

constexpr const char* kProgram = "vintrel-account";

int Run(const TAccountOptions& options) {
  switch (options.command) {
    case TAccountCommand::Help:
      std::cout << AccountUsage();
      return 0;
    case TAccountCommand::Show: {
      const auto row = ShowAccount(options.databasePath);
      if (!row) {
        std::cout << "Manage has no row: no sign-in can succeed.\n";
        return 0;
      }
      std::cout << "User: " << row->userName << "\nPassword: " << row->passwordKind << "\n";
      return 0;
    }
    case TAccountCommand::SetPassword: {
      // The file is checked before the password is asked for.
      ShowAccount(options.databasePath);
      const std::string hash = vintrel::password::HashPassword(ReadNewPassword());
      const TSetPasswordResult result = SetAccountPassword(options.databasePath, hash, options.userName);
      std::cout << (result.rowAdded ? "Added the account " : "Set the password of ") << result.userName << " in "
                << options.databasePath << " (stored as an argon2id hash).\n";
      return 0;
    }
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  TAccountOptions options;
  try {
    options = ParseAccountOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::cerr << kProgram << ": " << error.what() << "\n" << AccountUsage();
    return 2;
  }
  try {
    return Run(options);
  } catch (const std::exception& error) {
    const bool writes = options.command == TAccountCommand::SetPassword;
    std::cerr << kProgram << ": " << error.what() << (writes ? "; nothing was changed.\n" : ".\n");
    return 1;
  }
}
