#include "console/CommandLineSwitches.h"

#include <string_view>

#include "text/TextUtil.h"

namespace vintrel::web {

using text::EqualsIgnoreCase;

TCommandLineSwitches ParseCommandLineSwitches(const std::vector<std::string>& arguments) {
  TCommandLineSwitches switches;
  for (const std::string& argument : arguments) {
    std::string_view name = argument;
    bool hasPrefix = !name.empty() && (name.front() == '-' || name.front() == '/');
    if (hasPrefix) name.remove_prefix(1);
    if (hasPrefix && EqualsIgnoreCase(name, "LaunchBrowser")) {
      switches.LaunchBrowser = true;
    } else if (hasPrefix && EqualsIgnoreCase(name, "Minimize")) {
      switches.Minimize = true;
    } else {
      switches.Ignored.push_back(argument);
    }
  }
  return switches;
}

TCommandLineSwitches ParseCommandLineSwitches(int argc, const char* const argv[]) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return ParseCommandLineSwitches(arguments);
}

}  // namespace vintrel::web
