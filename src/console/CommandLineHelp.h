#pragma once

#include <filesystem>
#include <string>

namespace vintrel::console {

// "vintrel 1.2.3": the program's name and the version the build was made
// with (the project's version, which the package carries too).
std::string VersionText();

// The answer to --help: every switch and environment variable, the files
// the program expects and writes, shown at the paths this executable uses.
std::string UsageText(const std::filesystem::path& executableFolder, const std::filesystem::path& logFile);

// What a refused command line prints: the reason, then where to look.
std::string CommandLineErrorText(const std::string& reason);

}  // namespace vintrel::console
