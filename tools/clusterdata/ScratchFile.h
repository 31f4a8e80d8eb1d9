#pragma once

#include <string>

namespace vintrel::clusterdata {

// A new, empty, uniquely named file in a folder (".NAME.dump-XXXXXX"),
// removed when the object goes, together with the files SQLite keeps
// beside a database (-wal, -shm, -journal); once moved to its final name
// (Moved), only those are removed.
// Thread safety: one thread at a time.
class TScratchFile {
 public:
  // Throws std::runtime_error when the file cannot be made.
  TScratchFile(const std::string& folder, const std::string& name);
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  const std::string& Path() const { return path_; }
  void Moved() { moved_ = true; }

 private:
  std::string path_;
  bool moved_ = false;
};

}  // namespace vintrel::clusterdata
