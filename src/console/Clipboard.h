#pragma once

#include <string>
#include <string_view>

#include "console/ChildProcesses.h"

namespace vintrel::console {

// The OSC 52 escape sequence that asks the terminal (or tmux, or an SSH
// client's terminal) to put text on the clipboard.
std::string Osc52CopySequence(std::string_view text);

// Copies text to the clipboard: the OSC 52 sequence goes to terminalFd
// (skipped when it is -1), and a clipboard tool of the running desktop
// ("wl-copy" under Wayland, "xclip" or "xsel" under X) gets the text as well
// when one exists. Returns the line for the window log.
// Thread safety: the thread that owns the terminal and the children.
std::string CopyToClipboard(TChildProcesses& children, std::string_view text, int terminalFd);

}  // namespace vintrel::console
