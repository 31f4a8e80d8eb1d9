#pragma once

#include <string>
#include <vector>

namespace vintrel::web {

// The server window's switches: "LaunchBrowser" and "Minimize", each with
// "-" or "/" in front, in any case. Anything else is kept in Ignored so the
// window can say that it was ignored: a launcher that passes an extra
// argument should still get a running server.
struct TCommandLineSwitches {
  bool LaunchBrowser = false;
  bool Minimize = false;
  std::vector<std::string> Ignored;
};

// arguments: the program's arguments without the program name.
TCommandLineSwitches ParseCommandLineSwitches(const std::vector<std::string>& arguments);
TCommandLineSwitches ParseCommandLineSwitches(int argc, const char* const argv[]);

}  // namespace vintrel::web
