#include "dispatch/ServerSettings.h"

#include <filesystem>
#include <system_error>

namespace vintrel::web {

std::string ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string folder = ec ? std::filesystem::current_path().string() : exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

TServerSettings DefaultServerSettings() {
  TServerSettings settings;
  const std::string folder = ExecutableFolder();
  settings.ContentPath = folder + "wwwroot/";
  settings.TemplateDir = folder + "Templates/";
  return settings;
}

}  // namespace vintrel::web
