// vintrel-make-demo-db: creates the demo database that the server expects
// (the server itself never creates tables).

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "demodb/DemoDatabase.h"
#include "demodb/DemoOptions.h"
#include "demodb/DemoPassword.h"
#include "password/PasswordHash.h"

namespace {

namespace fs = std::filesystem;
using namespace vintrel::demo;

constexpr const char* kProgram = "vintrel-make-demo-db";

// A uniquely named scratch file beside the target, removed (with a journal
// SQLite may have left) unless it was linked into place.
class TScratchFile {
 public:
  explicit TScratchFile(const std::string& target) {
    std::string pattern = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot create a file beside " + target + ": " + std::strerror(errno));
    ::close(fd);
    path_ = pattern;
  }
  ~TScratchFile() {
    ::unlink(path_.c_str());
    ::unlink((path_ + "-journal").c_str());
  }
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Whether the file is an empty regular file (not a link): what the server
// leaves when a sign-in opens a database file that was missing.
bool IsEmptyFile(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const std::uintmax_t size = fs::file_size(path, error);
  return !error && size == 0;
}

int Run(const TDemoOptions& options) {
  const std::string& target = options.databasePath;
  std::error_code error;
  const bool fillEmpty = IsEmptyFile(target);
  if (!fillEmpty && fs::exists(fs::symlink_status(target, error))) {
    std::cerr << kProgram << ": " << target << " already exists; it was left unchanged.\n";
    return 1;
  }
  const fs::path folder = fs::path(target).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, error)) {
    std::cerr << kProgram << ": the folder " << folder.string() << " does not exist.\n";
    return 1;
  }

  const std::string password = options.passwordGiven ? options.password : GenerateDemoPassword();
  const std::string hash = vintrel::password::HashPassword(password);
  TDemoDatabaseSummary summary;
  if (fillEmpty) {
    // Filled in place, in one transaction: a server that holds the file
    // open sees the tables at its next statement, and the file keeps its
    // owner and mode. Should the file have gained tables meanwhile, the
    // transaction refuses and changes nothing.
    summary = WriteDemoDatabase(target, options.userName, hash, options.productCount);
  } else {
    TScratchFile scratch(target);
    summary = WriteDemoDatabase(scratch.Path(), options.userName, hash, options.productCount);
    // link() never replaces an existing file, so a file that appeared
    // meanwhile is kept as it is.
    if (::link(scratch.Path().c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) {
        std::cerr << kProgram << ": " << target << " already exists; it was left unchanged.\n";
      } else {
        std::cerr << kProgram << ": cannot create " << target << ": " << std::strerror(errno) << "\n";
      }
      return 1;
    }
  }

  std::cout << (fillEmpty ? "Filled the empty file " : "Created ") << target << ": " << summary.treeNodes
            << " tree nodes, " << summary.products << " products.\n";
  if (options.passwordGiven) {
    std::cout << "Account: " << options.userName << "\n";
  } else {
    std::cout << "Account: " << options.userName << "  Password: " << password << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TDemoOptions options;
  try {
    options = ParseDemoOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::cerr << kProgram << ": " << error.what() << "\n" << DemoUsage();
    return 2;
  }
  if (options.showHelp) {
    std::cout << DemoUsage();
    return 0;
  }
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::cerr << kProgram << ": " << error.what() << "\n";
    return 1;
  }
}
