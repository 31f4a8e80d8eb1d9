/*
 * Turns the demo database maker's command line into TDemoOptions and supplies its usage text.
 * Options take their value either as --name=value or from the next argument. An argument not
 * starting with a dash is the database path, and exactly one is required unless help was asked
 * for.
 */
#include "demodb/DemoOptions.h"

#include <charconv>
#include <stdexcept>

namespace vintrel::demo {

namespace {

long ParseProductCount(const std::string& text) {
  long value = -1;
  const char* end = text.data() + text.size();
  // from_chars accepts neither a plus sign nor leading spaces, and trailing text leaves ptr short
  // of end. Overflow sets error and negatives fail the range test, so 12x, +5 and -1 are all
  // refused.
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end || value < 0 || value > kMaxProducts) {
    throw std::invalid_argument("--products takes a whole number from 0 to " + std::to_string(kMaxProducts) +
                                ", not '" + text + "'");
  }
  return value;
}

}  // namespace

std::string DemoUsage() {
  return "Usage: vintrel-make-demo-db [--user NAME] [--password PW] [--products N] FILE\n"
         "Creates the demo database FILE (it must not exist yet, or be empty, as a\n"
         "first sign-in leaves it) with the tables\n"
         "Manage, Tree and product. Without --password a random password is\n"
         "generated and printed once; either way Manage stores only its argon2id\n"
         "hash. --user defaults to admin, --products to 300.\n";
}

TDemoOptions ParseDemoOptions(const std::vector<std::string>& args) {
  TDemoOptions options;
  bool pathGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::optional<std::string> value;
    // Only an argument starting with -- is split, at its first =, so --user=a=b gives the value
    // a=b.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      name = arg.substr(0, arg.find('='));
      value = arg.substr(arg.find('=') + 1);
    }
    auto takeValue = [&]() -> std::string {
      if (value) return *value;
      if (i + 1 >= args.size()) throw std::invalid_argument(name + " needs a value");
      // The next argument is taken whatever it looks like, so --user --help makes --help the user
      // name.
      return args[++i];
    };

    if (name == "--help" || name == "-h") {
      options.showHelp = true;
    } else if (name == "--user") {
      options.userName = takeValue();
      if (options.userName.empty()) throw std::invalid_argument("--user must not be empty");
    } else if (name == "--password") {
      options.password = takeValue();
      options.passwordGiven = true;
      if (options.password.empty()) throw std::invalid_argument("--password must not be empty");
    } else if (name == "--products") {
      options.productCount = ParseProductCount(takeValue());
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw std::invalid_argument("unknown option " + arg);
    } else if (pathGiven) {
      throw std::invalid_argument("only one database file may be given");
    } else {
      options.databasePath = arg;
      pathGiven = true;
    }
  }
  // --help does not stop parsing, so other errors on the same line still throw.
  if (!pathGiven && !options.showHelp) throw std::invalid_argument("no database file given");
  return options;
}

}  // namespace vintrel::demo
