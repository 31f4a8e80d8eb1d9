#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vintrel::host {

// The warning the program shows once at start when the database file that
// every session opens (DataBase/Mydata.db3 below the working directory) is
// missing or empty: a sign-in would then answer "no such table: Manage"
// (and leave an empty file behind). It names the file's full path and the
// command that makes a demo database there: the demo tool beside this
// executable (tools/ of a build) when it is there, else its name as the
// package installs it on the PATH. Nothing when the file has content.
std::optional<std::string> DatabaseFileWarning(const std::filesystem::path& workingDirectory,
                                               const std::filesystem::path& executableFolder);

}  // namespace vintrel::host
