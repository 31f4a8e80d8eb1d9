#include "account/AccountOptions.h"

#include <stdexcept>

namespace vintrel::account {

std::string AccountUsage() {
  return "Usage: vintrel-account set-password FILE [--user NAME]\n"
         "       vintrel-account show FILE\n"
         "       vintrel-account --help\n"
         "\n"
         "set-password  Reads a new password (twice from a terminal, once from\n"
         "              standard input otherwise) and stores its argon2id hash in\n"
         "              the account row the server signs in against: the first row\n"
         "              of the table Manage. --user also renames that row. Other\n"
         "              rows and columns are left as they are; when Manage has no\n"
         "              row, one is added (then --user is needed). The password is\n"
         "              never printed.\n"
         "show          Prints that row's user name and whether its password is\n"
         "              stored hashed or as plain text.\n"
         "\n"
         "FILE is the SQLite database, e.g. DataBase/Mydata.db3; it must exist.\n";
}

TAccountOptions ParseAccountOptions(const std::vector<std::string>& args) {
  TAccountOptions options;
  if (args.empty()) throw std::invalid_argument("no command given");
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return TAccountOptions{};
    if (arg == "--user" || arg.starts_with("--user=")) {
      std::string value;
      if (arg == "--user") {
        if (i + 1 >= args.size()) throw std::invalid_argument("--user needs a value");
        value = args[++i];
      } else {
        value = arg.substr(7);
      }
      if (value.empty()) throw std::invalid_argument("--user must not be empty");
      options.userName = value;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw std::invalid_argument("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) throw std::invalid_argument("no command given");
  const std::string& command = positional[0];
  if (command == "set-password") {
    options.command = TAccountCommand::SetPassword;
  } else if (command == "show") {
    options.command = TAccountCommand::Show;
    if (options.userName) throw std::invalid_argument("show takes no --user");
  } else {
    throw std::invalid_argument("unknown command " + command);
  }
  if (positional.size() < 2) throw std::invalid_argument("no database file given");
  if (positional.size() > 2) throw std::invalid_argument("only one database file may be given");
  options.databasePath = positional[1];
  return options;
}

}  // namespace vintrel::account
