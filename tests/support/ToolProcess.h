#pragma once

// Runs a command-line tool of the project as a child process (no shell),
// its output captured in files of a temporary folder.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/WholeFile.h"

extern char** environ;

namespace vintrel::testing {

struct TRunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs program with args; standard input reads `input` (from a file, so it
// is not a terminal).
inline TRunResult RunTool(const TTempFolder& folder, const std::string& program, std::vector<std::string> args,
                          const std::string& input = "") {
  const std::string inPath = folder.File("tool.in");
  const std::string outPath = folder.File("tool.out");
  const std::string errPath = folder.File("tool.err");
  std::ofstream(inPath, std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  TRunResult result;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  for (const auto& path : {inPath, outPath, errPath}) std::filesystem::remove(path);
  return result;
}

}  // namespace vintrel::testing
