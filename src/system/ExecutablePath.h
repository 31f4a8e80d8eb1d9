#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vintrel::system {

// The running executable's file, resolved through /proc/self/exe; nullopt
// when the link cannot be read.
std::optional<std::filesystem::path> ExecutablePath();

// The folder of the running executable, ending in "/"; the working
// directory when the link cannot be read.
std::string ExecutableFolder();

}  // namespace vintrel::system
