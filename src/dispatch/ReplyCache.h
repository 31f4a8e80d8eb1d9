#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "web/HttpReply.h"
#include "web/HttpRequest.h"
#include "web/KeptReplies.h"

namespace vintrel::db {
class TDatabaseFileWatch;
}

namespace vintrel::dispatch {

// The figures of the kept replies, for the metrics.
struct TReplyCacheFigures {
  std::uint64_t Hits = 0;
  std::uint64_t Misses = 0;
  std::uint64_t Emptyings = 0;  // emptied because the file's version changed
  std::size_t Entries = 0;
  std::size_t Bytes = 0;
};

// The replies of read documents kept while the database file is unchanged.
// The cache holds one version of the file (db::TFileVersion, with
// web::TDataVersion its copy for the handlers) and its entries belong to
// it. A lookup reads the file's version now (db::TDatabaseFileWatch: one
// stat, one read of the header); when it differs from the cache's, up or
// down, the cache is emptied and takes it, so a kept reply is served only
// while a fresh read shows the very version that was read inside the
// transaction that built it. A reply is kept only when both the file's
// version now and the cache's equal that version.
// The cache watches the first database file it is asked about; reads of
// another file are neither served nor kept. WAL mode, a replaced file or an
// unreadable header turn it off for as long as they last (a replaced file
// is logged once).
// Entries are keyed by the read's key and the reply's coding (gzip,
// deflate, ...: ChosenEncoding), so a compressed reply is kept compressed.
// What is kept: the content type, the body and the headers set before
// completion (the document's policy, Content-Encoding, Vary); never the
// cookie. Past the byte budget the oldest entries go.
// Thread safety: any thread, many at once; entries are shared, so a hit
// copies its reply outside the lock.
class TReplyCache final : public web::TKeptReplies {
 public:
  using TLog = std::function<void(const std::string&)>;

  TReplyCache(std::size_t budgetBytes, bool compressionEnabled, TLog log = {});
  ~TReplyCache() override;

  bool Enabled() const noexcept override { return budgetBytes_ > 0; }
  bool Serve(const web::THttpRequest& request, const std::string& databasePath, const std::string& key,
             web::THttpReply& reply) override;
  // Keeps a reply with a ticket (THttpReply::KeepTicket), already
  // compressed, before the cookie and the other headers of completion.
  void Keep(const web::THttpRequest& request, const web::THttpReply& reply);

  TReplyCacheFigures Figures() const;

 private:
  struct TEntry {
    std::string ContentType;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::size_t Bytes = 0;
  };
  struct TSlot {
    std::shared_ptr<const TEntry> Entry;
    std::list<std::string>::iterator Age;
  };

  // The watch of databasePath, made on the first call; nullptr for any
  // other path, or while the file cannot be opened.
  const db::TDatabaseFileWatch* WatchOf(const std::string& databasePath);
  // The file's version now; logs the first time the file was replaced.
  std::optional<web::TDataVersion> CurrentVersion(const db::TDatabaseFileWatch& watch);
  std::string FullKey(const web::THttpRequest& request, const std::string& key) const;
  // Under the exclusive lock: empties the cache when its version differs.
  void TakeVersion(const std::optional<web::TDataVersion>& version);
  void Evict(std::unordered_map<std::string, TSlot>::iterator slot);

  const std::size_t budgetBytes_;
  const bool compressionEnabled_;
  TLog log_;

  std::mutex watchMutex_;
  std::unique_ptr<db::TDatabaseFileWatch> watch_;
  std::atomic<const db::TDatabaseFileWatch*> boundWatch_{nullptr};
  std::atomic<bool> replacedLogged_{false};

  mutable std::shared_mutex mutex_;
  std::optional<web::TDataVersion> version_;
  std::unordered_map<std::string, TSlot> entries_;
  std::list<std::string> ages_;  // keys, oldest first
  std::size_t bytes_ = 0;

  std::atomic<std::uint64_t> hits_{0};
  std::atomic<std::uint64_t> misses_{0};
  std::atomic<std::uint64_t> emptyings_{0};
};

}  // namespace vintrel::dispatch
