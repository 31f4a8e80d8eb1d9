/*
 * Tries each opener in turn; ENOENT from Start means that opener is not installed, so the next one
 * is tried. The first start that succeeds is reported with its opener's name.
 */
#include "console/BrowserLauncher.h"

#include <cerrno>
#include <system_error>

namespace vintrel::console {

std::string OpenInBrowser(TChildProcesses& children, const std::string& address) {
  static const char* const kOpeners[] = {"xdg-open", "sensible-browser"};
  for (const char* opener : kOpeners) {
    int error = children.Start({opener, address});
    if (error == 0) return "Opening " + address + " in the browser (" + opener + ").";
    // Any other error stops the search and is reported.
    if (error != ENOENT) {
      return "Error: cannot start " + std::string(opener) + ": " +
             std::error_code(error, std::generic_category()).message();
    }
  }
  return "No browser opener found (xdg-open, sensible-browser): open " + address + " in a browser yourself.";
}

}  // namespace vintrel::console
