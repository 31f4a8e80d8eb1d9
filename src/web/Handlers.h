#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "web/ContentBase.h"

namespace vintrel::web {

// THandlers.Add refused the entry (bad path, or the table is locked).
class EHandlersError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The route table: document keys to handler objects, which it owns for the
// life of the server.
// Thread safety: Add only during the configuration step (one thread); after
// Lock the table is read by every request thread without a lock.
class THandlers {
 public:
  // Key = path + document. Replaces (and frees) an entry with the same key.
  // Returns the handler, which keeps the key as registered as its path.
  TContentBase* Add(const std::string& path, const std::string& document, std::unique_ptr<TContentBase> handler);

  // Ends the configuration step; Add fails from now on.
  void Lock() { locked_ = true; }
  bool Locked() const { return locked_; }

  // The handler for a decoded, normalised path, or nullptr: "/" and paths
  // below "/$/" match nothing; otherwise the whole path, then its last
  // segment, compared without regard to case; the first registered key wins.
  TContentBase* Find(std::string_view path) const;

  std::size_t Count() const { return entries_.size(); }
  // Each handler's path as registered, in the order of registration.
  std::vector<std::string> Paths() const;
  // Gives every handler the counters it reports to; before the first request.
  void SetCounters(TApplicationCounters& counters);
  // Gives every handler the kept replies it asks; before the first request.
  void SetKeptReplies(TKeptReplies& keptReplies);

 private:
  struct TEntry {
    std::string key;  // lower case
    std::unique_ptr<TContentBase> handler;
  };
  std::vector<TEntry> entries_;
  bool locked_ = false;
};

}  // namespace vintrel::web
