/*
 * Copies text to the clipboard in up to two ways at once: the OSC 52 sequence written to the
 * terminal, and a desktop clipboard tool chosen from the session's environment variables and fed
 * the text on its stdin through TChildProcesses. CopyToClipboard records the name of each way that
 * worked and turns that list into the log line.
 */
#include "console/Clipboard.h"

#include <cstdlib>
#include <vector>

#include "system/FileDescriptor.h"
#include "system/Sodium.h"

namespace vintrel::console {
namespace {

// An empty value counts as unset, so a DISPLAY that is exported but blank picks no tool.
bool HasEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The first desktop clipboard tool that starts, or an empty name.
std::string StartClipboardTool(TChildProcesses& children, std::string_view text) {
  std::vector<std::vector<std::string>> tools;
  if (HasEnvironment("WAYLAND_DISPLAY")) tools.push_back({"wl-copy"});
  if (HasEnvironment("DISPLAY")) {
    tools.push_back({"xclip", "-selection", "clipboard"});
    tools.push_back({"xsel", "--clipboard", "--input"});
  }
  for (const auto& tool : tools) {
    // A tool that fails to start, such as one not in PATH, falls through to the next; only the
    // first that starts gets the text.
    if (children.Start(tool, text) == 0) return tool.front();
  }
  return {};
}

}  // namespace

std::string Osc52CopySequence(std::string_view text) {
  return "\x1b]52;c;" + system::Base64(text) + "\x07";
}

std::string CopyToClipboard(TChildProcesses& children, std::string_view text, int terminalFd) {
  std::vector<std::string> ways;
  if (terminalFd >= 0 && system::WriteAll(terminalFd, Osc52CopySequence(text))) ways.push_back("terminal");
  if (std::string tool = StartClipboardTool(children, text); !tool.empty()) ways.push_back(tool);
  if (ways.empty()) return "Cannot copy: no terminal and no clipboard tool (wl-copy, xclip, xsel).";
  std::string how = ways.front();
  for (std::size_t i = 1; i < ways.size(); ++i) how += ", " + ways[i];
  return "Copied " + std::string(text) + " to the clipboard (" + how + ").";
}

}  // namespace vintrel::console
