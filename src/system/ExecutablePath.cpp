/*
 * Finds the running program's file through the /proc/self/exe link and derives its folder from it,
 * using the working directory when the link cannot be read.
 */
#include "system/ExecutablePath.h"

#include <system_error>

namespace vintrel::system {

std::optional<std::filesystem::path> ExecutablePath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

std::string ExecutableFolder() {
  const auto exe = ExecutablePath();
  std::string folder = exe ? exe->parent_path().string() : std::filesystem::current_path().string();
  // A program directly in "/" already has "/" as its parent path and gets no second slash.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace vintrel::system
