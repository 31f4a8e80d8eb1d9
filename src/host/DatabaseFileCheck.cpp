/*
 * Builds the start-up warning for a database file below the working directory that is missing or
 * has zero bytes, adding a command line that would create it.
 */
#include "host/DatabaseFileCheck.h"

#include <system_error>

#include "session/UserSessionUnit.h"

namespace vintrel::host {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDemoTool = "vintrel-make-demo-db";

// Prefers tools/ under the executable's folder when a regular file is there; a failed check counts
// as absent and yields the bare name.
std::string DemoToolCommand(const fs::path& executableFolder) {
  std::error_code error;
  const fs::path besideBuild = executableFolder / "tools" / kDemoTool;
  if (fs::is_regular_file(besideBuild, error)) return besideBuild.string();
  return kDemoTool;
}

}  // namespace

std::optional<std::string> DatabaseFileWarning(const fs::path& workingDirectory, const fs::path& executableFolder) {
  // Normalised so that the path in the message and the command has no "." or ".." parts.
  const fs::path file = (workingDirectory / session::kDatabaseFile).lexically_normal();
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  std::string state;
  if (!fs::exists(status)) {
    // A missing parent folder is told apart so that the command can make the folder first.
    state = fs::is_directory(file.parent_path(), error) ? "is missing" : "and its folder are missing";
  } else if (fs::is_regular_file(status) && fs::file_size(file, error) == 0 && !error) {
    state = "is empty";
  } else {
    return std::nullopt;
  }
  std::string command = DemoToolCommand(executableFolder) + " " + file.string();
  // Only the folder-missing state starts with "and", so only then is "mkdir <folder> && " put in
  // front.
  if (state.starts_with("and")) command = "mkdir " + file.parent_path().string() + " && " + command;
  return "the database " + file.string() + " " + state + ": every sign-in fails until it holds the tables. " +
         "Make a demo database with: " + command;
}

}  // namespace vintrel::host
