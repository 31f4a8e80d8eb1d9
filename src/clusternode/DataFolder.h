#pragma once

#include <filesystem>
#include <stdexcept>

namespace vintrel::clusternode {

// A data folder that cannot be used; the message names it and says why.
class EDataFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the node's data folder held when the program started.
struct TDataFolderState {
  bool Empty = false;        // nothing at all: the node has never been part of a cluster
  bool JoinPending = false;  // a join began and has not finished (see MarkJoinPending)
};

// What the folder holds, changing nothing: a missing folder counts as
// empty. Throws EDataFolderError when the path names something else than a
// folder, or one that cannot be read.
TDataFolderState ReadDataFolderState(const std::filesystem::path& folder);

// Makes the folder when it is missing (its parents as the umask says, the
// folder itself 0700: the engine's files are the data) and checks that a
// file can be made in it. Throws EDataFolderError.
void PrepareDataFolder(const std::filesystem::path& folder);

// A note in the folder, written before a new node first starts and removed
// once it is a voter: a node stopped half-way through joining (added, not
// yet a voter) joins again at its next start, though its folder is no
// longer empty. The engine ignores files it does not know. Both throw
// EDataFolderError.
void MarkJoinPending(const std::filesystem::path& folder);
void ClearJoinPending(const std::filesystem::path& folder);

}  // namespace vintrel::clusternode
