/*
 * Reads, makes and marks the node's data folder with POSIX calls and std::filesystem. Every
 * failure goes through Fail, which raises EDataFolderError naming the folder and giving the
 * system's reason. ReadDataFolderState only reads. PrepareDataFolder makes the folder and probes
 * it with a temporary file. MarkJoinPending and ClearJoinPending create and remove one fixed-name
 * file in the folder, and the mark also syncs the folder.
 */
#include "clusternode/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace vintrel::clusternode {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJoinPendingFile = "vintrel-join-pending";

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// error is an errno value; strerror turns it into the reason text.
[[noreturn]] void Fail(const fs::path& folder, const std::string& what, int error) {
  throw EDataFolderError("the cluster's data folder " + Quoted(folder) + " " + what + ": " + std::strerror(error));
}

// Parents get default modes; the folder itself is made 0700 (less the umask). EEXIST is allowed,
// so a folder that exists passes, and PrepareDataFolder then checks that the path really is a
// folder.
void MakeFolder(const fs::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) {
    fs::create_directories(folder.parent_path(), error);
    if (error) Fail(folder, "cannot be made", error.value());
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail(folder, "cannot be made", errno);
}

// Makes and removes a file, as the engine will.
void CheckWritable(const fs::path& folder) {
  // mkstemp replaces the six X's in place and creates the file exclusively, so the name needs a
  // writable buffer.
  std::string probe = (folder / ".vintrel-write-check-XXXXXX").string();
  const int descriptor = ::mkstemp(probe.data());
  if (descriptor < 0) Fail(folder, "takes no new file", errno);
  ::close(descriptor);
  ::unlink(probe.c_str());
}

}  // namespace

TDataFolderState ReadDataFolderState(const fs::path& folder) {
  TDataFolderState state;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  // A missing path is checked first, so it reports Empty whatever error status set.
  if (status.type() == fs::file_type::not_found) {
    state.Empty = true;
    return state;
  }
  if (error) Fail(folder, "cannot be read", error.value());
  if (status.type() != fs::file_type::directory) Fail(folder, "is not a folder", ENOTDIR);
  state.Empty = fs::is_empty(folder, error);
  if (error) Fail(folder, "cannot be read", error.value());
  state.JoinPending = fs::exists(folder / kJoinPendingFile, error);
  return state;
}

void PrepareDataFolder(const fs::path& folder) {
  MakeFolder(folder);
  std::error_code error;
  // With no error code, the path exists but is something else, reported as ENOTDIR.
  if (!fs::is_directory(folder, error)) Fail(folder, "is not a folder", error ? error.value() : ENOTDIR);
  CheckWritable(folder);
}

void MarkJoinPending(const fs::path& folder) {
  const fs::path note = folder / kJoinPendingFile;
  // No O_EXCL or O_TRUNC: a note that already exists is opened again without error, and the note
  // stays empty.
  const int descriptor = ::open(note.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) Fail(folder, "takes no note " + Quoted(note.filename()), errno);
  ::close(descriptor);
  // On disk before the engine writes anything it would be found beside.
  const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // fsync on the folder's descriptor is what makes the new entry itself durable.
  if (folderDescriptor < 0 || ::fsync(folderDescriptor) != 0) {
    const int error = errno;
    if (folderDescriptor >= 0) ::close(folderDescriptor);
    Fail(folder, "cannot be synced", error);
  }
  ::close(folderDescriptor);
}

void ClearJoinPending(const fs::path& folder) {
  // ENOENT is accepted, so clearing twice or without a mark succeeds.
  if (::unlink((folder / kJoinPendingFile).c_str()) != 0 && errno != ENOENT) {
    Fail(folder, "keeps its note " + Quoted(fs::path(kJoinPendingFile)), errno);
  }
}

}  // namespace vintrel::clusternode
