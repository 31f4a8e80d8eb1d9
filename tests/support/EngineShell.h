#pragma once

// The cluster engine's own shell (Debian's go-dqlite: /usr/bin/dqlite), a
// client that is not ours, to check a node from outside.

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/ToolProcess.h"

namespace vintrel::testing {

inline constexpr const char* kEngineShell = "/usr/bin/dqlite";

inline bool EngineShellInstalled() { return std::filesystem::exists(kEngineShell); }

// Runs one shell command (".leader", ".cluster", or SQL) against the
// servers ("host:port,host:port") on the database. The shell retries an
// unreachable server without end, so it is given 20 seconds.
inline TRunResult RunEngineShell(const TTempFolder& folder, const std::string& servers, const std::string& database,
                                 const std::string& command) {
  return RunTool(folder, "/usr/bin/timeout", {"20", kEngineShell, "-s", servers, database, command});
}

}  // namespace vintrel::testing
