#pragma once

#include <string>

#include "console/ChildProcesses.h"

namespace vintrel::console {

// Opens an address in the desktop's browser through the first opener that
// exists ("xdg-open", then Debian's "sensible-browser"), detached from the
// server. Returns the line for the window log: which opener was started,
// or that none exists.
// Thread safety: as TChildProcesses (the window's thread).
std::string OpenInBrowser(TChildProcesses& children, const std::string& address);

}  // namespace vintrel::console
